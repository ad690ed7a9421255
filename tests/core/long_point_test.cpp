// CLongPoint: scaling with and without rounding, moving, and its layout against POINT.
#include "core/long_point.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

// Windows code hands these values to GDI by std::bit_cast.
static_assert(sizeof(CLongPoint) == sizeof(POINT));
// std::bit_cast compiles only when both types are trivially copyable and of equal size.
static_assert(std::is_trivially_copyable_v<CLongPoint>);
// Standard layout rules out virtual functions, whose hidden pointer would move x and y.
static_assert(std::is_standard_layout_v<CLongPoint>);
// The size check alone would not notice x and y in swapped order.
static_assert(offsetof(POINT, x) == offsetof(Point32, x) && offsetof(POINT, y) == offsetof(Point32, y));
static_assert(sizeof(POINT::x) == sizeof(Point32::x));

namespace {

TEST(LongPointTest, BitCastsToAndFromPoint) {
    // Two different values, one negative and one the largest, reveal swapped coordinates as well
    // as a lost sign or lost bits.
    const CLongPoint p(-7, 2147483647);
    const POINT q = std::bit_cast<POINT>(p);
    EXPECT_EQ(-7, q.x);
    EXPECT_EQ(2147483647, q.y);
    const CLongPoint back = std::bit_cast<CLongPoint>(POINT{11, -12});
    EXPECT_EQ(CLongPoint(11, -12), back);
}

TEST(LongPointTest, ConstructsAndSets) {
    CLongPoint p;
    EXPECT_EQ(CLongPoint(0, 0), p);
    p.SetPoint(3, -4);
    EXPECT_EQ(3, p.x);
    EXPECT_EQ(-4, p.y);
    p.SetZero();
    EXPECT_EQ(CLongPoint(0, 0), p);
}

TEST(LongPointTest, Scale) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rounding takes halves away from zero: 3 * 1.5 = 4.5 gives 5 and -4.5 gives -5, while
    // truncating gives 4 and -4. For 0.49999999999999994, adding 0.5 and cutting off would wrongly
    // give 1. The range counts after rounding: kMax * 1.0000000003 is about 2147483647.64, which
    // rounds out of range to kMin but truncates to kMax. NaN and infinity also give kMin, for
    // their own coordinate only.
    struct Case {
        const char* label;
        int32_t x, y;
        double sx, sy;
        bool round;
        int32_t ex, ey;
    };
    const Case cases[] = {
        {"1.5 rounded", 3, -3, 1.5, 1.5, true, 5, -5},
        {"1.5 truncated", 3, -3, 1.5, 1.5, false, 4, -4},
        {"halves away from zero", 1, -1, 0.5, 0.5, true, 1, -1},
        {"2.5 away from zero", 5, -5, 0.5, 0.5, true, 3, -3},
        {"2.5 truncated", 5, -5, 0.5, 0.5, false, 2, -2},
        {"just below one half", 1, -1, 0.49999999999999994, 0.49999999999999994, true, 0, 0},
        {"separate factors", 10, 10, 0.25, -0.75, true, 3, -8},
        {"zero factor", 123, -456, 0.0, -0.0, true, 0, 0},
        {"largest", kMax, kMin, 1.0, 1.0, true, kMax, kMin},
        {"rounds to just out of range", kMax, kMin, 1.0000000003, 1.0000000003, true, kMin, kMin},
        {"truncates back into range", kMax, 0, 1.0000000003, 1.0, false, kMax, 0},
        {"far out of range", kMax, 1, 2.0, -1e300, false, kMin, kMin},
        {"NaN", 1, 1, nan, 1.0, true, kMin, 1},
        {"infinity", 1, 1, 1.0, -std::numeric_limits<double>::infinity(), false, 1, kMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CLongPoint p(c.x, c.y);
        p.Scale(c.sx, c.sy, c.round);
        EXPECT_EQ(c.ex, p.x);
        EXPECT_EQ(c.ey, p.y);
    }
}

TEST(LongPointTest, Offset) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Offset wraps around at 32 bits, so kMax + 1 becomes kMin and kMin - 1 becomes kMax, unlike
    // Scale, which gives kMin on either side. Plain signed addition can't be relied on for this,
    // because its overflow is undefined in C++.
    struct Case {
        const char* label;
        int32_t x, y, dx, dy;
        int32_t ex, ey;
    };
    const Case cases[] = {
        {"plain", 1, 2, 10, -20, 11, -18},
        {"wraps up", kMax, 0, 1, 0, kMin, 0},
        {"wraps down", 0, kMin, 0, -1, 0, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CLongPoint p(c.x, c.y);
        p.Offset(c.dx, c.dy);
        EXPECT_EQ(CLongPoint(c.ex, c.ey), p);
    }
}

TEST(LongPointTest, Rotate) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const double s30 = 0.5, c30 = 0.86602540378443865;
    // The new x is x * cos - y * sin and the new y is x * sin + y * cos, both from the old point.
    // For (2, 4) at 30 degrees that is -0.27 and 4.46, truncated to 0 and 4; using the new x of 0
    // for y would give 3. In the last row y reaches 4000000000 and becomes kMin.
    struct Case {
        const char* label;
        int32_t x, y;
        // The sine comes before the cosine, here and in the call to Rotate.
        double sin, cos;
        bool round;
        int32_t ex, ey;
    } cases[] = {
        {"a quarter turn", 10, 0, 1.0, 0.0, true, 0, 10},
        {"a quarter turn back", 10, 3, -1.0, 0.0, true, 3, -10},
        {"30 degrees rounded", 3, 0, s30, c30, true, 3, 2},
        {"30 degrees truncated", 3, 0, s30, c30, false, 2, 1},
        {"negative halves round away from zero", -3, 0, s30, c30, true, -3, -2},
        {"negative truncated toward zero", -3, 0, s30, c30, false, -2, -1},
        {"both coordinates from the old point", 2, 4, s30, c30, false, -0, 4},
        {"out of range", 2000000000, 2000000000, 1.0, 1.0, true, 0, kMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CLongPoint p(c.x, c.y);
        p.Rotate(c.sin, c.cos, c.round);
        EXPECT_EQ(CLongPoint(c.ex, c.ey), p);
    }
}

}  // namespace
