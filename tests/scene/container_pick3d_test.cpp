// The container's 3D picking over its 3D block children: each asked in SnapInfo's frame times
// its link, the hit nearest the viewer kept, the distance rule applied for every snap type.
#include "com/unique_variant.h"
#include "tests/support/com_test.h"

#include <string>
#include <vector>

namespace {

using com::UniqueVariant;

using ContainerPick3DTest = ServerTest;

// A 3D block under node holding one triangle list; its link descriptor through *link.
ComPtr<IKqVectorBlock3DNative> AddBlock(IKqContainer* node, const wchar_t* key, std::vector<float> v,
                                        ComPtr<IKqDescriptorNative>* link) {
    UniqueVariant index = UniqueVariant::FromString(key), type = UniqueVariant::FromLong(KQ_VECTOR_BLOCK_3D);
    UniqueVariant descriptor;
    ComPtr<IDispatch> child;
    // One call gives back two things: the child itself, and in descriptor the link that places it
    // inside the container.
    EXPECT_EQ(S_OK, node->CreateChild(index.Get(), type.Get(), VARIANT_FALSE, descriptor.Ptr(), &child));
    // The variant keeps its own reference and QueryInterface adds one for the caller. If no link
    // came back, *link stays null.
    if (descriptor.Type() == VT_DISPATCH) descriptor.Get().pdispVal->QueryInterface(IID_PPV_ARGS(link->GetAddressOf()));
    ComPtr<IKqVectorBlock3DNative> block;
    EXPECT_EQ(S_OK, child.As(&block));
    // Three floats make a vertex, so the nine values each test passes are three vertices, one
    // triangle.
    EXPECT_EQ(S_OK, block->AppendPrimitiveF(KQ_TRIANGLES, static_cast<long>(v.size() / 3), v.data(), nullptr));
    return block;
}

// A new descriptor carries the identity matrix, so the tests can treat container coordinates as
// device coordinates.
ComPtr<IDispatch> NewSnapInfo() { return test::Create<IDispatch>(CLSID_KqDescriptor); }

struct Snapped {
    HRESULT hr;
    long primitive = -1;
    KQ_SNAP_TYPE actual = static_cast<KQ_SNAP_TYPE>(-1);
    // The -1 marks a value that was not written. After a miss the tests expect it still in x, y
    // and z, while primitive is expected to be 0.
    double x = -1, y = -1, z = -1;
};

// The default distance of 100 is wide enough for the link test, where the pick points lie only a
// few pixels from the expected vertex.
Snapped Snap(IKqContainer* node, IDispatch* info, long x, long y, long type = KQ_SNAP_VERTEX, long dist = 100) {
    Snapped s{};
    s.primitive = -1, s.actual = static_cast<KQ_SNAP_TYPE>(-1), s.x = s.y = s.z = -1;
    s.hr = node->Snap3(info, x, y, type, dist, &s.primitive, &s.actual, &s.x, &s.y, &s.z);
    return s;
}

// COM promises a stable pointer only for IUnknown. Other interfaces of one object may have
// different addresses, so both sides are first asked for it.
bool Same(IUnknown* a, IUnknown* b) {
    ComPtr<IUnknown> x, y;
    a->QueryInterface(IID_PPV_ARGS(&x));
    b->QueryInterface(IID_PPV_ARGS(&y));
    return x.Get() == y.Get();
}

// Two blocks: one moved by (100, 0, 0) at depth 5, one scaled by 2 at depth 3 (6 after the
// scale, so nearer where they overlap); in device coordinates the first is (110, 10), (140, 10),
// (110, 40) and the second (120, 10), (150, 10), (120, 40).
TEST_F(ContainerPick3DTest, ChildrenAreAskedThroughTheirLinks) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    auto info = NewSnapInfo();
    ComPtr<IKqDescriptorNative> moved_link, scaled_link;
    auto moved = AddBlock(node.Get(), L"moved", {10, 10, 5, 40, 10, 5, 10, 40, 5}, &moved_link);
    auto scaled = AddBlock(node.Get(), L"scaled", {60, 5, 3, 75, 5, 3, 60, 20, 3}, &scaled_link);
    ASSERT_TRUE(moved_link && scaled_link);
    ASSERT_EQ(S_OK, moved_link->Translate(KQ_POST_MULTIPLY, 100, 0, 0));
    // The scale applies to depth as well: (60, 5, 3) becomes (120, 10, 6). The larger z wins, so 6
    // lies in front of the moved block's 5, although its own 3 would lie behind.
    ASSERT_EQ(S_OK, scaled_link->Scale(KQ_POST_MULTIPLY, 2, 2, 2));
    struct Case {
        long x, y;
        HRESULT hr;
        double sx, sy, sz;
        IKqVectorBlock3DNative* block;
    };
    // The point (122, 12) lies in both triangles, so depth decides. At (145, 11) only the scaled
    // one is hit, and its nearest corner is (150, 10). The point (20, 12) is inside the first
    // triangle as it was entered, and must miss now that the link has moved it by 100.
    const Case cases[] = {
        {112, 12, S_OK, 110, 10, 5, moved.Get()},   // only the moved block here
        {122, 12, S_OK, 120, 10, 6, scaled.Get()},  // both: the scaled one is nearer
        {145, 11, S_OK, 150, 10, 6, scaled.Get()},
        {20, 12, E_FAIL, -1, -1, -1, nullptr},      // where the moved block was before its link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const Snapped s = Snap(node.Get(), info.Get(), c.x, c.y);
        EXPECT_EQ(c.hr, s.hr);
        // Exact comparison works here because the coordinates are small whole numbers, which
        // floats and doubles hold without rounding.
        EXPECT_EQ(c.sx, s.x);
        EXPECT_EQ(c.sy, s.y);
        EXPECT_EQ(c.sz, s.z);
        EXPECT_EQ(c.block ? KQ_TRIANGLES : 0, s.primitive);
        ComPtr<IDispatch> found;
        // Asked at the same point, Get3DBlock must agree with Snap3 on hit or miss and also tell
        // which block was hit.
        EXPECT_EQ(c.hr, node->Get3DBlock(info.Get(), c.x, c.y, 0, &found));
        EXPECT_EQ(c.block != nullptr, found != nullptr);
        if (c.block && found) {
            EXPECT_TRUE(Same(c.block, found.Get()));
        }
    }
    // SnapInfo's matrix is as it was after the pick.
    ComPtr<IKqDescriptorNative> frame;
    ASSERT_EQ(S_OK, info.As(&frame));
    // Starts as false, so a call that fails to write it cannot pass the check.
    VARIANT_BOOL identity = VARIANT_FALSE;
    EXPECT_EQ(S_OK, frame->IsIdentity(&identity));
    EXPECT_EQ(VARIANT_TRUE, identity);
}

// The distance rule holds at the container for KQ_SNAP_BLOCK too; Get3DBlock has none.
TEST_F(ContainerPick3DTest, DistanceRuleForEverySnapType) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    auto info = NewSnapInfo();
    ComPtr<IKqDescriptorNative> link;
    auto block = AddBlock(node.Get(), L"a", {10, 10, 1, 40, 10, 1, 10, 40, 1}, &link);
    for (long type : {static_cast<long>(KQ_SNAP_VERTEX), static_cast<long>(KQ_SNAP_BLOCK)}) {
        SCOPED_TRACE(type);
        // The nearest vertex is (10, 10), 3 pixels away with a limit of 2. The result is E_FAIL
        // with no primitive and no snap type, yet the coordinates still report the vertex that was
        // too far.
        const Snapped away = Snap(node.Get(), info.Get(), 13, 10, type, 2);
        EXPECT_EQ(E_FAIL, away.hr);
        EXPECT_EQ(0, away.primitive);
        EXPECT_EQ(KQ_SNAP_NONE, away.actual);
        EXPECT_EQ(10.0, away.x);
        EXPECT_EQ(10.0, away.y);
        EXPECT_EQ(1.0, away.z);
        // Here the distance is exactly 2, so the limit itself is still accepted.
        const Snapped close = Snap(node.Get(), info.Get(), 12, 10, type, 2);
        EXPECT_EQ(S_OK, close.hr);
        // Holds for both requested types: asking for KQ_SNAP_BLOCK also reports a vertex as the
        // actual snap.
        EXPECT_EQ(KQ_SNAP_VERTEX, close.actual);
    }
    ComPtr<IDispatch> found;
    // The point is inside the triangle but more than 10 pixels from any corner. Snap3 with the
    // limit of 2 would refuse it, while Get3DBlock finds the block.
    EXPECT_EQ(S_OK, node->Get3DBlock(info.Get(), 30, 12, 0, &found));
    EXPECT_TRUE(found && Same(block.Get(), found.Get()));
}

TEST_F(ContainerPick3DTest, ChecksComeInOrder) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    auto empty = test::Create<IKqContainer>(CLSID_KqContainer);
    auto info = NewSnapInfo();
    ComPtr<IKqDescriptorNative> link;
    AddBlock(node.Get(), L"a", {10, 10, 1, 40, 10, 1, 10, 40, 1}, &link);
    // The container itself serves as an object that is not null but has no descriptor interface.
    ComPtr<IDispatch> not_descriptor;
    ASSERT_EQ(S_OK, node.As(&not_descriptor));
    long p = 0;
    KQ_SNAP_TYPE a = KQ_SNAP_NONE;
    double x = 0, y = 0, z = 0;
    ComPtr<IDispatch> found;
    struct Case {
        const char* name;
        HRESULT expected, got;
    };
    // The calls run here, top to bottom, while the array is filled; the loop only compares.
    // Several cases break two rules at once, and the code returned shows which check comes first:
    // a null SnapInfo with a null output gives E_INVALIDARG, so SnapInfo is checked before the
    // outputs.
    const Case cases[] = {
        {"no snap type, null SnapInfo", E_FAIL, node->Snap3(nullptr, 0, 0, KQ_SNAP_NONE, 1, &p, &a, &x, &y, &z)},
        {"null SnapInfo", E_INVALIDARG, node->Snap3(nullptr, 0, 0, KQ_SNAP_VERTEX, 1, nullptr, &a, &x, &y, &z)},
        {"no descriptor", E_INVALIDARG,
         node->Snap3(not_descriptor.Get(), 0, 0, KQ_SNAP_VERTEX, 1, nullptr, &a, &x, &y, &z)},
        {"null output", E_POINTER, node->Snap3(info.Get(), 0, 0, KQ_SNAP_VERTEX, 1, &p, &a, &x, nullptr, &z)},
        {"no child", E_FAIL, empty->Snap3(info.Get(), 12, 12, KQ_SNAP_VERTEX, 1, &p, &a, &x, &y, &z)},
        {"Get3DBlock null SnapInfo", E_INVALIDARG, node->Get3DBlock(nullptr, 0, 0, 0, nullptr)},
        {"Get3DBlock no descriptor", E_INVALIDARG, node->Get3DBlock(not_descriptor.Get(), 0, 0, 0, nullptr)},
        {"Get3DBlock null out", E_POINTER, node->Get3DBlock(info.Get(), 0, 0, 0, nullptr)},
        {"Get3DBlock no child", E_FAIL, empty->Get3DBlock(info.Get(), 12, 12, 0, &found)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.got);
    }
    // The calls share these two variables, so this looks at what is left after all of them: none
    // may leave a primitive or a snap type behind.
    EXPECT_EQ(0, p);
    EXPECT_EQ(KQ_SNAP_NONE, a);
}

}  // namespace
