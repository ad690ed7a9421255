// The device output of the geometry: the two device sinks, GDI (vector_geometry.cpp) and GDI+
// (vector_geometry_gdiplus.cpp), the dashing sink in front of them, the output that a draw
// makes once to choose between them, and the small point buffer the sinks use.
#pragma once

#include "vector2d/vector_dash.h"
#include "vector2d/vector_geometry.h"
#include "vector2d/vector_tessellation.h"

#include <cstddef>
#include <new>
#include <vector>

// Room for n points: kWorkBufferPoints in place, more from the heap. Data() is null when the
// heap could not give the room.
template <class T>
class PointBuffer {
public:
    explicit PointBuffer(size_t n) noexcept {
        if (n <= kWorkBufferPoints) {
            data_ = fixed_;
            return;
        }
        try {
            heap_.resize(n);
            data_ = heap_.data();
        } catch (...) {
            data_ = nullptr;
        }
    }
    PointBuffer(const PointBuffer&) = delete;
    PointBuffer& operator=(const PointBuffer&) = delete;

    T* Data() noexcept { return data_; }

private:
    T fixed_[kWorkBufferPoints];
    std::vector<T> heap_;
    T* data_ = nullptr;
};

// A device sink: the geometry, and the moves and lines of dash runs (the dashing sink's
// output), which both devices draw with GDI into target.Dc with the pen selected there.
class DeviceGeometrySink : public GeometrySink, public DashSink {
public:
    void MoveTo(LONG x, LONG y) override { MoveToEx(target_.Dc, x, y, nullptr); }
    void LineTo(LONG x, LONG y) override { ::LineTo(target_.Dc, x, y); }

protected:
    explicit DeviceGeometrySink(GeometryTarget& target) noexcept : target_(target) {}
    ~DeviceGeometrySink() = default;

    GeometryTarget& target_;
};

// GDI into target.Dc with the pen and brush selected there.
class GdiGeometrySink final : public DeviceGeometrySink {
public:
    explicit GdiGeometrySink(GeometryTarget& target) noexcept : DeviceGeometrySink(target) {}
    void Polyline(const POINT* points, size_t n) noexcept override;
    void Polygon(const POINT* points, size_t n) noexcept override;
    void PolyPolygon(const POINT* points, std::span<const int32_t> counts, bool fill) noexcept override;
};

// GDI+ into target.Graphics: polylines with target.Pen, fills and their outlines in FillColor.
class GdiPlusGeometrySink final : public DeviceGeometrySink {
public:
    explicit GdiPlusGeometrySink(GeometryTarget& target) noexcept : DeviceGeometrySink(target) {}
    void Polyline(const POINT* points, size_t n) noexcept override;
    void Polygon(const POINT* points, size_t n) noexcept override;
    void PolyPolygon(const POINT* points, std::span<const int32_t> counts, bool fill) noexcept override;
};

// Dashing, a pass-through sink in front of a device sink: while dashes are in force
// (target.DashMode) a polyline is stepped through target.DashRuns into the device sink's moves
// and lines, the pattern restarting with every polyline; everything else passes unchanged.
class DashingGeometrySink final : public GeometrySink {
public:
    DashingGeometrySink(const GeometryTarget& target, DeviceGeometrySink& next) noexcept
        : target_(target), next_(next) {}
    void Polyline(const POINT* points, size_t n) noexcept override;
    void Polygon(const POINT* points, size_t n) noexcept override { next_.Polygon(points, n); }
    void PolyPolygon(const POINT* points, std::span<const int32_t> counts, bool fill) noexcept override {
        next_.PolyPolygon(points, counts, fill);
    }

private:
    const GeometryTarget& target_;
    DeviceGeometrySink& next_;
};

// The device output of one draw: the GDI or the GDI+ sink, chosen once from target.Graphics as
// it is when the output is made, behind the dashing sink. Sink() is what target.Sink is set
// to; the output must outlive that use.
class DeviceGeometryOutput {
public:
    explicit DeviceGeometryOutput(GeometryTarget& target) noexcept
        : gdi_(target), gdiplus_(target),
          dashing_(target, target.Graphics != nullptr ? static_cast<DeviceGeometrySink&>(gdiplus_) : gdi_) {}
    DeviceGeometryOutput(const DeviceGeometryOutput&) = delete;
    DeviceGeometryOutput& operator=(const DeviceGeometryOutput&) = delete;

    GeometrySink& Sink() noexcept { return dashing_; }

private:
    GdiGeometrySink gdi_;
    GdiPlusGeometrySink gdiplus_;
    DashingGeometrySink dashing_;
};

namespace geometry_gdiplus {

// GdipDrawLinesI with target.Pen.
void DrawLines(GeometryTarget& target, const POINT* points, size_t n) noexcept;
// Fill (alternate) and outline with a brush and a 1.0 pen in FillColor.
void FillPolygon(GeometryTarget& target, const POINT* points, size_t n) noexcept;
// A path of one closed figure per polygon; filled in the winding mode when fill is set, and
// outlined with a 1.0 pen in FillColor.
void PolyPolygon(GeometryTarget& target, const POINT* points, const int32_t* counts, size_t polygons,
                 bool fill) noexcept;

}  // namespace geometry_gdiplus
