#include "vector2d/vector_hit.h"

#include "vector2d/vector_tessellation.h"

#include <algorithm>

template <class C>
bool VectorWalkState<C>::Apply(const VectorRecordView& r) noexcept {
    switch (r.Opcode()) {
        case VR_DRAW_COLOR: DrawColor = r.I32(0); return true;
        case VR_FILL_COLOR: FillColor = r.I32(0); return true;
        case VR_LINE_WIDTH: Width = r.template Value<typename C::Width>(0); return true;
        case VR_LINE_STYLE: Style = r.I32(0); return true;
        case VR_LAYER: Layer = r.I32(0); return true;
        case VR_PEN: Pen = r.I32(0); return true;
        case VR_LINE_WEIGHT: LineWeight = r.I32(0); return true;
        case VR_ENTITY:
            EntityType = r.I32(0);
            HandleLow = r.I32(1);
            HandleHigh = 0;
            return true;
        case VR_ENTITY64:
            EntityType = r.I32(0);
            HandleLow = r.I32(1);
            HandleHigh = r.I32(2);
            return true;
        default: return false;
    }
}

template struct VectorWalkState<LongVectorCoords>;
template struct VectorWalkState<DoubleVectorCoords>;

namespace {

// Strictly inside the box between two corners (in either order) widened by d on every side.
bool InsideWidened(HitXY p, double x1, double y1, double x2, double y2, double d) noexcept {
    return p.X > std::min(x1, x2) - d && p.X < std::max(x1, x2) + d && p.Y > std::min(y1, y2) - d &&
           p.Y < std::max(y1, y2) + d;
}

// One record's test. Returns the primitive kind on a hit (with out->Snap and out->Snapped
// set), 0 otherwise.
template <class C>
class RecordTest {
public:
    using F = VectorFields<C>;

    explicit RecordTest(const VectorHitQuery& query) noexcept
        : q_(query), info_(query.Mode == HIT_TEST_INFO), trig_(C::kLongBlock ? Trig::Single : Trig::Double) {}

    int32_t operator()(const VectorRecordView& r, VectorHitResult<C>* out) const noexcept {
        out->Snapped = true;
        switch (r.Opcode()) {
            case VR_LINE: return Segment(F::Point(r, 0), F::Point(r, 1), out) ? KQ_VECTOR_LINE : 0;
            case VR_RECTANGLE: return Rectangle(r, out);
            case VR_ARC:
                return SnapArc(q_.Point, F::Point(r, 0), F::Coord(r, 2), F::Coord(r, 3), F::Angle(r, 4, 0),
                               F::Angle(r, 4, 1), F::Angle(r, 4, 2), trig_, q_.SnapType, q_.SnapDist, &out->Snap)
                           ? KQ_VECTOR_ARC
                           : 0;
            case VR_POLYGON_FILLED:
                if (info_) return FilledPolygon(r, out);
                return Polyline(r, F::kPolygonPoints, r.I32(0), out) ? KQ_VECTOR_POLYLINE : 0;
            case VR_POLYGON: return Polyline(r, F::kPolygonPoints, r.I32(0), out) ? KQ_VECTOR_POLYLINE : 0;
            case VR_POLYPOLYGON_FILLED: return PolyPolygon(r, out) ? KQ_VECTOR_POLY_POLYGON : 0;
            case VR_POLYPOLYGON: return PolyPolygon(r, out) ? KQ_VECTOR_POLY_POLYLINE : 0;
            case VR_ELLIPSE:
                if (!SnapEllipse(q_.Point, F::Point(r, 0), F::Coord(r, 2), F::Coord(r, 3), F::Angle(r, 4, 0), trig_,
                                 q_.SnapType, q_.SnapDist, &out->Snap)) {
                    return 0;
                }
                return F::Int(r, 4, 1, 0) != 0 ? KQ_VECTOR_FILLED_ELLIPSE : KQ_VECTOR_ELLIPSE;
            case VR_CIRCLE:
                if (!SnapCircle(q_.Point, F::Point(r, 0), F::Coord(r, 2), q_.SnapType, q_.SnapDist, &out->Snap)) {
                    return 0;
                }
                return F::Int(r, 3, 0, 0) != 0 ? KQ_VECTOR_FILLED_CIRCLE : KQ_VECTOR_CIRCLE;
            case VR_POINT: return Point(r, out);
            case VR_ROUNDED_RECTANGLE:
                if constexpr (C::kLongBlock) return RoundedRectangle(r, out);
                return 0;
            case VR_DIB:
                if (!info_) return 0;
                out->Snapped = false;
                return InsideWidened(q_.Point, F::Coord(r, 0), F::Coord(r, 1), F::Coord(r, 2), F::Coord(r, 3),
                                     q_.SnapDist)
                           ? KQ_VECTOR_DIB
                           : 0;
            default: return 0;
        }
    }

private:
    bool Segment(HitXY a, HitXY b, VectorHitResult<C>* out) const noexcept {
        return SnapSegment(q_.Point, a, b, q_.SnapType, q_.SnapDist, &out->Snap);
    }

    int32_t Rectangle(const VectorRecordView& r, VectorHitResult<C>* out) const noexcept {
        const double x1 = F::Coord(r, 0), y1 = F::Coord(r, 1), x2 = F::Coord(r, 2), y2 = F::Coord(r, 3);
        const bool filled = F::Int(r, 4, 0, 0) != 0;
        if (info_ && filled) {
            out->Snapped = false;
            return InsideWidened(q_.Point, x1, y1, x2, y2, q_.SnapDist) ? KQ_VECTOR_FILLED_RECTANGLE : 0;
        }
        const HitXY corners[5] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
        for (int i = 0; i < 4; ++i) {
            if (Segment(corners[i], corners[i + 1], out)) {
                return filled ? KQ_VECTOR_FILLED_RECTANGLE : KQ_VECTOR_RECTANGLE;
            }
        }
        return 0;
    }

    // The open segments of n points from operand word `at`; fewer than two points never hit.
    bool Polyline(const VectorRecordView& r, int32_t at, int32_t n, VectorHitResult<C>* out) const noexcept {
        if (n < 2) return false;
        HitXY a = F::Point(r, 0, at);
        for (int32_t i = 1; i < n; ++i) {
            const HitXY b = F::Point(r, i, at);
            if (Segment(a, b, out)) return true;
            a = b;
        }
        return false;
    }

    int32_t FilledPolygon(const VectorRecordView& r, VectorHitResult<C>* out) const noexcept {
        out->Snapped = false;
        const int32_t at = F::kPolygonBox;
        if (!InsideWidened(q_.Point, F::Coord(r, 0, at), F::Coord(r, 1, at), F::Coord(r, 2, at), F::Coord(r, 3, at),
                           q_.SnapDist)) {
            return 0;
        }
        const auto point = [&r](size_t i) { return F::Point(r, static_cast<int32_t>(i), F::kPolygonPoints); };
        const int32_t n = r.I32(0);
        return n > 0 && PointInPolygon(q_.Point, static_cast<size_t>(n), point) ? KQ_VECTOR_POLYGON : 0;
    }

    bool PolyPolygon(const VectorRecordView& r, VectorHitResult<C>* out) const noexcept {
        const int32_t polygons = r.I32(0), total = r.I32(1);
        int32_t at = F::PolyPolygonPoints(r);
        int32_t used = 0;
        for (int32_t i = 0; i < polygons; ++i) {
            const int32_t n = r.I32(F::kPolyPolygonCounts + i);
            // The writer keeps the counts within the total; a record that does not ends here.
            if (n < 0 || n > total - used) return false;
            if (Polyline(r, at, n, out)) return true;
            at += 2 * n * F::kCoord;
            used += n;
        }
        return false;
    }

    int32_t Point(const VectorRecordView& r, VectorHitResult<C>* out) const noexcept {
        if (!(q_.SnapType & (kHitSnapEndpoint | kHitSnapNearest))) return 0;
        const HitXY p = F::Point(r, 0);
        if (!(std::hypot(p.X - q_.Point.X, p.Y - q_.Point.Y) <= q_.SnapDist)) return 0;
        out->Snap.Point = p;
        out->Snap.Type = (q_.SnapType & kHitSnapEndpoint) ? kHitSnapEndpoint : kHitSnapNearest;
        return KQ_VECTOR_POINT;
    }

    // The outline the renderer draws, from the normalised corners.
    int32_t RoundedRectangle(const VectorRecordView& r, VectorHitResult<C>* out) const noexcept {
        const int32_t x1 = r.I32(0), y1 = r.I32(1), x2 = r.I32(2), y2 = r.I32(3);
        POINT ring[kRoundedRectPoints];
        RoundedRectOutline(std::min(x1, x2), std::max(y1, y2), std::max(x1, x2), std::min(y1, y2), r.I32(4), r.I32(5),
                           ring);
        for (size_t i = 1; i < kRoundedRectPoints; ++i) {
            const HitXY a{static_cast<double>(ring[i - 1].x), static_cast<double>(ring[i - 1].y)};
            const HitXY b{static_cast<double>(ring[i].x), static_cast<double>(ring[i].y)};
            if (Segment(a, b, out)) return KQ_VECTOR_ROUNDED_RECTANGLE;
        }
        return 0;
    }

    const VectorHitQuery& q_;
    bool info_;
    Trig trig_;
};

}  // namespace

template <class C>
HRESULT VectorHitTest(const VectorRecordStream& stream, const LayerVisibilityMap& layers, const VectorHitQuery& query,
                      const VectorHitPosition<C>& from, VectorHitResult<C>* out) noexcept {
    VectorRecordReader<C> reader = from.Cursor.Chunk ? VectorRecordReader<C>(from.Cursor) : VectorRecordReader<C>(stream);
    VectorHitPosition<C>& at = out->Next;
    at = from;
    const RecordTest<C> test(query);
    VectorRecordView r;
    while (reader.Next(&r)) {
        ++at.Ordinal;
        if (at.State.Apply(r)) {
            if (r.Opcode() == VR_LAYER) at.LayerVisible = IsLayerVisible(layers, at.State.Layer);
            continue;
        }
        if (!at.LayerVisible) continue;
        const int32_t kind = test(r, out);
        if (kind == 0) continue;
        out->PrimitiveType = kind;
        out->Record = r;
        at.Cursor = reader.Cursor();
        return S_OK;
    }
    return E_FAIL;
}

template HRESULT VectorHitTest<LongVectorCoords>(const VectorRecordStream&, const LayerVisibilityMap&,
                                                 const VectorHitQuery&, const VectorHitPosition<LongVectorCoords>&,
                                                 VectorHitResult<LongVectorCoords>*) noexcept;
template HRESULT VectorHitTest<DoubleVectorCoords>(const VectorRecordStream&, const LayerVisibilityMap&,
                                                   const VectorHitQuery&, const VectorHitPosition<DoubleVectorCoords>&,
                                                   VectorHitResult<DoubleVectorCoords>*) noexcept;

HRESULT VectorHitEntry(const CAttribute& block, long snap_type) noexcept {
    bool visible = true;
    if (SUCCEEDED(block.GetBoolAttribute(L"Visible", &visible)) && !visible) return E_FAIL;
    return snap_type == 0 ? E_FAIL : S_OK;
}
