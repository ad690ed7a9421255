// Line and polygon clipping and the saturating conversion, directly and bit-exact.
#include "vector2d/vector_clip.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks the clippers against results worked out by hand, mostly on a square from 0 to 100 whose
// edges count as inside. The Clip helper gives ClipPolygon a buffer of the size
// ClipPolygonCapacity asks for and cuts it to the returned count; ExpectPoints then compares point
// by point, so order and repeated points matter as much as positions. ClipLine changes its two end
// points in place, so its tests read the result from the variables they passed in.
constexpr RECT kClip{0, 0, 100, 100};

std::vector<POINT> Clip(const std::vector<POINT>& polygon, const RECT& clip = kClip) {
    // The filler value makes a point that is counted but never written fail the comparison.
    std::vector<POINT> out(ClipPolygonCapacity(polygon.size()), POINT{0x0DEADBEE, 0x0DEADBEE});
    // The call is the argument of resize, so it runs first and writes while the buffer still has
    // its full capacity.
    out.resize(ClipPolygon(polygon.data(), polygon.size(), clip, out.data()));
    return out;
}

std::string Text(const std::vector<POINT>& points) {
    std::string out;
    for (const POINT& p : points) {
        char text[32];
        // The casts make both arguments fit %ld. The longest text, a space, two numbers of 11
        // characters and a comma, needs 25 bytes with its terminator.
        std::snprintf(text, sizeof text, " %ld,%ld", static_cast<long>(p.x), static_cast<long>(p.y));
        out += text;
    }
    return out;
}

void ExpectPoints(const std::vector<POINT>& expected, const std::vector<POINT>& actual) {
    // A wrong count ends this function here, so the loop never indexes past the shorter list. The
    // caller goes on with its next case.
    ASSERT_EQ(expected.size(), actual.size()) << Text(actual);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].x, actual[i].x);
        EXPECT_EQ(expected[i].y, actual[i].y);
    }
}

TEST(SaturateToLongTest, TruncatesAndHoldsBothEndsOfTheRange) {
    struct Case {
        double value;
        LONG expected;
    };
    // A plain cast of a double outside the range of the target, or of NaN, is undefined in C++, so
    // these rows pin the result: the nearer end of the range, and 0 for NaN. -2147483648.9 needs
    // no holding, since dropping its fraction already gives LONG_MIN.
    const Case cases[] = {
        {0.9, 0},
        {-0.9, 0},
        {123.999, 123},
        {-123.999, -123},
        {2147483646.5, 2147483646},
        {2147483647.0, LONG_MAX},
        {3e9, LONG_MAX},
        {-2147483648.0, LONG_MIN},
        {-2147483648.9, LONG_MIN},
        {-3e9, LONG_MIN},
        {INFINITY, LONG_MAX},
        {-INFINITY, LONG_MIN},
        {NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.expected, SaturateToLong(c.value));
    }
}

TEST(ClipLineTest, InsideRejectedAndClipped) {
    struct Case {
        const char* label;
        POINT a, b;
        int result;
        POINT ea, eb;  // the points afterwards, when not rejected
    };
    // In "truncated y" the line meets x = 0 at y = 0 + 10 x 10 / 30 = 3.33, stored as 3. In the
    // last row it meets x = 0 at y = -20 while the other end is at y = -30, so both are above the
    // square and the line is rejected after one move.
    const Case cases[] = {
        {"inside", {10, 10}, {90, 40}, kClipLineInside, {10, 10}, {90, 40}},
        {"on the edges", {0, 0}, {100, 100}, kClipLineInside, {0, 0}, {100, 100}},
        {"both left", {-10, 0}, {-5, 50}, kClipLineRejected, {}, {}},
        {"both below", {10, 101}, {90, 200}, kClipLineRejected, {}, {}},
        {"a point outside", {-1, -1}, {-1, -1}, kClipLineRejected, {}, {}},
        {"across the left edge", {-50, 50}, {50, 50}, kClipLineClipped, {0, 50}, {50, 50}},
        {"direction kept", {50, 50}, {-50, 50}, kClipLineClipped, {50, 50}, {0, 50}},
        {"through two corners", {-10, -10}, {110, 110}, kClipLineClipped, {0, 0}, {100, 100}},
        {"vertical across", {30, -20}, {30, 120}, kClipLineClipped, {30, 0}, {30, 100}},
        {"truncated y", {-10, 0}, {20, 10}, kClipLineClipped, {0, 3}, {20, 10}},
        // Passes the top-left corner region: the first move lands above the rectangle, where
        // the other end is too.
        {"corner region after one step", {-30, 10}, {10, -30}, kClipLineRejected, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // ClipLine writes to its arguments, and the table is const.
        POINT a = c.a, b = c.b;
        EXPECT_EQ(c.result, ClipLine(a, b, kClip));
        if (c.result == kClipLineRejected) continue;
        EXPECT_EQ(c.ea.x, a.x);
        EXPECT_EQ(c.ea.y, a.y);
        EXPECT_EQ(c.eb.x, b.x);
        EXPECT_EQ(c.eb.y, b.y);
    }
}

TEST(ClipLineTest, TruncatesTowardZeroOnNegativeEdges) {
    const RECT clip{-100, -100, 0, 0};
    POINT a{10, -50}, b{-20, -61};
    EXPECT_EQ(kClipLineClipped, ClipLine(a, b, clip));
    // y = -50 + (0 - 10) x (-11) / (-30) = -53.67, truncated to -53.
    EXPECT_EQ(0, a.x);
    // Rounding down instead of toward zero would give -54.
    EXPECT_EQ(-53, a.y);
    EXPECT_EQ(-20, b.x);
    EXPECT_EQ(-61, b.y);
}

// The ends are 4294967295 apart on each axis, more than a 32-bit LONG holds, so the differences
// and their products need wider arithmetic to land on (0, 0) and (100, 100).
TEST(ClipLineTest, FarEndsStayInRange) {
    POINT a{LONG_MIN, LONG_MIN}, b{LONG_MAX, LONG_MAX};
    EXPECT_EQ(kClipLineClipped, ClipLine(a, b, kClip));
    EXPECT_EQ(0, a.x);
    EXPECT_EQ(0, a.y);
    EXPECT_EQ(100, b.x);
    EXPECT_EQ(100, b.y);
}

TEST(ClipPolygonTest, Cases) {
    struct Case {
        const char* label;
        std::vector<POINT> polygon;
        std::vector<POINT> expected;
    };
    // In "triangle partly left" the first edge crosses x = 0 halfway, at y = 30, and the closing
    // edge at y = 70. In "across a corner region" the first edge meets y = 0 at x = 72.2 and the
    // closing edge meets x = 100 at y = 27.8; both are truncated.
    const Case cases[] = {
        // Every edge inside emits its end point.
        {"inside", {{10, 10}, {50, 10}, {30, 40}}, {{50, 10}, {30, 40}, {10, 10}}},
        {"triangle partly left", {{-50, 50}, {50, 10}, {50, 90}}, {{0, 30}, {50, 10}, {50, 90}, {0, 70}}},
        // Only turning vertices: the rectangle's corners.
        {"around the rectangle", {{-10, -10}, {200, -10}, {200, 200}, {-10, 200}},
         {{100, 0}, {100, 100}, {0, 100}, {0, 0}}},
        {"outside", {{200, 200}, {300, 200}, {250, 300}}, {}},
        {"two points", {{10, 10}, {50, 50}}, {}},
        // An edge through the top-right corner itself: it enters and leaves there, and the
        // corner also comes out as its turning vertex.
        {"through a corner", {{50, -50}, {150, 50}, {50, 50}},
         {{100, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 0}}},
        // The middle edge only crosses the top-right corner region: it gives the turning vertex
        // (100, 0) alone.
        {"across a corner region", {{50, 50}, {90, -40}, {140, 10}},
         {{72, 0}, {100, 0}, {100, 27}, {50, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectPoints(c.expected, Clip(c.polygon));
    }
}

TEST(ClipPolygonTest, WorksInSinglePrecision) {
    // 16777217 is not a single: the vertex inside comes out on the nearest single.
    const std::vector<POINT> polygon{{16777217, 10}, {16777300, 10}, {16777217, 50}};
    // The rectangle holds all three vertices, so no edge is cut and a changed coordinate can only
    // come from the conversion. Singles are 2 apart here: 16777217 becomes 16777216, while the
    // even 16777300 stays exact.
    const RECT clip{16777000, 0, 16778000, 100};
    const auto out = Clip(polygon, clip);
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ(16777300, out[0].x);
    EXPECT_EQ(16777216, out[1].x);
    EXPECT_EQ(16777216, out[2].x);
}

}  // namespace
