// The per-kind tests of the hit-test engine and the segment crossing of intersection snap,
// computed directly and compared exactly.
#include "vector2d/vector_hit_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Serves as the angle unit of the tables below. As a double it falls just short of true pi, so 10
// * std::sin(kPi) is about 1.2e-15 rather than 0.
constexpr double kPi = 3.141592653589793;
// The same values serve as bits joined with | in a query's mask and as the single type an answer
// reports, so one set of short names fills both table columns.
constexpr int32_t N = kHitSnapNearest, E = kHitSnapEndpoint, M = kHitSnapMidpoint, K = kHitSnapCenter;

// A sentinel answer: a miss must leave it as it is.
SnapAnswer Sentinel() { return SnapAnswer{HitXY{-777, -777}, 0x5A}; }

// The answer is taken by const reference on purpose. Callers pass the snap call that fills it as
// the first argument, and argument order is unspecified, so a by-value copy could be made before
// the fill. A failed ASSERT here leaves this helper alone, and the caller's loop goes on to its
// next case.
void ExpectAnswer(bool hit, const SnapAnswer& got, bool want_hit, double x, double y, int32_t type) {
    ASSERT_EQ(want_hit, hit);
    if (!want_hit) {
        EXPECT_EQ(-777, got.Point.X);
        EXPECT_EQ(-777, got.Point.Y);
        EXPECT_EQ(0x5A, got.Type);
        return;
    }
    // Exact where the arithmetic is; the sine of pi and its kin within 1e-14.
    EXPECT_NEAR(x, got.Point.X, 1e-14);
    // On a hit at angle pi the computed Y is near 1.2e-15 where 0 would be ideal, so a small
    // margin is needed.
    EXPECT_NEAR(y, got.Point.Y, 1e-14);
    EXPECT_EQ(type, got.Type);
}

// The 3-4-5 triangles keep every expected distance representable or correctly rounded. Outside the
// segment the distance runs to the nearer end: from (-3, 4) to A it is 5, not the 4 to the
// extended line. Equal ends fall back to plain point distance.
TEST(VectorHitGeometry, SegmentDistance) {
    struct Case {
        HitXY p, a, b;
        double d;
    } cases[] = {
        {{3, 4}, {0, 0}, {10, 0}, 4},     // perpendicular
        {{-3, 4}, {0, 0}, {10, 0}, 5},    // before A
        {{13, 4}, {0, 0}, {10, 0}, 5},    // past B
        {{4, 5}, {1, 1}, {1, 1}, 5},      // no length
        {{5, 0}, {0, 0}, {10, 0}, 0},     // on it
        {{0, 8}, {0, 0}, {6, 8}, 4.8},    // slanted: |(P - A) x (B - A)| / 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.X << "," << c.p.Y);
        // Equality holds even for the slanted case: the cross product is 48, the length is exactly
        // 10, and 48 / 10 rounds to the same double as the literal 4.8.
        EXPECT_EQ(c.d, SegmentDistance(c.p, c.a, c.b));
    }
}

// Nearest outranks the other modes whenever its bit is set. Without it, end and mid points compete
// by distance: from (1, 0.5) with tolerance 6, A is about 1.12 away and the mid point about 4.03,
// so A wins. The tolerance is inclusive, and a foot outside the segment is clamped to an end
// before its distance is compared.
TEST(VectorHitGeometry, SnapSegment) {
    const HitXY a{0, 0}, b{10, 0};
    struct Case {
        const char* name;
        HitXY p;
        int32_t mask;
        double dist;
        bool hit;
        double x, y;
        int32_t type;
    } cases[] = {
        {"on the line", {5, 0}, N, 1, true, 5, 0, N},
        {"the foot", {3, 1}, N, 2, true, 3, 0, N},
        {"nearest wins over end points", {1, 0.5}, E | N, 2, true, 1, 0, N},
        {"nearest wins over mid points", {5, 0.5}, M | N, 2, true, 5, 0, N},
        {"end point", {1, 0.5}, E, 2, true, 0, 0, E},
        {"end point B", {9, -0.5}, E, 2, true, 10, 0, E},
        {"a tie gives B", {5, 0}, E, 6, true, 10, 0, E},
        {"ends out of reach", {5, 1}, E, 2, false, 0, 0, 0},
        {"mid point", {5, 1}, M, 2, true, 5, 0, M},
        {"the end point nearer than the mid point", {1, 0.5}, E | M, 6, true, 0, 0, E},
        {"the mid point nearer than the end point", {5, 0.5}, E | M, 6, true, 5, 0, M},
        {"beyond B clamps to B", {12, 0}, N, 3, true, 10, 0, N},
        {"beyond A clamps to A", {-1, 1}, N, 2, true, 0, 0, N},
        {"beyond B off the line", {11, 1}, N, 2, true, 10, 0, N},
        {"out of reach", {5, 3}, N | E | M, 2, false, 0, 0, 0},
        {"distance equal to the tolerance hits", {5, 2}, N, 2, true, 5, 0, N},
        {"no mode of a segment", {5, 0}, K, 2, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapAnswer got = Sentinel();
        ExpectAnswer(SnapSegment(c.p, a, b, c.mask, c.dist, &got), got, c.hit, c.x, c.y, c.type);
    }
    SnapAnswer got = Sentinel();
    // With equal ends there is no direction to project on, so the shared point itself is the
    // nearest one, about 1.41 away and within 2.
    ASSERT_TRUE(SnapSegment({3, 3}, {2, 2}, {2, 2}, N, 2, &got));
    EXPECT_EQ(2, got.Point.X);
    EXPECT_EQ(2, got.Point.Y);
}

// Radius is 10 and tolerance 2, so (5, 0) is 5 from both centre and outline and misses. Being near
// the outline in centre mode answers with the centre, far outside the tolerance. With both bits
// set, a query near the centre is typed nearest, which differs from the ellipse.
TEST(VectorHitGeometry, SnapCircle) {
    const HitXY c{0, 0};
    struct Case {
        const char* name;
        HitXY p;
        int32_t mask;
        bool hit;
        double x, y;
        int32_t type;
    } cases[] = {
        {"on the circle", {11, 0}, N, true, 10, 0, N},
        {"inside near the circle", {-9, 0}, N, true, -10, 10 * std::sin(kPi), N},
        {"near the centre reports the centre as nearest", {1, 0}, N | K, true, 0, 0, N},
        {"centre mode on the circle", {11, 0}, K, true, 0, 0, K},
        {"centre mode near the centre", {0, 1}, K, true, 0, 0, K},
        {"between", {5, 0}, N | K, false, 0, 0, 0},
        {"end points do not apply", {10, 0}, E | M, false, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SnapAnswer got = Sentinel();
        ExpectAnswer(SnapCircle(k.p, c, 10, k.mask, 2, &got), got, k.hit, k.x, k.y, k.type);
    }
}

// Near the centre with both bits set the type is centre, where a circle says nearest. The
// semi-axes are 10 and 5, and the rotation is in radians: a quarter turn puts the major axis on Y,
// so (0, 11) snaps to (0, 10).
TEST(VectorHitGeometry, SnapEllipse) {
    struct Case {
        const char* name;
        HitXY p;
        double q;
        int32_t mask;
        bool hit;
        double x, y;
        int32_t type;
    } cases[] = {
        {"on the major axis", {11, 0}, 0, N, true, 10, 0, N},
        {"on the minor axis", {0, -6}, 0, N, true, 0, -5, N},
        {"the centre in a nearest and centre query", {1, 0}, 0, N | K, true, 0, 0, K},
        {"the centre in a nearest query", {1, 0}, 0, N, true, 0, 0, N},
        {"centre mode on the ellipse", {11, 0}, 0, K, true, 0, 0, K},
        {"between", {6, 0}, 0, N | K, false, 0, 0, 0},
        {"rotated a quarter turn", {0, 11}, kPi / 2, N, true, 0, 10, N},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (Trig trig : {Trig::Double, Trig::Single}) {
            SnapAnswer got = Sentinel();
            const bool hit = SnapEllipse(k.p, {0, 0}, 10, 5, k.q, trig, k.mask, 2, &got);
            ASSERT_EQ(k.hit, hit);
            if (!hit) continue;
            // The margin must cover single precision: the cosine of the float nearest pi / 2 is
            // about -4.4e-8, and ten times that is 4.4e-7.
            EXPECT_NEAR(k.x, got.Point.X, 1e-6);
            EXPECT_NEAR(k.y, got.Point.Y, 1e-6);
            EXPECT_EQ(k.type, got.Type);
        }
    }
    // Unrotated the ray's point on the major axis is exact.
    SnapAnswer got = Sentinel();
    ASSERT_TRUE(SnapEllipse({11, 0}, {0, 0}, 10, 5, 0, Trig::Double, N, 2, &got));
    EXPECT_EQ(10, got.Point.X);
    EXPECT_EQ(0, got.Point.Y);
}

// The sweep w is signed, negative being clockwise, and the angle f must be compared modulo a whole
// turn. From pi/2 sweeping pi, f = -pi/2 - 0.1 equals 3pi/2 - 0.1 after adding 2pi and is inside,
// while -0.1 becomes about 6.18, some 4.61 past the start, and is outside. A sweep of -7 exceeds a
// whole turn and so takes in every angle.
TEST(VectorHitGeometry, AngleInSpan) {
    struct Case {
        double f, s, w;
        bool in;
    } cases[] = {
        {-kPi / 4, 0, -kPi / 2, true},   // a clockwise quarter
        {kPi / 4, 0, -kPi / 2, false},
        {kPi / 4, 0, kPi / 2, true},
        {-kPi / 4, 0, kPi / 2, false},
        {3, 0, 2 * kPi, true},           // a whole turn
        {-3, 1, -7, true},
        {kPi, kPi / 2, kPi, true},       // wraps past pi
        {-kPi / 2 - 0.1, kPi / 2, kPi, true},
        {-0.1, kPi / 2, kPi, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f << " in " << c.s << " + " << c.w);
        EXPECT_EQ(c.in, AngleInSpan(c.f, c.s, c.w));
    }
}

// (7.5, -7.5) is about 10.61 from the centre, within the tolerance of 1. Its mirror image (7.5,
// 7.5) is as close to the full circle but misses, even in centre mode, because the span is checked
// first. End points skip that check: (10.5, 0.5) lies outside the span, yet reaches (10, 0) at
// about 0.71.
TEST(VectorHitGeometry, SnapArc) {
    // A clockwise quarter from 0 to -90 degrees, radius 10.
    const double s = 0, w = -kPi / 2;
    struct Case {
        const char* name;
        HitXY p;
        int32_t mask;
        bool hit;
        double x, y;
        int32_t type;
    } cases[] = {
        {"on the arc", {7.5, -7.5}, N, true, 10 * std::cos(-kPi / 4), 10 * std::sin(-kPi / 4), N},
        {"outside the span", {7.5, 7.5}, N | K, false, 0, 0, 0},
        {"on the arc in centre mode", {7.5, -7.5}, K, true, 0, 0, K},
        {"the centre in a nearest query", {0.5, 0}, N, true, 0, 0, N},
        {"the centre in a centre query", {0.5, 0}, N | K, true, 0, 0, K},
        {"the first end point", {10.5, 0.5}, E, true, 10, 0, E},
        {"out of reach", {5, 5}, N | E | K, false, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (Trig trig : {Trig::Double, Trig::Single}) {
            SnapAnswer got = Sentinel();
            const bool hit = SnapArc(k.p, {0, 0}, 10, 10, s, w, 0, trig, k.mask, 1, &got);
            ASSERT_EQ(k.hit, hit);
            if (!hit) continue;
            // This margin applies to Trig::Single as well, so nearest points may not carry float
            // rounding, which would be far larger. The one end point in the table sits at angle 0,
            // where float sine and cosine are exact.
            EXPECT_NEAR(k.x, got.Point.X, 1e-12);
            EXPECT_NEAR(k.y, got.Point.Y, 1e-12);
            EXPECT_EQ(k.type, got.Type);
        }
    }
    // The second end point, in both precisions: single precision takes the sine and cosine of
    // the float angle.
    SnapAnswer got = Sentinel();
    ASSERT_TRUE(SnapArc({0.5, -10.5}, {0, 0}, 10, 10, s, w, 0, Trig::Double, E, 1, &got));
    EXPECT_NEAR(0, got.Point.X, 1e-14);
    EXPECT_EQ(-10, got.Point.Y);
    ASSERT_TRUE(SnapArc({0.5, -10.5}, {0, 0}, 10, 10, s, w, 0, Trig::Single, E, 1, &got));
    // The float cosine leaves X near -4.4e-7 instead of 0. The product is formed in float and then
    // widened, so the comparison can demand the very same bits.
    EXPECT_EQ(static_cast<double>(10.0f * std::cos(static_cast<float>(-kPi / 2))), got.Point.X);
    EXPECT_EQ(-10, got.Point.Y);
    // Both end points in reach: the second replaces the first.
    ASSERT_TRUE(SnapArc({0, 0.5}, {0, 0}, 1, 1, 0, kPi, 0, Trig::Double, E, 1.2, &got));
    // The ends (1, 0) and (-1, 0) are both sqrt(1.25), about 1.118, from the query and inside 1.2,
    // so a negative X identifies the second one.
    EXPECT_EQ(-1, got.Point.X);
}

// The boundary is half-open: the edges at x = 0 and y = 0 belong to the square, those at x = 10
// and y = 10 do not. Two squares sharing an edge therefore do not both claim a point on it.
TEST(VectorHitGeometry, PointInPolygon) {
    const HitXY square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Vertices are supplied through an index function, so the polygon test needs no particular
    // storage.
    const auto at = [&](size_t i) { return square[i]; };
    struct Case {
        HitXY p;
        bool in;
    } cases[] = {
        {{5, 5}, true},  {{15, 5}, false}, {{-1, 5}, false}, {{0, 5}, true},
        {{10, 5}, false}, {{5, 0}, true},  {{5, 10}, false}, {{5, -0.5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.X << "," << c.p.Y);
        EXPECT_EQ(c.in, PointInPolygon(c.p, 4, at));
    }
    // Even-odd: the hole of a self-overlapping ring is outside.
    const HitXY twice[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Going round twice doubles each edge crossing, and an even count means outside. A ring of
    // zero vertices is likewise outside.
    EXPECT_FALSE(PointInPolygon({5, 5}, 8, [&](size_t i) { return twice[i]; }));
    EXPECT_FALSE(PointInPolygon({5, 5}, 0, at));
}

// Ends count as part of a segment, so touching and T shapes hit. Parallel lines miss, even when
// they overlap, since no single point can be named. Both segments must contain the crossing: in
// the last case it would be (4, 0), which lies on the first segment but below the start of the
// second.
TEST(VectorHitGeometry, SegmentCrossing) {
    struct Case {
        const char* name;
        HitXY a1, a2, b1, b2;
        bool hit;
        double x, y;
    } cases[] = {
        {"an X", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true, 5, 5},
        {"touching at an end", {0, 0}, {5, 5}, {5, 5}, {10, 0}, true, 5, 5},
        {"a T", {0, 0}, {10, 0}, {4, -3}, {4, 0}, true, 4, 0},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false, 0, 0},
        {"collinear and overlapping", {0, 0}, {10, 0}, {5, 0}, {15, 0}, false, 0, 0},
        {"only the extensions cross", {0, 0}, {1, 1}, {10, 0}, {9, 1}, false, 0, 0},
        {"one passes short of the other", {0, 0}, {10, 0}, {4, 1}, {4, 3}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HitXY got{-777, -777};
        ASSERT_EQ(c.hit, SegmentCrossing(c.a1, c.a2, c.b1, c.b2, &got));
        if (!c.hit) {
            // A miss must leave the caller's output point untouched.
            EXPECT_EQ(-777, got.X);
            continue;
        }
        EXPECT_EQ(c.x, got.X);
        EXPECT_EQ(c.y, got.Y);
    }
}

}  // namespace
