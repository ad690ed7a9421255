// KqVectorBlock: its kind and interfaces, the interface forms of the Append calls, IsEmpty,
// Update with its attributes and event, the calls that are not carried out, and its place
// under a container.
#include "vector2d/kq_vector_block.h"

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

// Creates the block by its class ID, so a test that uses it sees what a client of the interfaces
// sees. Tests that must look at the stored records take NewLocalBlock instead, which also gives
// access to the object.
ComPtr<IKqVectorBlockNative> NewBlock() { return test::Create<IKqVectorBlockNative>(CLSID_KqVectorBlock); }

using LocalBlock = test::LocalBlock<CKqVectorBlock, IKqVectorBlockNative>;
LocalBlock NewLocalBlock() { return LocalBlock::Make(); }
using test::Read;
using test::Value;
using test::Words;

using VectorBlockTest = ServerTest;

TEST_F(VectorBlockTest, RecordsItsKindAndAxisDirections) {
    auto block = NewBlock();
    ASSERT_TRUE(block);
    const Value id = Read(block.Get(), L"ObjectID");
    EXPECT_EQ(KQ_VECTOR_BLOCK, id.number);
    // The top bit is set, so as a LONG this value is negative. Without the cast the literal would
    // be unsigned.
    EXPECT_EQ(static_cast<LONG>(0x80000001), id.type);
    for (const wchar_t* name : {L"DirectionX", L"DirectionY"}) {
        SCOPED_TRACE(test::Narrow(name));
        const Value v = Read(block.Get(), name);
        EXPECT_EQ(VT_BOOL, v.vt);
        EXPECT_EQ(VARIANT_TRUE, v.number);
        EXPECT_EQ(KQ_HIDDEN, v.type);
    }
    // Starts at -1 so that a 0 must come from the call. The three attributes read above exist but
    // are left out of the count.
    long count = -1;
    EXPECT_EQ(S_OK, block->get_AttributeCount(&count));
    EXPECT_EQ(0, count);
    // The reads above must leave no reference behind: one remains, the one held by block.
    EXPECT_REF(block.Get(), 1);
}

TEST_F(VectorBlockTest, AnswersItsInterfaces) {
    auto block = NewBlock();
    for (const IID* iid : {&IID_IKqVectorBlock, &IID_IKqVectorBlockNative, &IID_IKqAttribute,
                           &IID_IKqParentCollection, &IID_IKqPersistNative, &IID_IKqVisual, &IID_ISupportErrorInfo,
                           &IID_IConnectionPointContainer, &IID__IKqPelkEvents}) {
        // Declared inside the loop, so each interface is released before the next one is asked
        // for.
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, block->QueryInterface(*iid, &p));
    }
    ComPtr<IKqChildCollection> children;
    // A block can sit under parents but holds no children of its own, so the child collection is
    // refused while the parent collection above is answered.
    EXPECT_EQ(E_NOINTERFACE, block.As(&children));
    ComPtr<IDispatch> parents;
    EXPECT_EQ(S_OK, block->get_Parents(&parents));
    // A null result pointer gives E_FAIL here, not E_POINTER. IsEmpty, in the next test, accepts
    // null and returns S_OK.
    EXPECT_EQ(E_FAIL, block->get_Parents(nullptr));
    ComPtr<IDispatch> attributes;
    EXPECT_EQ(S_OK, block->get_Attributes(&attributes));
}

TEST_F(VectorBlockTest, IsEmptyUntilSomethingHasExtents) {
    auto block = NewBlock();
    ComPtr<IKqVectorBlock> dual;
    ASSERT_EQ(S_OK, block.As(&dual));
    // 0x5A5A is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check shows that the call
    // wrote its result.
    VARIANT_BOOL empty = 0x5A5A;
    EXPECT_EQ(S_OK, dual->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty);
    EXPECT_EQ(S_OK, block->IsEmpty(nullptr));
    EXPECT_EQ(S_OK, block->AppendDrawColor2(0xFF));
    EXPECT_EQ(S_OK, block->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty) << "state records have no extents";
    // A single point has no width or height, yet it is enough to make the block non-empty.
    EXPECT_EQ(S_OK, block->AppendPoint(1, 1));
    empty = 0x5A5A;
    EXPECT_EQ(S_OK, block->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_FALSE, empty);
}

TEST_F(VectorBlockTest, InterfaceFormsOfTheAppendCalls) {
    // Points are x,y pairs and the count arguments count pairs: 3 stands for the six numbers
    // (0,0), (4,0), (4,4). The cases capture these arrays by reference, so they must outlive the
    // loop that runs the calls.
    long square[] = {0, 0, 4, 0, 4, 4};
    long counts[] = {3};
    long dashes[] = {5, 5};
    struct Case {
        const char* what;
        std::function<HRESULT(IKqVectorBlockNative*)> call;
        HRESULT hr;
        // The whole content expected in the block after the one call, with the record kind first.
        // An empty list means that nothing was stored.
        std::vector<uint32_t> words;
    };
    // Colours are packed with the first component lowest: 0x1FF, 2 and 0x103 are cut to FF, 02 and
    // 03, giving 0x0302FF. A polygon stores its point count, then the bounds 0,0,4,4, then the
    // points; a poly-polygon stores the number of figures and of points, the bounds, the count of
    // each figure, and the points. A text stores its length and position, then two UTF-16
    // characters to a word, so "ab" becomes 0x00620061, followed by a zero word.
    const Case cases[] = {
        {"colour from its components, each cut to 8 bits",
         [](IKqVectorBlockNative* b) { return b->AppendDrawColor1(0x1FF, 2, 0x103); }, S_OK,
         {VR_DRAW_COLOR, 0x0302FF}},
        {"fill colour from its components", [](IKqVectorBlockNative* b) { return b->AppendFillColor1(1, 2, 3); }, S_OK,
         {VR_FILL_COLOR, 0x030201}},
        {"fill colour back", [](IKqVectorBlockNative* b) { return b->AppendFillColor3(); }, S_OK, {VR_FILL_COLOR_BACK}},
        {"draw colour back", [](IKqVectorBlockNative* b) { return b->AppendDrawColor3(); }, S_OK, {VR_DRAW_COLOR_BACK}},
        {"filled rectangle stores VARIANT_TRUE sign-extended",
         [](IKqVectorBlockNative* b) { return b->AppendRectangle(1, 2, 3, 4, VARIANT_TRUE); }, S_OK,
         {VR_RECTANGLE, 1, 2, 3, 4, 0xFFFFFFFFu}},
        {"filled circle with 1 stores 1", [](IKqVectorBlockNative* b) { return b->AppendCircle(1, 2, 3, 1); }, S_OK,
         {VR_CIRCLE, 1, 2, 3, 1}},
        {"a polygon filled by any non-zero value",
         [&](IKqVectorBlockNative* b) { return b->AppendPolygon(3, square, 1); }, S_OK,
         {VR_POLYGON_FILLED, 3, 0, 0, 4, 4, 0, 0, 4, 0, 4, 4}},
        {"a poly-polygon", [&](IKqVectorBlockNative* b) { return b->AppendPolyPolygon(1, counts, 3, square, 0); },
         S_OK, {VR_POLYPOLYGON, 1, 3, 0, 0, 4, 4, 3, 0, 0, 4, 0, 4, 4}},
        {"StartClipRegion has even-odd 0", [&](IKqVectorBlockNative* b) { return b->StartClipRegion(1, square); }, S_OK,
         {VR_CLIP_START, 1, 0, 0, 0}},
        {"StartClipRegion2 keeps its flag", [&](IKqVectorBlockNative* b) { return b->StartClipRegion2(1, square, 1); },
         S_OK, {VR_CLIP_START, 1, 1, 0, 0}},
        {"AppendClipRegion has even-odd 0", [&](IKqVectorBlockNative* b) { return b->AppendClipRegion(1, square); },
         S_OK, {VR_CLIP_APPEND, 1, 0, 0, 0}},
        {"AppendClipRegion2 keeps its flag",
         [&](IKqVectorBlockNative* b) { return b->AppendClipRegion2(1, square, 5); }, S_OK,
         {VR_CLIP_APPEND, 1, 5, 0, 0}},
        {"a dash list", [&](IKqVectorBlockNative* b) { return b->AppendLineDash(2, dashes); }, S_OK,
         {VR_LINE_DASH, 2, 5, 5}},
        {"a Bezier", [&](IKqVectorBlockNative* b) { return b->AppendBezier(1, square); }, S_OK, {VR_BEZIER, 1, 0, 0}},
        {"a text", [](IKqVectorBlockNative* b) { return b->AppendText(1, 2, UniqueBstr::Copy(L"ab").Get()); }, S_OK,
         {VR_TEXT, 2, 1, 2, 0x00620061, 0}},
        {"the vector text is not kept",
         [](IKqVectorBlockNative* b) { return b->AppendVectorTextStart(UniqueBstr::Copy(L"xyz").Get()); }, S_OK,
         {VR_VECTOR_TEXT_START}},
        {"a negative count through the interface",
         [&](IKqVectorBlockNative* b) { return b->AppendPolygon(-3, square, 0); }, E_INVALIDARG, {}},
        {"AppendArc2 is taken and ignored", [](IKqVectorBlockNative* b) { return b->AppendArc2(0, 0, 1, 1, 2, 0); },
         S_OK, {}},
        {"AppendSubBlock", [](IKqVectorBlockNative* b) { return b->AppendSubBlock(nullptr, nullptr, 0, 0); },
         E_NOTIMPL, {}},
        {"AppendSubBlockEnd", [](IKqVectorBlockNative* b) { return b->AppendSubBlockEnd(); }, E_NOTIMPL, {}},
        {"AppendSubBlockAttribute",
         [](IKqVectorBlockNative* b) { return b->AppendSubBlockAttribute(nullptr, nullptr); }, E_NOTIMPL, {}},
        {"AppendSubBlockExtraData",
         [](IKqVectorBlockNative* b) { return b->AppendSubBlockExtraData(nullptr, 0, 0, 0, 0, 1, 1, 1); }, E_NOTIMPL,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh block for each case, so the words compared below come from this call alone.
        LocalBlock b = NewLocalBlock();
        EXPECT_EQ(c.hr, c.call(b.native.Get()));
        // Compared for failing calls too: a refused or unimplemented call must not leave part of a
        // record behind.
        EXPECT_EQ(c.words, Words(b.object));
    }
}

TEST_F(VectorBlockTest, AllowRasterCompressionIsReadFromTheBlock) {
    // The same buffer, 200000 zero bytes, serves both runs, so the attribute is the one thing that
    // can change the outcome.
    std::vector<BYTE> dib(200000, 0);
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        LocalBlock b = NewLocalBlock();
        const UniqueVariant v = UniqueVariant::FromBool(allow);
        // Set before the append, because Packed is checked straight after it, with no Update or
        // save between them.
        ASSERT_EQ(S_OK, b.native->PutAttribute(UniqueBstr::Copy(L"AllowRasterCompression").Get(), v.Get(), 0));
        ASSERT_EQ(S_OK, b.native->AppendDib(0, 0, 10, 10, static_cast<long>(dib.size()), dib.data(), 0));
        // An assertion that stops the test, since the next line indexes the list.
        ASSERT_EQ(1u, b.object->Writer().Dibs.size());
        EXPECT_EQ(allow ? 1 : 0, b.object->Writer().Dibs[0].Packed);
    }
}

TEST_F(VectorBlockTest, UpdatePublishesExtentsAndCountAndFiresUpdate) {
    auto block = NewBlock();
    test::RecordingListener listener;
    ASSERT_EQ(S_OK, listener.Advise(block.Get()));

    // A layer record has no extents, so the block still counts as empty and Update succeeds
    // without doing anything visible.
    EXPECT_EQ(S_OK, block->AppendLayer(1));
    EXPECT_EQ(S_OK, block->Update());
    EXPECT_EQ(E_FAIL, Read(block.Get(), L"CropMinX").hr) << "an empty block publishes nothing";
    EXPECT_EQ(E_FAIL, Read(block.Get(), L"EntityCount").hr);
    EXPECT_TRUE(listener.log.empty()) << "and fires nothing";

    // The line runs from (-5,10) to (20,30) and the point (7,15) lies inside that box, so the line
    // alone sets the four extents. The count is 2, which shows that the layer record is not
    // counted as an entity.
    EXPECT_EQ(S_OK, block->AppendLine(-5, 10, 20, 30));
    EXPECT_EQ(S_OK, block->AppendPoint(7, 15));
    EXPECT_EQ(S_OK, block->Update());
    struct Expect {
        const wchar_t* name;
        VARTYPE vt;
        double value;
    };
    const Expect expected[] = {{L"CropMinX", VT_R8, -5},
                               {L"CropMaxX", VT_R8, 20},
                               {L"CropMinY", VT_R8, 10},
                               {L"CropMaxY", VT_R8, 30},
                               {L"EntityCount", VT_I4, 2}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(test::Narrow(e.name));
        const Value v = Read(block.Get(), e.name);
        EXPECT_EQ(S_OK, v.hr);
        EXPECT_EQ(e.vt, v.vt);
        EXPECT_EQ(e.value, v.number);
        // Type 0 sets these apart from the direction attributes, which carry KQ_HIDDEN.
        EXPECT_EQ(0, v.type);
    }
    // Two updates have run, but the first found the block empty, so one event is expected.
    EXPECT_EQ(std::vector<std::string>{"Update child"}, listener.log);

    const UniqueVariant mine = UniqueVariant::FromLong(99);
    EXPECT_EQ(S_OK, block->PutAttribute(UniqueBstr::Copy(L"EntityCount").Get(), mine.Get(), 0))
        << "the long block's count is not protected";
    // The listener is declared after the block and is therefore destroyed first. Unadvising here
    // ends the connection while both still exist.
    EXPECT_EQ(S_OK, listener.Unadvise());
}

TEST_F(VectorBlockTest, AnEmptyBlockAnswersNoQueryAndNoSaveWithoutASink) {
    auto block = NewBlock();
    // One variable receives all the numeric results, as this test checks return codes and not the
    // numbers.
    long l = 0;
    KQ_SNAP_TYPE snap = KQ_SNAP_NONE;
    BSTR text = nullptr;
    VARIANT a, b;
    // Both variants must start as VT_EMPTY: the checks at the end compare their types, and
    // VariantClear needs an initialised variant.
    VariantInit(&a);
    VariantInit(&b);
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, block.As(&persist));
    EXPECT_EQ(E_INVALIDARG, persist->Save(nullptr));
    EXPECT_EQ(E_FAIL, block->Snap(0, 0, 1, 1, &l, &snap, &l, &l));
    EXPECT_EQ(E_FAIL, block->EntityInfo(0, 0, 1, &l, &l, &l, &l, &l, &l, &l));
    EXPECT_EQ(E_FAIL, block->EntityInfoPnts(0, 0, 1, &l, &l, &l, &l, &l, &l, &l, &a));
    EXPECT_EQ(E_FAIL, block->EntityInfoEx(0, 0, 1, &a, &b));
    EXPECT_EQ(E_POINTER, block->TextSearch(nullptr, nullptr));
    EXPECT_EQ(E_FAIL, block->TextExtract(&text));
    EXPECT_EQ(E_FAIL, block->TextExtractRect(0, 0, 1, 1, &text));
    EXPECT_EQ(E_FAIL, block->GetFirstEntity(KQ_ENUM_ALL, -1, &l));
    EXPECT_EQ(E_FAIL, block->GetNextEntity(&l));
    // Unlike the queries above, this one succeeds on an empty block. It puts a byte array in the
    // first variant and leaves the second empty.
    EXPECT_EQ(S_OK, block->GetEntityInfo(0, &a, &b));
    EXPECT_EQ(E_INVALIDARG, block->GetTextInsideEntity(0, -1, &text));
    // Still null after all the text calls, so no string was allocated and there is none to free.
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(VT_ARRAY | VT_UI1, a.vt);
    EXPECT_EQ(VT_EMPTY, b.vt);
    VariantClear(&a);
}

TEST_F(VectorBlockTest, ISupportErrorInfoNamesTheDualInterface) {
    auto block = NewBlock();
    ComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(S_OK, block.As(&info));
    EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_IKqVectorBlock));
    // S_FALSE is a success code, so a caller has to compare the value; SUCCEEDED would accept both
    // answers.
    EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IKqVectorBlockNative));
}

TEST_F(VectorBlockTest, AContainerAddsTheBlocksCountAndOnlyTheChangeOfARepeat) {
    auto container = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IDispatch> child;
    UniqueVariant key, type = UniqueVariant::FromLong(KQ_VECTOR_BLOCK), descriptor;
    ASSERT_EQ(S_OK, container->CreateChild(key.Get(), type.Get(), VARIANT_FALSE, descriptor.Ptr(), &child));
    ComPtr<IKqVectorBlockNative> block;
    ASSERT_EQ(S_OK, child.As(&block));
    long parents = 0;
    EXPECT_EQ(S_OK, block->get_ParentCount(&parents));
    EXPECT_EQ(1, parents);

    block->AppendRectangle(0, 0, 100, 50, VARIANT_FALSE);
    block->AppendPoint(10, 10);
    ASSERT_EQ(S_OK, block->Update());
    // The rectangle and the point make 2, and the rectangle's right edge gives the 100.
    EXPECT_EQ(2, Read(container.Get(), L"EntityCount").number);
    EXPECT_EQ(100, Read(container.Get(), L"CropMaxX").number);
    block->AppendPoint(200, 10);
    ASSERT_EQ(S_OK, block->Update());
    // The block now holds 3 entities. Adding its full count again would give 2 + 3 = 5; adding the
    // difference gives 2 + 1 = 3.
    EXPECT_EQ(3, Read(container.Get(), L"EntityCount").number) << "a repeated update adds the change only";
    EXPECT_EQ(200, Read(container.Get(), L"CropMaxX").number);

    // The test's own references to the child are dropped before the container is told to remove
    // it.
    block.Reset();
    child.Reset();
    descriptor.Reset();
    EXPECT_EQ(S_OK, container->RemoveAllChildren());
}

}  // namespace
