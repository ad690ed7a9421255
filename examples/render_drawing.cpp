// A client of the server, as a viewer would use it: builds a small floor plan out of
// containers, 2D vector blocks, a text block (the title block), a table block (the room
// schedule) and raster blocks (a scanned stamp kept as runs, a colour photo kept as a DIB)
// through the server's interfaces, draws it into a 32-bit DIB section and saves the picture as
// a PNG through GDI+. With --listing it also saves the whole sheet through the example filters
// as a listing, opens that file again and draws the reopened sheet, which must come out the
// same pixel for pixel.
//
//   render_drawing [--size WIDTHxHEIGHT] [--hide-layer N]... [--gdiplus] [--out FILE]
//                  [--listing LISTING REOPENED_PNG]
//
// Layer 1 holds the walls and doors, layer 2 the furniture, layer 3 the labels.
#include "examples/client.h"
#include "morvelane.h"

#include <gdiplus.h>
#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

using namespace client;

struct Options {
    int width = 1000;
    int height = 750;
    std::vector<long> hidden_layers;
    bool gdiplus = false;
    std::wstring out = L"out\\drawing.png";
    // With --listing, the sheet is also saved as a listing through the example filters, opened
    // again from that file and drawn into the reopened picture.
    std::wstring listing;
    std::wstring reopened;
};

// Creates a child of the given type under node and hands out its link descriptor.
template <class I>
ComPtr<I> CreateChild(IKqContainer* node, const wchar_t* key, long type, ComPtr<IKqDescriptorNative>* link) {
    VARIANT k;
    VariantInit(&k);
    k.vt = VT_BSTR;
    k.bstrVal = SysAllocString(key);
    VARIANT descriptor;
    VariantInit(&descriptor);
    ComPtr<IDispatch> child;
    Check(node->CreateChild(k, Long(type), VARIANT_FALSE, &descriptor, &child), "CreateChild");
    VariantClear(&k);
    if (link && descriptor.vt == VT_DISPATCH) descriptor.pdispVal->QueryInterface(IID_PPV_ARGS(link->ReleaseAndGetAddressOf()));
    VariantClear(&descriptor);
    ComPtr<I> typed;
    if (child) child.As(&typed);
    return typed;
}

// The walls, the doors and the furniture of the plan, in plan units (1 unit = 1 cm), y down.
void FillWalls(IKqVectorBlockNative* b) {
    b->AppendLayer(1);
    b->AppendPen(1);
    b->AppendDrawColor2(RGB(40, 40, 40));
    b->AppendFillColor2(RGB(235, 225, 205));
    long floor[] = {0, 0, 800, 0, 800, 550, 450, 550, 450, 400, 0, 400};
    b->AppendPolygon(6, floor, VARIANT_TRUE);
    long outline[] = {0, 0, 800, 0, 800, 550, 450, 550, 450, 400, 0, 400, 0, 0};
    b->AppendLineWidth(4);
    b->AppendPolygon(7, outline, VARIANT_FALSE);
    b->AppendLineWidth(2);
    b->AppendLine(450, 0, 450, 160);
    b->AppendLine(450, 240, 450, 400);
    // Door swings: a quarter arc and the door leaf.
    b->AppendDrawColor2(RGB(120, 120, 120));
    b->AppendArc1(450, 160, 530, 160, 450, 240);
    b->AppendLine(450, 160, 530, 160);
    b->AppendArc1(120, 400, 120, 320, 200, 400);
    b->AppendLine(120, 400, 120, 320);
    // The dimension line, dashed.
    b->AppendDrawColor2(RGB(30, 90, 200));
    long dash[] = {12, 6};
    b->AppendLineDash(2, dash);
    b->AppendLine(0, -30, 800, -30);
    b->AppendLineStyle(0);
}

void FillFurniture(IKqVectorBlockNative* b) {
    b->AppendLayer(2);
    b->AppendPen(2);
    b->AppendDrawColor2(RGB(90, 60, 30));
    b->AppendFillColor2(RGB(190, 140, 90));
    b->AppendRectangle(60, 60, 260, 160, VARIANT_TRUE);  // table
    b->AppendCircle(100, 200, 25, VARIANT_TRUE);        // chairs
    b->AppendCircle(220, 200, 25, VARIANT_TRUE);
    b->AppendFillColor2(RGB(120, 160, 200));
    b->AppendRoundedRectangle(560, 60, 760, 200, 30, 30, VARIANT_TRUE);  // bed
    b->AppendEllipse(650, 420, 90, 50, 0.0, VARIANT_FALSE);            // rug
    long plant[] = {600, 300, 640, 260, 680, 300, 660, 350, 620, 350};
    b->AppendFillColor2(RGB(60, 150, 70));
    b->AppendPolygon(5, plant, VARIANT_TRUE);
}

void FillLabels(IKqVectorBlockNative* b) {
    b->AppendLayer(3);
    b->AppendDrawColor2(RGB(0, 0, 0));
    LOGFONTA font = {};
    font.lfHeight = -32;
    font.lfWeight = FW_BOLD;
    lstrcpyA(font.lfFaceName, "Arial");
    b->AppendLogFont(sizeof(font), reinterpret_cast<BYTE*>(&font));
    BSTR living = SysAllocString(L"Living room");
    BSTR bedroom = SysAllocString(L"Bedroom");
    b->AppendText(250, 340, living);
    b->AppendText(600, 230, bedroom);
    SysFreeString(living);
    SysFreeString(bedroom);
}

// The title block in the sheet's bottom margin, in its own units (y down, texts on their
// base lines): a framed heading, tabbed lines of facts and a spaced line.
void FillTitle(IKqTextBlockNative* b) {
    b->AppendLineWidth(2);
    b->AppendRectangle(0, 0, 170, 175, VARIANT_FALSE);
    b->AppendLine(0, 42, 170, 42);
    b->AppendFontInfo(KQ_FONT_HEIGHT, Long(24));
    b->AppendFontInfo(KQ_FONT_WEIGHT, Long(FW_BOLD));
    BSTR heading = SysAllocString(L"Floor plan");
    b->AppendStandardText(12, 30, heading);
    SysFreeString(heading);

    b->AppendFontInfo(KQ_FONT_HEIGHT, Long(15));
    b->AppendFontInfo(KQ_FONT_WEIGHT, Long(FW_NORMAL));
    long stops[] = {62};
    const wchar_t* facts[] = {L"Scale\t1:50", L"Sheet\t1 of 1", L"Drawn\tby the viewer"};
    long y = 68;
    for (const wchar_t* fact : facts) {
        BSTR text = SysAllocString(fact);
        b->AppendTabbedText(12, y, text, 12, 1, stops);
        SysFreeString(text);
        y += 24;
    }

    b->AppendTextColor1(RGB(90, 90, 90));
    b->AppendFontInfo(KQ_FONT_HEIGHT, Long(13));
    BSTR floor = SysAllocString(L"GROUND FLOOR");
    long widths[12];
    for (long& w : widths) w = 12;
    b->AppendSpacedText(12, 160, floor, 12, widths);
    SysFreeString(floor);
}

// The room schedule below the bedroom: a heading row on gray, names on the left, areas
// right-aligned, framed with a wide outline and thin inner lines.
void FillSchedule(IKqTableBlockNative* b) {
    long widths[] = {130, 80};
    long heights[] = {24, 24, 24};
    b->CreateTableStorage2(2, widths, 3, heights);
    b->SetBackground1(0, 0, 1, 0, -1, RGB(225, 225, 225), KQ_PATTERN_SOLID);
    b->SetBorder1(0, 0, 1, 2, KQ_BORDER_INSIDE, KQ_BORDER_SOLID, 1, RGB(60, 60, 60));
    b->SetBorder1(0, 0, 1, 2, KQ_BORDER_OUTLINE, KQ_BORDER_SOLID, 2, RGB(0, 0, 0));
    LOGFONTW font = {};
    font.lfHeight = 15;
    font.lfWeight = FW_NORMAL;
    std::wcscpy(font.lfFaceName, L"Arial");
    b->SetLogFont(0, 0, 1, 2, sizeof font, reinterpret_cast<BYTE*>(&font));
    // A cell takes its whole style from one level: the areas' cells get their font along with
    // their alignment.
    b->SetLogFont(1, 1, 1, 2, sizeof font, reinterpret_cast<BYTE*>(&font));
    b->SetTextAlignment(1, 1, 1, 2, TA_RIGHT | TA_BASELINE);
    font.lfWeight = FW_BOLD;
    b->SetLogFont(0, 0, 1, 0, sizeof font, reinterpret_cast<BYTE*>(&font));
    const wchar_t* cells[3][2] = {{L"Room", L"Area"}, {L"Living room", L"24 m\u00b2"}, {L"Bedroom", L"18 m\u00b2"}};
    for (long row = 0; row < 3; ++row) {
        for (long column = 0; column < 2; ++column) {
            BSTR text = SysAllocString(cells[row][column]);
            b->AppendStandardText(column, row, column == 1 && row > 0 ? 72 : 8, 17, text);
            SysFreeString(text);
        }
    }
}

// The garden beside the living room, in metres: a block in double coordinates placed by a
// link that scales it into the plan.
void FillGarden(IKqVectorBlockDNative* b) {
    b->AppendLayer(2);
    b->AppendDrawColor(40, 110, 40);
    b->AppendFillColor(200, 230, 180);
    double lawn[] = {0.0, 0.0, 2.5, 0.0, 3.25, 1.125, 2.5, 2.5, 0.0, 2.5};
    b->AppendPolygon(5, lawn, VARIANT_TRUE);
    b->AppendFillColor(60, 150, 70);
    b->AppendCircle(0.75, 0.8, 0.35, VARIANT_TRUE);
    b->AppendCircle(1.6, 1.7, 0.25, VARIANT_TRUE);
    b->AppendLine(0.0, 1.25, 2.5, 1.25);
}

// A 24-bit packed DIB: a 32 x 32 compass rose of colours.
std::vector<BYTE> CompassDib() {
    const int size = 32;
    const int stride = size * 3;
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + stride * size);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    *header = {sizeof(BITMAPINFOHEADER), size, size, 1, 24, BI_RGB, static_cast<DWORD>(stride * size), 0, 0, 0, 0};
    BYTE* pixels = dib.data() + sizeof(BITMAPINFOHEADER);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x - 15.5, dy = y - 15.5;
            const bool inside = dx * dx + dy * dy < 15.5 * 15.5;
            BYTE* p = pixels + y * stride + x * 3;
            p[0] = inside ? static_cast<BYTE>(128 + dx * 8) : 255;
            p[1] = inside ? static_cast<BYTE>(128 + dy * 8) : 255;
            p[2] = inside ? 200 : 255;
        }
    }
    return dib;
}

// A scanned-looking 1-bit stamp, 300 x 300 pixels: a thick ring around a hatch of diagonal
// lines, with the speckle of a scan. Handed over as bit rows (set = black); the block keeps
// them as runs.
void FillStamp(IKqRasterBlockNative* b) {
    const int size = 300, bytes = (size + 7) / 8;
    b->CreateRasterStorage(size, size, 1, 200, 200, nullptr, 0, nullptr);
    std::vector<BYTE> row(bytes);
    unsigned noise = 12345;
    for (int y = 0; y < size; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < size; ++x) {
            const double dx = x - 149.5, dy = y - 149.5, r = std::sqrt(dx * dx + dy * dy);
            noise = noise * 1103515245u + 12345u;
            const bool speck = (noise >> 16) % 97 == 0;
            const bool ring = r > 120 && r < 145;
            const bool hatch = r < 110 && (x + y) % 24 < 5;
            if ((ring || hatch) != speck) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
        b->AddScanline1(KQ_RASTER_BW, y, 1, bytes, row.data());
    }
}

// A photo-like 24-bit image, 280 x 210 pixels: an evening sky over two hills, with a sun.
void FillPhoto(IKqRasterBlockNative* b) {
    const int width = 280, height = 210, stride = (width * 3 + 3) / 4 * 4;
    b->CreateRasterStorage(width, height, 24, 96, 96, nullptr, 0, nullptr);
    std::vector<BYTE> row(stride);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double t = y / static_cast<double>(height);
            double red = 250 - 60 * t, green = 140 + 60 * t, blue = 90 + 150 * t;
            const double sx = x - 190.0, sy = y - 70.0;
            if (sx * sx + sy * sy < 28 * 28) red = 255, green = 220, blue = 120;
            const double hill1 = 150 + 25 * std::sin(x / 40.0), hill2 = 175 + 15 * std::cos(x / 25.0);
            if (y > hill1) red = 60 + 0.2 * x, green = 110 + 20 * std::sin(y / 9.0), blue = 50;
            if (y > hill2) red = 40, green = 80 + 0.1 * x, blue = 40;
            BYTE* p = row.data() + x * 3;
            p[0] = static_cast<BYTE>(blue);
            p[1] = static_cast<BYTE>(green);
            p[2] = static_cast<BYTE>(red);
        }
        b->AddScanline1(KQ_RASTER_RGB, y, 1, stride, row.data());
    }
}

bool ParseOptions(int argc, wchar_t** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (a == L"--size" && i + 1 < argc) {
            if (swscanf(argv[++i], L"%dx%d", &o->width, &o->height) != 2 || o->width <= 0 || o->height <= 0) return false;
        } else if (a == L"--hide-layer" && i + 1 < argc) {
            o->hidden_layers.push_back(wcstol(argv[++i], nullptr, 10));
        } else if (a == L"--gdiplus") {
            o->gdiplus = true;
        } else if (a == L"--out" && i + 1 < argc) {
            o->out = argv[++i];
        } else if (a == L"--listing" && i + 2 < argc) {
            o->listing = argv[++i];
            o->reopened = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Draws node into a 32-bit DIB section, 1000 x 750 units mapped onto the size asked, writes it
// as a PNG file and hands out its pixels.
bool Render(IUnknown* node, const Options& options, const std::wstring& out, std::vector<DWORD>* pixels) {
    ComPtr<IKqVisual> visual;
    if (!node || !Check(node->QueryInterface(IID_PPV_ARGS(&visual)), "QueryInterface(IKqVisual)")) return false;
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), options.width, -options.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap) return false;
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT page = {0, 0, options.width, options.height};
    FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

    auto draw_info = Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    ComPtr<IKqAttribute> draw_bag;
    draw_info.As(&draw_bag);
    const double scale = std::fmin(options.width / 1000.0, options.height / 750.0);
    draw_info->Scale(KQ_POST_MULTIPLY, scale, scale, 1);
    draw_info->SetClipRect(KQ_RECT_DEST, &page);
    Put(draw_bag.Get(), L"HDC", Long(static_cast<long>(reinterpret_cast<intptr_t>(dc))));
    Put(draw_bag.Get(), L"BackColor", Long(RGB(255, 255, 255)));
    // Raster images shrink to gray, and their white paper (the corners of the turned photo
    // among it) lets the plan show through.
    Put(draw_bag.Get(), L"RasterScaling", Long(2));
    Put(draw_bag.Get(), L"TransparentColor", Long(RGB(255, 255, 255)));
    if (options.gdiplus) Put(draw_bag.Get(), L"UseGDIPlus", Bool(true));
    ComPtr<IDispatch> draw_dispatch;
    draw_info.As(&draw_dispatch);
    const HRESULT drawn = visual->Draw(draw_dispatch.Get());
    GdiFlush();
    const DWORD* first = static_cast<const DWORD*>(bits);
    pixels->assign(first, first + static_cast<size_t>(options.width) * options.height);
    SelectObject(dc, previous);
    DeleteDC(dc);

    const bool saved = Check(drawn, "Draw") && SavePng(bitmap, out);
    DeleteObject(bitmap);
    if (!saved) {
        std::fprintf(stderr, "render_drawing: could not write %ls\n", out.c_str());
        return false;
    }
    std::printf("render_drawing: %dx%d drawing written to %ls\n", options.width, options.height, out.c_str());
    return true;
}

// Saves the sheet in a document as a listing through the root object (the save format
// "Listing" chooses the example filters), opens the listing again (its extension .txt chooses
// them) and draws the reopened sheet, which must equal the original picture. The listing keeps
// no objects: the viewer hands the reopened sheet its own layers and pen table, as it did the
// original.
bool SaveAndReopen(IKqContainer* sheet, const Options& options, const std::vector<DWORD>& original) {
    ComPtr<IDispatch> reopened_sheet = SaveListingAndReopen(sheet, L"Sheet", options.listing);
    if (!reopened_sheet) return false;
    ComPtr<IKqAttribute> sheet_bag, reopened_bag;
    if (FAILED(sheet->QueryInterface(IID_PPV_ARGS(&sheet_bag))) || FAILED(reopened_sheet.As(&reopened_bag))) {
        return false;
    }
    for (const wchar_t* table : {L"Layers", L"PenTable"}) {
        BSTR table_name = SysAllocString(table);
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(sheet_bag->GetAttribute(table_name, nullptr, &value))) reopened_bag->PutAttribute(table_name, value, 0);
        VariantClear(&value);
        SysFreeString(table_name);
    }
    std::vector<DWORD> pixels;
    return Render(reopened_sheet.Get(), options, options.reopened, &pixels) && SamePixels(pixels, original);
}

int Run(const Options& options) {
    // The root object keeps the server's GDI+ running, which the blocks' GDI+ output needs.
    auto root = Create<IKqPelk>(CLSID_KqPelk);
    // The layers and pen table that the top container hands its children.
    auto layers = Create<IKqLayers>(CLSID_KqLayers);
    BSTR walls = SysAllocString(L"Walls"), furniture = SysAllocString(L"Furniture"), labels = SysAllocString(L"Labels");
    layers->AddLayer(1, walls, RGB(40, 40, 40), VARIANT_TRUE);
    layers->AddLayer(2, furniture, RGB(90, 60, 30), VARIANT_TRUE);
    layers->AddLayer(3, labels, RGB(0, 0, 0), VARIANT_TRUE);
    SysFreeString(walls);
    SysFreeString(furniture);
    SysFreeString(labels);
    // A viewer hides a layer by switching its state in the layers object the drawing uses.
    for (long layer : options.hidden_layers) layers->SetState(layer, VARIANT_FALSE);
    auto pens = Create<IKqPenTable>(CLSID_KqPenTable);
    pens->AddPen(1, PS_SOLID, 0.5, RGB(40, 40, 40));
    pens->AddPen(2, PS_SOLID, 0.25, RGB(90, 60, 30));

    auto top = Create<IKqContainer>(CLSID_KqContainer);
    if (!top || !layers || !pens) return 1;
    ComPtr<IKqAttribute> top_bag;
    top.As(&top_bag);
    Put(top_bag.Get(), L"Layers", Object(layers.Get()));
    Put(top_bag.Get(), L"PenTable", Object(pens.Get()));

    // The plan sits in a container of its own, shifted into the margin of the sheet.
    ComPtr<IKqDescriptorNative> plan_link;
    auto plan = CreateChild<IKqContainer>(top.Get(), L"Plan", KQ_CONTAINER, &plan_link);
    if (!plan) return 1;
    plan_link->Translate(KQ_POST_MULTIPLY, 100, 100, 0);

    ComPtr<IKqDescriptorNative> link;
    auto walls_block = CreateChild<IKqVectorBlockNative>(plan.Get(), L"Walls", KQ_VECTOR_BLOCK, &link);
    auto furniture_block = CreateChild<IKqVectorBlockNative>(plan.Get(), L"Furniture", KQ_VECTOR_BLOCK, &link);
    if (!walls_block || !furniture_block) return 1;
    FillWalls(walls_block.Get());
    FillFurniture(furniture_block.Get());
    // The labels go with the furniture's block, on a layer of their own.
    FillLabels(furniture_block.Get());

    ComPtr<IKqDescriptorNative> garden_link;
    auto garden = CreateChild<IKqVectorBlockDNative>(plan.Get(), L"Garden", KQ_VECTOR_BLOCKD, &garden_link);
    if (!garden) return 1;
    FillGarden(garden.Get());
    garden_link->Translate(KQ_POST_MULTIPLY, 60, 440, 0);
    garden_link->Scale(KQ_POST_MULTIPLY, 60, 60, 1);
    garden->Update();

    // The compass in the sheet's corner, a block of its own placed at a quarter of its size.
    ComPtr<IKqDescriptorNative> compass_link;
    auto compass = CreateChild<IKqVectorBlockNative>(top.Get(), L"Compass", KQ_VECTOR_BLOCK, &compass_link);
    if (!compass) return 1;
    std::vector<BYTE> dib = CompassDib();
    compass->AppendDib(0, 0, 320, 320, static_cast<long>(dib.size()), dib.data(), SRCCOPY);
    compass_link->Translate(KQ_POST_MULTIPLY, 880, 20, 0);
    compass_link->Scale(KQ_POST_MULTIPLY, 0.25, 0.25, 1);

    // The title block below the plan, between the garden and the bedroom.
    ComPtr<IKqDescriptorNative> title_link;
    auto title = CreateChild<IKqTextBlockNative>(top.Get(), L"Title", KQ_TEXT_BLOCK, &title_link);
    if (!title) return 1;
    FillTitle(title.Get());
    title_link->Translate(KQ_POST_MULTIPLY, 370, 545, 0);
    title->Update();

    // The room schedule under the bedroom.
    ComPtr<IKqDescriptorNative> schedule_link;
    auto schedule = CreateChild<IKqTableBlockNative>(top.Get(), L"Schedule", KQ_TABLE_BLOCK, &schedule_link);
    if (!schedule) return 1;
    FillSchedule(schedule.Get());
    schedule_link->Translate(KQ_POST_MULTIPLY, 620, 665, 0);
    schedule->Update();

    // A filter calls Update once a block is filled; the containers merge extents and counts.
    for (auto* block : {walls_block.Get(), furniture_block.Get(), compass.Get()}) block->Update();

    // The raster images in the living room: the stamp shrunk to less than half its size (drawn
    // in gray, so that its thin hatch does not break up), the photo at half its size and
    // turned a little.
    ComPtr<IKqDescriptorNative> stamp_link, photo_link;
    auto stamp = CreateChild<IKqRasterBlockNative>(top.Get(), L"Stamp", KQ_RASTER_BLOCK, &stamp_link);
    auto photo = CreateChild<IKqRasterBlockNative>(top.Get(), L"Photo", KQ_RASTER_BLOCK, &photo_link);
    if (!stamp || !photo) return 1;
    FillStamp(stamp.Get());
    FillPhoto(photo.Get());
    stamp->Update();
    photo->Update();
    stamp_link->Translate(KQ_POST_MULTIPLY, 395, 270, 0);
    stamp_link->Scale(KQ_POST_MULTIPLY, 0.45, 0.45, 1);
    photo_link->Translate(KQ_POST_MULTIPLY, 385, 125, 0);
    photo_link->Rotate(KQ_POST_MULTIPLY, 8, 0, 0, 1);
    photo_link->Scale(KQ_POST_MULTIPLY, 0.5, 0.5, 1);

    std::vector<DWORD> pixels;
    if (!Render(top.Get(), options, options.out, &pixels)) return 1;
    if (!options.listing.empty() && !SaveAndReopen(top.Get(), options, pixels)) return 1;
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: render_drawing [--size WIDTHxHEIGHT] [--hide-layer N]... [--gdiplus] [--out FILE]\n"
                     "                      [--listing LISTING REOPENED_PNG]\n");
        return 2;
    }
    client::program = "render_drawing";
    return client::WithComAndGdiplus([&] { return Run(options); });
}
