/*
 * Checks how a cursor position is turned into a hit on a triangle primitive. A primitive is split
 * into triangles, its vertices are projected by a function the caller supplies, each triangle is
 * tested against the cursor, and the nearest corner goes into a set of hits kept by depth. The
 * projected vertices stay with the primitive under a generation number, so a caller must pass a
 * new number whenever the projection changes.
 */
#include "scene3d/vector3d_hit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(Vector3DHit, TrianglesOfEachKind) {
    struct Case {
        Vector3DKind kind;
        long n;
        std::vector<size_t> corners;  // triangle after triangle
    };
    // Five vertices make three triangles as a strip or a fan. Quads, polygons and line strips
    // yield none, so their corner lists are empty.
    const Case cases[] = {
        {Vector3DKind::Triangles, 6, {0, 1, 2, 3, 4, 5}},
        {Vector3DKind::TriangleStrip, 5, {0, 1, 2, 1, 2, 3, 2, 3, 4}},
        {Vector3DKind::TriangleFan, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {Vector3DKind::Quads, 8, {}},
        {Vector3DKind::Polygon, 5, {}},
        {Vector3DKind::LineStrip, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // All vertices are zero because only the corner indices are compared.
        std::vector<float> v(3 * c.n, 0.0f);
        CurrentAttributes3D a;
        Vector3DPtr o;
        ASSERT_EQ(S_OK, CreateVector3DArray<float>(c.kind, c.n, v.data(), nullptr, a, &o));
        const CVector3D_Primitive& p = *AsVector3DPrimitive(*o);
        ASSERT_EQ(c.corners.size() / 3, Vector3DTriangleCount(p));
        for (size_t t = 0; t < c.corners.size() / 3; ++t) {
            size_t got[3];
            Vector3DTriangle(p, t, got);
            EXPECT_EQ(c.corners[3 * t], got[0]);
            EXPECT_EQ(c.corners[3 * t + 1], got[1]);
            EXPECT_EQ(c.corners[3 * t + 2], got[2]);
        }
    }
}

TEST(Vector3DHit, InsideTestIncludesEdgesAndTakesTheNearestVertex) {
    const float p0[3] = {0, 0, 1}, p1[3] = {10, 0, 2}, p2[3] = {0, 10, 3};
    struct Case {
        float x, y;
        bool inside;
        float z;  // of the vertex found
    };
    // Nearness is measured in x and y alone. At (5, 0) the corners p0 and p1 are both 5 away and
    // the first one wins; (6, 5) is outside because 6 + 5 exceeds 10.
    const Case cases[] = {
        {1, 1, true, 1},  {9, 0.5f, true, 2}, {1, 8, true, 3}, {5, 5, true, 1},  // on an edge; all three tie: p0
        {5, 0, true, 1},  {0, 0, true, 1},    {6, 5, false, 0}, {-1, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        float hit[3] = {-1, -1, -1};
        // Either winding: a point on an edge is inside both ways.
        EXPECT_EQ(c.inside, PickTriangleProjected(c.x, c.y, p0, p1, p2, hit));
        if (c.inside) {
            EXPECT_EQ(c.z, hit[2]);
        }
        float back[3] = {-1, -1, -1};
        // Only the inside result is compared here: with the corners reversed, a tie goes to p2
        // instead of p0.
        EXPECT_EQ(c.inside, PickTriangleProjected(c.x, c.y, p2, p1, p0, back));
    }
}

TEST(Vector3DHit, SetKeepsOneHitPerDepthAndTheNearestLast) {
    SnapHitSet3D set;
    SnapHit3D h;
    h.Z = 5, h.BlockIndex = 1;
    set.Add(h);
    h.Z = 10, h.BlockIndex = 2;
    set.Add(h);
    h.Z = 5, h.BlockIndex = 3;  // dropped: that depth is held
    set.Add(h);
    h.Z = -1, h.BlockIndex = 4;
    set.Add(h);
    // Four hits were added and three remain. The best is the one with the largest Z, 10, and not
    // the last one added.
    EXPECT_EQ(3u, set.Size());
    EXPECT_EQ(10.0f, set.Best().Z);
    EXPECT_EQ(2u, set.Best().BlockIndex);
}

// The projection is made once per generation; the boxes bound each projected triangle.
TEST(Vector3DHit, ProjectionIsKeptForItsGeneration) {
    // Scaled by 10, the last vertex becomes (40, 40, 100). It is the corner nearest to the cursor
    // at (39, 39), in the strip's second triangle.
    const float v[12] = {0, 0, 5, 4, 0, 5, 0, 4, 5, 4, 4, 10};
    CurrentAttributes3D a;
    Vector3DPtr o;
    ASSERT_EQ(S_OK, CreateVector3DArray<float>(Vector3DKind::TriangleStrip, 4, v, nullptr, a, &o));
    CVector3D_Primitive& p = *AsVector3DPrimitive(*o);
    int calls = 0;
    const Vector3DProjector scale = [&calls](const float* in, float* out, size_t count, const double* own) {
        ++calls;
        EXPECT_EQ(nullptr, own);
        for (size_t i = 0; i < 3 * count; ++i) out[i] = 10 * in[i];
        return S_OK;
    };
    SnapHitSet3D hits;
    bool hit = false;
    ASSERT_EQ(S_OK, HitTestVector3D(p, 1.0, scale, 39, 39, 7, hits, &hit));
    EXPECT_TRUE(hit);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(40.0f, hits.Best().X);
    EXPECT_EQ(100.0f, hits.Best().Z);
    EXPECT_EQ(5u, hits.Best().PrimitiveType);
    EXPECT_EQ(7u, hits.Best().BlockIndex);
    const std::vector<float> boxes = {0, 40, 0, 40, 0, 40, 0, 40};
    EXPECT_EQ(boxes, p.PickCache()->Boxes);

    ASSERT_EQ(S_OK, HitTestVector3D(p, 1.0, scale, 100, 100, 0, hits, &hit));
    EXPECT_FALSE(hit);
    EXPECT_EQ(1, calls);  // the cursor moved, the projection stayed
    // A new generation number forces a new projection, although the projector is the same.
    ASSERT_EQ(S_OK, HitTestVector3D(p, 2.0, scale, 1, 1, 0, hits, &hit));
    EXPECT_EQ(2, calls);
    EXPECT_TRUE(hit);

    // A failing projector keeps no projection.
    const Vector3DProjector failing = [](const float*, float*, size_t, const double*) { return E_FAIL; };
    EXPECT_EQ(E_FAIL, HitTestVector3D(p, 3.0, failing, 1, 1, 0, hits, &hit));
    EXPECT_FALSE(p.PickCache()->Projected);
}

TEST(Vector3DHit, QuadsAreNeverHit) {
    const float v[12] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
    CurrentAttributes3D a;
    Vector3DPtr o;
    ASSERT_EQ(S_OK, CreateVector3DArray<float>(Vector3DKind::Quads, 4, v, nullptr, a, &o));
    SnapHitSet3D hits;
    // Starts as true, so the test shows that a miss writes false.
    bool hit = true;
    const Vector3DProjector same = [](const float* in, float* out, size_t count, const double*) {
        std::copy(in, in + 3 * count, out);
        return S_OK;
    };
    EXPECT_EQ(S_OK, HitTestVector3D(*AsVector3DPrimitive(*o), 1.0, same, 1, 1, 0, hits, &hit));
    EXPECT_FALSE(hit);
    EXPECT_TRUE(hits.Empty());
}

}  // namespace
