// BlockDrawEntry: "Visible" read from the block before anything else, and Enter's refusals (a
// hidden insertion layer, a descriptor clipped to nothing before or after the block's crop box
// narrowed it) with the narrowing put back when the entry goes. A block stand-in carries the
// crop box, a KqDescriptor is DrawInfo.
#include "scene/block_draw_entry.h"

#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/fake_nodes.h"

#include <optional>

namespace {

using com::UniqueVariant;
using test::FakeBlock;

using BlockDrawEntryTest = ServerTest;

// RECT is a plain Windows structure without a comparison. EXPECT_EQ would look for one from inside
// gtest's namespace and not find this, so the tests below compare with == inside EXPECT_TRUE.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// DrawInfo with an identity matrix, the destination clip (0, 0)-(99, 99) and an HDC.
struct DrawInfo {
    DrawInfo() {
        descriptor = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        RECT page = {0, 0, 99, 99};
        EXPECT_EQ(S_OK, descriptor->SetClipRect(KQ_RECT_DEST, &page));
        // The bag is a second interface of the same object, so attributes put there belong to the
        // descriptor that the settings are read from.
        EXPECT_EQ(S_OK, descriptor.As(&bag));
        EXPECT_EQ(S_OK, bag->PutAttribute(const_cast<BSTR>(L"HDC"), UniqueVariant::FromLong(0x1234).Get(), 0));
    }
    RECT Clip() const {
        // Starts from values no test expects, so a call that left the rectangle unwritten could
        // not pass as a valid clip.
        RECT r = {-7, -7, -7, -7};
        EXPECT_EQ(S_OK, descriptor->GetClipRect(KQ_RECT_DEST, &r));
        return r;
    }
    ComPtr<IKqDescriptorNative> descriptor;
    ComPtr<IKqAttribute> bag;
};

// Takes the box as both x values and then both y values, not in the order of a RECT. The raw
// pointer in object does not own the block: the returned holder has to be kept for as long as it
// is used.
ComPtr<IKqParentCollection> NewBlock(FakeBlock** object, double x0, double x1, double y0, double y1) {
    auto holder = test::MakeFake<FakeBlock, IKqParentCollection>(object);
    (*object)->Put(L"CropMinX", UniqueVariant::FromDouble(x0));
    (*object)->Put(L"CropMaxX", UniqueVariant::FromDouble(x1));
    (*object)->Put(L"CropMinY", UniqueVariant::FromDouble(y0));
    (*object)->Put(L"CropMaxY", UniqueVariant::FromDouble(y1));
    return holder;
}

// Only a boolean FALSE hides the block. A missing value and a value of another type, here the
// string "no", both count as visible.
TEST_F(BlockDrawEntryTest, VisibleIsFalseOnlyWhenTheBlocksVisibleReadsFalse) {
    struct Case {
        const char* what;
        // Without a value the attribute is not put on the block at all, which differs from putting
        // an empty one.
        std::optional<UniqueVariant> visible;
        bool expected;
    };
    const Case cases[] = {
        {"missing", std::nullopt, true},
        {"TRUE", UniqueVariant::FromBool(true), true},
        {"FALSE", UniqueVariant::FromBool(false), false},
        {"of another type", UniqueVariant::FromString(L"no"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBlock* block = nullptr;
        auto holder = NewBlock(&block, 0, 10, 0, 10);
        if (c.visible) block->Put(L"Visible", *c.visible);
        const BlockDrawEntry entry(*block, block->Self());
        EXPECT_EQ(c.expected, entry.Visible());
    }
}

// Crop box and clip are intersected: x 10 to 20 and y 30 to 40 inside (0, 0)-(99, 99) give the
// RECT {10, 30, 20, 40}. A box from 200 to 300 has nothing in common with the clip, so Enter
// refuses, unless BlockClipping is FALSE and the box is ignored.
TEST_F(BlockDrawEntryTest, EnterNarrowsTheClipToTheCropBoxForTheDrawOnly) {
    struct Case {
        const char* what;
        std::optional<bool> block_clipping;
        double x0, x1, y0, y1;
        bool self;
        bool enters;
        // Compared only when Enter accepts, so the refused case leaves it empty.
        RECT during;
    };
    const Case cases[] = {
        {"the crop box narrows", std::nullopt, 10, 20, 30, 40, true, true, {10, 30, 20, 40}},
        {"BlockClipping TRUE narrows", true, 10, 20, 30, 40, true, true, {10, 30, 20, 40}},
        {"BlockClipping FALSE leaves the clip", false, 10, 20, 30, 40, true, true, {0, 0, 99, 99}},
        {"no block to narrow by", std::nullopt, 10, 20, 30, 40, false, true, {0, 0, 99, 99}},
        {"a crop box outside the clip leaves nothing", std::nullopt, 200, 300, 200, 300, true, false, {}},
        {"unless BlockClipping is FALSE", false, 200, 300, 200, 300, true, true, {0, 0, 99, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawInfo info;
        FakeBlock* block = nullptr;
        auto holder = NewBlock(&block, c.x0, c.x1, c.y0, c.y1);
        // Has to be on the block before the settings and the entry read it.
        if (c.block_clipping) block->Put(L"BlockClipping", UniqueVariant::FromBool(*c.block_clipping));
        DrawInfoSettings settings;
        ASSERT_EQ(S_OK, settings.Read(*block, info.descriptor.Get()));
        {
            // The inner scope ends the entry before the last check, as its destructor is what
            // restores the clip.
            BlockDrawEntry entry(*block, c.self ? block->Self() : nullptr);
            EXPECT_EQ(c.enters, entry.Enter(settings, -1));
            if (c.enters) {
                EXPECT_TRUE(c.during == info.Clip());
            }
        }
        // Checked for refused cases too: a crop box that leaves nothing must not leave an emptied
        // clip behind.
        EXPECT_TRUE((RECT{0, 0, 99, 99}) == info.Clip()) << "put back when the entry goes";
    }
}

TEST_F(BlockDrawEntryTest, EnterRefusesAHiddenLayerAndADescriptorClippedBefore) {
    DrawInfo info;
    auto layers = test::Create<IKqLayers>(CLSID_KqLayers);
    ASSERT_EQ(S_OK, layers->AddLayer(2, nullptr, 0, VARIANT_TRUE));
    // Layer 2 exists but is switched off, which makes it the hidden one in the cases below.
    ASSERT_EQ(S_OK, layers->SetState(2, VARIANT_FALSE));
    ComPtr<IDispatch> layers_dispatch;
    ASSERT_EQ(S_OK, layers.As(&layers_dispatch));
    // The layers have to be in the bag before the settings are read from the descriptor.
    ASSERT_EQ(S_OK, info.bag->PutAttribute(const_cast<BSTR>(L"Layers"),
                                           UniqueVariant::FromDispatch(layers_dispatch.Get()).Get(), 0));
    FakeBlock* block = nullptr;
    auto holder = NewBlock(&block, 10, 20, 30, 40);
    DrawInfoSettings settings;
    ASSERT_EQ(S_OK, settings.Read(*block, info.descriptor.Get()));
    struct Case {
        long layer;
        bool enters;
    };
    // Layer 1 was never added and -1 names no layer of the list; both enter. Each entry ends with
    // its pass of the loop, so the next one starts from the full clip again.
    for (const Case& c : {Case{2, false}, Case{1, true}, Case{-1, true}}) {
        SCOPED_TRACE(c.layer);
        BlockDrawEntry entry(*block, block->Self());
        EXPECT_EQ(c.enters, entry.Enter(settings, c.layer));
        EXPECT_TRUE((c.enters ? RECT{10, 30, 20, 40} : RECT{0, 0, 99, 99}) == info.Clip())
            << "a hidden layer narrows nothing";
    }

    // A DrawInfo already clipped to nothing by an outer crop box.
    FakeBlock* outer = nullptr;
    auto outer_holder = NewBlock(&outer, 500, 600, 500, 600);
    // Narrows the descriptor directly, without an entry that would put it back. The box from 500
    // to 600 lies outside the page, so the clip stays empty.
    ASSERT_EQ(S_OK, info.descriptor->ReconcileClipRects(outer->Self()));
    BlockDrawEntry entry(*block, block->Self());
    // The settings were read while the clip was still whole, yet Enter refuses: what counts is the
    // clip at the time of the call.
    EXPECT_FALSE(entry.Enter(settings, -1));
}

}  // namespace
