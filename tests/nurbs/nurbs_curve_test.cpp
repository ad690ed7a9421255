/*
 * Checks the basis functions and the curves built on them against answers known in closed form:
 * Bernstein polynomials, points of a unit circle and small control nets worked by hand. The basis
 * tests pass the span from NurbsFindSpan on to NurbsBasisDerivatives, while the curve tests fill a
 * NurbsCurve through Set before they call Evaluate or Sample. The order is the degree plus one,
 * and a layout has as many control points as knots less the order, so knots, controls and order
 * must be changed together. The last test lists layouts that Set must refuse.
 */
#include "nurbs/nurbs_curve.h"

#include "nurbs/nurbs_basis.h"
#include "tests/nurbs/nurbs_test_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace nurbs;

namespace {

TEST(NurbsBasisTest, CubicBezierBasisIsBernstein) {
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (double u : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        SCOPED_TRACE(u);
        // Even u = 1, where no non-empty span begins, must give span 3, so that the closed end of
        // the domain can be evaluated.
        const int span = NurbsFindSpan(knots, 4, 4, u);
        EXPECT_EQ(3, span);
        double n[4], dn[4];
        NurbsBasisDerivatives(knots, span, 4, u, n, dn);
        const double s = 1 - u;
        // At u = 0.5 the values are 0.125, 0.375, 0.375, 0.125 and the derivatives -0.75, -0.75,
        // 0.75, 0.75.
        const double bernstein[4] = {s * s * s, 3 * u * s * s, 3 * u * u * s, u * u * u};
        const double derivative[4] = {-3 * s * s, 3 * s * s - 6 * u * s, 6 * u * s - 3 * u * u, 3 * u * u};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(bernstein[k], n[k], 1e-15);
            EXPECT_NEAR(derivative[k], dn[k], 1e-14);
        }
    }
}

TEST(NurbsBasisTest, SpansSkipRepeatedKnotsAndHoldTheEnds) {
    // Order 3 over 0 0 0 1 1 2 2 2: spans 2 (0..1) and 4 (1..2); span 3 is empty.
    const double knots[] = {0, 0, 0, 1, 1, 2, 2, 2};
    // A parameter on a double knot belongs to the span after its last copy: knots[4] = 1 and
    // knots[5] = 2 give span 4 for u = 1. Parameters outside 0..2 are held to the first or last
    // non-empty span.
    struct Case {
        double u;
        int span;
    } cases[] = {{-1.0, 2}, {0.0, 2}, {0.5, 2}, {1.0, 4}, {1.5, 4}, {2.0, 4}, {3.0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        EXPECT_EQ(c.span, NurbsFindSpan(knots, 5, 3, c.u));
    }
}

TEST(NurbsBasisTest, UniformBasisSumsToOneWithDerivativesSummingToZero) {
    const double knots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Ten knots at order 4 leave six control points and a domain from knots[3] to knots[6]. The
    // step of 0.125 is exact in binary, so the loop reaches 6.0 itself and covers the closed end.
    for (double u = 3.0; u <= 6.0; u += 0.125) {
        SCOPED_TRACE(u);
        double n[4], dn[4];
        NurbsBasisDerivatives(knots, NurbsFindSpan(knots, 6, 4, u), 4, u, n, dn);
        EXPECT_NEAR(1.0, n[0] + n[1] + n[2] + n[3], 1e-15);
        EXPECT_NEAR(0.0, dn[0] + dn[1] + dn[2] + dn[3], 1e-14);
    }
}

// Builds nine control points (12 knots less order 3) of four floats each. EXPECT_TRUE is needed
// here because a failing ASSERT macro returns without a value, which does not compile in a
// function that returns one.
NurbsCurve MakeCircle() {
    const std::vector<float> k = CircleKnots();
    const std::vector<float> c = CircleControls(4);
    NurbsCurve curve;
    EXPECT_TRUE(curve.Set(12, k.data(), 4, c.data(), c.size(), 3, NurbsCurveKind::kVertex4));
    return curve;
}

TEST(NurbsCurveTest, FullCircleSamplesLieOnTheCircle) {
    const NurbsCurve circle = MakeCircle();
    ASSERT_TRUE(circle.Rational());
    const double edge = 0.01;
    std::vector<Point3> points;
    circle.Sample({1, 1, 1}, edge, &points);
    // The circumference is 2 pi, so chords of at most 0.01 take at least 629 segments.
    ASSERT_GT(points.size(), 600u);
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        // The control points are floats, so the radius cannot be held to double precision.
        EXPECT_NEAR(1.0, std::hypot(points[i].x, points[i].y), 1e-6);
        EXPECT_EQ(0.0, points[i].z);
        if (i > 0) {
            EXPECT_LE(Length(Minus(points[i], points[i - 1])), edge);
        }
    }
    EXPECT_NEAR(1.0, points.front().x, 1e-7);
    EXPECT_NEAR(0.0, points.front().y, 1e-7);
    // The ends are compared exactly: a closed curve must not leave even a rounding gap.
    EXPECT_EQ(points.front().x, points.back().x);
    EXPECT_EQ(points.front().y, points.back().y);
}

TEST(NurbsCurveTest, CubicsGiveTheirKnownPoints) {
    // A Bezier cubic, and a uniform cubic B-spline whose point at a knot is (P0 + 4 P1 + P2) / 6.
    const float bezier_knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    const float uniform_knots[] = {0, 1, 2, 3, 4, 5, 6, 7};
    const float controls[] = {0, 0, 0, 1, 2, 0, 3, 2, 1, 4, 0, 1};
    NurbsCurve bezier, uniform;
    ASSERT_TRUE(bezier.Set(8, bezier_knots, 3, controls, 12, 4, NurbsCurveKind::kVertex3));
    ASSERT_TRUE(uniform.Set(8, uniform_knots, 3, controls, 12, 4, NurbsCurveKind::kVertex3));
    // At u = 0.5 the Bernstein weights are 1, 3, 3, 1 over 8, so x = (0 + 3 + 9 + 4) / 8 = 2.
    const Point3 half = bezier.Evaluate(0.5);
    EXPECT_DOUBLE_EQ((0 + 3 * 1 + 3 * 3 + 4) / 8.0, half.x);
    EXPECT_DOUBLE_EQ((0 + 3 * 2 + 3 * 2 + 0) / 8.0, half.y);
    EXPECT_DOUBLE_EQ((0 + 0 + 3 * 1 + 1) / 8.0, half.z);
    const Point3 at3 = uniform.Evaluate(3.0);
    EXPECT_DOUBLE_EQ((0 + 4 * 1 + 3) / 6.0, at3.x);
    EXPECT_DOUBLE_EQ((0 + 4 * 2 + 2) / 6.0, at3.y);
    EXPECT_DOUBLE_EQ((0 + 0 + 1) / 6.0, at3.z);
    // Eight knots at order 4 leave one span, from knots[3] to knots[4]; the outer knots only shape
    // the basis.
    EXPECT_EQ(3.0, uniform.DomainBegin());
    EXPECT_EQ(4.0, uniform.DomainEnd());
}

TEST(NurbsCurveTest, ClampedCurveStartsAndEndsAtItsEndControlPoints) {
    const float knots[] = {0, 0, 0, 0, 0.3f, 0.7f, 1, 1, 1, 1};
    const float controls[] = {-2, 1, 5, 0, 3, 1, 4, -1, 0, 5, 2, 2, 7, 0, 1, 9, 4, -3};
    NurbsCurve curve;
    ASSERT_TRUE(curve.Set(10, knots, 3, controls, 18, 4, NurbsCurveKind::kVertex3));
    std::vector<Point3> points;
    curve.Sample({1, 1, 1}, 0.5, &points);
    // The knots make three non-empty spans (0..0.3, 0.3..0.7, 0.7..1), each cut into at least
    // kMinCurvedSegments, and the start adds one point.
    ASSERT_GE(points.size(), 3u * kMinCurvedSegments + 1);
    // Exact equality is fair because the fourfold end knots leave a single basis function of value
    // 1 at each end.
    EXPECT_EQ(-2.0, points.front().x);
    EXPECT_EQ(1.0, points.front().y);
    EXPECT_EQ(5.0, points.front().z);
    EXPECT_EQ(9.0, points.back().x);
    EXPECT_EQ(4.0, points.back().y);
    EXPECT_EQ(-3.0, points.back().z);
}

TEST(NurbsCurveTest, StraightSpansNeedOneSegmentAndLongOnesAreCut) {
    const float knots[] = {0, 0, 1, 2, 2};
    const float controls[] = {0, 0, 0, 1, 0, 0, 1, 3, 0};
    NurbsCurve line;
    ASSERT_TRUE(line.Set(5, knots, 3, controls, 9, 2, NurbsCurveKind::kVertex3));
    std::vector<Point3> coarse, fine;
    line.Sample({1, 1, 1}, 10.0, &coarse);
    // Order 2 joins the control points by lines of length 1 and 3, so a limit of 10 leaves one
    // segment a span and three points.
    EXPECT_EQ(3u, coarse.size());
    line.Sample({1, 1, 1}, 0.5, &fine);
    // At 0.5 the lines need 1 / 0.5 = 2 and 3 / 0.5 = 6 segments, after the one starting point.
    EXPECT_EQ(1u + 2 + 6, fine.size());
}

TEST(NurbsCurveTest, UnusableLayoutsAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float good_knots[] = {0, 0, 0, 1, 1, 1};
    const float falling_knots[] = {0, 0, 1, 0.5f, 1, 1};
    const float flat_knots[] = {1, 1, 1, 1, 1, 1};
    const float nan_knots[] = {0, 0, nan, 1, 1, 1};
    const float points[] = {0, 0, 0, 1, 1, 0, 1, 1, 2, 0, 0, 1};
    const float zero_weight[] = {0, 0, 0, 1, 1, 0, 1, 0, 2, 0, 0, 1};
    const float nan_point[] = {0, 0, 0, 1, nan, 0, 1, 1, 2, 0, 0, 1};
    const float trim_points[] = {0, 0, 1, 1, 1, 0.5f, 2, 0, 1};
    // Each refused row differs from the first row in one argument. Five knots at order 3, for
    // example, leave two control points, fewer than the order, and 11 floats are one short of
    // three points of four.
    struct Case {
        const char* name;
        int knot_count;
        const float* knots;
        int stride;
        const float* controls;
        size_t floats;
        int order;
        NurbsCurveKind kind;
        bool ok;
    } cases[] = {
        {"good", 6, good_knots, 4, points, 12, 3, NurbsCurveKind::kVertex4, true},
        {"good trim", 6, good_knots, 3, trim_points, 9, 3, NurbsCurveKind::kTrim3, true},
        {"order 1", 6, good_knots, 4, points, 12, 1, NurbsCurveKind::kVertex4, false},
        {"too few points", 5, good_knots, 4, points, 12, 3, NurbsCurveKind::kVertex4, false},
        {"short array", 6, good_knots, 4, points, 11, 3, NurbsCurveKind::kVertex4, false},
        {"narrow stride", 6, good_knots, 3, points, 12, 3, NurbsCurveKind::kVertex4, false},
        {"falling knots", 6, falling_knots, 4, points, 12, 3, NurbsCurveKind::kVertex4, false},
        {"empty domain", 6, flat_knots, 4, points, 12, 3, NurbsCurveKind::kVertex4, false},
        {"NaN knot", 6, nan_knots, 4, points, 12, 3, NurbsCurveKind::kVertex4, false},
        {"zero weight", 6, good_knots, 4, zero_weight, 12, 3, NurbsCurveKind::kVertex4, false},
        {"NaN point", 6, good_knots, 4, nan_point, 12, 3, NurbsCurveKind::kVertex4, false},
        {"null knots", 6, nullptr, 4, points, 12, 3, NurbsCurveKind::kVertex4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NurbsCurve curve;
        EXPECT_EQ(c.ok, curve.Set(c.knot_count, c.knots, c.stride, c.controls, c.floats, c.order, c.kind));
        // The good rows have 6 - 3 = 3 control points; a refused Set must leave the new curve
        // empty.
        EXPECT_EQ(c.ok ? 3 : 0, curve.ControlCount());
    }
}

}  // namespace
