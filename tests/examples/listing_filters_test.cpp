// The listing filters' round trip: a document of containers and every block kind the listing
// carries (both 2D kinds, text, table, raster as runs and as a DIB, meta) is saved as a listing,
// opened again through the root object (the registry picks the filter by the extension .txt)
// and saved again. The two listings are equal, and so are the two drawings, pixel for pixel. A
// listing with a line that cannot be read fails to load.
#include "morvelane.h"
#include "tests/examples/example_filters_test.h"
#include "tests/support/com_test.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/metafile_bits.h"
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

using ListingFiltersTest = test::ExampleFiltersTest;

constexpr auto Text = test::TextValue;
constexpr auto Long = test::LongValue;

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

// A text block: a framed heading in a font of its own, tabbed and spaced lines in colour.
void FillText(IKqTextBlockNative* b) {
    b->AppendLineWidth(2);
    b->AppendDrawColor2(RGB(0, 0, 128));
    b->AppendRectangle(0, 0, 120, 70, VARIANT_FALSE);
    b->AppendLine(0, 24, 120, 24);
    LOGFONTW font = {};
    font.lfHeight = 16;
    font.lfWeight = FW_BOLD;
    wcscpy(font.lfFaceName, L"Arial");
    b->AppendLogFont(sizeof font, reinterpret_cast<BYTE*>(&font));
    b->AppendStandardText(6, 18, Bstr(L"Title"));
    b->AppendFontInfo(KQ_FONT_HEIGHT, Long(12));
    b->AppendFontInfo(KQ_FONT_WEIGHT, Long(FW_NORMAL));
    b->AppendTextColor1(RGB(160, 0, 0));
    long stops[] = {50};
    b->AppendTabbedText(6, 42, Bstr(L"Scale\t1:50"), 6, 1, stops);
    long widths[] = {9, 9, 9, 9};
    b->AppendSpacedText(6, 62, Bstr(L"WIDE"), 4, widths);
}

// A table: 2 x 2 cells with a gray heading, an outline and a right-aligned cell.
void FillTable(IKqTableBlockNative* b) {
    long widths[] = {60, 40};
    long heights[] = {18, 18};
    b->CreateTableStorage2(2, widths, 2, heights);
    b->SetBackground1(0, 0, 1, 0, RGB(210, 210, 210), RGB(210, 210, 210), KQ_PATTERN_SOLID);
    b->SetBorder1(0, 0, 1, 1, KQ_BORDER_OUTLINE, KQ_BORDER_SOLID, 2, RGB(0, 0, 0));
    b->SetBorder1(0, 0, 1, 1, KQ_BORDER_INSIDE, KQ_BORDER_SOLID, 1, RGB(90, 90, 90));
    b->SetTextColor1(0, 1, 1, 1, RGB(0, 100, 0));
    b->SetTextAlignment(1, 1, 1, 1, TA_RIGHT | TA_BASELINE);
    b->AppendStandardText(0, 0, 4, 13, Bstr(L"Room"));
    b->AppendStandardText(1, 0, 4, 13, Bstr(L"Area"));
    b->AppendStandardText(0, 1, 4, 13, Bstr(L"Hall"));
    b->AppendFontInfo(1, 1, KQ_FONT_WEIGHT, Long(FW_BOLD));
    b->AppendStandardText(1, 1, 36, 13, Bstr(L"9 m\u00b2"));
}

// A 1-bit stamp of 64 x 64 kept as runs, placed at (200, 100): a frame and a diagonal, with a
// clip region that cuts its corner off.
void FillStamp(IKqRasterBlockNative* b) {
    b->CreateRasterStorage(64, 64, 1, 100, 100, nullptr, 0, nullptr);
    BYTE row[8];
    for (long y = 0; y < 64; ++y) {
        for (long x = 0; x < 64; ++x) {
            const bool black = x < 4 || x >= 60 || y < 4 || y >= 60 || (x - y < 3 && y - x < 3);
            if (x % 8 == 0) row[x / 8] = 0;
            if (black) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
        b->AddScanline1(KQ_RASTER_BW, y, 1, sizeof row, row);
    }
    long region[] = {200, 100, 263, 100, 263, 140, 240, 163, 200, 163};  // in the plan's units
    long counts[] = {5};
    b->StartPolyClipRegion(5, region, 1, counts, 0);
}

// An 8-bit image of 16 x 12 with a four-colour table, stripes of each colour.
void FillStripes(IKqRasterBlockNative* b) {
    long colors[] = {0xFF0000, 0x00C000, 0x0000FF, 0xFFFF00};
    b->CreateRasterStorage(16, 12, 8, 96, 96, Bstr(L"None"), 4, colors);
    BYTE rows[2][16];
    for (long x = 0; x < 16; ++x) rows[0][x] = rows[1][x] = static_cast<BYTE>(x / 4);
    for (long y = 0; y < 12; y += 2) b->AddScanline1(KQ_RASTER_INDEX_8, y, 2, 16, &rows[0][0]);
}

// An enhanced metafile of 100 x 50 units: a filled ellipse in a frame.
std::vector<BYTE> Emf() {
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(200, 120, 0));
    HGDIOBJ old = SelectObject(dc, brush);
    Rectangle(dc, 0, 0, 100, 50);
    Ellipse(dc, 20, 10, 80, 40);
    SelectObject(dc, old);
    DeleteObject(brush);
    return test::EmfBits(CloseEnhMetaFile(dc));
}

// A block of kind type under plan, placed at (x, y) and scaled, filled and updated.
template <class I, class Fill>
void Place(IKqContainer* plan, const wchar_t* key, long type, double x, double y, double scale, Fill fill) {
    ComPtr<IKqDescriptorNative> link;
    auto block = Child<I>(plan, key, type, &link);
    ASSERT_TRUE(block && link);
    link->Translate(KQ_POST_MULTIPLY, x, y, 0);
    link->Scale(KQ_POST_MULTIPLY, scale, scale, 1);
    fill(block.Get());
    block->Update();
}

// A container "Model" beside the plan holding a 3D block: a line loop given in doubles, a red
// triangle list whose normals the block computes, and a hidden part with an attribute, a quad
// strip and a rational NURBS curve.
void FillModel(IUnknown* document) {
    ComPtr<IKqDescriptorNative> link;
    auto model = Child<IKqContainer>(document, L"Model", KQ_CONTAINER, &link);
    ASSERT_TRUE(model);
    auto house = Child<IKqVectorBlock3DNative>(model.Get(), L"House", KQ_VECTOR_BLOCK_3D, &link);
    ASSERT_TRUE(house);
    double loop[] = {0, 0, 0, 10, 0, 0, 10, 8, 0, 0, 8, 0.1};
    EXPECT_EQ(S_OK, house->AppendPrimitiveD(KQ_LINE_LOOP, 4, loop, nullptr));
    EXPECT_EQ(S_OK, house->AppendDrawColor1(255, 0, 0));
    float roof[] = {0, 0, 3, 10, 0, 3, 5, 4, 6};
    EXPECT_EQ(S_OK, house->AppendPrimitiveF(KQ_TRIANGLES, 3, roof, nullptr));
    EXPECT_EQ(S_OK, house->StartBlock(Bstr(L"Walls"), Bstr(L"plan \"A\""), VARIANT_TRUE, VARIANT_TRUE, 0x808080));
    EXPECT_EQ(S_OK, house->AppendBlockAttribute(Bstr(L"Storey"), Bstr(L"1")));
    EXPECT_EQ(S_OK, house->AppendLineStyle(3));
    float wall[] = {0, 0, 0, 0, 0, 3, 10, 0, 0, 10, 0, 3, 10, 8, 0, 10, 8, 3};
    EXPECT_EQ(S_OK, house->AppendPrimitiveF(KQ_QUAD_STRIP, 6, wall, nullptr));
    EXPECT_EQ(S_OK, house->AppendBeginCurve());
    float knots[] = {0, 0, 0, 1, 1, 1};
    float arc[] = {0, 0, 3, 1, 0.5f, 0.5f, 3.5f, 0.5f, 10, 0, 3, 1};
    EXPECT_EQ(S_OK, house->AppendNurbsCurve(6, knots, 4, 12, arc, 3, VARIANT_TRUE));
    EXPECT_EQ(S_OK, house->AppendEndCurve());
    EXPECT_EQ(S_OK, house->EndBlock());
    EXPECT_EQ(S_OK, house->SetBlockState(0, 0));
    EXPECT_EQ(S_OK, house->Update());
}

// The plan's "Scale": a double whose shortest text has 17 digits.
constexpr double kScale = 0.1 + 0.2;

// A plan: a shifted container holding a long block of every drawing kind the example uses, a
// scaled double block, a text, a table, two raster and a meta block. Its note holds a line
// break, quotes and a backslash, its scale a double of 17 digits, its grid an array, which has
// no text form and is left out.
ComPtr<IKqDocument> BuildDocument() {
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    ComPtr<IKqDescriptorNative> link;
    auto plan = Child<IKqContainer>(document.Get(), L"Plan", KQ_CONTAINER, &link);
    EXPECT_TRUE(plan && link);
    link->Translate(KQ_POST_MULTIPLY, 10, 20, 0);
    ComPtr<IKqAttribute> plan_bag;
    plan.As(&plan_bag);
    VARIANT note = Text(L"first line\nsecond \"quoted\" \\ line\r");
    EXPECT_EQ(S_OK, plan_bag->PutAttribute(Bstr(L"Note"), note, 0));
    VariantClear(&note);
    VARIANT scale;
    scale.vt = VT_R8;
    scale.dblVal = kScale;
    EXPECT_EQ(S_OK, plan_bag->PutAttribute(Bstr(L"Scale"), scale, 0));
    VARIANT grid;
    grid.vt = VT_ARRAY | VT_I4;
    grid.parray = SafeArrayCreateVector(VT_I4, 0, 3);
    EXPECT_EQ(S_OK, plan_bag->PutAttribute(Bstr(L"Grid"), grid, 0));
    VariantClear(&grid);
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

    Place<IKqTextBlockNative>(plan.Get(), L"Title", KQ_TEXT_BLOCK, 20, 205, 1, FillText);
    Place<IKqTableBlockNative>(plan.Get(), L"Rooms", KQ_TABLE_BLOCK, 160, 210, 1, FillTable);
    Place<IKqRasterBlockNative>(plan.Get(), L"Stamp", KQ_RASTER_BLOCK, 200, 100, 1, FillStamp);
    Place<IKqRasterBlockNative>(plan.Get(), L"Stripes", KQ_RASTER_BLOCK, 280, 210, 3, FillStripes);
    Place<IKqMetaBlockNative>(plan.Get(), L"Badge", KQ_META_BLOCK, 350, 150, 1, [](IKqMetaBlockNative* meta) {
        const std::vector<BYTE> emf = Emf();
        RECT extent = {0, 0, 100, 50};
        EXPECT_EQ(S_OK, meta->CreateMetaStorage(static_cast<long>(emf.size()), &extent, MM_TEXT, VARIANT_TRUE));
        EXPECT_EQ(S_OK, meta->AppendMetaData(static_cast<long>(emf.size()), const_cast<BYTE*>(emf.data())));
    });
    FillModel(document.Get());
    return document;
}

std::string Hex(const std::vector<BYTE>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (BYTE b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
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

// The document's node "Plan".
ComPtr<IDispatch> PlanOf(IUnknown* document) {
    ComPtr<IKqChildCollection> children;
    EXPECT_EQ(S_OK, document->QueryInterface(IID_PPV_ARGS(&children)));
    VARIANT index = Text(L"Plan");
    ComPtr<IDispatch> plan;
    if (children) {
        EXPECT_EQ(S_OK, children->GetChild(index, nullptr, nullptr, &plan));
    }
    VariantClear(&index);
    return plan;
}

// The document's node "Plan" drawn into a 32-bit picture of 500 x 300.
std::vector<DWORD> Picture(IUnknown* document) {
    const ComPtr<IDispatch> top = PlanOf(document);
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
    const std::wstring first = folder_.File(L"plan.txt"), second = folder_.File(L"again.txt");
    ASSERT_EQ(S_OK, Save(root.Get(), original.Get(), first));
    const std::string listing = FileText(first);
    // Every block kind is there, indented by level, the key's quotes and the note's line breaks
    // escaped, binary data as hex.
    const std::string emf = Hex(Emf());
    const std::string expected[] = {
        "CreateChildSink 1102 8 \"Plan\"\n  Link ",
        "  PutAttribute \"Scale\" 5 \"0.30000000000000004\"\n",
        "  PutAttribute \"Note\" 8 \"first line\\nsecond \\\"quoted\\\" \\\\ line\\r\"\n",
        "  CreateChildSink 1203 8 \"Walls \\\"one\\\"\"\n",
        "    AppendPolygon 8 0 0 300 0 300 200 0 200 -1\n",
        "    AppendCircle 1.5 1.5 1.25 -1\n",
        "  CreateChildSink 1200 8 \"Title\"\n",
        "    PutAttribute \"Unicode\" 11 \"-1\"\n",
        "    AppendLogFont 92 10000000000000000000000000000000bc020000000000000000000041007200690061006c00",
        "    AppendTabbedText 6 42 \"Scale\t1:50\" 6 1 50\n",
        "    AppendSpacedText 6 62 \"WIDE\" 4 9 9 9 9\n",
        "  CreateChildSink 1205 8 \"Rooms\"\n",
        "    CreateTableStorage2 2 60 40 2 18 18\n",
        "    SetBorder1 0 0 1 1 32 1 2 0\n",
        "    SetTextColor1 0 1 1 1 25600\n",
        "    AppendStandardText 1 1 36 13 \"9 m\xc2\xb2\"\n",
        "  CreateChildSink 1202 8 \"Stamp\"\n",
        "    StartPolyClipRegion 10 200 100 263 100 263 140 240 163 200 163 1 5 0\n",
        "    CreateRasterStorage 64 64 1 100 100 \"\" 0\n",
        "    CreateRasterStorage 16 12 8 96 96 \"None\" 256 16711680 49152 255 16776960 0 0 ",
        "    AddScanline1 6 0 1 16 16 00000000010101010202020203030303\n",
        "  CreateChildSink 1201 8 \"Badge\"\n",
        "    CreateMetaStorage " + std::to_string(emf.size() / 2) + " 0 0 100 50 1 -1\n",
        "    AppendMetaData " + std::to_string(emf.size() / 2) + " " + emf + "\n",
        "CreateChildSink 1102 8 \"Model\"\n",
        "  CreateChildSink 1204 8 \"House\"\n",
        "    PutAttribute \"Surfaces\" 3 \"3\"\n",
        "    AppendPrimitiveF 3 12 0 0 0 10 0 0 10 8 0 0 8 0.100000001 0\n",
        "    AppendDrawColor1 255 0 0\n",
        "    AppendPrimitiveF 4 9 0 0 3 10 0 3 5 4 6 9 0 -30 40 0 -30 40 0 -30 40\n",
        "    StartBlock \"Walls\" \"plan \\\"A\\\"\" 0 -1 8421504\n",
        "    AppendBlockAttribute \"Storey\" \"1\"\n",
        "    AppendLineStipple 2 3135\n",
        "    AppendNurbsCurve 6 0 0 0 1 1 1 4 12 0 0 3 1 0.5 0.5 3.5 0.5 10 0 3 1 3 -1\n",
        "    EndBlock\n",
    };
    for (const std::string& line : expected) {
        SCOPED_TRACE(line);
        EXPECT_NE(std::string::npos, listing.find(line));
    }
    EXPECT_EQ(std::string::npos, listing.find("\"Grid\""));

    VARIANT source = Text(first);
    ComPtr<IDispatch> reopened;
    ASSERT_EQ(S_OK, root->OpenDocument(source, &reopened));
    VariantClear(&source);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(S_OK, Save(root.Get(), reopened.Get(), second));
    // The reopened document also carries the facts of the file it came from (its name, size and
    // times), as attributes of its own: the tree below it is listed as before, "Unicode" once.
    const std::string again = FileText(second);
    EXPECT_NE(std::string::npos, again.find("PutAttribute \"FilterName\" 8 \"KqListingFilter\"\n"));
    EXPECT_EQ(listing, WithoutDocumentAttributes(again));
    const ComPtr<IDispatch> plan = PlanOf(reopened.Get());
    ComPtr<IKqAttribute> plan_bag;
    ASSERT_TRUE(plan && SUCCEEDED(plan.As(&plan_bag)));
    VARIANT scale;
    VariantInit(&scale);
    EXPECT_EQ(S_OK, plan_bag->GetAttribute(Bstr(L"Scale"), nullptr, &scale));
    EXPECT_EQ(VT_R8, scale.vt);
    EXPECT_EQ(kScale, scale.dblVal);

    const std::vector<DWORD> before = Picture(original.Get()), after = Picture(reopened.Get());
    // The meta blocks keep the metafile handle they made on their first draw: the count is
    // taken after that.
    const long gdi_objects = test::GdiObjectCount();
    EXPECT_TRUE(before == Picture(original.Get()));
    EXPECT_TRUE(after == Picture(reopened.Get()));
    EXPECT_EQ(gdi_objects, test::GdiObjectCount());
    size_t inked = 0;
    for (DWORD pixel : before) inked += (pixel & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(inked, 1000u);
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
    EXPECT_EQ(0u, differing);
    // Each kind drew: a probe on the table's heading, the stripes' third colour (blue) and the
    // meta block's ellipse.
    const struct {
        const char* what;
        int x, y;
        DWORD rgb;
    } probes[] = {
        {"table heading", 160 + 50, 210 + 9, 0xD2D2D2},
        {"blue stripe", 280 + 30, 210 + 18, 0x0000FF},
        {"meta ellipse", 350 + 50, 150 + 25, 0xC87800},
        {"stamp's diagonal", 200 + 20, 100 + 20, 0x000000},
        {"stamp's corner, clipped", 200 + 62, 100 + 62, 0xEBE1CD},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.what);
        EXPECT_EQ(probe.rgb, after[static_cast<size_t>(probe.y) * 500 + probe.x] & 0xFFFFFF);
    }
}

TEST_F(ListingFiltersTest, ATextWithANulAndADateWithFractionsOfASecondComeBackWhole) {
    auto root = test::Create<IKqPelk>(CLSID_KqPelk);
    ASSERT_TRUE(root);
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    ComPtr<IKqDescriptorNative> link;
    auto plan = Child<IKqContainer>(document.Get(), L"Plan", KQ_CONTAINER, &link);
    ASSERT_TRUE(plan);
    static const wchar_t kCaption[] = L"before\0after";
    const UINT caption_length = ARRAYSIZE(kCaption) - 1;
    // 1 March 2023, 12:34:56.789: the fraction of a second is below a date's text form.
    const double drawn = 44986.0 + (12 * 3600 + 34 * 60 + 56.789) / 86400.0;
    ComPtr<IKqAttribute> plan_bag;
    ASSERT_EQ(S_OK, plan.As(&plan_bag));
    VARIANT caption;
    caption.vt = VT_BSTR;
    caption.bstrVal = SysAllocStringLen(kCaption, caption_length);
    EXPECT_EQ(S_OK, plan_bag->PutAttribute(Bstr(L"Caption"), caption, 0));
    VariantClear(&caption);
    VARIANT date;
    date.vt = VT_DATE;
    date.date = drawn;
    EXPECT_EQ(S_OK, plan_bag->PutAttribute(Bstr(L"Drawn"), date, 0));
    auto title = Child<IKqTextBlockNative>(plan.Get(), L"Title", KQ_TEXT_BLOCK, &link);
    ASSERT_TRUE(title);
    BSTR label = SysAllocStringLen(kCaption, caption_length);
    EXPECT_EQ(S_OK, title->AppendStandardText(6, 18, label));
    SysFreeString(label);
    EXPECT_EQ(S_OK, title->Update());

    const std::wstring path = folder_.File(L"whole.txt");
    ASSERT_EQ(S_OK, Save(root.Get(), document.Get(), path));
    const std::string listing = FileText(path);
    EXPECT_NE(std::string::npos, listing.find("  PutAttribute \"Caption\" 8 \"before\\0after\"\n")) << listing;
    EXPECT_NE(std::string::npos, listing.find("    AppendStandardText 6 18 \"before\\0after\"\n")) << listing;

    VARIANT source = Text(path);
    ComPtr<IDispatch> reopened;
    ASSERT_EQ(S_OK, root->OpenDocument(source, &reopened));
    VariantClear(&source);
    const ComPtr<IDispatch> again = PlanOf(reopened.Get());
    ComPtr<IKqAttribute> again_bag;
    ASSERT_TRUE(again && SUCCEEDED(again.As(&again_bag)));
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(S_OK, again_bag->GetAttribute(Bstr(L"Caption"), nullptr, &value));
    ASSERT_EQ(VT_BSTR, value.vt);
    EXPECT_EQ(std::wstring(kCaption, caption_length), std::wstring(value.bstrVal, SysStringLen(value.bstrVal)));
    VariantClear(&value);
    ASSERT_EQ(S_OK, again_bag->GetAttribute(Bstr(L"Drawn"), nullptr, &value));
    EXPECT_EQ(VT_DATE, value.vt);
    EXPECT_EQ(drawn, value.date) << "every digit of the date";
    VariantClear(&value);

    ComPtr<IKqChildCollection> children;
    ASSERT_EQ(S_OK, again.As(&children));
    VARIANT key = Text(L"Title");
    ComPtr<IDispatch> block;
    ASSERT_EQ(S_OK, children->GetChild(key, nullptr, nullptr, &block));
    VariantClear(&key);
    ComPtr<IKqTextBlockNative> native;
    ASSERT_EQ(S_OK, block.As(&native));
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, native->TextExtract(&text));
    EXPECT_NE(std::wstring::npos, std::wstring(text, SysStringLen(text)).find(std::wstring(kCaption, caption_length)));
    SysFreeString(text);
}

// A listing of a plan holding one block of the given kind, whose last line is the given one.
std::string BadListing(long kind, const std::string& last) {
    return "CreateChildSink 1102 8 \"Plan\"\n"
           "  Link 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
           "  CreateChildSink " + std::to_string(kind) + " 8 \"Block\"\n"
           "    Link 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n" + last + "\n"
           "    Finish\n"
           "  EndNode\n"
           "EndNode\n";
}

// The listing filter's Load of text into a new document.
HRESULT LoadText(const std::string& text, IKqDocument* document) {
    CLSID clsid;
    EXPECT_EQ(S_OK, CLSIDFromProgID(L"KqListingFilters.KqListingFilter", &clsid));
    auto filter = test::Create<IKqLoadFilter>(clsid);
    auto data = test::Create<IKqDataObject>(CLSID_KqDataObject);
    ComPtr<IStream> stream;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ULONG written = 0;
    EXPECT_EQ(S_OK, stream->Write(text.data(), static_cast<ULONG>(text.size()), &written));
    const LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (!filter || !data || FAILED(data->AttachToStorage(stream.Get()))) return E_UNEXPECTED;
    return filter->Load(data.Get(), document, nullptr);
}

TEST_F(ListingFiltersTest, RefusesALineItCannotRead) {
    constexpr HRESULT kBad = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    const struct Case {
        const char* what;
        long kind;
        std::string last;
        HRESULT hr;
    } cases[] = {
        {"a good line", KQ_VECTOR_BLOCK, "    AppendLine 0 0 100 50", S_OK},
        {"a letter in a number", KQ_VECTOR_BLOCK, "    AppendLine 0 0 1O0 50", kBad},
        {"a number beyond a long", KQ_VECTOR_BLOCK, "    AppendLine 0 0 99999999999 50", kBad},
        {"a bad double", KQ_VECTOR_BLOCKD, "    AppendCircle 1.5 1.5x 1 -1", kBad},
        {"an argument missing", KQ_VECTOR_BLOCK, "    AppendLine 0 0 100", kBad},
        {"an argument too many", KQ_VECTOR_BLOCK, "    AppendLine 0 0 100 50 7", kBad},
        {"an unknown call", KQ_VECTOR_BLOCK, "    AppendSquiggle 1 2", kBad},
        {"a call of another block kind", KQ_VECTOR_BLOCK, "    AppendStandardText 1 2 \"x\"", kBad},
        {"a block call on a container", KQ_VECTOR_BLOCK, "  AppendLine 0 0 100 50", kBad},
        {"truncated hex", KQ_VECTOR_BLOCK, "    AppendDib 0 0 10 10 4 28000 13369376", kBad},
        {"a bad hex digit", KQ_TEXT_BLOCK, "    AppendLogFont 2 0g", kBad},
        {"hex without a count", KQ_META_BLOCK, "    AppendMetaData 0 00", kBad},
        {"an odd point count", KQ_VECTOR_BLOCK, "    AppendPolygon 3 0 0 10 -1", kBad},
        {"an open text", KQ_TABLE_BLOCK, "    AppendStandardText 0 0 1 2 \"Room", kBad},
        {"scan line bytes short of the lines", KQ_RASTER_BLOCK, "    AddScanline1 6 0 2 3 3 aabbcc", kBad},
        {"a VARIANT array type", KQ_TEXT_BLOCK, "    AppendFontInfo 0 8195 \"12\"", kBad},
        {"a VARIANT that does not convert", KQ_TEXT_BLOCK, "    AppendFontInfo 0 3 \"twelve\"", kBad},
        {"an odd indentation", KQ_VECTOR_BLOCK, "     AppendLine 0 0 100 50", kBad},
        {"a level with no node open", KQ_VECTOR_BLOCK, "      AppendLine 0 0 100 50", kBad},
        {"a Link with fifteen numbers", KQ_VECTOR_BLOCK, "    Link 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0", kBad},
        {"a good 3D line", KQ_VECTOR_BLOCK_3D, "    AppendPrimitiveF 1 6 0 0 0 1 1 1 0", S_OK},
        {"3D vertices not in threes", KQ_VECTOR_BLOCK_3D, "    AppendPrimitiveF 1 5 0 0 0 1 1 0", kBad},
        {"3D normals of another count", KQ_VECTOR_BLOCK_3D, "    AppendPrimitiveD 4 9 0 0 0 1 0 0 0 1 0 3 0 0 1", kBad},
        {"a 3D part's flag not a number", KQ_VECTOR_BLOCK_3D, "    StartBlock \"a\" \"b\" yes 0 0", kBad},
    };
    auto root = test::Create<IKqPelk>(CLSID_KqPelk);
    ASSERT_TRUE(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = BadListing(c.kind, c.last);
        auto document = test::Create<IKqDocument>(CLSID_KqDocument);
        EXPECT_EQ(c.hr, LoadText(text, document.Get()));
        // Through the root object the filter registry takes back what the refusing filter
        // built, and no document comes out.
        const std::wstring name = folder_.File(L"bad.txt");
        ASSERT_TRUE(test::WriteFileBytes(name, text.data(), static_cast<unsigned long>(text.size())));
        VARIANT source = Text(name);
        ComPtr<IDispatch> opened;
        const HRESULT hr = root->OpenDocument(source, &opened);
        VariantClear(&source);
        if (c.hr == S_OK) {
            EXPECT_EQ(S_OK, hr);
            EXPECT_TRUE(opened);
        } else {
            EXPECT_EQ(E_FAIL, hr);
            EXPECT_FALSE(opened);
        }
    }
}

}  // namespace
