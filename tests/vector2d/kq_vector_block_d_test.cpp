// KqVectorBlockD: its kind and interfaces, the interface forms of the Append calls where they
// differ from the long block's, the sub-block calls, AppendMeta, DIBs never packed, the calls
// that are not carried out yet, and its place under a container.
#include "vector2d/kq_vector_block_d.h"

#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/block_test.h"
#include "tests/support/com_test.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;

// Creates the block through its class ID and hands back only an interface, for tests that need
// nothing from inside the object.
ComPtr<IKqVectorBlockDNative> NewBlock() { return test::Create<IKqVectorBlockDNative>(CLSID_KqVectorBlockD); }

using LocalBlock = test::LocalBlock<CKqVectorBlockD, IKqVectorBlockDNative>;
// Gives both the native interface and the object behind it, for tests that read the recorded
// words, the sub-blocks or the DIB list.
LocalBlock NewLocalBlock() { return LocalBlock::Make(); }
using test::Read;
using test::Value;
using test::Words;

// Expected words: opcodes and ints as they are, doubles as two words, low word first.
struct W {
    std::vector<uint32_t> w;
    // Narrows to 32 bits first, so -1 becomes 0xFFFFFFFF. Returns the object itself so that a
    // record can be written as one chain ending in .w.
    W& I(int64_t v) {
        w.push_back(static_cast<uint32_t>(static_cast<int32_t>(v)));
        return *this;
    }
    // Copies the bit pattern without converting the value: 1.0 becomes 0x00000000 followed by
    // 0x3FF00000.
    W& D(double v) {
        uint64_t x;
        std::memcpy(&x, &v, 8);
        w.push_back(static_cast<uint32_t>(x));
        w.push_back(static_cast<uint32_t>(x >> 32));
        return *this;
    }
};

// Pi / 180, from degrees to radians. The results are compared bit for bit, so the expected values
// have to be computed with the same factor and precision as the recorded ones.
constexpr double kDeg = 0.017453292519943295;

using VectorBlockDTest = ServerTest;

TEST_F(VectorBlockDTest, RecordsItsKindAndAxisDirections) {
    auto block = NewBlock();
    ASSERT_TRUE(block);
    const Value id = Read(block.Get(), L"ObjectID");
    EXPECT_EQ(KQ_VECTOR_BLOCKD, id.number);
    // The cast is needed because 0x80000001 is an unsigned literal with the top bit set, while the
    // attribute type is a signed LONG.
    EXPECT_EQ(static_cast<LONG>(0x80000001), id.type);
    UniqueVariant type, name;
    ASSERT_EQ(S_OK, block->GetAttribute(UniqueBstr::Copy(L"ObjectType").Get(), type.Ptr(), name.Ptr()));
    ASSERT_EQ(VT_BSTR, name.Type());
    EXPECT_EQ(std::wstring(L"KqVectorBlockD"), name.Get().bstrVal);
    for (const wchar_t* n : {L"DirectionX", L"DirectionY"}) {
        SCOPED_TRACE(test::Narrow(n));
        const Value v = Read(block.Get(), n);
        EXPECT_EQ(VT_BOOL, v.vt);
        EXPECT_EQ(VARIANT_TRUE, v.number);
        EXPECT_EQ(KQ_HIDDEN, v.type);
    }
    // Starts at -1 so that the 0 must come from the call. The count is 0 even though the
    // attributes read above exist.
    long count = -1;
    EXPECT_EQ(S_OK, block->get_AttributeCount(&count));
    EXPECT_EQ(0, count);
    // After all the reads, the one reference left is the test's own.
    EXPECT_REF(block.Get(), 1);
}

TEST_F(VectorBlockDTest, AnswersItsInterfaces) {
    auto block = NewBlock();
    for (const IID* iid : {&IID_IKqVectorBlockD, &IID_IKqVectorBlockDNative, &IID_IKqAttribute,
                           &IID_IKqParentCollection, &IID_IKqPersistNative, &IID_IKqVisual, &IID_ISupportErrorInfo,
                           &IID_IConnectionPointContainer, &IID__IKqPelkEvents}) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, block->QueryInterface(*iid, &p));
    }
    // The long block's interfaces are refused, so a caller cannot take one kind of block for the
    // other; nor does this block accept children.
    for (const IID* iid : {&IID_IKqVectorBlock, &IID_IKqVectorBlockNative, &IID_IKqChildCollection}) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(E_NOINTERFACE, block->QueryInterface(*iid, &p));
    }
    ComPtr<IDispatch> parents;
    EXPECT_EQ(S_OK, block->get_Parents(&parents));
    EXPECT_EQ(E_FAIL, block->get_Parents(nullptr));
    ComPtr<IDispatch> attributes;
    EXPECT_EQ(S_OK, block->get_Attributes(&attributes));
    ComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(S_OK, block.As(&info));
    // Rich error information is promised for the dual interface only; the native one answers
    // S_FALSE.
    EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_IKqVectorBlockD));
    EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IKqVectorBlockDNative));
}

TEST_F(VectorBlockDTest, IsEmptyUntilSomethingHasExtents) {
    auto block = NewBlock();
    ComPtr<IKqVectorBlockD> dual;
    ASSERT_EQ(S_OK, block.As(&dual));
    // 0x5A5A is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that returned S_OK
    // without writing its result would be noticed.
    VARIANT_BOOL empty = 0x5A5A;
    EXPECT_EQ(S_OK, dual->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty);
    // A null result pointer is accepted here, while get_Parents answers E_FAIL to one.
    EXPECT_EQ(S_OK, block->IsEmpty(nullptr));
    EXPECT_EQ(S_OK, block->AppendDrawColor(0xFF, 0, 0));
    EXPECT_EQ(S_OK, block->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty) << "state records have no extents";
    // A single point is enough to end emptiness, although its extents have no width or height.
    EXPECT_EQ(S_OK, block->AppendPoint(-0.5, -0.5));
    empty = 0x5A5A;
    EXPECT_EQ(S_OK, block->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_FALSE, empty);
}

// A table of single calls, each with the result and the exact words it must leave. Where the
// result is an error the expected words are empty, so the table also shows that a refused call
// records nothing.
TEST_F(VectorBlockDTest, InterfaceFormsOfTheAppendCalls) {
    // Three points as x, y pairs. The counts handed to the calls are in points, so 3 stands for
    // these six doubles.
    double square[] = {0, 0, 4, 0, 4.5, 4};
    long counts[] = {3};
    // One ring of 4 points against a total of 3, for the case that must be refused.
    long too_many[] = {4};
    double dashes[] = {5, 2.5};
    BYTE meta[] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        std::function<HRESULT(IKqVectorBlockDNative*)> call;
        HRESULT hr;
        std::vector<uint32_t> words;
    };
    // Colours put red in the lowest byte: 0x1FF, 2, 0x103 are cut to FF, 02, 03 and stored as
    // 0x0302FF. The fill flag differs by shape: a rectangle stores the value as given, circles and
    // ellipses store 1 for VARIANT_TRUE but 0 for a plain 1, and a polygon is filled by a plain 1
    // too. Polygon records hold their bounding box before the points, here 0,0 to 4.5,4. The text
    // "ab" packs two UTF-16 units per word, 0x00620061, and a zero word follows.
    const Case cases[] = {
        {"draw colour from its components, each cut to 8 bits",
         [](IKqVectorBlockDNative* b) { return b->AppendDrawColor(0x1FF, 2, 0x103); }, S_OK,
         {VR_DRAW_COLOR, 0x0302FF}},
        {"fill colour from its components", [](IKqVectorBlockDNative* b) { return b->AppendFillColor(1, 2, 3); },
         S_OK, {VR_FILL_COLOR, 0x030201}},
        {"draw colour back", [](IKqVectorBlockDNative* b) { return b->AppendDrawColorBack(); }, S_OK,
         {VR_DRAW_COLOR_BACK}},
        {"fill colour back", [](IKqVectorBlockDNative* b) { return b->AppendFillColorBack(); }, S_OK,
         {VR_FILL_COLOR_BACK}},
        {"a fractional line width", [](IKqVectorBlockDNative* b) { return b->AppendLineWidth(0.35); }, S_OK,
         W().I(VR_LINE_WIDTH).D(0.35).w},
        {"the initial width -1 writes nothing", [](IKqVectorBlockDNative* b) { return b->AppendLineWidth(-1.0); },
         S_OK, {}},
        {"a double dash list", [&](IKqVectorBlockDNative* b) { return b->AppendLineDash(2, dashes); }, S_OK,
         W().I(VR_LINE_DASH).I(2).D(5).D(2.5).w},
        {"filled rectangle stores VARIANT_TRUE sign-extended",
         [](IKqVectorBlockDNative* b) { return b->AppendRectangle(1, 2, 3, 4, VARIANT_TRUE); }, S_OK,
         W().I(VR_RECTANGLE).D(1).D(2).D(3).D(4).I(-1).w},
        {"a rectangle with 1 stores 1", [](IKqVectorBlockDNative* b) { return b->AppendRectangle(1, 2, 3, 4, 1); },
         S_OK, W().I(VR_RECTANGLE).D(1).D(2).D(3).D(4).I(1).w},
        {"a circle with VARIANT_TRUE stores 1",
         [](IKqVectorBlockDNative* b) { return b->AppendCircle(1, 2, 3, VARIANT_TRUE); }, S_OK,
         W().I(VR_CIRCLE).D(1).D(2).D(3).I(1).w},
        {"a circle with 1 is not filled", [](IKqVectorBlockDNative* b) { return b->AppendCircle(1, 2, 3, 1); }, S_OK,
         W().I(VR_CIRCLE).D(1).D(2).D(3).I(0).w},
        {"an ellipse with 1 is not filled, its rotation single-precision radians",
         [](IKqVectorBlockDNative* b) { return b->AppendEllipse(1, 2, 3, 4, 30, 1); }, S_OK,
         W().I(VR_ELLIPSE).D(1).D(2).D(3).D(4).D(static_cast<float>(30 * kDeg)).I(0).w},
        {"an ellipse with VARIANT_TRUE stores 1",
         [](IKqVectorBlockDNative* b) { return b->AppendEllipse(1, 2, 3, 4, 0, VARIANT_TRUE); }, S_OK,
         W().I(VR_ELLIPSE).D(1).D(2).D(3).D(4).D(0).I(1).w},
        {"an arc with double radians",
         [](IKqVectorBlockDNative* b) { return b->AppendArc(0, 0, 10, 5, 30, 90, 45); }, S_OK,
         W().I(VR_ARC).D(0).D(0).D(10).D(5).D(30 * kDeg).D(90 * kDeg).D(45 * kDeg).w},
        {"a polygon filled by any non-zero value",
         [&](IKqVectorBlockDNative* b) { return b->AppendPolygon(3, square, 1); }, S_OK,
         W().I(VR_POLYGON_FILLED).I(3).D(0).D(0).D(4.5).D(4).D(0).D(0).D(4).D(0).D(4.5).D(4).w},
        {"a poly-polygon", [&](IKqVectorBlockDNative* b) { return b->AppendPolyPolygon(1, counts, 3, square, 0); },
         S_OK, W().I(VR_POLYPOLYGON).I(1).I(3).D(0).D(0).D(4.5).D(4).I(3).D(0).D(0).D(4).D(0).D(4.5).D(4).w},
        {"StartClipRegion has no even-odd word", [&](IKqVectorBlockDNative* b) { return b->StartClipRegion(1, square); },
         S_OK, W().I(VR_CLIP_START).I(1).D(0).D(0).w},
        {"AppendClipRegion has no even-odd word",
         [&](IKqVectorBlockDNative* b) { return b->AppendClipRegion(1, square + 2); }, S_OK,
         W().I(VR_CLIP_APPEND).I(1).D(4).D(0).w},
        {"EndClipRegion without a region still writes", [](IKqVectorBlockDNative* b) { return b->EndClipRegion(); },
         S_OK, {VR_CLIP_END}},
        {"a text", [](IKqVectorBlockDNative* b) { return b->AppendText(1, 2, UniqueBstr::Copy(L"ab").Get()); }, S_OK,
         W().I(VR_TEXT).I(2).D(1).D(2).I(0x00620061).I(0).w},
        {"the vector text is not kept",
         [](IKqVectorBlockDNative* b) { return b->AppendVectorTextStart(UniqueBstr::Copy(L"xyz").Get()); }, S_OK,
         {VR_VECTOR_TEXT_START}},
        {"an entity with a 64-bit handle", [](IKqVectorBlockDNative* b) { return b->AppendEntity(5, 7, 9); }, S_OK,
         {VR_ENTITY64, 5, 7, 9}},
        {"AppendMeta is taken and ignored",
         [&](IKqVectorBlockDNative* b) { return b->AppendMeta(0, 0, 10, 10, 4, meta); }, S_OK, {}},
        {"AppendMeta ignores even what it could not take",
         [](IKqVectorBlockDNative* b) { return b->AppendMeta(0, 0, 10, 10, -4, nullptr); }, S_OK, {}},
        {"a negative count", [&](IKqVectorBlockDNative* b) { return b->AppendPolygon(-3, square, 0); }, E_INVALIDARG,
         {}},
        {"a null array with a count", [](IKqVectorBlockDNative* b) { return b->AppendBezier(2, nullptr); },
         E_INVALIDARG, {}},
        {"counts past the total",
         [&](IKqVectorBlockDNative* b) { return b->AppendPolyPolygon(1, too_many, 3, square, 0); }, E_INVALIDARG, {}},
        {"a null dash list with a count", [](IKqVectorBlockDNative* b) { return b->AppendLineDash(2, nullptr); },
         E_INVALIDARG, {}},
        {"a negative LOGFONT size", [&](IKqVectorBlockDNative* b) { return b->AppendLogFont(-1, meta); },
         E_INVALIDARG, {}},
        {"a null DIB with a size",
         [](IKqVectorBlockDNative* b) { return b->AppendDib(0, 0, 1, 1, 40, nullptr, 0); }, E_INVALIDARG, {}},
        {"a fill pattern past its buffer",
         [&](IKqVectorBlockDNative* b) { return b->DefineFillPattern(0, 32, 1, 2, meta); }, E_INVALIDARG, {}},
        {"the sub-block calls write no record",
         [](IKqVectorBlockDNative* b) {
             // The results of these first three calls are not looked at; the case checks the last
             // one's result and that none of the four leaves a word.
             b->AppendSubBlock(UniqueBstr::Copy(L"A").Get(), nullptr, 0, 0);
             b->AppendSubBlockAttribute(UniqueBstr::Copy(L"T").Get(), UniqueBstr::Copy(L"V").Get());
             b->AppendSubBlockExtraData(nullptr, 0, 0, 0, 0, 1, 1, 1);
             return b->AppendSubBlockEnd();
         },
         S_OK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh block for each case, so the words compared come from that one call and no state
        // carries over.
        LocalBlock b = NewLocalBlock();
        EXPECT_EQ(c.hr, c.call(b.native.Get()));
        EXPECT_EQ(c.words, Words(b.object));
    }
}

TEST_F(VectorBlockDTest, TheSubBlockCallsKeepWhatTheyAreGiven) {
    LocalBlock b = NewLocalBlock();
    // Without an open sub-block the call still succeeds but its values go nowhere, so S_OK does
    // not prove that anything was stored.
    EXPECT_EQ(S_OK, b.native->AppendSubBlockExtraData(UniqueBstr::Copy(L"early").Get(), 1, 2, 3, 4, 5, 6, 7))
        << "before any sub-block";
    EXPECT_EQ(S_OK, b.native->AppendSubBlockAttribute(UniqueBstr::Copy(L"T").Get(), UniqueBstr::Copy(L"V").Get()));
    EXPECT_TRUE(b.object->SubBlocks().Items().empty());

    // Opens the sub-block that the following attribute and extra data calls fill, until
    // AppendSubBlockEnd closes it.
    EXPECT_EQ(S_OK, b.native->AppendSubBlock(UniqueBstr::Copy(L"DOOR").Get(), UniqueBstr::Copy(L"src").Get(), 2, 8));
    EXPECT_EQ(S_OK, b.native->AppendSubBlockAttribute(UniqueBstr::Copy(L"WIDTH").Get(), UniqueBstr::Copy(L"90").Get()));
    EXPECT_EQ(S_OK, b.native->AppendSubBlockExtraData(UniqueBstr::Copy(L"2A").Get(), 90, 10, 20, 0, 2, 2, 1));
    EXPECT_EQ(S_OK, b.native->AppendSubBlockEnd());
    // Comes after the end and is dropped like the early calls, which is why only the WIDTH tag is
    // expected below.
    EXPECT_EQ(S_OK, b.native->AppendSubBlockAttribute(UniqueBstr::Copy(L"LATE").Get(), UniqueBstr::Copy(L"x").Get()));

    ASSERT_EQ(1u, b.object->SubBlocks().Items().size());
    // Closing clears the current sub-block but keeps the finished one in the list.
    EXPECT_EQ(nullptr, b.object->SubBlocks().Current());
    const VectorSubBlock& s = b.object->SubBlocks().Items()[0];
    EXPECT_EQ(L"DOOR", s.Name);
    EXPECT_EQ(L"src", s.Source);
    // The handle arrives with the extra data, not with AppendSubBlock. The handle "early" from the
    // call before any sub-block must not turn up here.
    EXPECT_EQ(L"2A", s.Handle);
    EXPECT_EQ(2, s.DefinitionState);
    EXPECT_EQ(8, s.Flags);
    // The order of the arguments after the handle: rotation 90, insertion point 10, 20, 0, then
    // scales 2, 2, 1. The differing values would reveal most swaps between them.
    EXPECT_EQ((std::vector<double>{90, 10, 20, 0, 2, 2, 1}),
              (std::vector<double>{s.Rotation, s.InsertX, s.InsertY, s.InsertZ, s.ScaleX, s.ScaleY, s.ScaleZ}));
    ASSERT_EQ(1u, s.Tags.size());
    EXPECT_EQ(L"90", s.Tags.at(L"WIDTH"));
}

TEST_F(VectorBlockDTest, DibsAreNeverPackedWhateverTheBlockAllows) {
    // Large and all zeros, so packing would pay off at once if it were ever tried.
    std::vector<BYTE> dib(200000, 0);
    LocalBlock b = NewLocalBlock();
    const UniqueVariant allow = UniqueVariant::FromBool(true);
    // Set before AppendDib, so the permission is already in place when the DIB arrives.
    ASSERT_EQ(S_OK, b.native->PutAttribute(UniqueBstr::Copy(L"AllowRasterCompression").Get(), allow.Get(), 0));
    ASSERT_EQ(S_OK, b.native->AppendDib(0, 0, 10, 10, static_cast<long>(dib.size()), dib.data(), 0));
    ASSERT_EQ(1u, b.object->Writer().Dibs.size());
    EXPECT_EQ(0, b.object->Writer().Dibs[0].Packed);
    // The stored size is still the full 200000 bytes, which agrees with the unpacked flag.
    EXPECT_EQ(static_cast<int32_t>(dib.size()), b.object->Writer().Dibs[0].Size);
}

// Pins the exact answer of every query on a block with no records. They are not uniform: most give
// E_FAIL, but a missing sink or a bad argument gives E_INVALIDARG, TextSearch with null pointers
// gives E_POINTER, and GetEntityInfo succeeds.
TEST_F(VectorBlockDTest, AnEmptyBlockAnswersNoQueryAndNoSaveWithoutASink) {
    auto block = NewBlock();
    long l = 0;
    double d = 0;
    KQ_SNAP_TYPE snap = KQ_SNAP_NONE;
    BSTR text = nullptr;
    VARIANT a, b;
    // These are raw VARIANTs with no wrapper, so they must be set to VT_EMPTY before any call may
    // write to or release them.
    VariantInit(&a);
    VariantInit(&b);
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, block.As(&persist));
    EXPECT_EQ(E_INVALIDARG, persist->Save(nullptr));
    EXPECT_EQ(E_FAIL, block->Snap(0, 0, 1, 1.5, &l, &snap, &d, &d));
    EXPECT_EQ(E_FAIL, block->EntityInfo(0, 0, 1, &l, &l, &l, &l, &l, &l, &d));
    EXPECT_EQ(E_FAIL, block->EntityInfoPnts(0, 0, 1, &l, &l, &l, &l, &l, &l, &d, &a));
    EXPECT_EQ(E_FAIL, block->EntityInfoEx(0, 0, 1, &a, &b));
    EXPECT_EQ(E_POINTER, block->TextSearch(nullptr, nullptr));
    EXPECT_EQ(E_FAIL, block->TextExtract(&text));
    EXPECT_EQ(E_FAIL, block->TextExtractRect(0, 0, 1, 1, &text));
    EXPECT_EQ(E_FAIL, block->GetFirstEntity(KQ_ENUM_ALL, -1, &l));
    EXPECT_EQ(E_FAIL, block->GetNextEntity(&l));
    // Succeeds even with no entity enumerated: a receives a byte array, while b, meant for the
    // points, stays empty.
    EXPECT_EQ(S_OK, block->GetEntityInfo(0, &a, &b));
    EXPECT_EQ(E_INVALIDARG, block->GetTextInsideEntity(0, -1, &text));
    // The pointer is still null after all the failing text calls, so none of them left a string
    // that would need freeing.
    EXPECT_EQ(nullptr, text);
    // The enumeration's record of no entity yet, and no points.
    EXPECT_EQ(VT_ARRAY | VT_UI1, a.vt);
    EXPECT_EQ(VT_EMPTY, b.vt);
    // Frees the byte array by hand. The other VARIANT was just checked to be empty and owns
    // nothing.
    VariantClear(&a);
}

TEST_F(VectorBlockDTest, IsMadeAsAContainersChildOfType1206) {
    auto container = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IDispatch> child;
    UniqueVariant key, type = UniqueVariant::FromLong(KQ_VECTOR_BLOCKD), descriptor;
    // The child's class is chosen by the number in type alone; the key is passed as it was
    // default-constructed.
    ASSERT_EQ(S_OK, container->CreateChild(key.Get(), type.Get(), VARIANT_FALSE, descriptor.Ptr(), &child));
    ComPtr<IKqVectorBlockDNative> block;
    ASSERT_EQ(S_OK, child.As(&block));
    long parents = 0;
    EXPECT_EQ(S_OK, block->get_ParentCount(&parents));
    // Creating the child also links it: the container is its one parent without a separate call.
    EXPECT_EQ(1, parents);
    EXPECT_EQ(KQ_VECTOR_BLOCKD, Read(block.Get(), L"ObjectID").number);
    // Lets go of everything the test holds on the child before the container is emptied, so that
    // RemoveAllChildren runs with no reference of the test's own in the way.
    block.Reset();
    child.Reset();
    descriptor.Reset();
    EXPECT_EQ(S_OK, container->RemoveAllChildren());
}

}  // namespace
