// COutlinePath: moves, lines, curves and closing with their point types, a second move
// replacing the start, the figure walk, and cubic flattening.
#include "vector2d/outline_path.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using P = COutlinePath;

std::vector<uint8_t> Types(const COutlinePath& path) {
    std::vector<uint8_t> t;
    for (size_t i = 0; i < path.Count(); ++i) t.push_back(path.Type(i));
    return t;
}

TEST(OutlinePath, NoCurrentPointAtFirstAndAfterClosing) {
    COutlinePath path;
    EXPECT_EQ(P::kNoCurrentPoint, path.LineTo(1, 1));
    EXPECT_EQ(P::kNoCurrentPoint, path.CubicTo(1, 1, 2, 2, 3, 3));
    EXPECT_EQ(P::kNoCurrentPoint, path.CloseFigure(false));
    // The three refused calls must not have stored a point either.
    EXPECT_EQ(0u, path.Count());
    EXPECT_EQ(P::kOk, path.MoveTo(0, 0));
    EXPECT_EQ(P::kOk, path.LineTo(5, 0));
    EXPECT_EQ(P::kOk, path.CloseFigure(false));
    EXPECT_EQ(P::kNoCurrentPoint, path.LineTo(9, 9));
    // The figure ended at (5,0), away from its start, so closing added a third point at (0,0). The
    // open-end mark moved from the second point to the new one, leaving the second with type 0,
    // and the closed mark went on the first and last points.
    EXPECT_EQ((std::vector<uint8_t>{P::kStart | P::kClosed, 0, P::kOpenEnd | P::kClosed}), Types(path));
}

TEST(OutlinePath, SecondMoveReplacesTheStart) {
    COutlinePath path;
    EXPECT_EQ(P::kOk, path.MoveTo(1, 2));
    // Nothing was drawn from (1,2), so the new start overwrites it: after the line the path has 2
    // points, not 3.
    EXPECT_EQ(P::kStartReplaced, path.MoveTo(7, 8));
    EXPECT_EQ(P::kOk, path.LineTo(10, 8));
    ASSERT_EQ(2u, path.Count());
    EXPECT_EQ(7.0, path.Point(0).X);
    EXPECT_EQ(8.0, path.Point(0).Y);
    EXPECT_EQ((std::vector<uint8_t>{P::kStart, P::kOpenEnd}), Types(path));
    // A move after a segment starts a new figure.
    EXPECT_EQ(P::kOk, path.MoveTo(20, 20));
    EXPECT_EQ(3u, path.Count());
}

TEST(OutlinePath, CurvesAndTypes) {
    COutlinePath path;
    path.MoveTo(0, 0);
    EXPECT_EQ(P::kOk, path.CubicTo(1, 2, 3, 4, 5, 6));
    // One cubic stores three points, two controls and the end; the end alone carries the open-end
    // mark.
    EXPECT_EQ((std::vector<uint8_t>{P::kStart, P::kControl, P::kControl, P::kOpenEnd}), Types(path));
}

TEST(OutlinePath, CloseFigureAddsThePointOnlyWhenNeeded) {
    // The triangle that returns to its start already has 4 points and gains none. The open one has
    // 3 and gains the start, making 4. With force the start is added although it is there already,
    // so 4 becomes 5.
    const struct {
        const char* name;
        bool repeats_first;
        bool force;
        size_t count;
    } cases[] = {{"closed triangle", true, false, 4},
                 {"open triangle", false, false, 4},
                 {"closed triangle forced", true, true, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COutlinePath path;
        path.MoveTo(0, 0);
        path.LineTo(10, 0);
        path.LineTo(10, 10);
        if (c.repeats_first) path.LineTo(0, 0);
        EXPECT_EQ(P::kOk, path.CloseFigure(c.force));
        ASSERT_EQ(c.count, path.Count());
        EXPECT_EQ(0.0, path.Point(c.count - 1).X);
        EXPECT_EQ(0.0, path.Point(c.count - 1).Y);
        EXPECT_TRUE(path.Type(0) & P::kClosed);
        EXPECT_TRUE(path.Type(c.count - 1) & P::kClosed);
    }
}

TEST(OutlinePath, FiguresSplitAtMovesAndKeepAShortLastOneOnlyWhenAsked) {
    COutlinePath path;
    path.MoveTo(0, 0);
    path.LineTo(1, 0);
    path.MoveTo(5, 5);
    path.LineTo(6, 6);
    path.MoveTo(9, 9);
    std::vector<std::vector<OutlinePoint>> figures;
    // The second argument is the number of points the last figure needs to be kept. The lone move
    // to (9,9) has one point, so it is dropped for 2 and kept for 1.
    ASSERT_TRUE(path.Figures(&figures, 2));
    ASSERT_EQ(2u, figures.size());
    EXPECT_EQ(2u, figures[0].size());
    EXPECT_EQ(5.0, figures[1][0].X);
    ASSERT_TRUE(path.Figures(&figures, 1));
    // The same vector is passed again and holds 3 figures, not 5, so the earlier content is
    // replaced.
    EXPECT_EQ(3u, figures.size());
}

TEST(FlattenCubic, FarControlPointsGiveSixtyFourPiecesAndAStraightCurveOne) {
    const struct {
        const char* name;
        OutlinePoint p1, p2;
        // 0 stands for no exact number: the result must then lie between 2 and 63 pieces.
        size_t pieces;
    } cases[] = {{"far", {0, 100000}, {100000, 100000}, 64},
                 {"control points by the chord middle", {50.5, 0.5}, {49.5, -0.5}, 1},
                 {"moderate", {0, 40}, {100, 40}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OutlinePoint> out;
        // The output leaves out the start point, so it has one point for each piece and ends
        // exactly on the curve's end.
        FlattenCubic({0, 0}, c.p1, c.p2, {100, 0}, &out);
        if (c.pieces) {
            EXPECT_EQ(c.pieces, out.size());
        } else {
            EXPECT_LT(1u, out.size());
            EXPECT_GT(64u, out.size());
        }
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(100.0, out.back().X);
        EXPECT_EQ(0.0, out.back().Y);
    }
}

TEST(OutlinePath, FiguresFlattenCurvesFromThePointBefore) {
    COutlinePath path;
    path.MoveTo(0, 0);
    // The nearly straight curve from the test above, which flattens to one piece. With the start
    // and the line's end the figure has 3 points; a repeated start would make 4.
    path.CubicTo(50.5, 0.5, 49.5, -0.5, 100, 0);
    path.LineTo(100, 50);
    std::vector<std::vector<OutlinePoint>> figures;
    ASSERT_TRUE(path.Figures(&figures, 2));
    ASSERT_EQ(1u, figures.size());
    ASSERT_EQ(3u, figures[0].size());
    EXPECT_EQ(100.0, figures[0][1].X);
    EXPECT_EQ(50.0, figures[0][2].Y);
}

}  // namespace
