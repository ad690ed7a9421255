#include "nurbs/nurbs_surface.h"

#include "nurbs/nurbs_renderer.h"
#include "tests/nurbs/nurbs_test_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace nurbs;

namespace {

const float kLinearKnots[] = {0, 0, 1, 1};

// A planar bilinear patch in z = 0 with corners that make no rectangle.
NurbsSurface Bilinear() {
    const float controls[] = {0, 0, 0, 0, 1, 0, 2, 0, 0, 3, 2, 0};  // (0,0) (0,1) (1,0) (1,1)
    NurbsSurface s;
    EXPECT_TRUE(s.Set(4, kLinearKnots, 4, kLinearKnots, 6, 3, controls, 12, 2, 2, false));
    return s;
}

TEST(NurbsSurfaceTest, BilinearPatchIsPlanarWithExactNormals) {
    const NurbsSurface s = Bilinear();
    RecordingNurbsSink sink;
    std::vector<double> us, vs;
    s.SampleGrid(0.25, &us, &vs);
    EXPECT_EQ(14u, us.size());  // longest u edge (0,1) to (3,2), sqrt(10), in 13 segments
    EXPECT_EQ(10u, vs.size());  // longest v edge (2,0) to (3,2), sqrt(5), in 9
    s.Tessellate(us, vs, {}, &sink);
    ASSERT_EQ(vs.size() - 1, sink.primitives.size());
    for (const RecordedPrimitive& p : sink.primitives) {
        EXPECT_EQ(NurbsPrimitive::kTriangleStrip, p.primitive);
        ASSERT_EQ(2 * us.size(), p.positions.size());
        ASSERT_EQ(p.positions.size(), p.normals.size());
        for (size_t i = 0; i < p.positions.size(); ++i) {
            EXPECT_EQ(0.0, p.positions[i].z);
            EXPECT_EQ(0.0, p.normals[i].x);
            EXPECT_EQ(0.0, p.normals[i].y);
            EXPECT_EQ(1.0, p.normals[i].z);
        }
    }
    Point3 p, n;
    s.Evaluate(0.25, 0.5, &p, &n);
    // (1-u)(1-v) P00 + (1-u) v P01 + u (1-v) P10 + u v P11
    EXPECT_DOUBLE_EQ(0.75 * 0.5 * 0 + 0.75 * 0.5 * 0 + 0.25 * 0.5 * 2 + 0.25 * 0.5 * 3, p.x);
    EXPECT_DOUBLE_EQ(0.75 * 0.5 * 1 + 0.25 * 0.5 * 2, p.y);
    // Every triangle faces along +z, as its normals do.
    for (const auto& t : sink.Triangles()) EXPECT_GT(Cross(Minus(t[1], t[0]), Minus(t[2], t[0])).z, 0.0);
}

// A cylinder of radius 1 and height 2 about z: the rational circle in u, a line in v.
NurbsSurface Cylinder() {
    const std::vector<float> circle = CircleControls(3);  // x w, y w, w
    std::vector<float> controls;
    for (int i = 0; i < 9; ++i) {
        for (float z : {0.0f, 2.0f}) {
            const float w = circle[3 * i + 2];
            controls.insert(controls.end(), {circle[3 * i], circle[3 * i + 1], z * w, w});
        }
    }
    const std::vector<float> knots = CircleKnots();
    NurbsSurface s;
    EXPECT_TRUE(s.Set(12, knots.data(), 4, kLinearKnots, 8, 4, controls.data(), controls.size(), 3, 2, true));
    return s;
}

TEST(NurbsSurfaceTest, CylinderVerticesLieOnItWithRadialNormals) {
    const NurbsSurface s = Cylinder();
    std::vector<double> us, vs;
    s.SampleGrid(0.05, &us, &vs);
    RecordingNurbsSink sink;
    s.Tessellate(us, vs, {}, &sink);
    const std::vector<Point3> positions = sink.AllPositions();
    const std::vector<Point3> normals = sink.AllNormals();
    ASSERT_EQ(positions.size(), normals.size());
    ASSERT_GT(positions.size(), 1000u);
    const double cos_limit = std::cos(0.01 * std::numbers::pi / 180);
    for (size_t i = 0; i < positions.size(); ++i) {
        const Point3& p = positions[i];
        const double r = std::hypot(p.x, p.y);
        EXPECT_NEAR(1.0, r, 1e-6);
        EXPECT_GE(p.z, 0.0);
        EXPECT_LE(p.z, 2.0);
        EXPECT_NEAR(1.0, Length(normals[i]), 1e-12);
        EXPECT_GE(Dot(normals[i], {p.x / r, p.y / r, 0}), cos_limit);
    }
}

TEST(NurbsSurfaceTest, DegenerateEdgeStillGetsANormal) {
    // A cone: one row of the control net collapsed to its apex.
    const float controls[] = {0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0};  // (0,0) (0,1) apex; (1,0) (1,1)
    NurbsSurface s;
    ASSERT_TRUE(s.Set(4, kLinearKnots, 4, kLinearKnots, 6, 3, controls, 12, 2, 2, false));
    Point3 p, n;
    s.Evaluate(0.0, 0.5, &p, &n);
    EXPECT_EQ(0.0, p.x);
    EXPECT_EQ(1.0, p.z);
    EXPECT_NEAR(1.0, Length(n), 1e-12);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
}

double Area(const RecordingNurbsSink& sink) {
    double a = 0;
    for (const auto& t : sink.Triangles()) a += Length(Cross(Minus(t[1], t[0]), Minus(t[2], t[0]))) / 2;
    return a;
}

// The unit square patch x = u, y = v, z = 0 drawn through the renderer with the loops given.
class TrimmedSquareTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderer_.SetSink(&sink_);
        renderer_.SetSamplingEdge(0.05);
    }
    void Surface() {
        static const float controls[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
        renderer_.Surface(4, kLinearKnots, 4, kLinearKnots, 6, 3, controls, 12, 2, 2, false);
    }
    void Pwl(std::vector<float> points) {
        renderer_.BeginTrim();
        renderer_.PwlCurve(static_cast<int>(points.size() / 2), points.data(), 2, points.size(), NurbsCurveKind::kTrim2);
        renderer_.EndTrim();
    }
    void Outer() { Pwl({0, 0, 1, 0, 1, 1, 0, 1, 0, 0}); }

    RecordingNurbsSink sink_;
    NurbsRenderer renderer_;
};

TEST_F(TrimmedSquareTest, SquareHole) {
    renderer_.BeginSurface();
    Surface();
    Outer();
    Pwl({0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f, 0.25f});
    renderer_.EndSurface();
    EXPECT_NEAR(0.75, Area(sink_), 1e-6);
    for (const Point3& p : sink_.AllPositions()) {
        const double in = 1e-9;  // evaluation rounds points on the hole's sides either way
        EXPECT_FALSE(p.x > 0.25 + in && p.x < 0.75 - in && p.y > 0.25 + in && p.y < 0.75 - in) << p.x << " " << p.y;
    }
}

TEST_F(TrimmedSquareTest, CircularTrimAsRationalCurve) {
    // The disc of radius 0.4 about (0.5, 0.5): the circle scaled into the domain, as trimming
    // floats w u, w v, w.
    std::vector<float> circle = CircleControls(3);
    for (size_t i = 0; i < circle.size(); i += 3) {
        circle[i] = 0.5f * circle[i + 2] + 0.4f * circle[i];
        circle[i + 1] = 0.5f * circle[i + 2] + 0.4f * circle[i + 1];
    }
    const std::vector<float> knots = CircleKnots();
    renderer_.BeginSurface();
    Surface();
    renderer_.BeginTrim();
    renderer_.Curve(12, knots.data(), 3, circle.data(), circle.size(), 3, NurbsCurveKind::kTrim3);
    renderer_.EndTrim();
    renderer_.EndSurface();
    const double exact = std::numbers::pi * 0.4 * 0.4;
    EXPECT_NEAR(exact, Area(sink_), exact * 0.005);
    for (const Point3& p : sink_.AllPositions()) EXPECT_LE(std::hypot(p.x - 0.5, p.y - 0.5), 0.4 + 1e-6);
}

TEST_F(TrimmedSquareTest, OutlineDrawsTheEdgesOfTheFill) {
    renderer_.BeginSurface();
    Surface();
    renderer_.EndSurface();
    const size_t triangles = sink_.Triangles().size();
    sink_.primitives.clear();
    renderer_.SetDisplayMode(NurbsDisplayMode::kOutlinePolygon);
    renderer_.BeginSurface();
    Surface();
    renderer_.EndSurface();
    ASSERT_FALSE(sink_.primitives.empty());
    size_t vertices = 0;
    for (const RecordedPrimitive& p : sink_.primitives) {
        EXPECT_EQ(NurbsPrimitive::kLines, p.primitive);
        vertices += p.positions.size();
    }
    // A strip of n vertices has n - 2 triangles and 2n - 3 edges: twice its triangles and one.
    EXPECT_EQ(2 * (2 * triangles + sink_.primitives.size()), vertices);
}

TEST_F(TrimmedSquareTest, OutlineOfATrimmedSurfaceDrawsEveryTriangleEdge) {
    auto draw = [&] {
        renderer_.BeginSurface();
        Surface();
        Outer();
        Pwl({0.3f, 0.2f, 0.25f, 0.7f, 0.8f, 0.75f, 0.3f, 0.2f});  // a clockwise triangle
        renderer_.EndSurface();
    };
    draw();
    size_t strips = 0, strip_vertices = 0, triangles = 0;
    for (const RecordedPrimitive& p : sink_.primitives) {
        if (p.primitive == NurbsPrimitive::kTriangleStrip) {
            ++strips;
            strip_vertices += p.positions.size();
        } else {
            ASSERT_EQ(NurbsPrimitive::kTriangles, p.primitive);
            triangles += p.positions.size() / 3;
        }
    }
    ASSERT_GT(triangles, 0u);
    sink_.primitives.clear();
    renderer_.SetDisplayMode(NurbsDisplayMode::kOutlinePolygon);
    draw();
    size_t line_vertices = 0;
    for (const RecordedPrimitive& p : sink_.primitives) {
        EXPECT_EQ(NurbsPrimitive::kLines, p.primitive);
        line_vertices += p.positions.size();
    }
    // Three edges a listed triangle; 2n - 3 a strip of n vertices.
    EXPECT_EQ(2 * (3 * triangles + 2 * strip_vertices - 3 * strips), line_vertices);
}

TEST_F(TrimmedSquareTest, CallsOutOfOrderAndUnusableSurfacesDrawNothing) {
    const float bad_knots[] = {0, 1, 0, 1};
    static const float controls[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    renderer_.Surface(4, kLinearKnots, 4, kLinearKnots, 6, 3, controls, 12, 2, 2, false);  // no bracket
    renderer_.EndSurface();
    renderer_.BeginSurface();
    renderer_.Surface(4, bad_knots, 4, kLinearKnots, 6, 3, controls, 12, 2, 2, false);
    renderer_.EndSurface();
    renderer_.BeginSurface();
    Surface();
    Pwl({0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f, 0.2f, 0.2f});  // clockwise only: nothing is kept
    renderer_.EndSurface();
    renderer_.BeginCurve();
    renderer_.EndSurface();
    renderer_.EndCurve();
    EXPECT_TRUE(sink_.primitives.empty());
}

TEST_F(TrimmedSquareTest, SamplingEdgeBoundsEveryGridEdge) {
    for (double edge : {0.5, 0.1, 0.013}) {
        SCOPED_TRACE(edge);
        sink_.primitives.clear();
        renderer_.SetSamplingEdge(edge);
        renderer_.BeginSurface();
        Surface();
        renderer_.EndSurface();
        for (const auto& t : sink_.Triangles()) {
            // The grid cells' sides; the diagonal is at most sqrt(2) of them.
            EXPECT_LE(Length(Minus(t[1], t[0])), edge * std::sqrt(2.0) + 1e-12);
            EXPECT_LE(Length(Minus(t[2], t[1])), edge * std::sqrt(2.0) + 1e-12);
        }
        EXPECT_NEAR(1.0, Area(sink_), 1e-12);
    }
}

}  // namespace
