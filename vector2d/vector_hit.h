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
// A walk can resume after a hit: the position it hands back carries the walk state in force
// after the hit record (layer and its visibility, colours, pen, style, width, weight, entity
// identity), so a resumed walk answers as the whole walk would.
#pragma once

#include "core/attribute.h"
#include "core/layer_visibility.h"
#include "vector2d/vector_hit_geometry.h"
#include "vector2d/vector_record.h"

#include <windows.h>

#include <cstdint>

enum HitTestMode : int32_t { HIT_TEST_INFO = 1, HIT_TEST_SNAP = 2 };

// Operand access of the geometry records in a block with coordinates C, as doubles.
template <class C>
struct VectorFields {
    static constexpr int32_t kCoord = kWordsOf<typename C::Coord>;
    static constexpr int32_t kAngle = kWordsOf<typename C::Angle>;

    // Coordinate operand i of a record whose coordinates start at operand word `at`.
    static double Coord(const VectorRecordView& r, int32_t i, int32_t at = 0) noexcept {
        return static_cast<double>(r.template Value<typename C::Coord>(at + i * kCoord));
    }
    static HitXY Point(const VectorRecordView& r, int32_t i, int32_t at = 0) noexcept {
        return HitXY{Coord(r, 2 * i, at), Coord(r, 2 * i + 1, at)};
    }
    // Angle operand i after `coords` coordinates.
    static double Angle(const VectorRecordView& r, int32_t coords, int32_t i) noexcept {
        return static_cast<double>(r.template Value<typename C::Angle>(coords * kCoord + i * kAngle));
    }
    // Int operand i after `coords` coordinates and `angles` angles.
    static int32_t Int(const VectorRecordView& r, int32_t coords, int32_t angles, int32_t i) noexcept {
        return r.I32(coords * kCoord + angles * kAngle + i);
    }
    // VR_POLYGON(_FILLED): the count, the stored box (min x, min y, max x, max y), the points.
    static constexpr int32_t kPolygonBox = 1;
    static constexpr int32_t kPolygonPoints = 1 + 4 * kCoord;
    // VR_POLYPOLYGON(_FILLED): the polygon count, the point total, the box, the counts, the
    // points.
    static constexpr int32_t kPolyPolygonBox = 2;
    static constexpr int32_t kPolyPolygonCounts = 2 + 4 * kCoord;
    static int32_t PolyPolygonPoints(const VectorRecordView& r) noexcept { return kPolyPolygonCounts + r.I32(0); }
};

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

    // Takes the value of a state record that the walk tracks (colours, width, style, layer,
    // pen, weight, entity identity); false for every other record, which it leaves alone.
    // VR_DRAW_COLOR_BACK and VR_FILL_COLOR_BACK change nothing here.
    bool Apply(const VectorRecordView& r) noexcept;
};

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
// ENDPOINT, MIDPOINT and CENTER are ignored; a mask without them hits nothing but points
// and filled shapes in info mode. No allocation.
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
