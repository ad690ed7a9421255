// Picking in a 3D block: Snap3 and Get3DBlock through the server's interfaces, and the block's
// own state (projections, explode, the last draw's record) seen from a block made here.
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "gl/gl_table.h"
#include "render3d/render_target.h"
#include "scene/kq_container.h"
#include "scene3d/kq_clipping.h"
#include "scene3d/kq_vector_block3d.h"
#include "tests/scene3d/scene3d_objects.h"
#include "tests/support/block_test.h"
#include "tests/support/draw_info.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/render_target_fixture.h"
#include "tests/support/com_test.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;

// Goes through the server's class object and gives interfaces only. Tests that need the C++ object
// behind a block use MakeLocal and a cast instead.
ComPtr<IKqVectorBlock3DNative> NewBlock() { return test::Create<IKqVectorBlock3DNative>(CLSID_KqVectorBlock3D); }
ComPtr<IKqDescriptorNative> NewSnapInfo() { return test::Create<IKqDescriptorNative>(CLSID_KqDescriptor); }

IDispatch* AsDispatch(IKqDescriptorNative* d) {
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(S_OK, d->QueryInterface(IID_PPV_ARGS(&dispatch)));
    return dispatch.Get();  // the descriptor holds it
}

// Takes x, y, z triples and passes null normals. A failed ASSERT here leaves this helper but not
// the test that called it.
void Append(IKqVectorBlock3DNative* block, KQ_VECTOR_3D type, std::vector<float> v) {
    ASSERT_EQ(S_OK, block->AppendPrimitiveF(type, static_cast<long>(v.size() / 3), v.data(), nullptr));
}

// A triangle around (10, 10) at depth z, its first vertex at (10 + dx, 10).
std::vector<float> TriangleAt(float z, float dx = 0) {
    // The cursor (12, 12) used with it lies exactly on the edge from (10, 10) to (30, 30) when dx
    // is 0, and an edge counts as inside. The first vertex is the nearest one, about 2.8 away. A
    // different dx for each triangle shows in x which of them was hit.
    return {10 + dx, 10, z, 0, 30, z, 30, 30, z};
}

// The fields begin at -1, a value the tests do not expect back, so an output that Snap3 left
// unwritten can be told from one it reset to 0.
struct Snapped {
    HRESULT hr;
    long primitive = -1;
    KQ_SNAP_TYPE actual = static_cast<KQ_SNAP_TYPE>(-1);
    double x = -1, y = -1, z = -1;
};

// The default distance of 100 is large enough that the distance rule does not decide tests which
// are about something else.
Snapped Snap(IKqVectorBlock3DNative* block, IDispatch* info, long x, long y, long type = KQ_SNAP_VERTEX,
             long dist = 100) {
    Snapped s{};
    s.primitive = -1, s.actual = static_cast<KQ_SNAP_TYPE>(-1), s.x = s.y = s.z = -1;
    s.hr = block->Snap3(info, x, y, type, dist, &s.primitive, &s.actual, &s.x, &s.y, &s.z);
    return s;
}

using VectorPick3DTest = ServerTest;

TEST_F(VectorPick3DTest, NearestTriangleGivesItsVertex) {
    auto block = NewBlock();
    auto info = NewSnapInfo();
    Append(block.Get(), KQ_TRIANGLES, TriangleAt(5));
    Append(block.Get(), KQ_TRIANGLE_FAN, TriangleAt(10, 1));
    Append(block.Get(), KQ_TRIANGLE_STRIP, TriangleAt(7, 2));
    // All three triangles contain the cursor, and the largest z wins: 10, the fan, ahead of 7 and
    // 5. The x of 11 confirms that the vertex is the fan's own, shifted by 1.
    const Snapped s = Snap(block.Get(), AsDispatch(info.Get()), 12, 12);
    EXPECT_EQ(S_OK, s.hr);
    EXPECT_EQ(11.0, s.x);
    EXPECT_EQ(10.0, s.y);
    EXPECT_EQ(10.0, s.z);
    EXPECT_EQ(KQ_TRIANGLE_FAN, s.primitive);
    EXPECT_EQ(KQ_SNAP_VERTEX, s.actual);
}

TEST_F(VectorPick3DTest, OnlyTriangleKindsArePicked) {
    auto block = NewBlock();
    auto info = NewSnapInfo();
    Append(block.Get(), KQ_QUADS, {0, 0, 0, 40, 0, 0, 40, 40, 0, 0, 40, 0});
    Append(block.Get(), KQ_POLYGON, {0, 0, 0, 40, 0, 0, 40, 40, 0});
    const Snapped s = Snap(block.Get(), AsDispatch(info.Get()), 12, 12);
    EXPECT_EQ(E_FAIL, s.hr);
    EXPECT_EQ(0, s.primitive);
    EXPECT_EQ(KQ_SNAP_NONE, s.actual);
    long index = -1;
    // A miss leaves the index as it was, unlike Snap3 above, which resets the primitive to 0 and
    // the type to KQ_SNAP_NONE.
    EXPECT_EQ(E_FAIL, block->Get3DBlock(AsDispatch(info.Get()), 12, 12, &index));
    EXPECT_EQ(-1, index);
}

// The hit's vertex is (10, 10); the cursor at (13, 10) is 3 away, at (12, 10) 2.
TEST_F(VectorPick3DTest, DistanceRuleWritesTheCoordinatesOnFailure) {
    auto block = NewBlock();
    auto info = NewSnapInfo();
    Append(block.Get(), KQ_TRIANGLES, {10, 10, 1, 40, 10, 1, 10, 40, 1});
    struct Case {
        long x, type, dist;
        HRESULT hr;
    };
    // For a vertex snap the distance may equal the limit but not exceed it: 3 against 2 fails, 3
    // against 3 succeeds. KQ_SNAP_BLOCK succeeds at 3 against 2, so the limit does not apply to
    // it. Type 1 fails in both rows, where the distance is over the limit.
    const Case cases[] = {
        {13, KQ_SNAP_VERTEX, 2, E_FAIL}, {13, KQ_SNAP_BLOCK, 2, S_OK}, {13, KQ_SNAP_VERTEX, 3, S_OK},
        {12, KQ_SNAP_VERTEX, 2, S_OK},   {13, 1, 2, E_FAIL},          {12, 1, 1, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " type " + std::to_string(c.type) + " dist " + std::to_string(c.dist));
        const Snapped s = Snap(block.Get(), AsDispatch(info.Get()), c.x, 10, c.type, c.dist);
        EXPECT_EQ(c.hr, s.hr);
        // The coordinates of the vertex found are written whether or not it is near enough. Only
        // the primitive and the snap type tell the caller that the hit was refused.
        EXPECT_EQ(10.0, s.x);
        EXPECT_EQ(10.0, s.y);
        EXPECT_EQ(1.0, s.z);
        EXPECT_EQ(SUCCEEDED(c.hr) ? KQ_TRIANGLES : 0, s.primitive);
        EXPECT_EQ(SUCCEEDED(c.hr) ? KQ_SNAP_VERTEX : KQ_SNAP_NONE, s.actual);
    }
}

TEST_F(VectorPick3DTest, ChecksComeInOrder) {
    auto block = NewBlock();
    auto hidden = NewBlock();
    test::Put(hidden.Get(), L"Visible", UniqueVariant::FromBool(false));
    auto info = NewSnapInfo();
    IDispatch* good = AsDispatch(info.Get());
    // A block's own IDispatch is a valid object but not a descriptor, so it tests the kind of
    // SnapInfo separately from null.
    ComPtr<IDispatch> not_descriptor;
    ASSERT_EQ(S_OK, block->QueryInterface(IID_PPV_ARGS(&not_descriptor)));
    long p = 0;
    KQ_SNAP_TYPE a = KQ_SNAP_NONE;
    double x = 0, y = 0, z = 0;
    long index = 0;
    struct Case {
        const char* name;
        HRESULT expected, got;
    };
    // The calls run while this array is being filled, one after another; the loop below only
    // compares. The first two rows break two rules at once, and E_FAIL instead of E_INVALIDARG
    // shows that visibility and snap type are checked before SnapInfo. The empty block makes the
    // row with valid arguments fail for want of a hit.
    const Case cases[] = {
        {"hidden, null SnapInfo", E_FAIL, hidden->Snap3(nullptr, 0, 0, KQ_SNAP_VERTEX, 1, &p, &a, &x, &y, &z)},
        {"no snap type, null SnapInfo", E_FAIL, block->Snap3(nullptr, 0, 0, KQ_SNAP_NONE, 1, &p, &a, &x, &y, &z)},
        {"null SnapInfo", E_INVALIDARG, block->Snap3(nullptr, 0, 0, KQ_SNAP_VERTEX, 1, &p, &a, &x, &y, &z)},
        {"no descriptor", E_INVALIDARG,
         block->Snap3(not_descriptor.Get(), 0, 0, KQ_SNAP_VERTEX, 1, &p, &a, &x, &y, &z)},
        {"null output", E_POINTER, block->Snap3(good, 0, 0, KQ_SNAP_VERTEX, 1, nullptr, &a, &x, &y, &z)},
        {"nothing there", E_FAIL, block->Snap3(good, 0, 0, KQ_SNAP_VERTEX, 1, &p, &a, &x, &y, &z)},
        {"Get3DBlock hidden", E_FAIL, hidden->Get3DBlock(nullptr, 0, 0, &index)},
        {"Get3DBlock null SnapInfo", E_INVALIDARG, block->Get3DBlock(nullptr, 0, 0, &index)},
        {"Get3DBlock no descriptor", E_INVALIDARG, block->Get3DBlock(not_descriptor.Get(), 0, 0, &index)},
        {"Get3DBlock null index", E_POINTER, block->Get3DBlock(good, 0, 0, nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.got);
    }
}

// Parts: the third part (index 2) is hit after a hidden one and one the BIM filter drops;
// top-level hits count as 0.
TEST_F(VectorPick3DTest, PartsSkippedStillCount) {
    auto local = test::MakeLocal<CKqVectorBlock3D, IKqVectorBlock3DNative>();
    // The cast to the class gives access to the last draw's record, which the interfaces do not
    // offer here.
    CKqVectorBlock3D& block = *static_cast<CKqVectorBlock3D*>(local.Get());
    auto info = NewSnapInfo();
    IDispatch* dispatch = AsDispatch(info.Get());
    const UniqueBstr name = UniqueBstr::Copy(L"Part");
    Append(local.Get(), KQ_TRIANGLES, TriangleAt(1));
    // The parts lie at depths 20, 30 and 10 in front of the top-level triangle at 1, so the depth
    // of a hit shows which part it came from.
    for (float z : {20.0f, 30.0f, 10.0f}) {
        ASSERT_EQ(S_OK, local->StartBlock(name.Get(), name.Get(), VARIANT_TRUE, VARIANT_FALSE, 0));
        if (z == 30.0f) {
            ASSERT_EQ(S_OK, local->AppendBlockBIMType(34));  // display bit 0
        }
        Append(local.Get(), KQ_TRIANGLES, TriangleAt(z));
        ASSERT_EQ(S_OK, local->EndBlock());
    }
    struct Case {
        const char* name;
        long hide;  // the part hidden with SetBlockState, or -1
        long display_state;
        long index;
        double z;
    };
    // With bit 0 clear, the part at 30 is filtered out and the one at 20 wins as index 0. If the
    // first part is hidden as well, the part at 10 wins and is still index 2: skipped parts keep
    // their place in the count. A state of -1 has every bit set, so it filters nothing here.
    const Case cases[] = {
        {"all shown", -1, -1, 1, 30},   {"bit 0 set", -1, 1, 1, 30}, {"bit 0 clear", -1, 2, 0, 20},
        {"first hidden", 0, 2, 2, 10},  {"first hidden, bit 0", 0, 1, 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the state of all three parts each time, so that a part hidden by one case is shown
        // again in the next.
        for (long i = 0; i < 3; ++i) ASSERT_EQ(S_OK, local->SetBlockState(i, i == c.hide ? 0 : 1));
        block.LastDraw().IfcDisplayState = c.display_state;
        long index = -1;
        EXPECT_EQ(S_OK, local->Get3DBlock(dispatch, 12, 12, &index));
        EXPECT_EQ(c.index, index);
        EXPECT_EQ(c.z, Snap(local.Get(), dispatch, 12, 12).z);
    }
    // Only the top-level triangle left.
    for (long i = 0; i < 3; ++i) ASSERT_EQ(S_OK, local->SetBlockState(i, 0));
    long index = -1;
    EXPECT_EQ(S_OK, local->Get3DBlock(dispatch, 12, 12, &index));
    // A top-level hit gives the same index as a hit in the first part, so the index alone does not
    // tell the two apart.
    EXPECT_EQ(0, index);
}

// An exploded part is projected with SnapInfo's linear part and the explode matrix's
// translation.
TEST_F(VectorPick3DTest, ExplodedPartUsesTheTranslationOfItsMatrix) {
    auto local = test::MakeLocal<CKqVectorBlock3D, IKqVectorBlock3DNative>();
    CKqVectorBlock3D& block = *static_cast<CKqVectorBlock3D*>(local.Get());
    auto info = NewSnapInfo();
    ASSERT_EQ(S_OK, info->Scale(KQ_POST_MULTIPLY, 2, 2, 1));
    IDispatch* dispatch = AsDispatch(info.Get());
    const UniqueBstr name = UniqueBstr::Copy(L"Part");
    ASSERT_EQ(S_OK, local->StartBlock(name.Get(), name.Get(), VARIANT_TRUE, VARIANT_FALSE, 0));
    Append(local.Get(), KQ_TRIANGLES, {0, 0, 4, 10, 0, 4, 0, 10, 4});
    ASSERT_EQ(S_OK, local->EndBlock());
    // This pick also leaves a projection behind. The exploded pick below has to replace it even
    // though SnapInfo's matrix stays the same.
    EXPECT_EQ(0.0, Snap(local.Get(), dispatch, 1, 1).x);

    Explode3D& explode = block.Content().Part(0).Explode();
    explode.ModelExplode = true;
    // The translation is in elements 12 to 14: 100, 50 and 3. The vertex (0, 0, 4) goes through
    // SnapInfo's scale of 2, 2, 1 and then the translation, giving (100, 50, 4 + 3 = 7). With the
    // scale of 5 in this matrix z would be 23.
    const double view[16] = {5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 100, 50, 3, 1};  // the scale is not used
    std::copy(view, view + 16, explode.View);
    const Snapped s = Snap(local.Get(), dispatch, 101, 51);
    EXPECT_EQ(S_OK, s.hr);
    EXPECT_EQ(100.0, s.x);
    EXPECT_EQ(50.0, s.y);
    EXPECT_EQ(7.0, s.z);
    // The part was moved, not copied, so its old place is empty until the explode flag is switched
    // off again.
    EXPECT_EQ(E_FAIL, Snap(local.Get(), dispatch, 1, 1).hr);
    explode.ModelExplode = false;
    EXPECT_EQ(S_OK, Snap(local.Get(), dispatch, 1, 1).hr);
}

// The projection is made again only when SnapInfo's matrix changes; a NaN in it is a change at
// every pick.
TEST_F(VectorPick3DTest, ProjectionFollowsTheMatrix) {
    auto local = test::MakeLocal<CKqVectorBlock3D, IKqVectorBlock3DNative>();
    CKqVectorBlock3D& block = *static_cast<CKqVectorBlock3D*>(local.Get());
    auto info = NewSnapInfo();
    IDispatch* dispatch = AsDispatch(info.Get());
    Append(local.Get(), KQ_TRIANGLES, TriangleAt(1));
    // Reads the generation stored with the projected vertices of the first primitive, or -1 if it
    // has no pick cache yet. An unchanged number means that the projection was reused.
    const auto generation = [&block] {
        const CPickCache3D* cache = AsVector3DPrimitive(*block.Content().Primitives()[0])->PickCache();
        return cache ? cache->Generation : -1.0;
    };
    EXPECT_EQ(S_OK, Snap(local.Get(), dispatch, 12, 12).hr);
    const double first = generation();
    EXPECT_EQ(S_OK, Snap(local.Get(), dispatch, 20, 25).hr);
    // Moving the cursor does not change the projection, so the second pick only tests the stored
    // triangles again.
    EXPECT_EQ(first, generation());
    ASSERT_EQ(S_OK, info->Translate(KQ_POST_MULTIPLY, 100, 0, 0));
    const Snapped moved = Snap(local.Get(), dispatch, 112, 12);
    EXPECT_EQ(S_OK, moved.hr);
    // The vertex at x = 10 is found at 110 after the translation by 100. The next pick, at the old
    // place, misses but uses the same projection.
    EXPECT_EQ(110.0, moved.x);
    EXPECT_EQ(first + 1, generation());
    EXPECT_EQ(E_FAIL, Snap(local.Get(), dispatch, 12, 12).hr);
    EXPECT_EQ(first + 1, generation());

    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // NaN is not equal even to itself, so comparing this matrix with the stored one reports a
    // change each time. The picks' results are left unchecked because only the generation matters
    // here.
    m[14] = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(S_OK, info->SetMatrix(KQ_MATRIX_NORMAL, m));
    Snap(local.Get(), dispatch, 12, 12);
    const double after_nan = generation();
    EXPECT_EQ(first + 2, after_nan);
    Snap(local.Get(), dispatch, 12, 12);
    EXPECT_EQ(after_nan + 1, generation());
}

// A pick that must clip before any draw recorded a viewport is refused.
TEST_F(VectorPick3DTest, ExactPickBeforeAnyDrawingFails) {
    auto block = NewBlock();
    auto info = NewSnapInfo();
    Append(block.Get(), KQ_TRIANGLES, TriangleAt(1));
    auto clipping = test::MakeLocal<CKqClipping, IKqClipping>();
    ComPtr<IDispatch> clipping_dispatch;
    ASSERT_EQ(S_OK, clipping.As(&clipping_dispatch));
    test::Put(info.Get(), L"Clipping", UniqueVariant::FromDispatch(clipping_dispatch.Get()));
    // Clipping takes effect only with both switches on, the object's own and at least one plane's.
    // Until then the ordinary pick is used, which needs no viewport and succeeds.
    EXPECT_EQ(S_OK, Snap(block.Get(), AsDispatch(info.Get()), 12, 12).hr);  // no plane on
    ASSERT_EQ(S_OK, clipping->put_ClippingEnabled(VARIANT_TRUE));
    EXPECT_EQ(S_OK, Snap(block.Get(), AsDispatch(info.Get()), 12, 12).hr);
    ASSERT_EQ(S_OK, clipping->put_Enabled(1, VARIANT_TRUE));
    EXPECT_EQ(E_FAIL, Snap(block.Get(), AsDispatch(info.Get()), 12, 12).hr);
    // Overwriting the property makes the descriptor release the clipping object, which this test
    // made itself.
    test::Put(info.Get(), L"Clipping", UniqueVariant::FromLong(0));
}

// A block as its last draw left it: a 64 x 64 viewport.
struct DrawnBlock {
    // The block is made locally so that the constructor can write its last draw's record. An exact
    // pick is refused unless that record has a viewport, and setting it by hand saves a real
    // drawing.
    ComPtr<IKqVectorBlock3DNative> native = test::MakeLocal<CKqVectorBlock3D, IKqVectorBlock3DNative>();
    DrawnBlock() {
        CKqVectorBlock3D& block = *static_cast<CKqVectorBlock3D*>(native.Get());
        block.LastDraw().HasViewport = true;
        const long viewport[4] = {0, 0, 64, 64};
        std::copy(viewport, viewport + 4, block.LastDraw().Viewport);
    }
};

// SnapInfo with a clipping object keeping x >= 20 and the given depth range.
ComPtr<IKqDescriptorNative> ClippedSnapInfo(ComPtr<IKqClipping>* clipping, double min_z, double max_z) {
    // Switches on both the clipping object and its plane 0, so a pick with this descriptor is an
    // exact one. The caller gets the clipping object back to change its planes later, and should
    // call DropClipping when done.
    auto info = NewSnapInfo();
    *clipping = test::MakeLocal<CKqClipping, IKqClipping>();
    EXPECT_EQ(S_OK, (*clipping)->put_ClippingEnabled(VARIANT_TRUE));
    // The plane's coefficients 1, 0, 0, -20 keep the points where x - 20 is not negative.
    EXPECT_EQ(S_OK, (*clipping)->SetPlane(0, 1, 0, 0, -20));
    EXPECT_EQ(S_OK, (*clipping)->put_Enabled(0, VARIANT_TRUE));
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(S_OK, clipping->As(&dispatch));
    test::Put(info.Get(), L"Clipping", UniqueVariant::FromDispatch(dispatch.Get()));
    // The cube spans the same 64 by 64 area as the viewport, so coordinates and cursor positions
    // agree. A depth range of 0 to 0 is not taken as empty: the tests hit a triangle at 0.5 with
    // it, though not one at 50.
    CUBE cube = {0, 64, 0, 64, min_z, max_z};
    EXPECT_EQ(S_OK, info->SetClipCube(KQ_CUBE_DEST, &cube));
    return info;
}

void DropClipping(IKqDescriptorNative* info) { test::Put(info, L"Clipping", UniqueVariant::FromLong(0)); }

// One triangle wholly on the cut side (x < 20), one crossing the plane: a cursor in the first
// finds nothing, one on the cut part of the second finds a vertex of what the plane keeps.
TEST_F(VectorPick3DTest, ExactPickHitsOnlyWhatThePlanesKeep) {
    DrawnBlock drawn;
    IKqVectorBlock3DNative* block = drawn.native.Get();
    Append(block, KQ_TRIANGLES, {2, 40, 0.5f, 12, 40, 0.5f, 2, 50, 0.5f});
    Append(block, KQ_TRIANGLES, {10, 10, 0.5f, 40, 10, 0.5f, 10, 40, 0.5f});
    ComPtr<IKqClipping> clipping;
    auto info = ClippedSnapInfo(&clipping, 0, 0);
    const HGLRC before = gl::wglGetCurrentContext();
    EXPECT_EQ(E_FAIL, Snap(block, AsDispatch(info.Get()), 4, 42).hr);
    // The cursor lies on the part that is cut away. The plane leaves the corners (20, 10), (40,
    // 10) and (20, 30), of which (20, 10) is the nearest to (12, 12). The original corner (10, 10)
    // would be nearer but is gone.
    const Snapped cut = Snap(block, AsDispatch(info.Get()), 12, 12);
    EXPECT_EQ(S_OK, cut.hr);
    EXPECT_NEAR(20.0, cut.x, 1e-3);
    EXPECT_NEAR(10.0, cut.y, 1e-3);
    EXPECT_NEAR(0.5, cut.z, 1e-3);
    const Snapped kept = Snap(block, AsDispatch(info.Get()), 38, 11);
    EXPECT_EQ(S_OK, kept.hr);
    EXPECT_NEAR(40.0, kept.x, 1e-3);
    EXPECT_EQ(before, gl::wglGetCurrentContext()) << "the context current before the pick";
    // With its only plane off, the same descriptor goes back to the ordinary pick and finds the
    // uncut corner at 10.
    ASSERT_EQ(S_OK, clipping->put_Enabled(0, VARIANT_FALSE));
    const Snapped plain = Snap(block, AsDispatch(info.Get()), 12, 12);
    EXPECT_EQ(10.0, plain.x);
    DropClipping(info.Get());
    RenderTarget::FreeUnused();
}

// Each exact pick sets its own projection: a triangle at depth 50 lies inside the first pick's
// depth range and outside the second's.
TEST_F(VectorPick3DTest, ExactPickDoesNotReuseThePreviousView) {
    DrawnBlock drawn;
    IKqVectorBlock3DNative* block = drawn.native.Get();
    // All of the triangle has x of 25 or more, so the plane does not touch it and the depth range
    // alone decides.
    Append(block, KQ_TRIANGLES, {25, 10, 50, 40, 10, 50, 25, 40, 50});
    ComPtr<IKqClipping> deep_clipping, flat_clipping;
    auto deep = ClippedSnapInfo(&deep_clipping, -100, 100);
    auto flat = ClippedSnapInfo(&flat_clipping, 0, 0);
    EXPECT_EQ(S_OK, Snap(block, AsDispatch(deep.Get()), 27, 12).hr);
    EXPECT_EQ(E_FAIL, Snap(block, AsDispatch(flat.Get()), 27, 12).hr);
    // Going back to the deep range shows that the flat view did not stay in force either.
    EXPECT_EQ(S_OK, Snap(block, AsDispatch(deep.Get()), 27, 12).hr);
    DropClipping(deep.Get());
    DropClipping(flat.Get());
    RenderTarget::FreeUnused();
}

// A 3D container sets the exact pick up itself on the viewport of its last 3D drawing (none
// before any: E_FAIL), and takes "SetupDone" out of SnapInfo afterwards.
TEST_F(VectorPick3DTest, ContainerExactPickUsesItsLastViewport) {
    auto container = test::MakeLocal<CKqContainer, IKqContainer>();
    CKqContainer& node = *static_cast<CKqContainer*>(container.Get());
    test::Put(container.Get(), L"CropMinZ", UniqueVariant::FromDouble(0));
    test::Put(container.Get(), L"CropMaxZ", UniqueVariant::FromDouble(1));
    DrawnBlock drawn;
    Append(drawn.native.Get(), KQ_TRIANGLES, {10, 10, 0.5f, 40, 10, 0.5f, 10, 40, 0.5f});
    ComPtr<IDispatch> child;
    ASSERT_EQ(S_OK, drawn.native.As(&child));
    UniqueVariant link;
    ASSERT_EQ(S_OK, container->AddChild(UniqueVariant().Get(), child.Get(), VARIANT_FALSE, link.Ptr()));
    ComPtr<IKqClipping> clipping;
    auto info = ClippedSnapInfo(&clipping, 0, 0);
    long p = 0;
    KQ_SNAP_TYPE a = KQ_SNAP_NONE;
    double x = 0, y = 0, z = 0;
    // The child block has a viewport of its own, but the container does not fall back on it. It
    // needs the one from its own last 3D drawing.
    EXPECT_EQ(E_FAIL, container->Snap3(AsDispatch(info.Get()), 12, 12, KQ_SNAP_VERTEX, 20, &p, &a, &x, &y, &z));
    const long viewport[4] = {0, 0, 64, 64};
    // Written by hand in place of a 3D drawing of the container.
    std::copy(viewport, viewport + 4, node.LastViewport3D);
    // Set before the pick, so that its absence afterwards shows that the container removed it and
    // not merely that it was never there.
    test::Put(info.Get(), L"SetupDone", UniqueVariant::FromBool(true));
    EXPECT_EQ(S_OK, container->Snap3(AsDispatch(info.Get()), 12, 12, KQ_SNAP_VERTEX, 20, &p, &a, &x, &y, &z));
    EXPECT_NEAR(20.0, x, 1e-3);
    EXPECT_NEAR(10.0, y, 1e-3);
    // Reading must fail: the entry is taken out, not set to false. If it stayed, the next pick
    // with this descriptor would find it.
    EXPECT_EQ(E_FAIL, test::Read(info.Get(), L"SetupDone").hr);
    ComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, container->Get3DBlock(AsDispatch(info.Get()), 12, 12, 0, &found));
    // The container hands back the child that was hit, as the same IDispatch pointer that was
    // added.
    EXPECT_EQ(child.Get(), found.Get());
    found.Reset();
    DropClipping(info.Get());
    EXPECT_EQ(S_OK, container->RemoveAllChildren());
    RenderTarget::FreeUnused();
}

// The road a viewer takes: the block drawn into a bitmap records its viewport, and an exact
// pick afterwards clips on it.
class DrawnPick3DTest : public test::RenderTargetFixture {};

TEST_F(DrawnPick3DTest, ExactPickAfterADraw) {
    // The bitmap has the size of the clip cube, so one unit is one pixel and the expected corner
    // is the one from the test with a viewport set by hand.
    test::PixelProbe probe(64, 64, RGB(1, 2, 3));
    {
        auto block = test::MakeLocal<CKqVectorBlock3D, IKqVectorBlock3DNative>();
        Append(block.Get(), KQ_TRIANGLES, {10, 10, 0.5f, 40, 10, 0.5f, 10, 40, 0.5f});
        ASSERT_EQ(S_OK, block->Update());
        ComPtr<IKqClipping> clipping;
        auto info = ClippedSnapInfo(&clipping, 0, 0);
        EXPECT_EQ(E_FAIL, Snap(block.Get(), AsDispatch(info.Get()), 12, 12).hr) << "before any draw";
        test::DescriptorDrawInfo draw;
        // The device context is passed as a 32-bit value, which loses nothing because Windows
        // handles have only 32 significant bits.
        draw.Put(L"HDC", UniqueVariant::FromLong(static_cast<LONG>(reinterpret_cast<intptr_t>(probe.Dc()))));
        draw.Put(L"Lighting", UniqueVariant::FromBool(false));
        ComPtr<IDispatch> draw_info;
        ASSERT_EQ(S_OK, draw.descriptor.As(&draw_info));
        // This draw records the viewport in the block. The same pick failed before it and succeeds
        // after it.
        ASSERT_EQ(S_OK, block->Draw(draw_info.Get()));
        const Snapped cut = Snap(block.Get(), AsDispatch(info.Get()), 12, 12);
        EXPECT_EQ(S_OK, cut.hr);
        EXPECT_NEAR(20.0, cut.x, 1e-3);
        EXPECT_NEAR(10.0, cut.y, 1e-3);

        // A pick made while another drawing's context is current leaves that one current.
        test::PixelProbe other(16, 16);
        RenderTarget* target = RenderTarget::Get(other.Dc());
        ASSERT_NE(nullptr, target);
        CContext* context = target->GetContext();
        ASSERT_NE(nullptr, context);
        ASSERT_TRUE(context->MakeCurrent());
        // The pick needs a context of its own to clip in and must put the earlier one back.
        // Otherwise the drawing under way on the other target would carry on in the wrong context.
        EXPECT_EQ(S_OK, Snap(block.Get(), AsDispatch(info.Get()), 12, 12).hr);
        EXPECT_EQ(context->Handle(), gl::wglGetCurrentContext());
        target->EndDrawing(false);
        DropClipping(info.Get());
    }
}

}  // namespace
