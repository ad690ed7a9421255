// Update of both 2D vector blocks, one table of cases run against each: what it publishes, with
// which types, the event it fires, the protection of the double block's EntityCount, and a
// container that adds a block's extents and count.
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/block_test.h"
#include "tests/support/com_test.h"
#include "tests/support/recording_listener.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;

// Compile-time description of one block, so that each typed test can be written once against B.
// Coord has to match the coordinate type of the native interface, because arrays of it are passed
// to StartClipRegion and AppendPolygon. kCountType is the attribute type that EntityCount must
// carry after Update.
struct LongBlock {
    using Native = IKqVectorBlockNative;
    using Coord = long;
    static const CLSID& Clsid() { return CLSID_KqVectorBlock; }
    static constexpr long kObjectType = KQ_VECTOR_BLOCK;
    static constexpr LONG kCountType = 0;
};
struct DoubleBlock {
    using Native = IKqVectorBlockDNative;
    using Coord = double;
    static const CLSID& Clsid() { return CLSID_KqVectorBlockD; }
    static constexpr long kObjectType = KQ_VECTOR_BLOCKD;
    // Unlike the long block's 0, this type makes a later PutAttribute or RemoveAttribute on
    // EntityCount return E_FAIL.
    static constexpr LONG kCountType = KQ_PROTECTED;
};

using test::Read;
using test::Value;

// One drawing and its expected result. When publishes is false the extents and count are never
// compared, so their zeros are only filler. The extents are double for both blocks because both
// publish them as VT_R8.
template <class B>
struct UpdateCase {
    const char* what;
    std::function<void(typename B::Native*)> fill;
    bool publishes;
    double min_x, max_x, min_y, max_y;
    long count;
};

template <class B>
std::vector<UpdateCase<B>> UpdateCases() {
    using N = typename B::Native;
    // Static storage lets the captureless lambdas below use these arrays, and keeps them alive
    // after this function has returned its table. Values are x, y pairs: box has 4 points, across
    // has 3.
    static typename B::Coord box[] = {0, 0, 100, 0, 100, 100, 0, 100};
    static typename B::Coord across[] = {-50, 20, 150, 20, 150, 80};
    return {
        {"nothing at all publishes nothing", [](N*) {}, false, 0, 0, 0, 0, 0},
        {"only state records publish nothing",
         [](N* b) {
             b->AppendLayer(1);
             b->AppendPen(2);
         },
         false, 0, 0, 0, 0, 0},
        {"text elements are no extents",
         [](N* b) { b->AppendTextElement(0, 0, 10, 10, 0, 5, 0, UniqueBstr::Copy(L"t").Get()); }, false, 0, 0, 0, 0,
         0},
        {"a line and a point", [](N* b) {
             b->AppendLine(-5, 10, 20, 30);
             b->AppendPoint(7, 15);
         },
         true, -5, 20, 10, 30, 2},
        {"points left of the axis give a negative maximum",
         [](N* b) {
             // Both x values are negative, so the maximum must be -4. A maximum that started from
             // 0 instead of from the first point would wrongly come out as 0.
             b->AppendPoint(-9, -1);
             b->AppendPoint(-4, 3);
         },
         true, -9, -4, -1, 3, 2},
        {"clip records are not counted",
         [](N* b) {
             // The polygon spans x -50 to 150 and y 20 to 80. Clipped to the box of 0 to 100 it
             // leaves x 0 to 100 and y 20 to 80, and only the polygon adds to the count.
             b->StartClipRegion(4, box);
             b->AppendPolygon(3, across, VARIANT_TRUE);
             b->EndClipRegion();
         },
         true, 0, 100, 20, 80, 1},
    };
}

template <class B>
class VectorBlockUpdateTest : public ServerTest {};
using Blocks = ::testing::Types<LongBlock, DoubleBlock>;
TYPED_TEST_SUITE(VectorBlockUpdateTest, Blocks);

TYPED_TEST(VectorBlockUpdateTest, PublishesExtentsAndCountAndFiresUpdate) {
    using B = TypeParam;
    for (const UpdateCase<B>& c : UpdateCases<B>()) {
        SCOPED_TRACE(c.what);
        // A new block and listener for each case keep records, attributes and logged events from
        // carrying over.
        auto block = test::Create<typename B::Native>(B::Clsid());
        ASSERT_TRUE(block);
        test::RecordingListener listener;
        ASSERT_EQ(S_OK, listener.Advise(block.Get()));
        c.fill(block.Get());
        // Update succeeds even when there is nothing to publish; only the attributes and the event
        // tell the two outcomes apart.
        EXPECT_EQ(S_OK, block->Update());
        const struct {
            const wchar_t* name;
            VARTYPE vt;
            double value;
            LONG type;
        } expected[] = {{L"CropMinX", VT_R8, c.min_x, 0},
                        {L"CropMaxX", VT_R8, c.max_x, 0},
                        {L"CropMinY", VT_R8, c.min_y, 0},
                        {L"CropMaxY", VT_R8, c.max_y, 0},
                        {L"EntityCount", VT_I4, static_cast<double>(c.count), B::kCountType}};
        for (const auto& e : expected) {
            SCOPED_TRACE(test::Narrow(e.name));
            const Value v = Read(block.Get(), e.name);
            // An empty result means that the attributes are absent, EntityCount included, rather
            // than present with a value of 0.
            if (!c.publishes) {
                EXPECT_EQ(E_FAIL, v.hr);
                continue;
            }
            EXPECT_EQ(S_OK, v.hr);
            EXPECT_EQ(e.vt, v.vt);
            // Exact comparison is fine here, as the expected values are small whole numbers that a
            // double holds exactly.
            EXPECT_EQ(e.value, v.number);
            EXPECT_EQ(e.type, v.type);
        }
        EXPECT_EQ(c.publishes ? std::vector<std::string>{"Update child"} : std::vector<std::string>{}, listener.log);
        EXPECT_EQ(S_OK, listener.Unadvise());
        EXPECT_REF(block.Get(), 1);
    }
}

TYPED_TEST(VectorBlockUpdateTest, OnlyTheDoubleBlocksCountIsProtected) {
    using B = TypeParam;
    auto block = test::Create<typename B::Native>(B::Clsid());
    ASSERT_TRUE(block);
    block->AppendPoint(1, 1);
    ASSERT_EQ(S_OK, block->Update());
    const bool is_protected = B::kCountType == KQ_PROTECTED;
    const UniqueVariant mine = UniqueVariant::FromLong(99);
    EXPECT_EQ(is_protected ? E_FAIL : S_OK, block->PutAttribute(UniqueBstr::Copy(L"EntityCount").Get(), mine.Get(), 0));
    // The refused put must leave the published 1 in place, while the long block takes the 99.
    EXPECT_EQ(is_protected ? 1 : 99, Read(block.Get(), L"EntityCount").number);
    EXPECT_EQ(S_OK, block->PutAttribute(UniqueBstr::Copy(L"CropMaxX").Get(), mine.Get(), 0))
        << "the crop values are not protected in either block";

    // A later Update puts the count again, protected or not.
    block->AppendPoint(2, 2);
    // Two points now give 2, which replaces the 99 in the long block and shows that protection
    // does not stop the block's own Update.
    ASSERT_EQ(S_OK, block->Update());
    const Value count = Read(block.Get(), L"EntityCount");
    EXPECT_EQ(2, count.number);
    EXPECT_EQ(B::kCountType, count.type);
    EXPECT_EQ(is_protected ? E_FAIL : S_OK, block->RemoveAttribute(UniqueBstr::Copy(L"EntityCount").Get()));
}

TYPED_TEST(VectorBlockUpdateTest, AContainerAddsTheBlocksExtentsAndCount) {
    using B = TypeParam;
    auto container = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IDispatch> child;
    UniqueVariant key, type = UniqueVariant::FromLong(B::kObjectType), descriptor;
    ASSERT_EQ(S_OK, container->CreateChild(key.Get(), type.Get(), VARIANT_FALSE, descriptor.Ptr(), &child));
    ComPtr<typename B::Native> block;
    ASSERT_EQ(S_OK, child.As(&block));
    // The point lies inside the rectangle, so it raises the count to 2 without moving the extents.
    // The third argument is a right edge, not a width: x runs from -20 to 100.
    block->AppendRectangle(-20, 0, 100, 50, VARIANT_FALSE);
    block->AppendPoint(10, 10);
    ASSERT_EQ(S_OK, block->Update());
    // Nothing is called on the container itself; the child's Update alone has to bring the values
    // here.
    EXPECT_EQ(2, Read(container.Get(), L"EntityCount").number);
    EXPECT_EQ(-20, Read(container.Get(), L"CropMinX").number);
    EXPECT_EQ(100, Read(container.Get(), L"CropMaxX").number);

    // The test lets go of its own pointers and the descriptor before the container is told to
    // remove the child.
    block.Reset();
    child.Reset();
    descriptor.Reset();
    EXPECT_EQ(S_OK, container->RemoveAllChildren());
}

}  // namespace
