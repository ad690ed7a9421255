// The hit-test engine and snap over record streams written by the Append calls of each
// coordinate type: one table of drawings and queries run against both blocks' writers, the
// walk state reported with a hit, hidden layers, resumed walks, and intersection snap.
#include "vector2d/vector_hit.h"

#include "tests/vector2d/vector_query_drawing.h"
#include "vector2d/vector_snap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using query_test::Op;
using query_test::Draw;

// These values are both the mask bits of a query and the type reported in an answer. X takes part
// in the snap table further down, not in the plain hit table.
constexpr int32_t N = kHitSnapNearest, E = kHitSnapEndpoint, M = kHitSnapMidpoint, K = kHitSnapCenter,
                  X = kHitSnapIntersection;

// A hit need not carry a snap point: a fill or DIB hit from inside has hr S_OK with snapped false,
// and then the snap columns are placeholders that are not compared. With a failing hr, everything
// after it is ignored too.
struct HitCase {
    const char* name;
    std::vector<Op> drawing;
    HitTestMode mode;
    double x, y;
    int32_t mask;
    double dist;
    HRESULT hr;
    int32_t primitive;
    bool snapped;
    double snap_x, snap_y;
    int32_t snap_type;
};

// The table is a function-local static, built on the first call and shared by both coordinate
// types. Its drawings use whole numbers so that the long and double streams hold the same geometry
// and one set of expected values fits both.
const std::vector<HitCase>& HitCases() {
    using query_test::Line;
    using query_test::Rect;
    // Stream order decides, not distance: with lines at y = 1 and y = 0 and a query at y = 0, the
    // first one drawn wins although it is 1 away. Info mode tests the inside of fills, snap mode
    // their outlines. The reported kind can depend on the mode: a filled polygon is 5 from inside
    // in info mode but 3 at its edge in snap mode, while a filled rectangle stays 15. An open
    // outline is taken as stored, so (0, 50) misses the square polygon whose points end at (0,
    // 100).
    static const std::vector<HitCase> cases = {
        {"a line through the point", {Line(0, 0, 100, 0)}, HIT_TEST_SNAP, 50, 0, N, 5, S_OK, 2, true, 50, 0, N},
        {"a line's nearest point wins over its end point", {Line(0, 0, 100, 0)}, HIT_TEST_SNAP, 2, 1, E | N, 5, S_OK,
         2, true, 2, 0, N},
        {"a line's end point", {Line(0, 0, 100, 0)}, HIT_TEST_SNAP, 2, 1, E, 5, S_OK, 2, true, 0, 0, E},
        {"a line's mid point", {Line(0, 0, 100, 0)}, HIT_TEST_SNAP, 49, 1, M, 5, S_OK, 2, true, 50, 0, M},
        {"beyond a line's end snaps to the end", {Line(0, 0, 100, 0)}, HIT_TEST_SNAP, 103, 0, N, 5, S_OK, 2, true, 100,
         0, N},
        {"a line out of reach", {Line(0, 0, 100, 0)}, HIT_TEST_SNAP, 50, 10, N, 5, E_FAIL, 0, false, 0, 0, 0},
        {"the first of two overlapping entities", {Line(0, 1, 100, 1), Line(0, 0, 100, 0)}, HIT_TEST_SNAP, 50, 0, N, 5,
         S_OK, 2, true, 50, 1, N},
        {"a filled rectangle from inside in info mode", {Rect(0, 0, 100, 50, true)}, HIT_TEST_INFO, 50, 25, N, 1,
         S_OK, 15, false, 0, 0, 0},
        {"a filled rectangle with reversed corners from inside", {Rect(100, 50, 0, 0, true)}, HIT_TEST_INFO, 50, 25, N,
         1, S_OK, 15, false, 0, 0, 0},
        {"a filled rectangle from inside in snap mode", {Rect(0, 0, 100, 50, true)}, HIT_TEST_SNAP, 50, 25, N, 1,
         E_FAIL, 0, false, 0, 0, 0},
        {"a filled rectangle's edge in snap mode", {Rect(0, 0, 100, 50, true)}, HIT_TEST_SNAP, 50, 49, N, 2, S_OK, 15,
         true, 50, 50, N},
        {"a rectangle's second edge", {Rect(0, 0, 100, 50, false)}, HIT_TEST_INFO, 101, 25, N, 2, S_OK, 10, true, 100,
         25, N},
        {"a rectangle from inside", {Rect(0, 0, 100, 50, false)}, HIT_TEST_INFO, 50, 25, N, 2, E_FAIL, 0, false, 0, 0,
         0},
        {"a filled polygon from inside in info mode", {query_test::Polygon({0, 0, 100, 0, 100, 100, 0, 100}, true)},
         HIT_TEST_INFO, 50, 50, N, 1, S_OK, 5, false, 0, 0, 0},
        {"a filled polygon near its edge but outside in info mode",
         {query_test::Polygon({0, 0, 100, 0, 100, 100, 0, 100}, true)}, HIT_TEST_INFO, 50, 101, N, 2, E_FAIL, 0, false,
         0, 0, 0},
        {"a filled polygon near its edge in snap mode", {query_test::Polygon({0, 0, 100, 0, 100, 100, 0, 100}, true)},
         HIT_TEST_SNAP, 101, 50, N, 2, S_OK, 3, true, 100, 50, N},
        {"a polygon has no closing segment", {query_test::Polygon({0, 0, 100, 0, 100, 100, 0, 100}, false)},
         HIT_TEST_SNAP, 0, 50, N, 2, E_FAIL, 0, false, 0, 0, 0},
        {"a polyline's second segment", {query_test::Polygon({0, 0, 100, 0, 100, 100}, false)}, HIT_TEST_SNAP, 99, 40,
         N, 2, S_OK, 3, true, 100, 40, N},
        {"a one-point polygon never hits", {query_test::Polygon({5, 5}, false)}, HIT_TEST_SNAP, 5, 5, N, 2, E_FAIL, 0,
         false, 0, 0, 0},
        {"a poly-polygon's second polygon",
         {query_test::PolyPolygon({2, 2}, {0, 0, 10, 0, 0, 50, 10, 50}, false)}, HIT_TEST_SNAP, 5, 51, N, 2, S_OK, 4,
         true, 5, 50, N},
        {"a filled poly-polygon", {query_test::PolyPolygon({2, 2}, {0, 0, 10, 0, 0, 50, 10, 50}, true)},
         HIT_TEST_INFO, 5, 1, N, 2, S_OK, 6, true, 5, 0, N},
        {"a poly-polygon does not join its polygons",
         {query_test::PolyPolygon({2, 2}, {0, 0, 10, 0, 0, 50, 10, 50}, false)}, HIT_TEST_SNAP, 10, 25, N, 2, E_FAIL,
         0, false, 0, 0, 0},
        {"a circle's outline", {query_test::Circle(0, 0, 50, false)}, HIT_TEST_SNAP, 51, 0, N, 2, S_OK, 9, true, 50, 0,
         N},
        {"a filled circle near its centre, nearest and centre", {query_test::Circle(0, 0, 50, true)}, HIT_TEST_SNAP, 1,
         0, N | K, 2, S_OK, 14, true, 0, 0, N},
        {"an ellipse near its centre, nearest and centre", {query_test::Ellipse(0, 0, 50, 20, 0, false)},
         HIT_TEST_SNAP, 1, 0, N | K, 2, S_OK, 8, true, 0, 0, K},
        {"a filled ellipse's outline", {query_test::Ellipse(0, 0, 50, 20, 0, true)}, HIT_TEST_SNAP, 51, 0, N, 2, S_OK,
         13, true, 50, 0, N},
        {"an arc near its centre, nearest and centre", {query_test::Arc(0, 0, 50, 50, 0, -90, 0)}, HIT_TEST_SNAP, 1, 0,
         N | K, 2, S_OK, 7, true, 0, 0, K},
        {"an arc inside its clockwise span", {query_test::Arc(0, 0, 50, 50, 0, -90, 0)}, HIT_TEST_SNAP, 36, -36, N, 2,
         S_OK, 7, true, 35.35533905932738, -35.35533905932738, N},
        {"an arc outside its span", {query_test::Arc(0, 0, 50, 50, 0, -90, 0)}, HIT_TEST_SNAP, 0, 51, N, 2, E_FAIL, 0,
         false, 0, 0, 0},
        {"a point as end point", {query_test::Point(10, 10)}, HIT_TEST_SNAP, 11, 10, E | N, 2, S_OK, 1, true, 10, 10,
         E},
        {"a point as nearest", {query_test::Point(10, 10)}, HIT_TEST_SNAP, 11, 10, N, 2, S_OK, 1, true, 10, 10, N},
        {"a point in a mid-point query", {query_test::Point(10, 10)}, HIT_TEST_SNAP, 11, 10, M, 2, E_FAIL, 0, false, 0,
         0, 0},
        {"a Bezier curve is never hit", {query_test::Bezier({0, 0, 10, 0, 20, 0, 30, 0})}, HIT_TEST_SNAP, 0, 0, N, 5,
         E_FAIL, 0, false, 0, 0, 0},
        {"a DIB from inside in info mode", {query_test::Dib(0, 0, 100, 100)}, HIT_TEST_INFO, 50, 50, N, 1, S_OK, 12,
         false, 0, 0, 0},
        {"a DIB with reversed corners from inside", {query_test::Dib(100, 100, 0, 0)}, HIT_TEST_INFO, 50, 50, N, 1,
         S_OK, 12, false, 0, 0, 0},
        {"a DIB is never snapped to", {query_test::Dib(0, 0, 100, 100)}, HIT_TEST_SNAP, 50, 0, N, 5, E_FAIL, 0, false,
         0, 0, 0},
        {"clip records do not restrict hits",
         {query_test::Clip({200, 200, 300, 200, 300, 300}), Line(0, 0, 100, 0), query_test::ClipEnd()},
         HIT_TEST_SNAP, 50, 0, N, 5, S_OK, 2, true, 50, 0, N},
        {"an empty drawing", {}, HIT_TEST_SNAP, 0, 0, N, 5, E_FAIL, 0, false, 0, 0, 0},
    };
    return cases;
}

// Each row gets a fresh writer, so no record or state leaks from one case to the next. The body is
// a void function because the ASSERT macros return from it; such a failure ends the run for this
// coordinate type, while an EXPECT failure lets the remaining rows go on.
template <class C>
void RunHitCases() {
    for (const HitCase& c : HitCases()) {
        SCOPED_TRACE(c.name);
        CVectorBlockWriter<C> writer;
        ASSERT_TRUE(writer.Init());
        // A fatal failure inside Draw returns from Draw alone. The wrapper turns it into a stop
        // here, so that no query runs against a half-written stream.
        ASSERT_NO_FATAL_FAILURE(Draw(writer, c.drawing));
        VectorHitQuery query;
        query.Mode = c.mode;
        query.Point = HitXY{c.x, c.y};
        query.SnapType = c.mask;
        query.SnapDist = c.dist;
        VectorHitResult<C> result;
        // An empty map hides nothing: a layer without an entry counts as visible.
        const LayerVisibilityMap layers;
        // The value-initialised position starts the walk at the first record with the starting
        // state.
        ASSERT_EQ(c.hr, VectorHitTest<C>(writer.Stream, layers, query, VectorHitPosition<C>{}, &result));
        // After an expected failure there is no hit to describe, so the result is not read.
        if (FAILED(c.hr)) continue;
        EXPECT_EQ(c.primitive, result.PrimitiveType);
        // Whether a snap point exists is checked before the point itself, since a hit on an
        // interior has none.
        EXPECT_EQ(c.snapped, result.Snapped);
        if (!c.snapped) continue;
        EXPECT_NEAR(c.snap_x, result.Snap.Point.X, 1e-9);
        EXPECT_NEAR(c.snap_y, result.Snap.Point.Y, 1e-9);
        EXPECT_EQ(c.snap_type, result.Snap.Type);
    }
}

// Both runs read the same table, so a difference between the long and double record layouts shows
// up as a failure in one of the two tests.
TEST(VectorHit, RecordKindsLong) { RunHitCases<LongVectorCoords>(); }
TEST(VectorHit, RecordKindsDouble) { RunHitCases<DoubleVectorCoords>(); }

// A rounded rectangle is hit as an outline in snap mode. The point (50, 51) is 1 above the edge at
// y = 50, inside the tolerance of 2, and must land exactly on that edge.
TEST(VectorHit, RoundedRectangleOutlineOfTheLongBlock) {
    CVectorBlockWriter<LongVectorCoords> writer;
    ASSERT_TRUE(writer.Init());
    // Corners given the other way round: the outline is made from the normalised corners.
    ASSERT_EQ(S_OK, writer.AppendRoundedRectangle(100, 0, 0, 50, 10, 10, 0));
    VectorHitQuery query;
    // SnapType is not assigned here, so the query runs with its default mask.
    query.Mode = HIT_TEST_SNAP;
    query.Point = HitXY{50, 51};
    query.SnapDist = 2;
    VectorHitResult<LongVectorCoords> result;
    ASSERT_EQ(S_OK, VectorHitTest<LongVectorCoords>(writer.Stream, {}, query, {}, &result));
    EXPECT_EQ(11, result.PrimitiveType);
    EXPECT_EQ(50, result.Snap.Point.X);
    EXPECT_EQ(50, result.Snap.Point.Y);
    query.Point = HitXY{50, 25};
    // The middle of the shape is 25 from the nearest edge, and the interior does not count.
    EXPECT_EQ(E_FAIL, VectorHitTest<LongVectorCoords>(writer.Stream, {}, query, {}, &result));
    // The corner is rounded: the sharp corner is out of reach.
    query.Point = HitXY{0, 0};
    // A corner radius of 5 would leave the sharp corner about 2.07 from the arc, and one of 10
    // about 4.14. Both exceed the tolerance of 2, whereas a square corner would be hit at distance
    // 0.
    EXPECT_EQ(E_FAIL, VectorHitTest<LongVectorCoords>(writer.Stream, {}, query, {}, &result));
}

// The state in force is reported with the hit; a walk resumed after a hit starts from the
// state at the hit, not from the start values.
template <class C>
void StateAndResume() {
    // The stream sets every attribute once and then draws three lines: y = 0 on layer 5, y = 1 on
    // layer 6, y = 2 on layer 5 under a second entity. Each attribute gets a distinct value, so a
    // mix-up between two fields cannot pass unnoticed.
    CVectorBlockWriter<C> writer;
    ASSERT_TRUE(writer.Init());
    ASSERT_EQ(S_OK, writer.AppendDrawColor(0x0000FF));
    ASSERT_EQ(S_OK, writer.AppendFillColor(0x00FF00));
    ASSERT_EQ(S_OK, writer.AppendPen(4));
    ASSERT_EQ(S_OK, writer.AppendLineStyle(2));
    ASSERT_EQ(S_OK, writer.AppendLineWidth(3));
    ASSERT_EQ(S_OK, writer.AppendLineWeight(7));
    ASSERT_EQ(S_OK, writer.AppendLayer(5));
    ASSERT_EQ(S_OK, writer.AppendEntity(11, 1234, 0));
    ASSERT_EQ(S_OK, writer.AppendLine(0, 0, 100, 0));
    // No new entity record follows, so the line on layer 6 still belongs to entity 11.
    ASSERT_EQ(S_OK, writer.AppendLayer(6));
    ASSERT_EQ(S_OK, writer.AppendLine(0, 1, 100, 1));
    ASSERT_EQ(S_OK, writer.AppendLayer(5));
    ASSERT_EQ(S_OK, writer.AppendEntity(12, 99, 3));
    // Colour, pen, style and width are not written again before this line. A resumed walk can know
    // them solely from the state it is handed.
    ASSERT_EQ(S_OK, writer.AppendLine(0, 2, 100, 2));

    LayerVisibilityMap layers;
    // Layer 5 gets no entry and therefore stays visible.
    layers[6] = false;
    VectorHitQuery query;
    query.Mode = HIT_TEST_SNAP;
    // From y = 1 with tolerance 5 all three lines are in reach, so record order and layer
    // visibility alone decide which one is hit.
    query.Point = HitXY{50, 1};
    query.SnapDist = 5;
    VectorHitResult<C> first;
    ASSERT_EQ(S_OK, VectorHitTest<C>(writer.Stream, layers, query, {}, &first));
    // The reference points into first, whose Next is also the position from which the second walk
    // resumes.
    const VectorWalkState<C>& s = first.Next.State;
    EXPECT_EQ(0x0000FF, s.DrawColor);
    EXPECT_EQ(0x00FF00, s.FillColor);
    EXPECT_EQ(4, s.Pen);
    EXPECT_EQ(2, s.Style);
    EXPECT_EQ(3, s.Width);
    EXPECT_EQ(7, s.LineWeight);
    EXPECT_EQ(5, s.Layer);
    EXPECT_EQ(11, s.EntityType);
    // The two handle arguments of the entity record arrive as separate halves. The second entity
    // uses 99 and 3, which shows that the high half is carried as well.
    EXPECT_EQ(1234, s.HandleLow);
    EXPECT_EQ(0, s.HandleHigh);
    // The ordinal names the hit record.
    VectorRecordReader<C> reader(writer.Stream);
    VectorRecordView r;
    // Reading Ordinal records leaves the hit record in r, so Ordinal counts the records consumed
    // up to and including the hit. Resuming there begins with the following record and does not
    // report the same line again.
    for (int64_t i = 0; i < first.Next.Ordinal; ++i) ASSERT_TRUE(reader.Next(&r));
    EXPECT_EQ(r.Words, first.Record.Words);

    // Resumed: the line on hidden layer 6 is skipped, as the whole walk skips it.
    VectorHitResult<C> second;
    // The line at y = 1 passes right through the query point, yet its layer is hidden, so the
    // resumed walk goes on to y = 2. Layer changes read on the way must still update the state.
    ASSERT_EQ(S_OK, VectorHitTest<C>(writer.Stream, layers, query, first.Next, &second));
    EXPECT_EQ(2, second.Snap.Point.Y);
    EXPECT_EQ(12, second.Next.State.EntityType);
    EXPECT_EQ(99, second.Next.State.HandleLow);
    EXPECT_EQ(3, second.Next.State.HandleHigh);
    // Colour and pen were written before the first hit, so they prove that the state was handed on
    // rather than reset.
    EXPECT_EQ(0x0000FF, second.Next.State.DrawColor);
    EXPECT_EQ(4, second.Next.State.Pen);
    VectorHitResult<C> third;
    // The second hit was on the last record, so resuming behind it reaches the end of the stream
    // and fails.
    EXPECT_EQ(E_FAIL, VectorHitTest<C>(writer.Stream, layers, query, second.Next, &third));

    // With layer 5 hidden instead, a walk resumed after the hit on layer 6 skips layer 5 again.
    layers[5] = false;
    layers[6] = true;
    VectorHitResult<C> visible;
    // A walk from the start now passes over the line at y = 0 and stops at y = 1.
    ASSERT_EQ(S_OK, VectorHitTest<C>(writer.Stream, layers, query, {}, &visible));
    EXPECT_EQ(1, visible.Snap.Point.Y);
    EXPECT_EQ(6, visible.Next.State.Layer);
    // Between this hit and the last line stands a record switching back to layer 5. The resumed
    // walk has to apply it and look the layer up in the map again, otherwise y = 2 would be hit.
    EXPECT_EQ(E_FAIL, VectorHitTest<C>(writer.Stream, layers, query, visible.Next, &third));
}

TEST(VectorHit, StateAndResumeLong) { StateAndResume<LongVectorCoords>(); }
TEST(VectorHit, StateAndResumeDouble) { StateAndResume<DoubleVectorCoords>(); }

// --- snap -------------------------------------------------------------------------------------

struct SnapCase {
    const char* name;
    std::vector<Op> drawing;
    double x, y;
    int32_t mask;
    double dist;
    HRESULT hr;
    long primitive;
    double snap_x, snap_y;
    int32_t snap_type;
};

// Built once on first use and shared by both coordinate types, like the hit table.
const std::vector<SnapCase>& SnapCases() {
    using query_test::Circle;
    using query_test::Line;
    using query_test::Rect;
    // End points come before intersections, and nearest serves when no crossing is found. With two
    // crossing lines and end points asked for, the ends are about 70 away, so the crossing at (50,
    // 50) answers. A crossing must lie on both segments and within the tolerance: the lines y =
    // 0.1x and y = 3 - 0.1x meet at x = 15, past their ends at 10, and another pair meets near
    // (23.1, 2.3), far from the query at (0, 1.5). At a crossing, the kind reported is that of the
    // entity drawn first: 10 for the rectangle, 9 for the circle, 3 for the polyline.
    static const std::vector<SnapCase> cases = {
        {"the shared end point wins over the intersection", {Line(0, 0, 100, 0), Line(0, 0, 0, 100)}, 1, 1, E | X, 5,
         S_OK, 2, 0, 0, E},
        {"two crossing lines", {Line(0, 0, 100, 100), Line(0, 100, 100, 0)}, 51, 50, X, 5, S_OK, 2, 50, 50, X},
        {"two crossing lines with end points asked for", {Line(0, 0, 100, 100), Line(0, 100, 100, 0)}, 51, 50, E | X,
         5, S_OK, 2, 50, 50, X},
        {"two parallel lines", {Line(0, 0, 100, 0), Line(0, 2, 100, 2)}, 50, 1, X, 5, E_FAIL, 0, 0, 0, 0},
        {"two parallel lines with nearest", {Line(0, 0, 100, 0), Line(0, 2, 100, 2)}, 50, 1, X | N, 5, S_OK, 2, 50, 0,
         N},
        {"segments whose extensions cross far away", {Line(0, 0, 10, 1), Line(0, 3, 10, 2)}, 5, 1.5, X, 5, E_FAIL, 0, 0,
         0, 0},
        {"a crossing beyond the tolerance", {Line(0, 0, 100, 10), Line(0, 3, 100, 0)}, 0, 1.5, X, 2, E_FAIL, 0, 0, 0,
         0},
        {"a single entity with intersection and nearest", {Line(0, 0, 100, 0)}, 50, 1, X | N, 5, S_OK, 2, 50, 0, N},
        {"a line across a rectangle's edge", {Rect(0, 0, 100, 50, false), Line(50, -20, 50, 20)}, 51, 1, X, 5, S_OK, 10,
         50, 0, X},
        {"a line through a circle", {Circle(0, 0, 50, false), Line(-100, 0, 100, 0)}, 49, 1, X, 5, S_OK, 9, 50, 0, X},
        {"a point takes no part", {query_test::Point(50, 0), Line(0, 0, 100, 0)}, 50, 1, X, 5, E_FAIL, 0, 0, 0, 0},
        {"a polyline crossing a line",
         {query_test::Polygon({0, 0, 50, 50, 100, 0}, false), Line(0, 25, 100, 25)}, 26, 25, X, 5, S_OK, 3, 25, 25, X},
        {"no intersection asked: the full mask", {Line(0, 0, 100, 100), Line(0, 100, 100, 0)}, 49, 50, M | N, 5, S_OK, 2,
         49.5, 49.5, N},
        {"nothing in reach", {Line(0, 0, 100, 0)}, 50, 50, X | N | E, 5, E_FAIL, 0, 0, 0, 0},
    };
    return cases;
}

// Works like the hit runner, with a new stream for each row, but also checks what a failed snap
// leaves in the caller's answer.
template <class C>
void RunSnapCases() {
    for (const SnapCase& c : SnapCases()) {
        SCOPED_TRACE(c.name);
        CVectorBlockWriter<C> writer;
        ASSERT_TRUE(writer.Init());
        ASSERT_NO_FATAL_FAILURE(Draw(writer, c.drawing));
        VectorSnapAnswer<C> answer;
        // The value -5 matches no kind in the table, so finding it again after a failure shows
        // that the answer was not written.
        answer.PrimitiveType = -5;
        // The empty layer map leaves every layer visible, so geometry and mask alone decide the
        // result.
        ASSERT_EQ(c.hr, VectorSnap<C>(writer.Stream, {}, HitXY{c.x, c.y}, c.mask, c.dist, &answer));
        if (FAILED(c.hr)) {
            EXPECT_EQ(-5, answer.PrimitiveType);
            continue;
        }
        EXPECT_EQ(c.primitive, answer.PrimitiveType);
        // The margin absorbs rounding in computed crossings and projections, such as the foot
        // (49.5, 49.5) of the query (49, 50) on the diagonal.
        EXPECT_NEAR(c.snap_x, answer.Point.X, 1e-9);
        EXPECT_NEAR(c.snap_y, answer.Point.Y, 1e-9);
        EXPECT_EQ(c.snap_type, answer.SnapType);
    }
}

TEST(VectorSnap, CasesLong) { RunSnapCases<LongVectorCoords>(); }
TEST(VectorSnap, CasesDouble) { RunSnapCases<DoubleVectorCoords>(); }

// The ring approximates a circle by points 5 degrees apart. Index 72 repeats index 0, so joining
// neighbouring points gives a closed outline without a special last step.
TEST(VectorSnap, CircleRing) {
    HitXY ring[kSnapRingPoints];
    SnapCircleRing<LongVectorCoords>(HitXY{10, 20}, 7, ring);
    EXPECT_EQ(17, ring[0].X);
    EXPECT_EQ(20, ring[0].Y);
    // 5 degrees: 7 cos 5° = 6.97..., truncated before the centre is added.
    EXPECT_EQ(16, ring[1].X);
    // 7 sin 5° is about 0.61 and truncates to 0, so Y stays at the centre's 20 for this step.
    EXPECT_EQ(20, ring[1].Y);
    // The closing point has to match exactly in the long block too. A cosine a trifle below 1
    // would truncate 6.99... to 6 and give 16 instead of 17, leaving the ring open.
    EXPECT_EQ(ring[0].X, ring[72].X);
    EXPECT_EQ(ring[0].Y, ring[72].Y);
    SnapCircleRing<DoubleVectorCoords>(HitXY{10, 20}, 7, ring);
    // Double coordinates keep the fraction: X is about 16.973, where the long block has 16.
    EXPECT_EQ(10 + 7 * std::cos(6.283185307179586 / 72), ring[1].X);
}

}  // namespace
