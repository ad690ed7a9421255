// The container's text queries over its children, through one and two levels of containers
// with scaled links: extraction with and without a rectangle, and search with find next.
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/metafile_bits.h"

#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;

using ContainerQueriesTest = ServerTest;

// An EMF with one text record per text, each at its own point.
struct Placed {
    const wchar_t* text;
    int x, y;
};
std::vector<BYTE> TextEmf(std::initializer_list<Placed> texts) {
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    for (const Placed& t : texts) ExtTextOutW(dc, t.x, t.y, 0, nullptr, t.text, static_cast<UINT>(wcslen(t.text)), nullptr);
    return test::EmfBits(CloseEnhMetaFile(dc));
}

// A meta block holding the texts, created under node with the given key; its link descriptor
// through *link when asked for.
ComPtr<IKqMetaBlockNative> AddMeta(IKqContainer* node, const wchar_t* key, std::initializer_list<Placed> texts,
                                   ComPtr<IKqDescriptorNative>* link = nullptr) {
    UniqueVariant index = UniqueVariant::FromString(key), type = UniqueVariant::FromLong(KQ_META_BLOCK);
    UniqueVariant descriptor;
    ComPtr<IDispatch> child;
    EXPECT_EQ(S_OK, node->CreateChild(index.Get(), type.Get(), VARIANT_FALSE, descriptor.Ptr(), &child));
    if (link && descriptor.Type() == VT_DISPATCH) descriptor.Get().pdispVal->QueryInterface(IID_PPV_ARGS(link->GetAddressOf()));
    ComPtr<IKqMetaBlockNative> meta;
    EXPECT_EQ(S_OK, child.As(&meta));
    std::vector<BYTE> bytes = TextEmf(texts);
    RECT extent{0, 0, 1000, 1000};
    EXPECT_EQ(S_OK, meta->CreateMetaStorage(static_cast<long>(bytes.size()), &extent, MM_TEXT, VARIANT_TRUE));
    EXPECT_EQ(S_OK, meta->AppendMetaData(static_cast<long>(bytes.size()), bytes.data()));
    return meta;
}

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

std::wstring Extract(IKqContainer* node, HRESULT expected, const wchar_t* start = nullptr) {
    BSTR text = start ? SysAllocString(start) : nullptr;
    EXPECT_EQ(expected, node->TextExtract(&text));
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
    EXPECT_EQ(L"Hall \r\n\r\nBath Sink \r\n", Extract(node.Get(), S_OK)) << "a child without text adds a line break";
    EXPECT_EQ(L"Plan: Hall \r\n\r\nBath Sink \r\n", Extract(node.Get(), S_OK, L"Plan: "));
    EXPECT_EQ(E_POINTER, node->TextExtract(nullptr));
}

TEST_F(ContainerQueriesTest, ARectangleIsMappedIntoEachChildThroughItsLinkAtEveryLevel) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IKqDescriptorNative> inner_link, meta_link;
    auto inner = AddContainer(node.Get(), L"inner", &inner_link);
    ASSERT_TRUE(inner_link);
    ASSERT_EQ(S_OK, inner_link->Scale(KQ_POST_MULTIPLY, 2, 2, 1));
    AddMeta(inner.Get(), L"m", {{L"Near", 10, 10}, {L"Far", 400, 400}}, &meta_link);
    ASSERT_TRUE(meta_link);
    ASSERT_EQ(S_OK, meta_link->Translate(KQ_POST_MULTIPLY, 1000, 0, 0));
    // The rectangle (2000, 0)-(2100, 100) of the top container is (1000, 0)-(1050, 50) in the
    // inner one and (0, 0)-(50, 50) in the meta block, where only "Near" lies.
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, node->TextExtractRect(2000, 0, 2100, 100, &text));
    EXPECT_STREQ(L"Near \r\n\r\n", text);
    SysFreeString(text);
    text = nullptr;
    ASSERT_EQ(S_OK, node->TextExtractRect(0, 0, 100, 100, &text));
    EXPECT_STREQ(L"\r\n\r\n", text) << "the meta block answers with nothing there";
    SysFreeString(text);
}

TEST_F(ContainerQueriesTest, TextSearchReportsTheFirstChildsHitThenTheNext) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    AddMeta(node.Get(), L"a", {{L"Door one", 10, 10}});
    AddMeta(node.Get(), L"b", {{L"Door two", 30, 30}});
    auto params = test::Create<IKqAttribute>(CLSID_KqAttribute);
    auto result = test::Create<IKqAttribute>(CLSID_KqAttribute);
    ComPtr<IDispatch> p, r;
    ASSERT_EQ(S_OK, params.As(&p));
    ASSERT_EQ(S_OK, result.As(&r));
    UniqueBstr search = UniqueBstr::Copy(L"Search");
    ASSERT_EQ(S_OK, params->PutAttribute(search.Get(), UniqueVariant::FromString(L"door").Get(), 0));
    const auto min_x = [&] {
        UniqueBstr key = UniqueBstr::Copy(L"MinX");
        UniqueVariant v;
        EXPECT_EQ(S_OK, result->GetAttribute(key.Get(), nullptr, v.Receive()));
        return v.Get().lVal;
    };
    ASSERT_EQ(S_OK, node->TextSearch(p.Get(), r.Get()));
    EXPECT_EQ(10, min_x());
    // Both blocks number their hits from 1: the first block holds hit "1" now, and so does the
    // result, so the second block's first hit counts as found as well.
    EXPECT_EQ(E_FAIL, node->TextSearch(p.Get(), r.Get()));
    EXPECT_EQ(E_POINTER, node->TextSearch(nullptr, r.Get()));
    EXPECT_EQ(E_POINTER, node->TextSearch(p.Get(), nullptr));
    auto empty = test::Create<IKqContainer>(CLSID_KqContainer);
    EXPECT_EQ(E_FAIL, empty->TextSearch(p.Get(), r.Get()));
}

}  // namespace
