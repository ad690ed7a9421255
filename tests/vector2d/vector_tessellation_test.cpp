// Arc, ellipse, circle and rounded-rectangle points, directly and bit-exact.
#include "vector2d/vector_tessellation.h"

#include "vector2d/vector_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Degrees as the long block stores them: the double product rounded to single precision.
float Radians(double degrees) { return static_cast<float>(degrees * kRadiansPerDegree); }

// Sizes the buffer with the same three angles that ArcPoints gets, since the two must agree on the
// count. Angles that are refused give an empty vector.
std::vector<POINT> Arc(LONG cx, LONG cy, LONG rx, LONG ry, float start, float span, float rotation) {
    std::vector<POINT> points(ArcPointCount(start, span, rotation));
    ArcPoints(cx, cy, rx, ry, start, span, rotation, points.data(), points.size());
    return points;
}

// The count is the number of whole steps plus one, whatever the sign of the span, and a span below
// one whole step gives three points. So 15 degrees is 3 steps and 4 points, while 10 degrees, just
// under 2 steps as a single, is cut to 1 step and 2 points.
TEST(ArcPointCountTest, StepsOfFiveDegrees) {
    struct Case {
        double span_degrees;
        size_t points;
    };
    const Case cases[] = {
        // 5 and 10 degrees as singles lie a little below 1 and 2 steps.
        {0, 3},    {3, 3},    {-3, 3},    {5, 3},     {10, 2},    {15, 4},
        {90, 19},  {-90, 19}, {360, 73},  {640, 128}, {700, 141}, {3600, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span_degrees);
        EXPECT_EQ(c.points, ArcPointCount(0, Radians(c.span_degrees), 0));
    }
}

TEST(ArcPointCountTest, NothingForAnglesThatAreNotFiniteOrSpansBeyondTheBound) {
    EXPECT_EQ(0u, ArcPointCount(0, NAN, 0));
    EXPECT_EQ(0u, ArcPointCount(0, INFINITY, 0));
    EXPECT_EQ(0u, ArcPointCount(NAN, 1, 0));
    EXPECT_EQ(0u, ArcPointCount(0, 1, INFINITY));
    EXPECT_EQ(0u, ArcPointCount(0, 1e30f, 0));
    // A span at the bound still gives points, while one sixteen steps beyond it gives zero rather
    // than a shortened arc.
    EXPECT_EQ(kMaxArcSteps, ArcPointCount(0, static_cast<float>(kMaxArcSteps * kTessellationStep), 0));
    EXPECT_EQ(0u, ArcPointCount(0, static_cast<float>((kMaxArcSteps + 16) * kTessellationStep), 0));
}

TEST(ArcPointsTest, QuarterArc) {
    const auto p = Arc(0, 0, 100, 100, 0, Radians(90), 0);
    ASSERT_EQ(19u, p.size());
    EXPECT_EQ(100, p[0].x);
    EXPECT_EQ(0, p[0].y);
    // Index 9 is 45 degrees: 100 * 0.7071 = 70.71, cut to 70 on both axes.
    EXPECT_EQ(70, p[9].x);
    EXPECT_EQ(70, p[9].y);
    // The last point at start + span exactly, in single precision: cos(90 degrees) as a single
    // is a little below zero, so x truncates to 0.
    EXPECT_EQ(0, p[18].x);
    EXPECT_EQ(100, p[18].y);
}

TEST(ArcPointsTest, ShortSpanHasThreePoints) {
    const auto p = Arc(1000, 2000, 100, 50, 0, Radians(3), 0);
    // Three points make two steps, so the step here is 1.5 degrees and not five; the step is
    // always the span divided by the count less one.
    ASSERT_EQ(3u, p.size());
    EXPECT_EQ(1100, p[0].x);
    EXPECT_EQ(2000, p[0].y);
    EXPECT_EQ(1099, p[2].x);  // 100 cos 3 = 99.86
    EXPECT_EQ(2002, p[2].y);  // 50 sin 3 = 2.62
}

TEST(ArcPointsTest, RotatedArc) {
    // Rotation by 90 degrees turns the start point (100, 0) to about (0, 100).
    const auto p = Arc(500, 500, 100, 50, 0, Radians(15), Radians(90));
    // 15 degrees are three steps, hence four points. The rotation has no influence on the count.
    ASSERT_EQ(4u, p.size());
    // The rotation is a single a little above 90 degrees: 500 + 100 cos r lies a little below
    // 500, and 500 + 100 sin r a little below 600.
    EXPECT_EQ(499, p[0].x);
    EXPECT_EQ(599, p[0].y);
}

TEST(ArcPointsTest, SaturatesBothAxes) {
    const auto p = Arc(LONG_MAX - 10, LONG_MIN + 10, 100, 100, 0, Radians(180), 0);
    ASSERT_EQ(37u, p.size());
    EXPECT_EQ(LONG_MAX, p[0].x);
    EXPECT_EQ(LONG_MIN + 10, p[0].y);
    // Five degrees on, the offset is still 100 cos 5 = 99.6, well past the 10 units left below
    // LONG_MAX.
    EXPECT_EQ(LONG_MAX, p[1].x);
    // The end point in single precision: 2147483637 is the single 2147483648, less 100 gives
    // the single 2147483520; y is held at LONG_MIN.
    EXPECT_EQ(2147483520, p[36].x);
    EXPECT_EQ(LONG_MIN, p[36].y);
}

TEST(ArcPointsTest, LongSpanNeedsMoreThanTheWorkBuffer) {
    const auto p = Arc(0, 0, 1000, 1000, 0, Radians(700), 0);
    // 700 degrees are 140 steps, nearly two turns of 72. The points run on past the first turn
    // instead of being reduced to one.
    ASSERT_EQ(141u, p.size());
    EXPECT_EQ(1000, p[0].x);
    EXPECT_EQ(0, p[0].y);
    EXPECT_EQ(939, p[140].x);  // 700 degrees: cos = 0.9397, sin = -0.342
    EXPECT_EQ(-342, p[140].y);
}

// The points as the library's sine and cosine give them at every sample angle: what ArcPoints,
// EllipsePoints and CirclePoints must give to the bit.
POINT OneSample(LONG cx, LONG cy, LONG rx, LONG ry, double angle, float rotation) {
    double x = rx * std::cos(angle);
    double y = ry * std::sin(angle);
    if (rotation != 0) {
        // Widening the single to double is exact, so this is the sine and cosine of the stored
        // angle, with the rounding it got in Radians and no more.
        const double c = std::cos(static_cast<double>(rotation));
        const double s = std::sin(static_cast<double>(rotation));
        const double xr = x * c - y * s;
        const double yr = x * s + y * c;
        x = xr;
        y = yr;
    }
    // The centre is added before the cut to an integer, so the sum is truncated, not the offset:
    // centre 10 and offset -0.5 give 9. CirclePoints works the other way round.
    return POINT{SaturateToLong(cx + x), SaturateToLong(cy + y)};
}

// The arc's points but the last (which ArcPoints computes in single precision).
std::vector<POINT> ArcOneSincosPerPoint(LONG cx, LONG cy, LONG rx, LONG ry, float start, float span, float rotation) {
    const size_t count = ArcPointCount(start, span, rotation);
    // With one point the step would divide by zero, and with none count - 1 would wrap around.
    if (count < 2) return {};
    // Divided in single precision and only then widened by the sum below. A division in double
    // would give a slightly different step and other points.
    const float step = span / static_cast<float>(count - 1);
    std::vector<POINT> points;
    // The angle is a running sum in double. Its rounding errors belong to the expected result, so
    // start + i * step could not replace it in a test that compares to the bit.
    double angle = start;
    for (size_t i = 0; i + 1 < count; ++i, angle += step) points.push_back(OneSample(cx, cy, rx, ry, angle, rotation));
    return points;
}

// "" when a and b hold the same points, else the first that differs.
std::string FirstDifference(const std::vector<POINT>& expected, const POINT* actual, size_t n) {
    // Reads n points from both sides without checking their sizes, so callers make sure first that
    // both hold that many.
    for (size_t i = 0; i < n; ++i) {
        if (expected[i].x != actual[i].x || expected[i].y != actual[i].y) {
            char text[128];
            std::snprintf(text, sizeof text, "point %zu: expected %ld,%ld, got %ld,%ld", i, expected[i].x, expected[i].y,
                          actual[i].x, actual[i].y);
            return text;
        }
    }
    return "";
}

TEST(ArcPointsTest, SameAsOneSincosPerPoint) {
    struct Case {
        const char* label;
        LONG cx, cy, rx, ry;
        double start, span, rotation;  // degrees
    };
    // The cases reach for the edges: negative spans and radii, turns through the axes where a
    // coordinate is near zero and truncation is touchy, sums that leave the long range, and start
    // angles so large that small errors in the angle matter.
    const Case cases[] = {
        {"quarter", 0, 0, 100, 100, 0, 90, 0},
        {"full turns through the axes", 0, 0, 1000, 1000, 0, 3600, 0},
        {"negative span", 500, 500, 300, 200, 45, -270, 0},
        {"negative radii", -40, 70, -250, -90, 10, 300, 0},
        {"rotated", 500, 500, 100, 50, 0, 350, 30},
        {"rotated a quarter", 1000, -1000, 4000, 100, 90, 720, 90},
        {"radius near the long range", 0, 0, 2000000000, 2000000000, 3, 357, 0},
        {"centre near the long range", LONG_MAX - 100, LONG_MIN + 100, 1000, 1000, 0, 360, 0},
        {"far start", 0, 0, 100000, 100000, 5.0e7, 300, 0},
        {"start beyond the recurrence", 0, 0, 100000, 100000, 1.0e8, 300, 0},
        {"many turns", 20, 20, 700, 400, 0, 36000, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const float start = Radians(c.start), span = Radians(c.span), rotation = Radians(c.rotation);
        const std::vector<POINT> expected = ArcOneSincosPerPoint(c.cx, c.cy, c.rx, c.ry, start, span, rotation);
        const std::vector<POINT> actual = Arc(c.cx, c.cy, c.rx, c.ry, start, span, rotation);
        // The reference leaves out the end point, so it is one shorter. The comparison below runs
        // over its size and never touches that last point.
        ASSERT_EQ(expected.size() + 1, actual.size());
        EXPECT_EQ("", FirstDifference(expected, actual.data(), expected.size()));
    }
    // Arcs as drawings hold them: whole degrees, centres and radii over a wide range.
    std::mt19937 random(11);
    // Gives 0 to n - 1. The generator has a fixed seed and its sequence is set by the standard, so
    // a failing arc number names the same arc on every run.
    const auto below = [&random](unsigned n) { return static_cast<LONG>(random() % n); };
    for (int i = 0; i < 20000; ++i) {
        // A power of two from 1 to 2^29, so that small radii come up as often as large ones; a
        // plain draw over the whole range would give almost only large ones.
        const LONG scale = LONG{1} << below(30);
        const LONG cx = below(2 * 100000) - 100000, cy = below(2 * 100000) - 100000;
        // The added 1 keeps both radii above zero. Two arcs in three are circular, the third gets
        // its own ry.
        const LONG rx = 1 + below(static_cast<unsigned>(scale)), ry = i % 3 ? rx : 1 + below(static_cast<unsigned>(scale));
        const float start = Radians(below(720) - 360), span = Radians(below(1440) - 720);
        // Three arcs in four are not rotated, and for them no random number is drawn.
        const float rotation = i % 4 ? 0 : Radians(below(360));
        const std::vector<POINT> expected = ArcOneSincosPerPoint(cx, cy, rx, ry, start, span, rotation);
        const std::vector<POINT> actual = Arc(cx, cy, rx, ry, start, span, rotation);
        ASSERT_EQ(expected.size() + 1, actual.size());
        const std::string difference = FirstDifference(expected, actual.data(), expected.size());
        // One bad arc is enough to report; without the break a general error could print thousands
        // of failures.
        if (!difference.empty()) {
            ADD_FAILURE() << "arc " << i << ": " << difference;
            break;
        }
    }
}

// A double block's arc as one sincos per point gives it: model points in doubles, each mapped.
std::vector<POINT> ArcDOneSincosPerPoint(double cx, double cy, double rx, double ry, double start, double span,
                                         double rotation, const DeviceMap& map) {
    const size_t count = ArcPointCountD(start, span, rotation);
    std::vector<POINT> points;
    if (count < 2) return points;
    // Everything stays in double here, unlike the reference for the long block, whose step is a
    // single.
    const double step = span / static_cast<double>(count - 1);
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    const auto put = [&](double angle) {
        double x = rx * std::cos(angle), y = ry * std::sin(angle);
        if (rotation != 0) {
            // The old x is needed for both new coordinates, so the turned x waits in xr until y is
            // done.
            const double xr = x * cr - y * sr;
            y = x * sr + y * cr;
            x = xr;
        }
        // The centre is added in model units and the map is applied to the sum, so the only
        // conversion to integers happens in At, once per point.
        points.push_back(map.At(cx + x, cy + y));
    };
    double angle = start;
    for (size_t i = 0; i + 1 < count; ++i, angle += step) put(angle);
    // The end point comes from start + span itself and not from the running sum, which may have
    // drifted. It is computed in double like the others, so this reference is complete and the
    // test compares the last point too.
    put(start + span);
    return points;
}

TEST(ArcPointsDTest, SameAsOneSincosPerPointThroughTheMap) {
    std::mt19937 random(23);
    // Scales raw generator values by hand, as the results of the library's distributions may
    // differ between implementations. Both lo and hi can occur.
    const auto uniform = [&random](double lo, double hi) {
        return lo + (hi - lo) * (static_cast<double>(random()) / static_cast<double>(random.max()));
    };
    // Stays in double; Radians would round the angle to single precision, which is the long
    // block's rule.
    const auto degrees = [](double d) { return d * kRadiansPerDegree; };
    for (int i = 0; i < 20000; ++i) {
        // From 2^-10 to 2^29, so that radii run from parts of a model unit to hundreds of
        // millions.
        const double scale = std::ldexp(1.0, static_cast<int>(random() % 40) - 10);
        const double cx = uniform(-1e5, 1e5), cy = uniform(-1e5, 1e5);
        // Every third arc gets its own ry, which may be negative; the others are circular.
        const double rx = uniform(0, scale), ry = i % 3 ? rx : uniform(-scale, scale);
        // Whole degrees as drawings hold them, and any angle.
        const double start = i % 2 ? degrees(static_cast<double>(random() % 720) - 360) : uniform(-20, 20);
        const double span = i % 2 ? degrees(static_cast<double>(random() % 1440) - 720) : uniform(-30, 30);
        // Every fourth arc is rotated. Those have even numbers, so they also take their start and
        // span from the free range and not from whole degrees.
        const double rotation = i % 4 ? 0 : uniform(-7, 7);
        DeviceMap map;
        const double zoom = std::ldexp(1.0, static_cast<int>(random() % 16) - 8);
        map.M0 = zoom * uniform(0.5, 2);
        map.M5 = -zoom * uniform(0.5, 2);
        map.M3 = uniform(-1000, 1000);
        map.M7 = uniform(-1000, 1000);
        // Only every fifth map sets Rotated together with M1 and M4; in the others these keep
        // their defaults.
        if (i % 5 == 0) {
            map.Rotated = true;
            map.M1 = zoom * uniform(-1, 1);
            map.M4 = zoom * uniform(-1, 1);
        }
        const std::vector<POINT> expected = ArcDOneSincosPerPoint(cx, cy, rx, ry, start, span, rotation, map);
        // Takes its size from the reference, which got its count from ArcPointCountD with the same
        // angles.
        std::vector<POINT> actual(expected.size());
        ArcPointsD(cx, cy, rx, ry, start, span, rotation, map, actual.data(), actual.size());
        const std::string difference = FirstDifference(expected, actual.data(), expected.size());
        if (!difference.empty()) {
            ADD_FAILURE() << "arc " << i << ": " << difference;
            break;
        }
    }
    // Far outside the long range every point saturates, and a span beyond the bound draws nothing.
    DeviceMap identity;
    POINT saturated[3];
    // 0.01 radians is far below one step, so the count is the minimum of three and fits the array.
    ASSERT_EQ(3u, ArcPointCountD(0, 0.01, 0));
    ArcPointsD(1e300, -1e300, 1e300, 1e300, 0, 0.01, 0, identity, saturated, 3);
    // The middle point is checked: x is about 2e300 and y about -1e300, both far beyond what a
    // LONG can hold.
    EXPECT_EQ(LONG_MAX, saturated[1].x);
    EXPECT_EQ(LONG_MIN, saturated[1].y);
    EXPECT_EQ(0u, ArcPointCountD(0, 1e9, 0));
    EXPECT_EQ(0u, ArcPointCountD(0, NAN, 0));
}

TEST(EllipsePointsTest, SameAsOneSincosPerPoint) {
    struct Case {
        LONG cx, cy, rx, ry;
        double rotation;  // degrees
    };
    const Case cases[] = {{10, 20, 100, 50, 0},          {0, 0, 1000, 1000, 0},       {-5, 7, 2000000000, 3, 0},
                          {500, 500, 100, 50, 30},       {0, 0, -300, 700, 90},       {LONG_MAX, LONG_MIN, 10, 10, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rx);
        std::vector<POINT> expected;
        std::vector<POINT> circle;
        double angle = 0;
        // Stops one short of the end. The closing point is copied from the first below, because
        // the angle summed up to 360 degrees is inexact and could truncate to a neighbouring
        // value.
        for (size_t i = 0; i + 1 < kEllipsePoints; ++i, angle += kTessellationStep) {
            expected.push_back(OneSample(c.cx, c.cy, c.rx, c.ry, angle, Radians(c.rotation)));
            // The circle truncates the offset first and adds the centre as an integer afterwards.
            // At 270 degrees with centre 10 and radius 100 the offset of -1.8e-14 becomes 0 and x
            // is 10, where the ellipse gives 9. The sum is made in 64 bits and then held in range,
            // since a centre at LONG_MAX plus an offset would overflow a LONG.
            const int64_t x = int64_t{c.cx} + SaturateToLong(c.rx * std::cos(angle));
            const int64_t y = int64_t{c.cy} + SaturateToLong(c.rx * std::sin(angle));
            circle.push_back(POINT{static_cast<LONG>(std::clamp<int64_t>(x, LONG_MIN, LONG_MAX)),
                                   static_cast<LONG>(std::clamp<int64_t>(y, LONG_MIN, LONG_MAX))});
        }
        expected.push_back(expected[0]);
        circle.push_back(circle[0]);
        POINT p[kEllipsePoints];
        ASSERT_TRUE(EllipsePoints(c.cx, c.cy, c.rx, c.ry, Radians(c.rotation), p));
        EXPECT_EQ("", FirstDifference(expected, p, kEllipsePoints));
        // Uses the same buffer again, which is fine because the ellipse has already been compared.
        // Only rx counts for the circle; ry plays no part.
        CirclePoints(c.cx, c.cy, c.rx, p);
        EXPECT_EQ("", FirstDifference(circle, p, kEllipsePoints));
    }
}

TEST(EllipsePointsTest, TruncatesCentrePlusOffset) {
    POINT p[kEllipsePoints];
    ASSERT_TRUE(EllipsePoints(10, 20, 100, 50, 0, p));
    // The index times five is the angle in degrees. Index 9 is 45 degrees, where 10 + 70.71 is cut
    // to 80. Index 27 is 135 degrees, where 10 - 70.71 = -60.71 is cut towards zero to -60, not
    // down to -61.
    struct Case {
        size_t index;
        POINT expected;
    };
    // At 270 degrees the cosine is a tiny negative number: 10 - 1.8e-14 truncates to 9.
    const Case cases[] = {{0, {110, 20}}, {9, {80, 55}},   {18, {10, 70}},   {27, {-60, 55}}, {36, {-90, 20}},
                          {45, {-60, -15}}, {54, {9, -30}}, {63, {80, -15}}, {71, {109, 15}}, {72, {110, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.expected.x, p[c.index].x);
        EXPECT_EQ(c.expected.y, p[c.index].y);
    }
}

TEST(EllipsePointsTest, NotFiniteRotationGivesNothing) {
    // Zeroed beforehand, so the last check reads a known value if the refused call leaves the
    // buffer alone.
    POINT p[kEllipsePoints] = {};
    EXPECT_FALSE(EllipsePoints(0, 0, 10, 10, NAN, p));
    EXPECT_EQ(0, p[0].x);
}

TEST(CirclePointsTest, AddsTruncatedOffsetToTheCentre) {
    POINT p[kEllipsePoints];
    CirclePoints(10, 20, 100, p);
    struct Case {
        size_t index;
        POINT expected;
    };
    // Index 71 shows the order of the steps: 100 sin 355 = -8.7 is cut to -8, and 20 - 8 = 12.
    // Adding first would give 11.28 and so 11.
    const Case cases[] = {{0, {110, 20}}, {9, {80, 90}},   {18, {10, 120}},  {36, {-90, 20}},
                          {54, {10, -80}}, {71, {109, 12}}, {72, {110, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.expected.x, p[c.index].x);
        EXPECT_EQ(c.expected.y, p[c.index].y);
    }
}

TEST(CirclePointsTest, HoldsTheSumInRange) {
    POINT p[kEllipsePoints];
    CirclePoints(LONG_MAX, LONG_MIN, 1000, p);
    EXPECT_EQ(LONG_MAX, p[0].x);
    EXPECT_EQ(LONG_MIN, p[0].y);
    // Each sum is held in range by itself and the centre is not moved: the point on the inner side
    // still lies a full radius away, while the one on the outer side stops at the limit.
    EXPECT_EQ(LONG_MAX - 1000, p[36].x);
    EXPECT_EQ(LONG_MIN + 1000, p[18].y);
}

TEST(RoundedRectOutlineTest, EightyOnePointsWithEighteenPerCorner) {
    POINT p[kRoundedRectPoints];
    // The arguments are left, top, right, bottom and the two radii, with top above bottom. The
    // outline starts at left + rx on the top edge and runs to the right, each corner following two
    // straight points, and 4 * (2 + 18) + 1 makes 81 with the closing point. The first corner
    // sample is at 85 degrees: 180 + 20 cos 85 = 181.7 and 90 + 10 sin 85 = 99.96, cut to (181,
    // 99). A corner's last sample may repeat the next straight point, as (200, 90) does.
    RoundedRectOutline(0, 100, 200, 0, 20, 10, p);
    const POINT expected[kRoundedRectPoints] = {
        {20, 100},  {180, 100}, {181, 99}, {183, 99}, {185, 99}, {186, 99}, {188, 99}, {190, 98}, {191, 98},
        {192, 97},  {194, 97},  {195, 96}, {196, 95}, {197, 95}, {198, 94}, {198, 93}, {199, 92}, {199, 91},
        {199, 90},  {200, 90},  {200, 90}, {200, 10}, {199, 9},  {199, 8},  {199, 7},  {198, 6},  {198, 5},
        {197, 5},   {196, 4},   {195, 3},  {194, 2},  {192, 2},  {191, 1},  {190, 1},  {188, 0},  {186, 0},
        {185, 0},   {183, 0},   {181, 0},  {180, 0},  {180, 0},  {20, 0},   {18, 0},   {16, 0},   {14, 0},
        {13, 0},    {11, 0},    {10, 1},   {8, 1},    {7, 2},    {5, 2},    {4, 3},    {3, 4},    {2, 4},
        {1, 5},     {1, 6},     {0, 7},    {0, 8},    {0, 9},    {0, 9},    {0, 10},   {0, 90},   {0, 90},
        {0, 91},    {0, 92},    {1, 93},   {1, 94},   {2, 95},   {3, 95},   {4, 96},   {5, 97},   {7, 97},
        {8, 98},    {9, 98},    {11, 99},  {13, 99},  {14, 99},  {16, 99},  {18, 99},  {19, 100}, {20, 100}};
    for (size_t i = 0; i < kRoundedRectPoints; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].x, p[i].x);
        EXPECT_EQ(expected[i].y, p[i].y);
    }
}

// The corner samples as the library's sine and cosine give them at every sample angle, the
// angle stepping down from `from` degrees while it stays above `to`, 18 at most.
void CornerOneSincosPerPoint(std::vector<POINT>& out, int64_t cx, int64_t cy, LONG rx, LONG ry, double from,
                             double to) {
    double angle = from * kRadiansPerDegree;
    const double end = to * kRadiansPerDegree;
    int samples = 0;
    // The first sample is taken before any test. The last one, at the end angle itself, depends on
    // rounding: after 17 subtractions the angle must still lie a trace above the end, or the
    // corner would get 17 samples. The counter then stops the loop at 18.
    do {
        out.push_back(POINT{SaturateToLong(static_cast<double>(cx) + rx * std::cos(angle)),
                            SaturateToLong(static_cast<double>(cy) + ry * std::sin(angle))});
        angle -= kTessellationStep;
    } while (angle > end && ++samples < 18);
}

TEST(RoundedRectOutlineTest, CornersSameAsOneSincosPerPoint) {
    std::mt19937 random(5);
    const auto below = [&random](unsigned n) { return static_cast<LONG>(random() % n); };
    for (int i = 0; i < 5000; ++i) {
        const LONG scale = LONG{1} << below(30);
        const LONG left = below(2 * 100000) - 100000, bottom = below(2 * 100000) - 100000;
        const LONG right = left + below(static_cast<unsigned>(scale)), top = bottom + below(static_cast<unsigned>(scale));
        // rx runs from -scale / 4 to just under three quarters of scale, so negative radii and
        // radii larger than the rectangle occur as well; ry may be zero.
        const LONG rx = below(static_cast<unsigned>(scale)) - scale / 4, ry = below(static_cast<unsigned>(scale));
        const int64_t l = left, t = top, r = right, b = bottom;
        std::vector<POINT> expected;
        // The corners follow the outline: right top, right bottom, left bottom, left top. Each
        // begins five degrees past the end of the straight edge before it, and the centre lies one
        // radius inside both edges.
        CornerOneSincosPerPoint(expected, r - rx, t - ry, rx, ry, 85, 0);
        CornerOneSincosPerPoint(expected, r - rx, b + ry, rx, ry, -5, -90);
        CornerOneSincosPerPoint(expected, l + rx, b + ry, rx, ry, -95, -180);
        CornerOneSincosPerPoint(expected, l + rx, t - ry, rx, ry, 175, 90);
        // Confirms that each corner yields its full 18 samples, which the fixed index arithmetic
        // below relies on.
        ASSERT_EQ(4u * 18u, expected.size());
        POINT p[kRoundedRectPoints];
        RoundedRectOutline(left, top, right, bottom, rx, ry, p);
        // Each corner follows two straight points.
        std::vector<POINT> corners;
        for (size_t corner = 0; corner < 4; ++corner) {
            // A corner and its two straight points take 20 places, so the samples lie at 2 to 19,
            // 22 to 39, 42 to 59 and 62 to 79. The closing point at 80 is not compared here.
            for (size_t k = 0; k < 18; ++k) corners.push_back(p[corner * 20 + 2 + k]);
        }
        const std::string difference = FirstDifference(expected, corners.data(), corners.size());
        if (!difference.empty()) {
            ADD_FAILURE() << "rectangle " << i << ": " << difference;
            break;
        }
    }
}

TEST(RoundedRectOutlineTest, StraightPointsAreHeldInRange) {
    POINT p[kRoundedRectPoints];
    // Negative radii push the straight points outwards, past a rectangle that already fills the
    // whole long range: LONG_MIN - 10 and LONG_MAX + 10 must stop at the limits instead of
    // wrapping to the other side.
    RoundedRectOutline(LONG_MIN, LONG_MAX, LONG_MAX, LONG_MIN, -10, -10, p);
    EXPECT_EQ(LONG_MIN, p[0].x);  // left + rx below the range
    EXPECT_EQ(LONG_MAX, p[0].y);
    EXPECT_EQ(LONG_MAX, p[1].x);  // right - rx above it
    // The outline still closes on its first point after both have been held in range.
    EXPECT_EQ(p[0].x, p[80].x);
    EXPECT_EQ(p[0].y, p[80].y);
}

}  // namespace
