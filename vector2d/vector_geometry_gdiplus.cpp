/*
 * Draws device points through the flat GDI+ API. Each point list is copied into GDI+ points first,
 * and a list that cannot be copied is skipped. Lines use the target's own pen, while filled shapes
 * and poly-polygons make a brush and pen for the call. Statuses pass through Record, which leaves
 * the last failure in target.Status.
 */
#include "vector2d/vector_geometry_gdiplus.h"

#include "com/unique_gdiplus.h"

namespace geometry_gdiplus {

namespace {

namespace flat = Gdiplus::DllExports;

void Record(GeometryTarget& target, Gdiplus::GpStatus status) noexcept {
    // Success is not written, so an earlier failure stays visible after later calls that work.
    if (status != Gdiplus::Ok) target.Status = status;
}

Gdiplus::ARGB Opaque(COLORREF color) noexcept {
    // COLORREF keeps red in the low byte and ARGB keeps blue there, so the channels swap ends:
    // RGB(255, 128, 0), stored as 0x000080FF, becomes 0xFFFF8000.
    return 0xFF000000u | (static_cast<Gdiplus::ARGB>(GetRValue(color)) << 16) |
           (static_cast<Gdiplus::ARGB>(GetGValue(color)) << 8) | GetBValue(color);
}

// The GDI+ copy of n device points, or false when it cannot be made.
bool Copy(const POINT* points, size_t n, PointBuffer<Gdiplus::GpPoint>& buffer) noexcept {
    Gdiplus::GpPoint* out = buffer.Data();
    if (out == nullptr) return false;
    for (size_t i = 0; i < n; ++i) out[i] = Gdiplus::GpPoint(points[i].x, points[i].y);
    return true;
}

// A solid brush and a 1.0 pen in one colour, deleted with the scope.
class FillTools {
public:
    FillTools(GeometryTarget& target, COLORREF color) noexcept {
        // The call returns a GpSolidFill pointer while brush_ owns the base type GpBrush, so a
        // local receives it first. The pen's type matches and is received directly.
        Gdiplus::GpSolidFill* brush = nullptr;
        Record(target, flat::GdipCreateSolidFill(Opaque(color), &brush));
        brush_.Reset(brush);
        Record(target, flat::GdipCreatePen1(Opaque(color), 1.0f, Gdiplus::UnitWorld, pen_.Receive()));
    }
    Gdiplus::GpBrush* Brush() const noexcept { return brush_.Get(); }
    Gdiplus::GpPen* Pen() const noexcept { return pen_.Get(); }

private:
    com::UniqueGdiplus<Gdiplus::GpBrush> brush_;
    com::UniqueGdiplus<Gdiplus::GpPen> pen_;
};

}  // namespace

void DrawLines(GeometryTarget& target, const POINT* points, size_t n) noexcept {
    PointBuffer<Gdiplus::GpPoint> copy(n);
    if (!Copy(points, n, copy)) return;
    Record(target, flat::GdipDrawLinesI(target.Graphics, target.Pen, copy.Data(), static_cast<INT>(n)));
}

void FillPolygon(GeometryTarget& target, const POINT* points, size_t n) noexcept {
    PointBuffer<Gdiplus::GpPoint> copy(n);
    if (!Copy(points, n, copy)) return;
    const FillTools tools(target, target.FillColor);
    Record(target, flat::GdipFillPolygonI(target.Graphics, tools.Brush(), copy.Data(), static_cast<INT>(n),
                                          Gdiplus::FillModeAlternate));
    Record(target, flat::GdipDrawPolygonI(target.Graphics, tools.Pen(), copy.Data(), static_cast<INT>(n)));
}

void PolyPolygon(GeometryTarget& target, const POINT* points, const int32_t* counts, size_t polygons,
                 bool fill) noexcept {
    com::UniqueGdiplus<Gdiplus::GpPath> owner;
    Record(target, flat::GdipCreatePath(Gdiplus::FillModeAlternate, owner.Receive()));
    Gdiplus::GpPath* const path = owner.Get();
    if (path == nullptr) return;
    size_t first = 0;
    for (size_t i = 0; i < polygons; ++i) {
        const size_t n = static_cast<size_t>(counts[i]);
        PointBuffer<Gdiplus::GpPoint> copy(n);
        if (Copy(points + first, n, copy)) {
            Record(target, flat::GdipAddPathPolygonI(path, copy.Data(), static_cast<INT>(n)));
        }
        // Runs even when the copy failed, so the next polygon still starts at its own points: with
        // counts 4, 3 and 5 the third starts at 7 whether or not the second was added.
        first += n;
    }
    {
        const FillTools tools(target, target.FillColor);
        if (fill) {
            // The path was created in alternate mode; winding has to be set before the fill, which
            // reads the mode from the path.
            Record(target, flat::GdipSetPathFillMode(path, Gdiplus::FillModeWinding));
            Record(target, flat::GdipFillPath(target.Graphics, tools.Brush(), path));
        }
        Record(target, flat::GdipDrawPath(target.Graphics, tools.Pen(), path));
    }
}

}  // namespace geometry_gdiplus

// DeviceGeometryOutput chooses this sink only when target.Graphics is set, so the pointer isn't
// tested here. Dashed polylines bypass this method: the dashing sink sends them to MoveTo and
// LineTo, which draw into target.Dc.
void GdiPlusGeometrySink::Polyline(const POINT* points, size_t n) noexcept {
    geometry_gdiplus::DrawLines(target_, points, n);
}

void GdiPlusGeometrySink::Polygon(const POINT* points, size_t n) noexcept {
    geometry_gdiplus::FillPolygon(target_, points, n);
}

void GdiPlusGeometrySink::PolyPolygon(const POINT* points, std::span<const int32_t> counts, bool fill) noexcept {
    geometry_gdiplus::PolyPolygon(target_, points, counts.data(), counts.size(), fill);
}
