#include "scene3d/vector3d_normals.h"

#include "scene3d/vector3d_primitive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using V = std::vector<float>;

struct Case {
    const char* name;
    Vector3DKind kind;
    V in;
    V out;
};

// Exact vectors for small fixed inputs; the strip and fan values are the single-precision
// results of normalising and summing in drawing order.
const Case kCases[] = {
    {"quad strip of 6", Vector3DKind::QuadStrip,
     {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 2, 0, 2, 3, 1, 0},
     // Vertices 2 and 3 carry the sums of quad 0's and quad 1's corner normals.
     {0, 0, -1, 1, 0, -1, 2, 2, -2, 0, 3, -3, 2, -4, -1, -1, -3, -2}},
    {"triangle strip of 3", Vector3DKind::TriangleStrip, {0, 0, 0, 3, 0, 0, 3, 4, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1}},
    {"triangle strip of 5", Vector3DKind::TriangleStrip,
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 2, 0},
     {0, 0, 1, -0.577350259f, -0.577350259f, 1.57735026f, -1.28445697f, -0.577350259f, 2.28445697f,
      -1.28445697f, -0.577350259f, 1.28445697f, -0.707106769f, 0, 0.707106769f}},
    {"triangle fan of 5", Vector3DKind::TriangleFan,
     {0, 0, 0, 3, 0, 0, 3, 4, 0, 0, 4, 3, -3, 0, 4},
     {1.35423219f, -0.878885925f, 2.17184782f, 0, 0, 1, 0.624695003f, -0.468521267f, 1.62469506f, 1.35423219f,
      -0.878885925f, 1.17184782f, 0.729537189f, -0.410364658f, 0.547152877f}},
    {"two triangles", Vector3DKind::Triangles,
     {0, 0, 0, 2, 0, 0, 0, 3, 0, 1, 1, 1, 1, 2, 3, 4, 1, 2},
     {0, 0, 6, 0, 0, 6, 0, 0, 6, 1, 6, -3, 1, 6, -3, 1, 6, -3}},
    {"one quad", Vector3DKind::Quads, {0, 0, 0, 2, 0, 0, 2, 3, 1, 0, 2, 0}, {0, 0, 4, 0, -2, 6, -2, -2, 6, -2, 0, 4}},
};

void ExpectSame(const V& expected, const float* got) {
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("value " + std::to_string(i));
        EXPECT_EQ(expected[i], got[i]);
    }
}

TEST(Vector3DNormals, ComputedForEachKind) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        V got(c.in.size(), -99.0f);
        ASSERT_TRUE(ComputeVector3DNormals<float>(c.kind, c.in.data(), c.in.size() / 3, got.data()));
        ExpectSame(c.out, got.data());
    }
}

// A surface appended without normals keeps the computed ones; given normals are kept as given.
TEST(Vector3DNormals, KeptByTheSurfaceThatComputedThem) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CurrentAttributes3D a;
        Vector3DPtr o;
        const long n = static_cast<long>(c.in.size() / 3);
        ASSERT_EQ(S_OK, CreateVector3DArray<float>(c.kind, n, c.in.data(), nullptr, a, &o));
        ExpectSame(c.out, AsVector3DPrimitive(*o)->NormalsF());
        Vector3DPtr given;
        ASSERT_EQ(S_OK, CreateVector3DArray<float>(c.kind, n, c.in.data(), c.in.data(), a, &given));
        ExpectSame(c.in, AsVector3DPrimitive(*given)->NormalsF());
    }
}

// Doubles are computed in double precision; on whole numbers the results are the same vectors.
TEST(Vector3DNormals, ComputedInDoublePrecision) {
    for (const Case& c : kCases) {
        if (c.kind == Vector3DKind::TriangleFan || c.in.size() == 15) continue;  // irrational lengths
        SCOPED_TRACE(c.name);
        const std::vector<double> in(c.in.begin(), c.in.end());
        CurrentAttributes3D a;
        Vector3DPtr o;
        ASSERT_EQ(S_OK, CreateVector3DArray<double>(c.kind, static_cast<long>(in.size() / 3), in.data(), nullptr, a, &o));
        const double* got = AsVector3DPrimitive(*o)->NormalsD();
        ASSERT_NE(nullptr, got);
        for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(static_cast<double>(c.out[i]), got[i]) << i;
    }
}

TEST(Vector3DNormals, NoneForOtherKinds) {
    const float v[9] = {};
    float n[9] = {};
    for (Vector3DKind kind : {Vector3DKind::Points, Vector3DKind::Lines, Vector3DKind::LineStrip, Vector3DKind::Polygon}) {
        EXPECT_FALSE(ComputeVector3DNormals<float>(kind, v, 3, n));
    }
}

// A degenerate triangle of a strip keeps its zero normal rather than dividing by 0.
TEST(Vector3DNormals, ZeroLengthIsLeftAsItIs) {
    const float v[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    float n[9];
    ASSERT_TRUE(ComputeVector3DNormals<float>(Vector3DKind::TriangleStrip, v, 3, n));
    for (float x : n) EXPECT_EQ(0.0f, x);
}

}  // namespace
