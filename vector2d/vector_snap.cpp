/*
 * Answers a snap request in up to three stages: end points alone when both end points and
 * intersections are asked for, then crossings between nearby outlines, then one ordinary hit test
 * with the full mask. For the crossings, hits are collected by resuming the search behind each
 * one, turned into point lists by Outline and compared pair by pair. The first stage to succeed
 * fills the answer, which is written only on success.
 */
#include "vector2d/vector_snap.h"

#include <cmath>

namespace {

constexpr int kMaxCandidates = 5;
// One seventy-second of a full turn: 5 degrees in radians.
constexpr double kRingStep = 6.283185307179586 / 72;

// The outline of one candidate: points read in place from a polygon record, or a ring made
// here for the other kinds.
template <class C>
class Outline {
public:
    template <VectorRecordType T>
    using Record = VectorRecordOf<T, C>;

    // False for a kind that takes no part; a circle takes part only when circles may.
    bool Take(const VectorRecordView& r, bool circles) noexcept {
        // Both members are set before the visit: the circle handler reads circles_, and the
        // catch-all handler leaves count_ at 0, which marks a kind that cannot be used. The same
        // object can therefore take one record after another.
        circles_ = circles;
        count_ = 0;
        return VisitVectorRecord<C>(r, *this) && count_ > 0;
    }

    void operator()(const Record<VR_LINE>& r) noexcept {
        ring_[0] = ToHitXY(r.X1, r.Y1);
        ring_[1] = ToHitXY(r.X2, r.Y2);
        Ring(2);
    }
    void operator()(const Record<VR_RECTANGLE>& r) noexcept {
        const double x1 = r.X1, y1 = r.Y1, x2 = r.X2, y2 = r.Y2;
        ring_[0] = {x1, y1};
        ring_[1] = {x2, y1};
        ring_[2] = {x2, y2};
        ring_[3] = {x1, y2};
        ring_[4] = {x1, y1};
        Ring(5);
    }
    void operator()(const Record<VR_POLYGON_FILLED>& r) noexcept { InPlace(r.Points); }
    void operator()(const Record<VR_POLYGON>& r) noexcept { InPlace(r.Points); }
    void operator()(const Record<VR_CIRCLE>& r) noexcept {
        if (!circles_) return;
        SnapCircleRing<C>(ToHitXY(r.Cx, r.Cy), static_cast<double>(r.R), ring_);
        Ring(kSnapRingPoints);
    }
    template <class R>
    void operator()(const R&) noexcept {}

    int32_t Count() const noexcept { return count_; }
    HitXY At(int32_t i) const noexcept { return in_place_ ? PointOf(points_, i) : ring_[i]; }

private:
    void Ring(int32_t n) noexcept {
        count_ = n;
        in_place_ = false;
    }
    void InPlace(const VectorPointsView<C>& points) noexcept {
        points_ = points;
        count_ = points.Count;
        in_place_ = true;
    }

    VectorPointsView<C> points_;
    HitXY ring_[kSnapRingPoints];
    int32_t count_ = 0;
    bool in_place_ = false;
    bool circles_ = false;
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
    // Neighbouring points form the segments, so an outline of a single point has none and gives no
    // crossing.
    for (int32_t j = 1; j < b.Count(); ++j) {
        const HitXY b1 = b.At(j - 1), b2 = b.At(j);
        for (int32_t i = 1; i < a.Count(); ++i) {
            HitXY x;
            if (!SegmentCrossing(b1, b2, a.At(i - 1), a.At(i), &x)) continue;
            const double d = DistanceSquared(x, p);
            // The negated comparison also rejects a distance that is NaN.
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
    // Point k lies at k times 5 degrees. With radius 10, k = 1 gives the offset (9.96, 0.87),
    // which the long block cuts to (9, 0).
    for (int k = 0; k < kSnapRingPoints - 1; ++k) {
        double dx = radius * std::cos(k * kRingStep), dy = radius * std::sin(k * kRingStep);
        if constexpr (C::kLongBlock) {
            dx = std::trunc(dx);
            dy = std::trunc(dy);
        }
        ring[k] = HitXY{centre.X + dx, centre.Y + dy};
    }
    // Copied instead of computed, so that the last segment ends exactly on the first point. The
    // caller's array must hold kSnapRingPoints entries.
    ring[kSnapRingPoints - 1] = ring[0];
}

template <class C>
HRESULT VectorSnap(const VectorRecordStream& stream, const LayerVisibilityMap& layers, HitXY point, int32_t snap_type,
                   double snap_dist, VectorSnapAnswer<C>* out) noexcept {
    VectorHitResult<C> hit;
    const bool intersection = (snap_type & kHitSnapIntersection) != 0;
    if (intersection && (snap_type & kHitSnapEndpoint)) {
        // A hit without a snap type is no end point answer; the search then goes on to the
        // crossings.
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
            // Next continues the walk behind this hit, so that the following call looks for
            // another entity.
            from = candidates[found].Next;
            ++found;
        }
        // Without a candidate the snap fails at once; the full mask is not tried.
        if (found == 0) return E_FAIL;
        Outline<C> first, second;
        for (int i = 0; found > 1 && i < found; ++i) {
            if (!first.Take(candidates[i].Record, true)) continue;
            // j starts at 0 and not at i + 1 because the order within a pair matters: a line first
            // and a circle second is refused, but the same two come up again with the circle
            // first. Two circles never give a crossing.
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
    // Reached when no intersection was asked for or no pair crossed. A failure is returned as it
    // is and leaves the answer untouched.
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
