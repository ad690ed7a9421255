#include "vector2d/vector_hit.h"

#include "vector2d/vector_tessellation.h"

#include <algorithm>

namespace {

// Strictly inside the box between two corners (in either order) widened by d on every side.
bool InsideWidened(HitXY p, double x1, double y1, double x2, double y2, double d) noexcept {
    return p.X > std::min(x1, x2) - d && p.X < std::max(x1, x2) + d && p.Y > std::min(y1, y2) - d &&
           p.Y < std::max(y1, y2) + d;
}

// The hit test as a visitor of the typed records: state records update the position's state,
// geometry records on a visible layer are tested until one hits.
template <class C>
class HitVisitor {
public:
    template <VectorRecordType T>
    using Record = VectorRecordOf<T, C>;

    HitVisitor(const VectorHitQuery& query, const LayerVisibilityMap& layers, VectorHitResult<C>* out) noexcept
        : q_(query),
          layers_(layers),
          out_(out),
          info_(query.Mode == HIT_TEST_INFO),
          trig_(C::kLongBlock ? Trig::Single : Trig::Double),
          visible_(out->Next.LayerVisible) {}

    // The walk's own copies of what it changes most, written back by Finish: the layer flag and
    // the kind of the hit.
    template <VectorRecordType T>
    void operator()(const Record<T>& r) noexcept {
        if constexpr (VectorWalkState<C>::template kTracks<T>) {
            out_->Next.State.Take(r);
            if constexpr (T == VR_LAYER) visible_ = IsLayerVisible(layers_, out_->Next.State.Layer);
        } else {
            if (!visible_) return;
            snapped_ = true;
            kind_ = Test(r);
        }
    }

    bool Hit() const noexcept { return kind_ != 0; }
    void Finish() noexcept {
        out_->PrimitiveType = kind_;
        out_->Snapped = snapped_;
        out_->Next.LayerVisible = visible_;
    }

private:
    int32_t Test(const Record<VR_LINE>& r) noexcept {
        return Segment(ToHitXY(r.X1, r.Y1), ToHitXY(r.X2, r.Y2)) ? KQ_VECTOR_LINE : 0;
    }
    int32_t Test(const Record<VR_RECTANGLE>& r) noexcept {
        const double x1 = r.X1, y1 = r.Y1, x2 = r.X2, y2 = r.Y2;
        if (info_ && r.Filled) {
            snapped_ = false;
            return InsideWidened(q_.Point, x1, y1, x2, y2, q_.SnapDist) ? KQ_VECTOR_FILLED_RECTANGLE : 0;
        }
        const HitXY corners[5] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
        for (int i = 0; i < 4; ++i) {
            if (Segment(corners[i], corners[i + 1])) return r.Filled ? KQ_VECTOR_FILLED_RECTANGLE : KQ_VECTOR_RECTANGLE;
        }
        return 0;
    }
    int32_t Test(const Record<VR_ARC>& r) noexcept {
        return SnapArc(q_.Point, ToHitXY(r.Cx, r.Cy), r.Rx, r.Ry, r.Start, r.Span, r.Rotation, trig_, q_.SnapType,
                       q_.SnapDist, &out_->Snap)
                   ? KQ_VECTOR_ARC
                   : 0;
    }
    // In info mode a filled polygon is hit inside only, with no snap point; its edges are not
    // tested.
    int32_t Test(const Record<VR_POLYGON_FILLED>& r) noexcept {
        if (!info_) return Polyline(r.Points, 0, r.Points.Count) ? KQ_VECTOR_POLYLINE : 0;
        snapped_ = false;
        if (!InsideWidened(q_.Point, r.Box.X1, r.Box.Y1, r.Box.X2, r.Box.Y2, q_.SnapDist)) return 0;
        const auto point = [&r](size_t i) { return PointOf(r.Points, static_cast<int32_t>(i)); };
        return PointInPolygon(q_.Point, static_cast<size_t>(r.Points.Count), point) ? KQ_VECTOR_POLYGON : 0;
    }
    int32_t Test(const Record<VR_POLYGON>& r) noexcept {
        return Polyline(r.Points, 0, r.Points.Count) ? KQ_VECTOR_POLYLINE : 0;
    }
    int32_t Test(const Record<VR_POLYPOLYGON_FILLED>& r) noexcept {
        return PolyPolygon(r) ? KQ_VECTOR_POLY_POLYGON : 0;
    }
    int32_t Test(const Record<VR_POLYPOLYGON>& r) noexcept { return PolyPolygon(r) ? KQ_VECTOR_POLY_POLYLINE : 0; }
    int32_t Test(const Record<VR_ELLIPSE>& r) noexcept {
        if (!SnapEllipse(q_.Point, ToHitXY(r.Cx, r.Cy), r.Rx, r.Ry, r.Rotation, trig_, q_.SnapType, q_.SnapDist,
                         &out_->Snap)) {
            return 0;
        }
        return r.Filled ? KQ_VECTOR_FILLED_ELLIPSE : KQ_VECTOR_ELLIPSE;
    }
    int32_t Test(const Record<VR_CIRCLE>& r) noexcept {
        if (!SnapCircle(q_.Point, ToHitXY(r.Cx, r.Cy), r.R, q_.SnapType, q_.SnapDist, &out_->Snap)) return 0;
        return r.Filled ? KQ_VECTOR_FILLED_CIRCLE : KQ_VECTOR_CIRCLE;
    }
    int32_t Test(const Record<VR_POINT>& r) noexcept {
        if (!(q_.SnapType & (kHitSnapEndpoint | kHitSnapNearest))) return 0;
        const HitXY p = ToHitXY(r.X, r.Y);
        if (!(std::hypot(p.X - q_.Point.X, p.Y - q_.Point.Y) <= q_.SnapDist)) return 0;
        out_->Snap.Point = p;
        out_->Snap.Type = (q_.SnapType & kHitSnapEndpoint) ? kHitSnapEndpoint : kHitSnapNearest;
        return KQ_VECTOR_POINT;
    }
    // The outline the renderer draws, from the normalised corners.
    int32_t Test(const Record<VR_ROUNDED_RECTANGLE>& r) noexcept {
        if constexpr (C::kLongBlock) {
            POINT ring[kRoundedRectPoints];
            RoundedRectOutline(std::min(r.X1, r.X2), std::max(r.Y1, r.Y2), std::max(r.X1, r.X2), std::min(r.Y1, r.Y2),
                               r.Rx, r.Ry, ring);
            for (size_t i = 1; i < kRoundedRectPoints; ++i) {
                if (Segment(ToHitXY(ring[i - 1].x, ring[i - 1].y), ToHitXY(ring[i].x, ring[i].y))) {
                    return KQ_VECTOR_ROUNDED_RECTANGLE;
                }
            }
        }
        return 0;
    }
    // A DIB is found by the entity information only, and gives no snap point.
    int32_t Test(const Record<VR_DIB>& r) noexcept {
        if (!info_) return 0;
        snapped_ = false;
        return InsideWidened(q_.Point, r.X1, r.Y1, r.X2, r.Y2, q_.SnapDist) ? KQ_VECTOR_DIB : 0;
    }
    // Bézier curves, clip, font, text, pattern, markup and the other state records.
    template <class R>
    int32_t Test(const R&) noexcept {
        return 0;
    }

    // Most segments of a walk are out of reach: the distance alone rejects them.
    bool Segment(HitXY a, HitXY b) noexcept {
        if (!(SegmentDistance(q_.Point, a, b) <= q_.SnapDist)) return false;
        return SnapSegment(q_.Point, a, b, q_.SnapType, q_.SnapDist, &out_->Snap);
    }
    // The open segments of n points from point `first`; fewer than two points never hit.
    bool Polyline(const VectorPointsView<C>& points, int32_t first, int32_t n) noexcept {
        if (n < 2) return false;
        HitXY a = PointOf(points, first);
        for (int32_t i = 1; i < n; ++i) {
            const HitXY b = PointOf(points, first + i);
            if (Segment(a, b)) return true;
            a = b;
        }
        return false;
    }
    template <class R>
    bool PolyPolygon(const R& r) noexcept {
        int32_t first = 0;
        for (int32_t i = 0; i < r.Counts.Count; ++i) {
            const int32_t n = r.Counts[i];
            // The writer keeps the counts within the total; a record that does not ends here.
            if (n < 0 || n > r.Points.Count - first) return false;
            if (Polyline(r.Points, first, n)) return true;
            first += n;
        }
        return false;
    }

    const VectorHitQuery& q_;
    const LayerVisibilityMap& layers_;
    VectorHitResult<C>* out_;
    bool info_;
    Trig trig_;
    bool visible_;
    bool snapped_ = true;
    int32_t kind_ = 0;
};

}  // namespace

template <class C>
HRESULT VectorHitTest(const VectorRecordStream& stream, const LayerVisibilityMap& layers, const VectorHitQuery& query,
                      const VectorHitPosition<C>& from, VectorHitResult<C>* out) noexcept {
    VectorRecordReader<C> reader = from.Cursor.Chunk ? VectorRecordReader<C>(from.Cursor) : VectorRecordReader<C>(stream);
    out->Next = from;
    out->PrimitiveType = 0;
    HitVisitor<C> visitor(query, layers, out);
    int64_t ordinal = from.Ordinal;
    VectorRecordView hit;
    reader.Walk(
        [&](const VectorRecordView& r) {
            ++ordinal;
            VisitVectorRecord<C>(r, visitor);
            if (!visitor.Hit()) return true;
            hit = r;
            return false;
        },
        [] { return true; });
    visitor.Finish();
    out->Next.Ordinal = ordinal;
    if (!visitor.Hit()) return E_FAIL;
    out->Record = hit;
    out->Next.Cursor = reader.Cursor();
    return S_OK;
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
