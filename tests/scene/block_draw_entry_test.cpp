// BlockDrawEntry: "Visible" read from the block before anything else, and Enter's refusals (a
// hidden insertion layer, a descriptor clipped to nothing before or after the block's crop box
// narrowed it) with the narrowing put back when the entry goes. A block stand-in carries the
// crop box, a KqDescriptor is DrawInfo.
#include "scene/block_draw_entry.h"

#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/emf_trace.h"
#include "tests/support/fake_nodes.h"
#include "tests/support/metafile_bits.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using com::UniqueVariant;
using test::FakeBlock;

using BlockDrawEntryTest = ServerTest;

// RECT has no comparison of its own. EXPECT_EQ would not find an operator in this unnamed
// namespace, so the tests compare inside EXPECT_TRUE.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// DrawInfo with an identity matrix, the destination clip (0, 0)-(99, 99) and an HDC.
struct DrawInfo {
    DrawInfo() {
        descriptor = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        RECT page = {0, 0, 99, 99};
        EXPECT_EQ(S_OK, descriptor->SetClipRect(KQ_RECT_DEST, &page));
        EXPECT_EQ(S_OK, descriptor.As(&bag));
        // The number only has to be non-zero, as it is no real device context. The one test here
        // that draws replaces it before each Draw.
        EXPECT_EQ(S_OK, bag->PutAttribute(const_cast<BSTR>(L"HDC"), UniqueVariant::FromLong(0x1234).Get(), 0));
    }
    RECT Clip() const {
        // Starts from a rectangle no test expects, so a call that writes nothing cannot look like
        // a right answer.
        RECT r = {-7, -7, -7, -7};
        EXPECT_EQ(S_OK, descriptor->GetClipRect(KQ_RECT_DEST, &r));
        return r;
    }
    ComPtr<IKqDescriptorNative> descriptor;
    // A second interface of the same object as descriptor: what is put through bag is what a
    // reader of the descriptor finds.
    ComPtr<IKqAttribute> bag;
};

// Makes a block with a crop box. The returned pointer keeps the block alive, and *object is a
// plain pointer that is good only as long as it. The arguments come as x pair, then y pair, while
// RECT goes left, top, right, bottom: 10, 20, 30, 40 becomes {10, 30, 20, 40}.
ComPtr<IKqParentCollection> NewBlock(FakeBlock** object, double x0, double x1, double y0, double y1) {
    auto holder = test::MakeFake<FakeBlock, IKqParentCollection>(object);
    (*object)->Put(L"CropMinX", UniqueVariant::FromDouble(x0));
    (*object)->Put(L"CropMaxX", UniqueVariant::FromDouble(x1));
    (*object)->Put(L"CropMinY", UniqueVariant::FromDouble(y0));
    (*object)->Put(L"CropMaxY", UniqueVariant::FromDouble(y1));
    return holder;
}

TEST_F(BlockDrawEntryTest, VisibleIsFalseOnlyWhenTheBlocksVisibleReadsFalse) {
    struct Case {
        const char* what;
        std::optional<UniqueVariant> visible;
        bool expected;
    };
    // Only a boolean false hides the block. A missing value and a string such as "no" both count
    // as visible.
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

// Each case enters in an inner scope, compares the clip while the entry lives, and compares it
// again after the entry's destructor has run.
TEST_F(BlockDrawEntryTest, EnterNarrowsTheClipToTheCropBoxForTheDrawOnly) {
    struct Case {
        const char* what;
        // Left empty, the attribute is not put on the block at all, and the expected result is the
        // same as for TRUE.
        std::optional<bool> block_clipping;
        double x0, x1, y0, y1;
        // False hands the entry a null pointer in place of the block. It still enters, but has no
        // crop box to apply.
        bool self;
        bool enters;
        RECT during;
    };
    // The clip starts as (0, 0)-(99, 99). A box of 10 to 20 by 30 to 40 lies inside it and becomes
    // the clip; one of 200 to 300 shares nothing with it, so Enter returns false unless
    // BlockClipping is FALSE and the box is ignored.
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
        if (c.block_clipping) block->Put(L"BlockClipping", UniqueVariant::FromBool(*c.block_clipping));
        DrawInfoSettings settings;
        ASSERT_EQ(S_OK, settings.Read(*block, info.descriptor.Get()));
        {
            BlockDrawEntry entry(*block, c.self ? block->Self() : nullptr);
            EXPECT_EQ(c.enters, entry.Enter(settings, -1));
            // A refused entry has no clip worth comparing, and its during field is just a zero
            // rectangle.
            if (c.enters) {
                EXPECT_TRUE(c.during == info.Clip());
            }
        }
        // This also runs for the refused case, so an Enter that returns false must leave no
        // narrowing behind either.
        EXPECT_TRUE((RECT{0, 0, 99, 99}) == info.Clip()) << "put back when the entry goes";
    }
}

// Open gets its two steps as callables. Each writes its name to a log, so the log shows which ran
// and in what order, besides the result that came back.
TEST_F(BlockDrawEntryTest, OpenRunsThePreCheckThenVisibleThenTheRead) {
    struct Case {
        const char* what;
        HRESULT pre;
        bool visible;
        HRESULT read;
        HRESULT expected;
        const char* log;
    };
    // The two steps treat S_FALSE differently: from the pre-check it ends Open and is returned,
    // from the read it counts as success and Open gives S_OK. A hidden block also gives S_FALSE,
    // but only after the pre-check passed, so a failing pre-check on a hidden block returns
    // E_FAIL.
    const Case cases[] = {
        {"all pass", S_OK, true, S_OK, S_OK, "pre read "},
        {"a read's S_FALSE goes on", S_OK, true, S_FALSE, S_OK, "pre read "},
        {"the pre-check fails first, also when hidden", E_FAIL, false, S_OK, E_FAIL, "pre "},
        {"the pre-check's S_FALSE ends it", S_FALSE, true, S_OK, S_FALSE, "pre "},
        {"hidden before DrawInfo is read", S_OK, false, S_OK, S_FALSE, "pre "},
        {"the read's failure", S_OK, true, E_INVALIDARG, E_INVALIDARG, "pre read "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBlock* block = nullptr;
        auto holder = NewBlock(&block, 0, 10, 0, 10);
        block->Put(L"Visible", UniqueVariant::FromBool(c.visible));
        BlockDrawEntry entry(*block, block->Self());
        std::string log;
        EXPECT_EQ(c.expected, entry.Open([&] { log += "pre "; return c.pre; },
                                         [&] { log += "read "; return c.read; }));
        EXPECT_EQ(c.log, log);
    }
}

TEST_F(BlockDrawEntryTest, NarrowNarrowsWhateverBlockClippingSaysForTheDrawOnly) {
    DrawInfo info;
    FakeBlock* block = nullptr;
    auto holder = NewBlock(&block, 10, 20, 30, 40);
    // With this value Enter would leave the clip alone, as the cases of the Enter test show.
    // Narrow has to apply the crop box all the same.
    block->Put(L"BlockClipping", UniqueVariant::FromBool(false));
    {
        BlockDrawEntry entry(*block, block->Self());
        entry.Narrow(info.descriptor.Get());
        EXPECT_TRUE((RECT{10, 30, 20, 40}) == info.Clip());
        // Calling Narrow again must not add a second level: the clip stays the same, and the end
        // of the entry has to bring back the full page.
        entry.Narrow(info.descriptor.Get());
        EXPECT_TRUE((RECT{10, 30, 20, 40}) == info.Clip()) << "a second narrowing pushes nothing more";
    }
    EXPECT_TRUE((RECT{0, 0, 99, 99}) == info.Clip()) << "put back when the entry goes";
}

TEST_F(BlockDrawEntryTest, EnterRefusesAHiddenLayerAndADescriptorClippedBefore) {
    DrawInfo info;
    auto layers = test::Create<IKqLayers>(CLSID_KqLayers);
    ASSERT_EQ(S_OK, layers->AddLayer(2, nullptr, 0, VARIANT_TRUE));
    // Layer 2 is the only one in the collection, and it is switched off here.
    ASSERT_EQ(S_OK, layers->SetState(2, VARIANT_FALSE));
    ComPtr<IDispatch> layers_dispatch;
    ASSERT_EQ(S_OK, layers.As(&layers_dispatch));
    ASSERT_EQ(S_OK, info.bag->PutAttribute(const_cast<BSTR>(L"Layers"),
                                           UniqueVariant::FromDispatch(layers_dispatch.Get()).Get(), 0));
    FakeBlock* block = nullptr;
    auto holder = NewBlock(&block, 10, 20, 30, 40);
    DrawInfoSettings settings;
    // Read comes after the layers were put into DrawInfo, so the settings can pick them up. The
    // same settings then serve every entry below.
    ASSERT_EQ(S_OK, settings.Read(*block, info.descriptor.Get()));
    struct Case {
        long layer;
        bool enters;
    };
    // Layer 2 is known and off, so it is refused. Layer 1 is not in the collection and -1 is used
    // where no layer is meant to matter; both enter.
    for (const Case& c : {Case{2, false}, Case{1, true}, Case{-1, true}}) {
        SCOPED_TRACE(c.layer);
        // The entry ends with each turn of the loop, so the next one starts from the full clip
        // again.
        BlockDrawEntry entry(*block, block->Self());
        EXPECT_EQ(c.enters, entry.Enter(settings, c.layer));
        EXPECT_TRUE((c.enters ? RECT{10, 30, 20, 40} : RECT{0, 0, 99, 99}) == info.Clip())
            << "a hidden layer narrows nothing";
    }

    // A DrawInfo already clipped to nothing by an outer crop box.
    FakeBlock* outer = nullptr;
    auto outer_holder = NewBlock(&outer, 500, 600, 500, 600);
    // The outer box of 500 to 600 has nothing in common with the page, so the descriptor's clip is
    // now empty. The settings were read before that, so Enter has to go by the state at the time
    // of entry.
    ASSERT_EQ(S_OK, info.descriptor->ReconcileClipRects(outer->Self()));
    BlockDrawEntry entry(*block, block->Self());
    EXPECT_FALSE(entry.Enter(settings, -1));
}

// A node of every kind that draws, each with something to draw.
struct Drawable {
    const char* kind;
    // A factory and not a finished node, because the table is built before main runs. The objects
    // are created only when the test calls it.
    std::function<ComPtr<IKqVisual>()> make;
};

// Asks a node for its drawing interface. If the node lacks it, the failure is recorded and a null
// pointer comes back, which the test checks before drawing.
template <class I>
ComPtr<IKqVisual> Visual(const ComPtr<I>& node) {
    ComPtr<IKqVisual> visual;
    EXPECT_EQ(S_OK, node.As(&visual));
    return visual;
}

// With no file name the metafile is built in memory. Closing it ends the use of dc and gives the
// handle whose bytes are returned.
std::vector<BYTE> SmallEmf() {
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    Rectangle(dc, 0, 0, 20, 10);
    return test::EmfBits(CloseEnhMetaFile(dc));
}

// Each factory fills its node through that node's own interface, since a node with no content
// might succeed or fail for other reasons. The container is left empty on purpose: with no child
// to reject the zero, it has to do so itself.
const Drawable kDrawables[] = {
    {"vector block",
     [] {
         auto b = test::Create<IKqVectorBlockNative>(CLSID_KqVectorBlock);
         EXPECT_EQ(S_OK, b->AppendLine(0, 0, 20, 10));
         EXPECT_EQ(S_OK, b->Update());
         return Visual(b);
     }},
    {"double vector block",
     [] {
         auto b = test::Create<IKqVectorBlockDNative>(CLSID_KqVectorBlockD);
         EXPECT_EQ(S_OK, b->AppendLine(0, 0, 20, 10));
         EXPECT_EQ(S_OK, b->Update());
         return Visual(b);
     }},
    {"text block",
     [] {
         auto b = test::Create<IKqTextBlockNative>(CLSID_KqTextBlock);
         EXPECT_EQ(S_OK, b->AppendStandardText(0, 10, com::UniqueBstr::Copy(L"A").Get()));
         EXPECT_EQ(S_OK, b->Update());
         return Visual(b);
     }},
    {"table block",
     [] {
         auto b = test::Create<IKqTableBlockNative>(CLSID_KqTableBlock);
         long widths[] = {20}, heights[] = {10};
         EXPECT_EQ(S_OK, b->CreateTableStorage2(1, widths, 1, heights));
         EXPECT_EQ(S_OK, b->AppendStandardText(0, 0, 2, 8, com::UniqueBstr::Copy(L"A").Get()));
         EXPECT_EQ(S_OK, b->Update());
         return Visual(b);
     }},
    {"meta block",
     [] {
         auto b = test::Create<IKqMetaBlockNative>(CLSID_KqMetaBlock);
         std::vector<BYTE> emf = SmallEmf();
         RECT extent = {0, 0, 20, 10};
         // The storage is created for the exact number of bytes, and the single append that
         // follows delivers all of them.
         EXPECT_EQ(S_OK, b->CreateMetaStorage(static_cast<long>(emf.size()), &extent, MM_TEXT, VARIANT_TRUE));
         EXPECT_EQ(S_OK, b->AppendMetaData(static_cast<long>(emf.size()), emf.data()));
         return Visual(b);
     }},
    {"raster block",
     [] {
         auto b = test::Create<IKqRasterBlockNative>(CLSID_KqRasterBlock);
         EXPECT_EQ(S_OK, b->CreateRasterStorage(4, 1, 24, 0, 0, nullptr, 0, nullptr));
         // Four pixels of 24 bits take 4 * 3 = 12 bytes, already a multiple of four, so the row
         // needs no padding.
         BYTE row[12] = {};
         EXPECT_EQ(S_OK, b->AddScanline1(KQ_RASTER_RGB, 0, 1, sizeof row, row));
         EXPECT_EQ(S_OK, b->Update());
         return Visual(b);
     }},
    {"empty container", [] { return Visual(test::Create<IKqContainer>(CLSID_KqContainer)); }},
};

// Puts a zero HDC into DrawInfo in both integer widths and expects E_INVALIDARG from each kind of
// node, then draws the same node on a real context.
TEST_F(BlockDrawEntryTest, EveryKindThatDrawsRefusesADeviceContextOfZero) {
    const struct {
        const char* what;
        VARTYPE vt;
    } zeros[] = {{"VT_I4 0", VT_I4}, {"VT_I8 0", VT_I8}};
    for (const Drawable& d : kDrawables) {
        SCOPED_TRACE(d.kind);
        ComPtr<IKqVisual> node = d.make();
        ASSERT_TRUE(node);
        DrawInfo info;
        ComPtr<IDispatch> draw_info;
        ASSERT_EQ(S_OK, info.descriptor.As(&draw_info));
        for (const auto& zero : zeros) {
            SCOPED_TRACE(zero.what);
            UniqueVariant hdc = UniqueVariant::FromLong(0);
            if (zero.vt == VT_I8) {
                // FromLong gives a VT_I4. Type and value are both rewritten, because the 64-bit
                // member is wider than the one FromLong filled.
                hdc.Ptr()->vt = VT_I8;
                hdc.Ptr()->llVal = 0;
            }
            ASSERT_EQ(S_OK, info.bag->PutAttribute(const_cast<BSTR>(L"HDC"), hdc.Get(), 0));
            EXPECT_EQ(E_INVALIDARG, node->Draw(draw_info.Get()));
        }
        // The same node draws on a device context.
        test::EmfRecorder recorder;
        UniqueVariant dc;
        dc.Ptr()->vt = VT_I8;
        // A handle is as wide as a pointer, so it travels as VT_I8 to keep every bit.
        dc.Ptr()->llVal = reinterpret_cast<LONGLONG>(recorder.Dc());
        ASSERT_EQ(S_OK, info.bag->PutAttribute(const_cast<BSTR>(L"HDC"), dc.Get(), 0));
        EXPECT_EQ(S_OK, node->Draw(draw_info.Get()));
        recorder.Finish();
    }
}

}  // namespace
