// Snap of both 2D vector blocks: the hit-test engine in snap mode (vector_hit.h), with end
// points tried before intersections and the intersection snap itself.
//
// Intersection snap collects up to five entities within reach of the point (lines,
// rectangles, polygons, polylines and circles take part; a circle only as the first of a
// pair, as a closed 72-gon) and answers the crossing of the first pair, in stream order, whose
// outlines cross within SnapDist of the point; among a pair's crossings the one nearest the
// point. Outlines are crossed as segments: parallel segments, and segments that only their
// extensions would make cross, give nothing. The answer's primitive kind is the first
// entity's of the pair. Without a crossing the full mask decides as an ordinary snap.
#pragma once

#include "com/hr.h"
#include "core/attribute.h"
#include "vector2d/vector_hit.h"

template <class C>
struct VectorSnapAnswer {
    long PrimitiveType = 0;
    int32_t SnapType = 0;
    HitXY Point;
};

// The block-level Snap after the entry checks (VectorHitEntry): S_OK with out set, E_FAIL when
// nothing is in reach. No allocation.
template <class C>
HRESULT VectorSnap(const VectorRecordStream& stream, const LayerVisibilityMap& layers, HitXY point, int32_t snap_type,
                   double snap_dist, VectorSnapAnswer<C>* out) noexcept;

// The closed 72-gon that intersection snap stands a circle for: 73 points, the first
// repeated. The long block truncates each offset toward zero before adding the centre.
template <class C>
void SnapCircleRing(HitXY centre, double radius, HitXY* ring) noexcept;
inline constexpr int32_t kSnapRingPoints = 73;

extern template HRESULT VectorSnap<LongVectorCoords>(const VectorRecordStream&, const LayerVisibilityMap&, HitXY,
                                                     int32_t, double, VectorSnapAnswer<LongVectorCoords>*) noexcept;
extern template HRESULT VectorSnap<DoubleVectorCoords>(const VectorRecordStream&, const LayerVisibilityMap&, HitXY,
                                                       int32_t, double,
                                                       VectorSnapAnswer<DoubleVectorCoords>*) noexcept;
