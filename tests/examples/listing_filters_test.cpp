// The listing filters' round trip: a document of containers and both 2D block kinds is saved as
// a listing, opened again through the root object (the registry picks the filter by extension)
// and saved again. The two listings are equal, and so are the two drawings, pixel for pixel.
#include "morvelane.h"
#include "tests/support/com_test.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_bstr.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wrl/client.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;
using test::Bstr;

using Entry = HRESULT(STDAPICALLTYPE*)();
Entry Export(HMODULE module, const char* name) {
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The module's own registration, undone when the test ends.
class ListingFiltersTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(LISTING_FILTERS_DLL);
        ASSERT_NE(nullptr, module_);
        auto reg = Export(module_, "DllRegisterServer");
        ASSERT_NE(nullptr, reg);
        ASSERT_EQ(S_OK, reg());
    }
    void TearDown() override {
        if (!module_) return;
        auto unreg = Export(module_, "DllUnregisterServer");
        if (unreg) {
            EXPECT_EQ(S_OK, unreg());
        }
        CoFreeUnusedLibraries();
        FreeLibrary(module_);
    }

    HMODULE module_ = nullptr;
    test::ScratchFolder folder_;
};

VARIANT Text(const std::wstring& text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text.c_str());
    return v;
}

VARIANT Long(long value) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Creates a child of kind type under parent and hands out its link.
template <class I>
ComPtr<I> Child(IUnknown* parent, const wchar_t* key, long type, ComPtr<IKqDescriptorNative>* link) {
    ComPtr<IKqChildCollection> children;
    EXPECT_EQ(S_OK, parent->QueryInterface(IID_PPV_ARGS(&children)));
    VARIANT k = Text(key);
    VARIANT descriptor;
    VariantInit(&descriptor);
    ComPtr<IDispatch> child;
    EXPECT_EQ(S_OK, children->CreateChild(k, Long(type), VARIANT_FALSE, &descriptor, &child));
    VariantClear(&k);
    if (descriptor.vt == VT_DISPATCH) descriptor.pdispVal->QueryInterface(IID_PPV_ARGS(link->ReleaseAndGetAddressOf()));
    VariantClear(&descriptor);
    ComPtr<I> typed;
    if (child) child.As(&typed);
    return typed;
}

// A plan: a shifted container with a long block of every drawing kind the example uses, and a
// scaled double block beside it.
ComPtr<IKqDocument> BuildDocument() {
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    ComPtr<IKqDescriptorNative> link;
    auto plan = Child<IKqContainer>(document.Get(), L"Plan", KQ_CONTAINER, &link);
    EXPECT_TRUE(plan && link);
    link->Translate(KQ_POST_MULTIPLY, 10, 20, 0);
    auto walls = Child<IKqVectorBlockNative>(plan.Get(), L"Walls \"one\"", KQ_VECTOR_BLOCK, &link);
    EXPECT_TRUE(walls);
    walls->AppendDrawColor2(RGB(40, 40, 40));
    walls->AppendFillColor1(235, 225, 205);
    long floor[] = {0, 0, 300, 0, 300, 200, 0, 200};
    walls->AppendPolygon(4, floor, VARIANT_TRUE);
    walls->AppendLineWidth(3);
    walls->AppendLine(0, 100, 300, 100);
    long dash[] = {6, 3};
    walls->AppendLineDash(2, dash);
    walls->AppendArc1(150, 100, 200, 100, 150, 150);
    walls->AppendLineStyle(0);
    walls->AppendCircle(60, 60, 20, VARIANT_TRUE);
    walls->AppendRoundedRectangle(200, 20, 280, 80, 10, 10, VARIANT_FALSE);
    walls->AppendEllipse(100, 160, 40, 20, 0.0, VARIANT_FALSE);
    walls->Update();
    auto garden = Child<IKqVectorBlockDNative>(plan.Get(), L"Garden", KQ_VECTOR_BLOCKD, &link);
    EXPECT_TRUE(garden);
    link->Translate(KQ_POST_MULTIPLY, 320, 0, 0);
    link->Scale(KQ_POST_MULTIPLY, 40, 40, 1);
    garden->AppendFillColor(60, 150, 70);
    garden->AppendCircle(1.5, 1.5, 1.25, VARIANT_TRUE);
    double path[] = {0, 0, 3, 0.5, 2.5, 3};
    garden->AppendPolygon(3, path, VARIANT_FALSE);
    garden->AppendLineWidth(0.1);
    garden->AppendLine(0, 3, 3, 0);
    garden->Update();
    return document;
}

ComPtr<IDispatch> Descriptor(const wchar_t* format) {
    auto descriptor = test::Create<IKqAttribute>(CLSID_KqDescriptor);
    VARIANT value = Text(format);
    EXPECT_EQ(S_OK, descriptor->PutAttribute(Bstr(L"SaveFormat"), value, 0));
    VariantClear(&value);
    ComPtr<IDispatch> dispatch;
    descriptor.As(&dispatch);
    return dispatch;
}

HRESULT Save(IKqPelk* root, IUnknown* document, const std::wstring& path) {
    ComPtr<IDispatch> dispatch;
    document->QueryInterface(IID_PPV_ARGS(&dispatch));
    VARIANT target = Text(path);
    const HRESULT hr = root->SaveDocument(target, dispatch.Get(), Descriptor(L"Listing").Get());
    VariantClear(&target);
    return hr;
}

std::string FileText(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The listing without the lines of the document's own attributes (those at level 0).
std::string WithoutDocumentAttributes(const std::string& listing) {
    std::istringstream in(listing);
    std::string line, kept;
    while (std::getline(in, line)) {
        if (line.rfind("PutAttribute ", 0) != 0) kept += line + "\n";
    }
    return kept;
}

// The document's node "Plan" drawn into a 32-bit picture of 500 x 300.
std::vector<DWORD> Picture(IUnknown* document) {
    ComPtr<IKqChildCollection> children;
    EXPECT_EQ(S_OK, document->QueryInterface(IID_PPV_ARGS(&children)));
    VARIANT index = Text(L"Plan");
    ComPtr<IDispatch> top;
    EXPECT_EQ(S_OK, children->GetChild(index, nullptr, nullptr, &top));
    VariantClear(&index);
    ComPtr<IKqVisual> visual;
    EXPECT_TRUE(top && SUCCEEDED(top.As(&visual)));
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 500, -300, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT page = {0, 0, 500, 300};
    FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    auto draw_info = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    draw_info->SetClipRect(KQ_RECT_DEST, &page);
    VARIANT hdc = Long(static_cast<long>(reinterpret_cast<intptr_t>(dc)));
    draw_info->PutAttribute(Bstr(L"HDC"), hdc, 0);
    ComPtr<IDispatch> draw_dispatch;
    draw_info.As(&draw_dispatch);
    if (visual) {
        EXPECT_EQ(S_OK, visual->Draw(draw_dispatch.Get()));
    }
    GdiFlush();
    std::vector<DWORD> pixels(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + 500 * 300);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

TEST_F(ListingFiltersTest, SavesReopensAndSavesTheSameListingAndPicture) {
    auto root = test::Create<IKqPelk>(CLSID_KqPelk);
    ASSERT_TRUE(root);
    auto original = BuildDocument();
    const std::wstring first = folder_.File(L"plan.mvl"), second = folder_.File(L"again.mvl");
    ASSERT_EQ(S_OK, Save(root.Get(), original.Get(), first));
    const std::string listing = FileText(first);
    // The tree and both block kinds are there, indented by level, the key's quotes escaped.
    EXPECT_NE(std::string::npos, listing.find("CreateChildSink 1102 8 \"Plan\"\n  Link "));
    EXPECT_NE(std::string::npos, listing.find("  CreateChildSink 1203 8 \"Walls \\\"one\\\"\"\n"));
    EXPECT_NE(std::string::npos, listing.find("    AppendPolygon 8 0 0 300 0 300 200 0 200 -1\n"));
    EXPECT_NE(std::string::npos, listing.find("    AppendCircle 1.5 1.5 1.25 -1\n"));

    VARIANT source = Text(first);
    ComPtr<IDispatch> reopened;
    ASSERT_EQ(S_OK, root->OpenDocument(source, &reopened));
    VariantClear(&source);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(S_OK, Save(root.Get(), reopened.Get(), second));
    // The reopened document also carries the facts of the file it came from (its name, size and
    // times), as attributes of its own: the tree below it is listed as before.
    const std::string again = FileText(second);
    EXPECT_NE(std::string::npos, again.find("PutAttribute \"FilterName\" 8 \"KqListingFilter\"\n"));
    EXPECT_EQ(listing, WithoutDocumentAttributes(again));

    const std::vector<DWORD> before = Picture(original.Get()), after = Picture(reopened.Get());
    size_t inked = 0;
    for (DWORD pixel : before) inked += (pixel & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(inked, 1000u);
    EXPECT_TRUE(before == after);
}

}  // namespace
