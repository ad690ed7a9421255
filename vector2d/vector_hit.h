// The hit-test engine of both 2D vector blocks: one walk over a block's record stream that
// replays the state records, skips geometry on layers the last draw hid, tests each geometry
// record against the query point (vector_hit_geometry.h) and stops at the first hit in stream
// order. There is no spatial index and no search for the closest entity.
//
// Written once over the coordinate type C of vector_record.h; the long block converts its
// integer coordinates to doubles, takes the sines and cosines of its single-precision angles
// in single precision, and has rounded rectangles. Clip-region records do not restrict hits;
// Bézier curves, text, font, pattern and markup records are never hit.
//
// The walk is a visitor of the typed record views (vector_record_views.h), fed by
// VectorRecordReader record by record so that it stops at the hit.
//
// A walk can resume after a hit: the position it hands back carries the walk state in force
// after the hit record (layer and its visibility, colours, pen, style, width, weight, entity
// identity), so a resumed walk answers as the whole walk would.
#pragma once

#include "core/attribute.h"
#include "core/layer_visibility.h"
#include "vector2d/vector_hit_geometry.h"
#include "vector2d/vector_record.h"
#include "vector2d/vector_record_views.h"

#include <windows.h>

#include <cstdint>

enum HitTestMode : int32_t { HIT_TEST_INFO = 1, HIT_TEST_SNAP = 2 };

// What the state records of a stream set, as a walk accumulates it.
template <class C>
struct VectorWalkState {
    long Layer = 0;
    long DrawColor = 0;
    long FillColor = 0;
    long Pen = -1;
    long Style = 0;
    typename C::Width Width{};
    long LineWeight = -1;
    long EntityType = -1;
    long HandleLow = 0;
    long HandleHigh = 0;

    // Whether records of kind T set the state: colours, width, style, layer, pen, weight and
    // entity identity. VR_DRAW_COLOR_BACK and VR_FILL_COLOR_BACK change nothing here.
    template <VectorRecordType T>
    static constexpr bool kTracks = T == VR_DRAW_COLOR || T == VR_FILL_COLOR || T == VR_LINE_WIDTH ||
                                    T == VR_LINE_STYLE || T == VR_LAYER || T == VR_PEN || T == VR_LINE_WEIGHT ||
                                    T == VR_ENTITY || T == VR_ENTITY64;

    template <VectorRecordType T>
    using Record = VectorRecordOf<T, C>;
    void Take(const Record<VR_DRAW_COLOR>& r) noexcept { DrawColor = static_cast<long>(r.Value); }
    void Take(const Record<VR_FILL_COLOR>& r) noexcept { FillColor = static_cast<long>(r.Value); }
    void Take(const Record<VR_LINE_WIDTH>& r) noexcept { Width = r.Width; }
    void Take(const Record<VR_LINE_STYLE>& r) noexcept { Style = r.Value; }
    void Take(const Record<VR_LAYER>& r) noexcept { Layer = r.Value; }
    void Take(const Record<VR_PEN>& r) noexcept { Pen = r.Value; }
    void Take(const Record<VR_LINE_WEIGHT>& r) noexcept { LineWeight = r.Value; }
    // VR_ENTITY's handle has no high word: 0.
    template <VectorRecordType T>
    void Take(const VectorEntityRecord<T, C>& r) noexcept {
        EntityType = r.Type;
        HandleLow = static_cast<long>(static_cast<uint32_t>(r.Handle));
        HandleHigh = static_cast<long>(static_cast<uint32_t>(r.Handle >> 32));
    }
};

// A model point as doubles.
template <class T>
HitXY ToHitXY(T x, T y) noexcept {
    return HitXY{static_cast<double>(x), static_cast<double>(y)};
}
template <class C>
HitXY PointOf(const VectorPointsView<C>& points, int32_t i) noexcept {
    return ToHitXY(points.X(i), points.Y(i));
}

// Where a walk resumes: after the record the cursor names, with the state in force there.
// A cursor whose chunk is null starts at the first record with State as given.
template <class C>
struct VectorHitPosition {
    RecordCursor Cursor;
    VectorWalkState<C> State;
    bool LayerVisible = true;
    // The records read up to the cursor; the hit record's ordinal (from 1) after a hit.
    int64_t Ordinal = 0;
};

struct VectorHitQuery {
    HitTestMode Mode = HIT_TEST_INFO;
    HitXY Point;
    int32_t SnapType = kHitSnapNearest;
    double SnapDist = 0;
};

template <class C>
struct VectorHitResult {
    int32_t PrimitiveType = 0;
    // Whether the hit gave a snap point (filled rectangles, filled polygons and DIBs hit in
    // info mode give none).
    bool Snapped = false;
    SnapAnswer Snap;
    // The hit record in place, and the position after it with the state at the hit.
    VectorRecordView Record;
    VectorHitPosition<C> Next;
};

// Walks from `from` to the first hit. S_OK with out filled; E_FAIL when nothing is hit (out
// then holds the state at the end of the walk). The snap mask's bits other than NEAREST,
// ENDPOINT, MIDPOINT and CENTER are ignored; a mask without them hits nothing but filled
// rectangles, filled polygons and DIBs in info mode. No allocation.
template <class C>
HRESULT VectorHitTest(const VectorRecordStream& stream, const LayerVisibilityMap& layers, const VectorHitQuery& query,
                      const VectorHitPosition<C>& from, VectorHitResult<C>* out) noexcept;

// The entry checks of every point query: E_FAIL when the block's own "Visible" reads FALSE or
// the snap mask is 0, else S_OK.
HRESULT VectorHitEntry(const CAttribute& block, long snap_type) noexcept;

extern template HRESULT VectorHitTest<LongVectorCoords>(const VectorRecordStream&, const LayerVisibilityMap&,
                                                        const VectorHitQuery&,
                                                        const VectorHitPosition<LongVectorCoords>&,
                                                        VectorHitResult<LongVectorCoords>*) noexcept;
extern template HRESULT VectorHitTest<DoubleVectorCoords>(const VectorRecordStream&, const LayerVisibilityMap&,
                                                          const VectorHitQuery&,
                                                          const VectorHitPosition<DoubleVectorCoords>&,
                                                          VectorHitResult<DoubleVectorCoords>*) noexcept;
