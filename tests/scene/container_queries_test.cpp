// The container's text queries over its children, through one and two levels of containers
// with scaled links: extraction with and without a rectangle, and search with find next.
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/metafile_bits.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;

using ContainerQueriesTest = ServerTest;

// An EMF with one text record per text, each at its own point.
struct Placed {
    // Points at the caller's literal without copying it, which is enough because TextEmf uses it
    // at once.
    const wchar_t* text;
    int x, y;
};
std::vector<BYTE> TextEmf(std::initializer_list<Placed> texts) {
    // Without a file name the metafile is kept in memory, and without a reference device it takes
    // its measures from the display.
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    // An empty list records no text at all; that is how the tests make a child that has none.
    for (const Placed& t : texts) ExtTextOutW(dc, t.x, t.y, 0, nullptr, t.text, static_cast<UINT>(wcslen(t.text)), nullptr);
    return test::EmfBits(CloseEnhMetaFile(dc));
}

// A meta block holding the texts, created under node with the given key; its link descriptor
// through *link when asked for.
ComPtr<IKqMetaBlockNative> AddMeta(IKqContainer* node, const wchar_t* key, std::initializer_list<Placed> texts,
                                   ComPtr<IKqDescriptorNative>* link = nullptr) {
    // The key is a string, and the tests name their children in the order in which they expect the
    // texts.
    UniqueVariant index = UniqueVariant::FromString(key), type = UniqueVariant::FromLong(KQ_META_BLOCK);
    UniqueVariant descriptor;
    ComPtr<IDispatch> child;
    EXPECT_EQ(S_OK, node->CreateChild(index.Get(), type.Get(), VARIANT_FALSE, descriptor.Ptr(), &child));
    // When no descriptor comes back, *link stays as it was, normally null. Tests that go on to
    // scale or move the link assert it first.
    if (link && descriptor.Type() == VT_DISPATCH) descriptor.Get().pdispVal->QueryInterface(IID_PPV_ARGS(link->GetAddressOf()));
    ComPtr<IKqMetaBlockNative> meta;
    EXPECT_EQ(S_OK, child.As(&meta));
    std::vector<BYTE> bytes = TextEmf(texts);
    RECT extent{0, 0, 1000, 1000};
    // The storage is set up with the full size before any data arrives. Here the bytes then follow
    // in a single piece of exactly that size.
    EXPECT_EQ(S_OK, meta->CreateMetaStorage(static_cast<long>(bytes.size()), &extent, MM_TEXT, VARIANT_TRUE));
    EXPECT_EQ(S_OK, meta->AppendMetaData(static_cast<long>(bytes.size()), bytes.data()));
    return meta;
}

// Works like AddMeta, but link is required: it is dereferenced as soon as a descriptor comes back.
ComPtr<IKqContainer> AddContainer(IKqContainer* node, const wchar_t* key, ComPtr<IKqDescriptorNative>* link) {
    UniqueVariant index = UniqueVariant::FromString(key), type = UniqueVariant::FromLong(KQ_CONTAINER);
    UniqueVariant descriptor;
    ComPtr<IDispatch> child;
    EXPECT_EQ(S_OK, node->CreateChild(index.Get(), type.Get(), VARIANT_FALSE, descriptor.Ptr(), &child));
    if (descriptor.Type() == VT_DISPATCH) descriptor.Get().pdispVal->QueryInterface(IID_PPV_ARGS(link->GetAddressOf()));
    ComPtr<IKqContainer> inner;
    EXPECT_EQ(S_OK, child.As(&inner));
    return inner;
}

// The BSTR goes both in and out: the container may add to the start text or hand back another
// string, and whichever one is there at the end is freed here. expected is checked inside, so a
// caller only compares the text.
std::wstring Extract(IKqContainer* node, HRESULT expected, const wchar_t* start = nullptr) {
    BSTR text = start ? SysAllocString(start) : nullptr;
    EXPECT_EQ(expected, node->TextExtract(&text));
    // Taking the length from the BSTR keeps any null characters inside the text. "<null>" makes a
    // missing string differ from an empty one.
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : L"<null>";
    SysFreeString(text);
    return out;
}

TEST_F(ContainerQueriesTest, TextExtractJoinsEveryChildsTextWithLineBreaks) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    EXPECT_EQ(L"<null>", Extract(node.Get(), E_FAIL)) << "no child answered";
    AddMeta(node.Get(), L"a", {{L"Hall", 10, 10}});
    AddMeta(node.Get(), L"b", {});
    AddMeta(node.Get(), L"c", {{L"Bath", 10, 10}, {L"Sink", 20, 20}});
    // Every text record ends in a space and every child in a line break: "Hall " and a break,
    // nothing and a break, then "Bath Sink " and a break.
    EXPECT_EQ(L"Hall \r\n\r\nBath Sink \r\n", Extract(node.Get(), S_OK)) << "a child without text adds a line break";
    // The children's text is added behind what the caller passed in.
    EXPECT_EQ(L"Plan: Hall \r\n\r\nBath Sink \r\n", Extract(node.Get(), S_OK, L"Plan: "));
    EXPECT_EQ(E_POINTER, node->TextExtract(nullptr));

    auto quiet = test::Create<IKqContainer>(CLSID_KqContainer);
    AddMeta(quiet.Get(), L"a", {});
    // Line breaks alone don't count as text, so they aren't added to the caller's string either.
    EXPECT_EQ(L"Plan", Extract(quiet.Get(), E_FAIL, L"Plan")) << "no child gave text: E_FAIL, the text as it was";
}

TEST_F(ContainerQueriesTest, ARectangleIsMappedIntoEachChildThroughItsLinkAtEveryLevel) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IKqDescriptorNative> inner_link, meta_link;
    auto inner = AddContainer(node.Get(), L"inner", &inner_link);
    ASSERT_TRUE(inner_link);
    // Lengths double on the way out of the inner container, so a query halves its coordinates on
    // the way in: 2100 becomes 1050.
    ASSERT_EQ(S_OK, inner_link->Scale(KQ_POST_MULTIPLY, 2, 2, 1));
    AddMeta(inner.Get(), L"m", {{L"Near", 10, 10}, {L"Far", 400, 400}}, &meta_link);
    ASSERT_TRUE(meta_link);
    ASSERT_EQ(S_OK, meta_link->Translate(KQ_POST_MULTIPLY, 1000, 0, 0));
    // The rectangle (2000, 0)-(2100, 100) of the top container is (1000, 0)-(1050, 50) in the
    // inner one and (0, 0)-(50, 50) in the meta block, where only "Near" lies.
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, node->TextExtractRect(2000, 0, 2100, 100, &text));
    // There are two line breaks because each level adds one: the inner container after the meta
    // block, the outer one after the inner container.
    EXPECT_STREQ(L"Near \r\n\r\n", text);
    SysFreeString(text);
    // The pointer is both input and output and its string has just been freed, so it must be null
    // before the next call.
    text = nullptr;
    // Halved and then moved by -1000, this rectangle lies at x from -1000 to -950 in the meta
    // block, away from both texts. The call still succeeds, unlike TextExtract on a container
    // whose children have no text.
    ASSERT_EQ(S_OK, node->TextExtractRect(0, 0, 100, 100, &text));
    EXPECT_STREQ(L"\r\n\r\n", text) << "the meta block answers with nothing there";
    SysFreeString(text);
}

// A search's parameters and result objects, and the result's entries read back.
struct Search {
    Search() {
        auto params = test::Create<IKqAttribute>(CLSID_KqAttribute);
        result = test::Create<IKqAttribute>(CLSID_KqAttribute);
        EXPECT_EQ(S_OK, params.As(&p));
        EXPECT_EQ(S_OK, result.As(&r));
        UniqueBstr search = UniqueBstr::Copy(L"Search");
        EXPECT_EQ(S_OK, params->PutAttribute(search.Get(), UniqueVariant::FromString(L"door").Get(), 0));
    }
    long MinX() const {
        UniqueBstr key = UniqueBstr::Copy(L"MinX");
        UniqueVariant v;
        EXPECT_EQ(S_OK, result->GetAttribute(key.Get(), nullptr, v.Receive()));
        return v.Get().lVal;
    }
    // The result's entries other than the box, sorted.
    std::vector<std::wstring> Keys() const {
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(S_OK, result->get__EnumAttributes(&unknown));
        ComPtr<IEnumVARIANT> names;
        EXPECT_EQ(S_OK, unknown.As(&names));
        std::vector<std::wstring> keys;
        UniqueVariant name;
        while (names && names->Next(1, name.Receive(), nullptr) == S_OK) {
            const std::wstring text(name.Get().bstrVal, SysStringLen(name.Get().bstrVal));
            if (text != L"MinX" && text != L"MinY" && text != L"MaxX" && text != L"MaxY") keys.push_back(text);
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    ComPtr<IKqAttribute> result;
    ComPtr<IDispatch> p, r;
};

TEST_F(ContainerQueriesTest, TextSearchWalksTheHitsChildByChildThroughEveryLevel) {
    // Every block numbers its hits from 1, so each child's first hit has the key "1" within it.
    struct Case {
        const char* label;
        bool nested;  // the blocks in a container "Plan" under the top one
    };
    for (const Case& c : {Case{"one level", false}, Case{"two levels", true}}) {
        SCOPED_TRACE(c.label);
        auto top = test::Create<IKqContainer>(CLSID_KqContainer);
        ComPtr<IKqContainer> node = top;
        ComPtr<IKqDescriptorNative> link;
        if (c.nested) node = AddContainer(top.Get(), L"Plan", &link);
        AddMeta(node.Get(), L"Walls", {{L"Door one", 10, 10}, {L"Door three", 50, 50}});
        AddMeta(node.Get(), L"Doors", {{L"Door two", 30, 30}});
        Search s;
        const std::wstring in = c.nested ? L"Plan/" : L"";
        ASSERT_EQ(S_OK, top->TextSearch(s.p.Get(), s.r.Get()));
        EXPECT_EQ(10, s.MinX());
        ASSERT_EQ(S_OK, top->TextSearch(s.p.Get(), s.r.Get()));
        EXPECT_EQ(50, s.MinX()) << "the first block's next hit";
        ASSERT_EQ(S_OK, top->TextSearch(s.p.Get(), s.r.Get()));
        EXPECT_EQ(30, s.MinX()) << "the second block's first hit";
        EXPECT_EQ(E_FAIL, top->TextSearch(s.p.Get(), s.r.Get()));
        EXPECT_EQ((std::vector<std::wstring>{in + L"Doors/1", in + L"Walls/1", in + L"Walls/2"}), s.Keys());
    }
}

TEST_F(ContainerQueriesTest, TextSearchChecksItsArgumentsAndABlockOnItsOwnKeepsItsKeys) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    auto meta = AddMeta(node.Get(), L"a", {{L"Door one", 10, 10}});
    Search s;
    EXPECT_EQ(E_POINTER, node->TextSearch(nullptr, s.r.Get()));
    EXPECT_EQ(E_POINTER, node->TextSearch(s.p.Get(), nullptr));
    auto empty = test::Create<IKqContainer>(CLSID_KqContainer);
    EXPECT_EQ(E_FAIL, empty->TextSearch(s.p.Get(), s.r.Get()));
    ASSERT_EQ(S_OK, meta->TextSearch(s.p.Get(), s.r.Get()));
    EXPECT_EQ(std::vector<std::wstring>{L"1"}, s.Keys());
    ASSERT_EQ(S_OK, node->TextSearch(s.p.Get(), s.r.Get())) << "the container's key is another";
    EXPECT_EQ((std::vector<std::wstring>{L"1", L"a/1"}), s.Keys());
}

}  // namespace

namespace {

// A long 2D block with one line, created under node; its link through *link.
ComPtr<IKqVectorBlockNative> AddLine(IKqContainer* node, long x1, long y1, long x2, long y2,
                                     ComPtr<IKqDescriptorNative>* link) {
    // index stays empty, so unlike AddMeta the child is created without a key of its own.
    UniqueVariant index, type = UniqueVariant::FromLong(KQ_VECTOR_BLOCK), descriptor;
    ComPtr<IDispatch> child;
    EXPECT_EQ(S_OK, node->CreateChild(index.Get(), type.Get(), VARIANT_FALSE, descriptor.Ptr(), &child));
    if (descriptor.Type() == VT_DISPATCH) descriptor.Get().pdispVal->QueryInterface(IID_PPV_ARGS(link->GetAddressOf()));
    ComPtr<IKqVectorBlockNative> block;
    EXPECT_EQ(S_OK, child.As(&block));
    EXPECT_EQ(S_OK, block->AppendLine(x1, y1, x2, y2));
    EXPECT_EQ(S_OK, block->Update());
    return block;
}

struct SnapAnswer {
    HRESULT hr;
    long primitive;
    KQ_SNAP_TYPE actual;
    long x, y;
};

SnapAnswer SnapAt(IKqContainer* node, long x, long y, long dist) {
    // The outputs start at 7 so that a test can tell values the container cleared to 0 from values
    // it never touched.
    SnapAnswer a{E_UNEXPECTED, 7, static_cast<KQ_SNAP_TYPE>(7), 7, 7};
    a.hr = node->Snap(x, y, KQ_SNAP_ENDPOINT, dist, &a.primitive, &a.actual, &a.x, &a.y);
    return a;
}

// Scaled by 2 into the container: the point (100, 100) and the distance 10 are (50, 50) and 5
// in the block, and the end point (52, 48) comes back as (104, 96).
TEST_F(ContainerQueriesTest, SnapMapsThePointAndDistanceIntoTheChildAndTheAnswerBack) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IKqDescriptorNative> link;
    AddLine(node.Get(), 52, 48, 300, 300, &link);
    ASSERT_EQ(S_OK, link->Scale(KQ_POST_MULTIPLY, 2, 2, 1));
    // In the block the end point is 2 away in x and in y, so sqrt(8), about 2.83, which is within
    // the mapped distance of 5.
    SnapAnswer a = SnapAt(node.Get(), 100, 100, 10);
    ASSERT_EQ(S_OK, a.hr);
    EXPECT_EQ(KQ_SNAP_ENDPOINT, a.actual);
    EXPECT_EQ(104, a.x);
    EXPECT_EQ(96, a.y);
    a = SnapAt(node.Get(), 100, 100, 4);
    EXPECT_EQ(E_FAIL, a.hr) << "2.8 block units away: not within 2";
    // After a search without a hit the outputs are cleared: the 7s that SnapAt put in are gone.
    EXPECT_EQ(0, a.primitive);
    EXPECT_EQ(KQ_SNAP_NONE, a.actual);
    EXPECT_EQ(0, a.x);
    EXPECT_EQ(0, a.y);

    long p = 7, x = 7, y = 7;
    KQ_SNAP_TYPE t = static_cast<KQ_SNAP_TYPE>(7);
    // Fails as well, but before any output is written, unlike the search above that ran and found
    // nothing.
    EXPECT_EQ(E_FAIL, node->Snap(100, 100, KQ_SNAP_NONE, 10, &p, &t, &x, &y));
    EXPECT_EQ(7, x) << "no snapping type: the outputs stay";
    EXPECT_EQ(E_POINTER, node->Snap(100, 100, KQ_SNAP_ENDPOINT, 10, nullptr, &t, &x, &y));
    auto empty = test::Create<IKqContainer>(CLSID_KqContainer);
    // With no child to ask, the outputs are cleared just as after a miss.
    a = SnapAt(empty.Get(), 1, 1, 1);
    EXPECT_EQ(E_FAIL, a.hr);
    EXPECT_EQ(0, a.x);
}

// A nested container is asked through its link like a block.
TEST_F(ContainerQueriesTest, ANestedContainerIsQueriedThroughItsLink) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IKqDescriptorNative> inner_link, block_link;
    auto inner = AddContainer(node.Get(), L"inner", &inner_link);
    ASSERT_EQ(S_OK, inner_link->Translate(KQ_POST_MULTIPLY, 1000, 0, 0));
    AddLine(inner.Get(), 10, 10, 50, 50, &block_link);
    // 1011 becomes 11 in the inner container, one unit from the line's end at 10. The answer is
    // moved back by the same 1000, which gives 1010.
    const SnapAnswer a = SnapAt(node.Get(), 1011, 10, 3);
    ASSERT_EQ(S_OK, a.hr);
    EXPECT_EQ(1010, a.x);
    EXPECT_EQ(10, a.y);
    // Here x becomes -989 inside the inner container, far from the line, so an answer would mean
    // that the link had been ignored.
    EXPECT_EQ(E_FAIL, SnapAt(node.Get(), 11, 10, 3).hr) << "where the nested container is not drawn";

    // Snap2 in the frame of a view that shows the drawing at half size.
    auto view = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    ASSERT_EQ(S_OK, view->Scale(KQ_POST_MULTIPLY, 0.5, 0.5, 1));
    ComPtr<IDispatch> view_dispatch;
    ASSERT_EQ(S_OK, view.As(&view_dispatch));
    long p = 0, x = 0, y = 0;
    KQ_SNAP_TYPE t = KQ_SNAP_NONE;
    // At half size (506, 5) is (1012, 10) in the drawing and the distance 2 becomes 4. The end
    // point (1010, 10) is 2 away, and it comes back halved as (505, 5).
    ASSERT_EQ(S_OK, node->Snap2(view_dispatch.Get(), 506, 5, KQ_SNAP_ENDPOINT, 2, &p, &t, &x, &y));
    EXPECT_EQ(505, x);
    EXPECT_EQ(5, y);
    // Supports IDispatch but is no descriptor, so it can't serve as a view and is refused like
    // null.
    auto bag = test::Create<IDispatch>(CLSID_KqAttribute);
    EXPECT_EQ(E_INVALIDARG, node->Snap2(bag.Get(), 506, 5, KQ_SNAP_ENDPOINT, 2, &p, &t, &x, &y));
    EXPECT_EQ(E_INVALIDARG, node->Snap2(nullptr, 506, 5, KQ_SNAP_ENDPOINT, 2, &p, &t, &x, &y));
}

TEST_F(ContainerQueriesTest, SnapDTruncatesThePointForALongBlock) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IKqDescriptorNative> link;
    AddLine(node.Get(), 10, 20, 300, 300, &link);
    long p = 0;
    KQ_SNAP_TYPE t = KQ_SNAP_NONE;
    double x = 0, y = 0;
    // Untruncated, the point would be about 1.27 from the line's end at (10, 20), more than the
    // allowed 1.0. Cut to (10, 20) it hits exactly, so the success itself shows the truncation.
    ASSERT_EQ(S_OK, node->SnapD(10.9, 20.9, KQ_SNAP_ENDPOINT, 1.0, &p, &t, &x, &y));
    EXPECT_EQ(10.0, x);
    EXPECT_EQ(20.0, y);
}

TEST_F(ContainerQueriesTest, EntityInfoThatFindsNothingClearsOnlyThePrimitiveType) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IKqDescriptorNative> link;
    AddLine(node.Get(), 0, 0, 100, 0, &link);
    long primitive = 0, layer = 0, draw = 0, fill = 0, pen = 0, style = 0, width = 0;
    // The point is one unit from the line and the distance allowed is 2, so the line is found. The
    // second query, at 90 units, misses it.
    ASSERT_EQ(S_OK, node->EntityInfo(50, 1, 2, &primitive, &layer, &draw, &fill, &pen, &style, &width));
    EXPECT_NE(0, primitive);
    // A non-zero value, so that the 0 expected below can only come from the call that fails.
    primitive = 5;
    layer = 1234;
    EXPECT_EQ(E_FAIL, node->EntityInfo(50, 90, 2, &primitive, &layer, &draw, &fill, &pen, &style, &width));
    EXPECT_EQ(0, primitive);
    EXPECT_EQ(E_POINTER, node->EntityInfo(50, 1, 2, &primitive, nullptr, &draw, &fill, &pen, &style, &width));
}

}  // namespace

namespace {

// A template because text blocks and 2D blocks have separate interfaces that both offer
// TextExtract. Unlike Extract it turns a missing string into an empty one, so that the result can
// be joined directly.
template <class I>
std::wstring OwnText(I* block) {
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, block->TextExtract(&text));
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return out;
}

// A text block and a 2D block side by side: each child's own text, then a line break, in key
// order; a search finds the text block's text.
TEST_F(ContainerQueriesTest, TextBlocksAreExtractedAndSearchedAmongTheOtherKinds) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    UniqueVariant a = UniqueVariant::FromString(L"a"), b = UniqueVariant::FromString(L"b");
    UniqueVariant text_type = UniqueVariant::FromLong(KQ_TEXT_BLOCK), vector_type = UniqueVariant::FromLong(KQ_VECTOR_BLOCK);
    ComPtr<IDispatch> first, second;
    // The link descriptor isn't needed here, and null may be passed in its place.
    ASSERT_EQ(S_OK, node->CreateChild(a.Get(), text_type.Get(), VARIANT_FALSE, nullptr, &first));
    ASSERT_EQ(S_OK, node->CreateChild(b.Get(), vector_type.Get(), VARIANT_FALSE, nullptr, &second));
    ComPtr<IKqTextBlockNative> text;
    ComPtr<IKqVectorBlockNative> vector;
    ASSERT_EQ(S_OK, first.As(&text));
    ASSERT_EQ(S_OK, second.As(&vector));
    UniqueBstr living = UniqueBstr::Copy(L"Living room"), garden = UniqueBstr::Copy(L"Garden");
    ASSERT_EQ(S_OK, text->AppendStandardText(10, 10, living.Get()));
    ASSERT_EQ(S_OK, vector->AppendTextElement(20, 20, 80, 30, 0, 10, 0, garden.Get()));

    const std::wstring text_own = OwnText(text.Get());
    const std::wstring vector_own = OwnText(vector.Get());
    // Makes sure that the comparison below isn't between two texts that both lack the words.
    EXPECT_NE(std::wstring::npos, text_own.find(L"Living room"));
    // The expected text is put together from what the blocks answer themselves, so this checks
    // only the joining and the order, not how each kind of block lays out its text.
    EXPECT_EQ(text_own + L"\r\n" + vector_own + L"\r\n", Extract(node.Get(), S_OK));

    auto params = test::Create<IKqAttribute>(CLSID_KqAttribute);
    auto result = test::Create<IDispatch>(CLSID_KqAttribute);
    UniqueBstr search = UniqueBstr::Copy(L"Search");
    ASSERT_EQ(S_OK, params->PutAttribute(search.Get(), UniqueVariant::FromString(L"living").Get(), 0));
    ComPtr<IDispatch> p;
    ASSERT_EQ(S_OK, params.As(&p));
    EXPECT_EQ(S_OK, node->TextSearch(p.Get(), result.Get()));
}

}  // namespace
