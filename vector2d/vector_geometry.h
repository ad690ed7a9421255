// The geometry output of the 2D renderer: polylines (solid or dashed), polygons, clipped lines
// and polygon records, arcs, ellipses, circles, rounded rectangles and poly-polygons, drawn
// with GDI or, when the target holds a GDI+ graphics object, with GDI+.
//
// The renderer keeps one GeometryTarget for a draw and updates it as state records change the
// fill colour, the GDI+ pen and the dash runs. Routines that take device points draw them as
// given; routines that take model coordinates tessellate, then map through a PointMapper.
// Nothing here selects, keeps or leaves a GDI object: GDI drawing uses the pen and brush
// selected into the device context, and every GDI+ object made here is deleted before the
// routine returns. A point buffer that cannot be allocated, or a mapping that fails, skips the
// shape.
#pragma once

#include "morvelane.h"

#include <windows.h>

#include <gdiplus.h>

#include <cstddef>
#include <cstdint>
#include <span>

// Where the geometry output ends, after clipping, tessellation and mapping: device points and
// counts as they would go to GDI. A draw chooses its sink once: the device output
// (DeviceGeometryOutput: the dashing sink in front of the GDI or, with Graphics set, the GDI+
// sink); a trace, a hit test or a bounds query is a sibling of it. A target that names no sink
// draws through a device output made for the call. A sink is
// not handed geometry whose box misses the clip box widened by kDeviceMargin, nor fills with
// points beyond that widened box (core/device_range.h).
class GeometrySink {
public:
    // An open polyline.
    virtual void Polyline(const POINT* points, size_t n) noexcept = 0;
    // A filled polygon (outlined in the fill colour under GDI+).
    virtual void Polygon(const POINT* points, size_t n) noexcept = 0;
    // counts.size() polygons of counts[i] points each; filled when fill is set, else outlines.
    virtual void PolyPolygon(const POINT* points, std::span<const int32_t> counts, bool fill) noexcept = 0;

protected:
    ~GeometrySink() = default;
};

struct GeometryTarget {
    // Where the geometry goes; not owned. Null: a device output made for each call.
    GeometrySink* Sink = nullptr;
    // The device context drawn into (dash runs and GDI output).
    HDC Dc = nullptr;
    // GDI+ output of lines and polygons when set; not owned.
    Gdiplus::GpGraphics* Graphics = nullptr;
    // The GDI+ pen of polylines; not owned.
    Gdiplus::GpPen* Pen = nullptr;
    // The status of the last GDI+ call that failed; drawing goes on after a failure.
    Gdiplus::GpStatus Status = Gdiplus::Ok;
    // The destination clip rectangle in device pixels, edges inside.
    RECT Clip{};
    // The fill colour in force: GDI+ fills and the outlines of GDI+ filled shapes use it.
    COLORREF FillColor = 0;
    // FALSE draws filled records as outlines.
    bool FillEntities = true;
    // Dashes in force: the dashing sink steps polylines through DashRuns into the device sink's
    // moves and lines (GDI's MoveToEx and LineTo, also under GDI+). The runs are device pixels,
    // even indexes drawn; not owned.
    bool DashMode = false;
    std::span<const int32_t> DashRuns;
};

// Maps model points to device points in place.
class PointMapper {
public:
    virtual HRESULT Map(POINT* points, size_t count) const noexcept = 0;

protected:
    ~PointMapper() = default;
};

// PointMapper through a descriptor's TransformPoints2D with KQ_MATRIX_NORMAL: truncated toward
// zero, a result outside the long range becomes LONG_MIN. Not owned.
class DescriptorPointMapper final : public PointMapper {
public:
    explicit DescriptorPointMapper(IKqDescriptorNative* descriptor) noexcept : descriptor_(descriptor) {}
    HRESULT Map(POINT* points, size_t count) const noexcept override;

private:
    IKqDescriptorNative* descriptor_;
};

// An open polyline of n device points. GDI: Polyline; GDI+: GdipDrawLinesI with target.Pen on a
// copy of the points. With dashes (GDI only): MoveToEx to the first point, then each further
// point stepped through the dash runs; the pattern runs on around corners and restarts with
// every polyline.
void PolylineOut(GeometryTarget& target, const POINT* points, size_t n) noexcept;

// A filled polygon of n device points. GDI: Polygon with the selected pen and brush. GDI+: a
// solid brush and a pen of width 1.0, both in FillColor, fill (alternate mode) and outline;
// the outline of a GDI+ filled shape is in the fill colour.
void PolygonOut(GeometryTarget& target, const POINT* points, size_t n) noexcept;

// A line record between two device points: clipped to target.Clip, nothing when rejected; a
// line that ends where it starts gets 1 added to its second x, so that it draws a pixel.
void LineOut(GeometryTarget& target, POINT a, POINT b) noexcept;

// A polygon record of n device points whose mapped, normalised bounding box is box. A box that
// misses the clip rectangle draws nothing. A box inside it: a filled record (with
// FillEntities) as a polygon, otherwise an open polyline (2 equal points get 1 added to the
// second x). A box across its border: a filled record (with FillEntities) clipped to the
// rectangle and drawn when more than 2 points remain; otherwise each edge i to i + 1 as its
// own clipped line. No closing edge for outlines.
void PolygonRecordOut(GeometryTarget& target, const POINT* points, size_t n, const RECT& box, bool filled) noexcept;

// An arc (radians; see ArcPoints), mapped and drawn as a polyline, never filled. An arc of more
// than kWorkBufferPoints points is drawn whole from an allocated buffer.
void ArcOut(GeometryTarget& target, const PointMapper& mapper, LONG cx, LONG cy, LONG rx, LONG ry, float start,
            float span, float rotation) noexcept;

// An ellipse (EllipsePoints) or circle (CirclePoints), mapped; filled records with FillEntities
// as a polygon, otherwise as a polyline.
void EllipseOut(GeometryTarget& target, const PointMapper& mapper, LONG cx, LONG cy, LONG rx, LONG ry,
                float rotation, bool filled) noexcept;
void CircleOut(GeometryTarget& target, const PointMapper& mapper, LONG cx, LONG cy, LONG r, bool filled) noexcept;

// A rounded rectangle between two model corners with corner radii rx, ry (RoundedRectOutline
// on the normalised corners), mapped; filled records with FillEntities as a polygon, otherwise
// as a polyline.
void RoundedRectOut(GeometryTarget& target, const PointMapper& mapper, LONG x1, LONG y1, LONG x2, LONG y2, LONG rx,
                    LONG ry, bool filled) noexcept;

// A poly-polygon record: counts.size() polygons of counts[i] model points each, all in points,
// with the model bounding box min_x .. max_y. Draws nothing when the mapped box lies wholly on
// one side of the clip rectangle, when a count is negative or the counts do not add up to the
// points. GDI: PolyPolygon for a filled record with FillEntities (the device context's poly
// fill mode applies), otherwise PolyPolyline. GDI+: a path of closed figures, filled in the
// winding mode for a filled record with FillEntities, and outlined with a 1.0 pen in FillColor
// for both. Dashes do not apply.
void PolyPolygonOut(GeometryTarget& target, const PointMapper& mapper, std::span<const int32_t> counts,
                    std::span<const POINT> points, LONG min_x, LONG min_y, LONG max_x, LONG max_y,
                    bool filled) noexcept;
