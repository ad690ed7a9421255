// CLongRect: scaling, measuring, normalising and intersecting, and its layout against RECT.
#include "core/long_rect.h"

#include "core/long_point.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <bit>
#include <cstddef>
#include <limits>
#include <type_traits>

// Checks CLongRect, a rectangle of four 32-bit sides, first at compile time for its match with
// RECT and then through tables of cases. The methods that change a rectangle do so in place, so
// the tests run them on a copy and compare the sides through ExpectRect. Sides may lie the wrong
// way round, and the methods differ in how they treat that: Normalize and Intersect put them in
// order, Scale and Offset don't, and Rotate leaves such a rectangle alone. They also differ past
// 32 bits, where Scale gives kMin and Offset wraps.
static_assert(sizeof(CLongRect) == sizeof(RECT));
static_assert(std::is_trivially_copyable_v<CLongRect>);
static_assert(std::is_standard_layout_v<CLongRect>);
// Equal sizes would not reveal sides in another order, so each offset is compared.
static_assert(offsetof(RECT, left) == offsetof(Rect32, left) && offsetof(RECT, top) == offsetof(Rect32, top) &&
              offsetof(RECT, right) == offsetof(Rect32, right) &&
              offsetof(RECT, bottom) == offsetof(Rect32, bottom));
static_assert(sizeof(RECT::left) == sizeof(Rect32::left));

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Compares side by side, so that a failure names the side that is wrong. The failing line is in
// this helper, and the caller's SCOPED_TRACE tells which case it was.
void ExpectRect(const CLongRect& expected, const CLongRect& actual) {
    EXPECT_EQ(expected.left, actual.left);
    EXPECT_EQ(expected.top, actual.top);
    EXPECT_EQ(expected.right, actual.right);
    EXPECT_EQ(expected.bottom, actual.bottom);
}

TEST(LongRectTest, BitCastsToAndFromRect) {
    const RECT r = std::bit_cast<RECT>(CLongRect(1, -2, 3, -4));
    EXPECT_EQ(1, r.left);
    EXPECT_EQ(-2, r.top);
    EXPECT_EQ(3, r.right);
    EXPECT_EQ(-4, r.bottom);
    ExpectRect(CLongRect(5, 6, 7, 8), std::bit_cast<CLongRect>(RECT{5, 6, 7, 8}));
}

TEST(LongRectTest, ConstructsAndSets) {
    CLongRect r;
    ExpectRect(CLongRect(0, 0, 0, 0), r);
    r.SetRect(1, 2, 3, 4);
    ExpectRect(CLongRect(1, 2, 3, 4), r);
    r.SetEmpty();
    ExpectRect(CLongRect(0, 0, 0, 0), r);
}

TEST(LongRectTest, WidthAndHeight) {
    struct Case {
        const char* label;
        CLongRect r;
        // Both measures are distances and never negative: from 10 to 2 is 8. They need 64 bits,
        // since kMax - kMin = 4294967295 does not fit into int32_t.
        int64_t width, height;
    };
    const Case cases[] = {
        {"reversed width", {10, 0, 2, 5}, 8, 5},
        {"reversed height", {0, 7, 3, -1}, 3, 8},
        {"degenerate", {4, 4, 4, 9}, 0, 5},
        {"full range", {kMin, kMax, kMax, kMin}, 4294967295LL, 4294967295LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.width, c.r.Width());
        EXPECT_EQ(c.height, c.r.Height());
    }
}

TEST(LongRectTest, Normalize) {
    // Each axis is put in order by itself. In the degenerate row {3, 8, 3, 3} the equal left and
    // right stay, and just top and bottom change places.
    struct Case {
        const char* label;
        CLongRect r, expected;
    };
    const Case cases[] = {
        {"already", {0, 0, 10, 10}, {0, 0, 10, 10}},
        {"horizontal", {10, 0, 0, 10}, {0, 0, 10, 10}},
        {"vertical", {0, 10, 10, 0}, {0, 0, 10, 10}},
        {"both", {5, 7, -5, -7}, {-5, -7, 5, 7}},
        {"degenerate", {3, 8, 3, 3}, {3, 3, 3, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CLongRect r = c.r;
        r.Normalize();
        ExpectRect(c.expected, r);
    }
}

TEST(LongRectTest, Scale) {
    // A rectangle with no width or no height is left as it is, so {0, 0, 0, 10} keeps its height
    // of 10 under a factor of 3. That is decided before scaling: {1, 1, 2, 2} by 0.1 does collapse
    // to zeros. The result is not normalised, so a y factor of -2 turns 2 and 4 into top -4 and
    // bottom -8.
    struct Case {
        const char* label;
        CLongRect r;
        double sx, sy;
        // Rounding goes away from zero for each side: -3 * 1.5 = -4.5 gives -5, and 1 * 0.5 gives
        // 1.
        bool round;
        CLongRect expected;
    };
    const Case cases[] = {
        {"degenerate width stays", {0, 0, 0, 10}, 3.0, 3.0, true, {0, 0, 0, 10}},
        {"degenerate height stays", {1, 5, 9, 5}, 3.0, 3.0, false, {1, 5, 9, 5}},
        {"2.5 rounded", {1, 1, 3, 3}, 2.5, 2.5, true, {3, 3, 8, 8}},
        {"2.5 truncated", {1, 1, 3, 3}, 2.5, 2.5, false, {2, 2, 7, 7}},
        {"negative sides away from zero", {-3, -1, -1, 1}, 1.5, 0.5, true, {-5, -1, -2, 1}},
        {"x and y apart", {2, 2, 4, 4}, 1.0, -2.0, true, {2, -4, 4, -8}},
        {"out of range", {1, 1, kMax, 2}, 2.0, 1.0, true, {2, 1, kMin, 2}},
        {"scaling may make it degenerate", {1, 1, 2, 2}, 0.1, 0.1, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CLongRect r = c.r;
        r.Scale(c.sx, c.sy, c.round);
        ExpectRect(c.expected, r);
    }
}

TEST(LongRectTest, Offset) {
    CLongRect r(1, 2, 3, 4);
    r.Offset(10, -10);
    ExpectRect(CLongRect(11, -8, 13, -6), r);
    // Each side wraps on its own. Moving by 1 takes the right side from kMax to kMin while the
    // left becomes kMax, so the rectangle ends up reversed.
    CLongRect w(kMax - 1, 0, kMax, 1);
    w.Offset(1, 0);
    ExpectRect(CLongRect(kMax, 0, kMin, 1), w);
}

TEST(LongRectTest, Intersect) {
    // There are three outcomes. An overlap with an area returns true and leaves the common part.
    // Two proper rectangles without one, touching edges included, return false and leave all
    // zeros. If either is degenerate, the result is false too, but this rectangle stays, merely
    // normalised: {10, 8, 0, 8} becomes {0, 8, 10, 8}. So false does not mean that the rectangle
    // is now empty.
    struct Case {
        const char* label;
        CLongRect r, other;
        bool result;
        CLongRect expected;
    };
    const Case cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
        {"touching edges", {0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},
        {"touching corners", {0, 0, 10, 10}, {10, 10, 20, 20}, false, {0, 0, 0, 0}},
        {"disjoint", {0, 0, 10, 10}, {20, 20, 30, 30}, false, {0, 0, 0, 0}},
        {"overlap in x only", {0, 0, 10, 10}, {5, 11, 8, 12}, false, {0, 0, 0, 0}},
        {"other degenerate", {0, 0, 10, 10}, {3, 3, 3, 8}, false, {0, 0, 10, 10}},
        {"this degenerate stays normalised", {10, 8, 0, 8}, {0, 0, 20, 20}, false, {0, 8, 10, 8}},
        {"this reversed", {10, 10, 0, 0}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
        {"reversed other, reversed this, no overlap", {10, 10, 0, 0}, {30, 30, 20, 20}, false, {0, 0, 0, 0}},
        {"other reversed", {0, 0, 10, 10}, {20, 20, 5, 5}, true, {5, 5, 10, 10}},
        {"contained", {0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
        {"containing", {2, 3, 4, 5}, {0, 0, 10, 10}, true, {2, 3, 4, 5}},
        {"same", {-5, -5, 5, 5}, {-5, -5, 5, 5}, true, {-5, -5, 5, 5}},
        {"full range", {kMin, kMin, kMax, kMax}, {-1, -1, 1, 1}, true, {-1, -1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CLongRect r = c.r;
        const CLongRect other = c.other;
        EXPECT_EQ(c.result, r.Intersect(other));
        ExpectRect(c.expected, r);
        // The other rectangle must come out as it went in, even when its sides are reversed and
        // had to be ordered for the calculation.
        ExpectRect(c.other, other);
    }
}

}  // namespace

namespace {

TEST(LongRectTest, RotateKeepsTheBoxOfTheTurnedCornersAndTheCentre) {
    // The result is the upright box around the turned corners and the centre. The centre always
    // counts, so {10, 10, 20, 20} turned by 0 degrees about (0, 0) grows to {0, 0, 20, 20}. Unlike
    // in Scale, a rectangle without height is still worked on, as the 45 degree rows show.
    struct Case {
        const char* label;
        CLongRect rect;
        // A positive angle takes (x, y) to (-y, x) at 90 degrees, so {0, -8, 29, 1} has x from -1
        // to 8 and y from 0 to 29 afterwards.
        double degrees;
        // The rows with INT32_MIN guard the step of measuring from the centre: its negative does
        // not fit into int32_t, so negating it in 32 bits would overflow.
        CLongPoint centre;
        bool round;
        CLongRect expected;
    } cases[] = {
        {"a base line text turned a quarter clockwise", {0, -8, 29, 1}, -90, {0, 0}, true, {-8, -29, 1, 0}},
        {"a quarter counter-clockwise", {0, -8, 29, 1}, 90, {0, 0}, true, {-1, 0, 8, 29}},
        {"half a turn", {0, 0, 10, 5}, 180, {0, 0}, true, {-10, -5, 0, 0}},
        {"about a centre", {10, 10, 20, 14}, 90, {10, 10}, true, {6, 10, 10, 20}},
        {"the centre far outside grows the box to it", {10, 10, 20, 20}, 0, {0, 0}, true, {0, 0, 20, 20}},
        {"45 degrees rounded", {0, 0, 10, 0}, 45, {0, 0}, true, {0, 0, 7, 7}},
        {"45 degrees truncated", {0, 0, 10, 0}, 45, {0, 0}, false, {0, 0, 7, 7}},
        // sin(30 degrees) in doubles is 0.49999999999999994, so 10·sin is just below 5.
        {"30 degrees rounded", {0, 0, 10, 0}, 30, {0, 0}, true, {0, 0, 9, 5}},
        {"30 degrees truncated", {0, 0, 10, 0}, 30, {0, 0}, false, {0, 0, 8, 4}},
        {"a rectangle the wrong way round stays", {10, 0, 0, 10}, 90, {0, 0}, true, {10, 0, 0, 10}},
        {"an empty one stays", {1, 1, -1, -1}, 90, {0, 0}, true, {1, 1, -1, -1}},
        {"about a centre at the most negative x", {INT32_MIN, 0, INT32_MIN + 10, 20}, -90, {INT32_MIN, 0}, true,
         {INT32_MIN, -10, INT32_MIN + 20, 0}},
        {"not turned, about the most negative corner", {INT32_MIN, INT32_MIN, INT32_MIN + 10, INT32_MIN + 20}, 0,
         {INT32_MIN, INT32_MIN}, true, {INT32_MIN, INT32_MIN, INT32_MIN + 10, INT32_MIN + 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CLongRect r = c.rect;
        // The angle is in degrees here, while CLongPoint::Rotate takes a ready sine and cosine.
        r.Rotate(c.degrees, c.centre, c.round);
        ExpectRect(c.expected, r);
    }
}

}  // namespace
