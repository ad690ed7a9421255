#include "vector2d/vector_snap.h"

#include <cmath>

namespace {

constexpr int kMaxCandidates = 5;
constexpr double kRingStep = 6.283185307179586 / 72;

// The outline of one candidate: points read in place from the record, or a ring made here.
template <class C>
class Outline {
public:
    using F = VectorFields<C>;

    // False for a kind that takes no part; a circle takes part only when circles may.
    bool Take(const VectorRecordView& r, bool circles) noexcept {
        record_ = r;
        switch (r.Opcode()) {
            case VR_LINE:
                ring_[0] = F::Point(r, 0);
                ring_[1] = F::Point(r, 1);
                count_ = 2;
                in_place_ = false;
                return true;
            case VR_RECTANGLE: {
                const double x1 = F::Coord(r, 0), y1 = F::Coord(r, 1), x2 = F::Coord(r, 2), y2 = F::Coord(r, 3);
                ring_[0] = {x1, y1};
                ring_[1] = {x2, y1};
                ring_[2] = {x2, y2};
                ring_[3] = {x1, y2};
                ring_[4] = {x1, y1};
                count_ = 5;
                in_place_ = false;
                return true;
            }
            case VR_POLYGON_FILLED:
            case VR_POLYGON:
                count_ = r.I32(0);
                in_place_ = true;
                return true;
            case VR_CIRCLE:
                if (!circles) return false;
                SnapCircleRing<C>(F::Point(r, 0), F::Coord(r, 2), ring_);
                count_ = kSnapRingPoints;
                in_place_ = false;
                return true;
            default: return false;
        }
    }

    int32_t Count() const noexcept { return count_; }
    HitXY At(int32_t i) const noexcept { return in_place_ ? F::Point(record_, i, F::kPolygonPoints) : ring_[i]; }

private:
    VectorRecordView record_;
    HitXY ring_[kSnapRingPoints];
    int32_t count_ = 0;
    bool in_place_ = false;
};

double DistanceSquared(HitXY a, HitXY b) noexcept {
    const double dx = a.X - b.X, dy = a.Y - b.Y;
    return dx * dx + dy * dy;
}

// The crossing of the two outlines nearest to p and within dist of it.
template <class C>
bool NearestCrossing(const Outline<C>& a, const Outline<C>& b, HitXY p, double dist, HitXY* out) noexcept {
    bool found = false;
    double best = 0;
    for (int32_t j = 1; j < b.Count(); ++j) {
        const HitXY b1 = b.At(j - 1), b2 = b.At(j);
        for (int32_t i = 1; i < a.Count(); ++i) {
            HitXY x;
            if (!SegmentCrossing(b1, b2, a.At(i - 1), a.At(i), &x)) continue;
            const double d = DistanceSquared(x, p);
            if (!(std::sqrt(d) <= dist)) continue;
            if (!found || d < best) {
                best = d;
                *out = x;
                found = true;
            }
        }
    }
    return found;
}

template <class C>
HRESULT Run(const VectorRecordStream& stream, const LayerVisibilityMap& layers, HitXY point, int32_t mask,
            double dist, VectorHitResult<C>* hit) noexcept {
    VectorHitQuery query;
    query.Mode = HIT_TEST_SNAP;
    query.Point = point;
    query.SnapType = mask;
    query.SnapDist = dist;
    return VectorHitTest<C>(stream, layers, query, VectorHitPosition<C>{}, hit);
}

template <class C>
void Answer(const VectorHitResult<C>& hit, VectorSnapAnswer<C>* out) noexcept {
    out->PrimitiveType = hit.PrimitiveType;
    out->SnapType = hit.Snap.Type;
    out->Point = hit.Snap.Point;
}

}  // namespace

template <class C>
void SnapCircleRing(HitXY centre, double radius, HitXY* ring) noexcept {
    for (int k = 0; k < kSnapRingPoints - 1; ++k) {
        double dx = radius * std::cos(k * kRingStep), dy = radius * std::sin(k * kRingStep);
        if constexpr (C::kLongBlock) {
            dx = std::trunc(dx);
            dy = std::trunc(dy);
        }
        ring[k] = HitXY{centre.X + dx, centre.Y + dy};
    }
    ring[kSnapRingPoints - 1] = ring[0];
}

template <class C>
HRESULT VectorSnap(const VectorRecordStream& stream, const LayerVisibilityMap& layers, HitXY point, int32_t snap_type,
                   double snap_dist, VectorSnapAnswer<C>* out) noexcept {
    VectorHitResult<C> hit;
    const bool intersection = (snap_type & kHitSnapIntersection) != 0;
    if (intersection && (snap_type & kHitSnapEndpoint)) {
        if (SUCCEEDED(Run<C>(stream, layers, point, kHitSnapEndpoint, snap_dist, &hit)) && hit.Snap.Type != 0) {
            Answer(hit, out);
            return S_OK;
        }
    }
    if (intersection) {
        VectorHitQuery query;
        query.Mode = HIT_TEST_SNAP;
        query.Point = point;
        query.SnapType = kHitSnapNearest;
        query.SnapDist = snap_dist;
        VectorHitResult<C> candidates[kMaxCandidates];
        int found = 0;
        VectorHitPosition<C> from;
        while (found < kMaxCandidates && SUCCEEDED(VectorHitTest<C>(stream, layers, query, from, &candidates[found]))) {
            from = candidates[found].Next;
            ++found;
        }
        if (found == 0) return E_FAIL;
        Outline<C> first, second;
        for (int i = 0; found > 1 && i < found; ++i) {
            if (!first.Take(candidates[i].Record, true)) continue;
            for (int j = 0; j < found; ++j) {
                if (j == i || !second.Take(candidates[j].Record, false)) continue;
                HitXY crossing;
                if (NearestCrossing(first, second, point, snap_dist, &crossing)) {
                    out->PrimitiveType = candidates[i].PrimitiveType;
                    out->SnapType = kHitSnapIntersection;
                    out->Point = crossing;
                    return S_OK;
                }
            }
        }
    }
    RETURN_IF_FAILED(Run<C>(stream, layers, point, snap_type, snap_dist, &hit));
    Answer(hit, out);
    return S_OK;
}

template void SnapCircleRing<LongVectorCoords>(HitXY, double, HitXY*) noexcept;
template void SnapCircleRing<DoubleVectorCoords>(HitXY, double, HitXY*) noexcept;
template HRESULT VectorSnap<LongVectorCoords>(const VectorRecordStream&, const LayerVisibilityMap&, HitXY, int32_t,
                                              double, VectorSnapAnswer<LongVectorCoords>*) noexcept;
template HRESULT VectorSnap<DoubleVectorCoords>(const VectorRecordStream&, const LayerVisibilityMap&, HitXY, int32_t,
                                                double, VectorSnapAnswer<DoubleVectorCoords>*) noexcept;
