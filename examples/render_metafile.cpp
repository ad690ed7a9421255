// A client of the server that opens a metafile as a viewer would: through the root object's
// OpenDocument, which picks the example metafile filter by the file's extension. The document
// holds the container "Metafile" with the meta block "Picture", whose crop box is the
// picture's frame; the client fits that frame into a white picture, draws the container into
// a 32-bit DIB section and saves it as a PNG through GDI+.
//
// Without --open it first writes an enhanced metafile of its own with plain GDI calls (shapes,
// a filled polygon, a line of text) into the file named by --emf, and opens that.
//
//   render_metafile [--open FILE | --emf FILE] [--size WIDTHxHEIGHT] [--out FILE]
#include "examples/client.h"
#include "morvelane.h"

#include <gdiplus.h>
#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace client;

struct Options {
    std::wstring open;  // a metafile of the user's, or empty for the client's own
    std::wstring emf = L"out\\metafile.emf";
    std::wstring out = L"out\\metafile.png";
    int width = 800;
    int height = 600;
};

bool ParseOptions(int argc, wchar_t** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (a == L"--open" && i + 1 < argc) {
            o->open = argv[++i];
        } else if (a == L"--emf" && i + 1 < argc) {
            o->emf = argv[++i];
        } else if (a == L"--out" && i + 1 < argc) {
            o->out = argv[++i];
        } else if (a == L"--size" && i + 1 < argc) {
            if (swscanf(argv[++i], L"%dx%d", &o->width, &o->height) != 2 || o->width <= 0 || o->height <= 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

// A badge of 640 x 400 logical units (the reference device's pixels): a framed card, a filled
// star, a rounded sign with a circle, a fan of lines and a title line in Arial.
bool WriteOwnMetafile(const std::wstring& path) {
    HDC screen = GetDC(nullptr);
    // The frame in hundredths of a millimetre, from the reference device's size per pixel.
    const double mm_x = GetDeviceCaps(screen, HORZSIZE) * 100.0 / GetDeviceCaps(screen, HORZRES);
    const double mm_y = GetDeviceCaps(screen, VERTSIZE) * 100.0 / GetDeviceCaps(screen, VERTRES);
    const RECT frame = {0, 0, static_cast<LONG>(std::lround(639 * mm_x)), static_cast<LONG>(std::lround(399 * mm_y))};
    HDC dc = CreateEnhMetaFileW(screen, path.c_str(), &frame, L"render_metafile\0badge\0");
    ReleaseDC(nullptr, screen);
    if (!dc) return false;

    HPEN frame_pen = CreatePen(PS_SOLID, 4, RGB(30, 50, 90));
    HBRUSH card = CreateSolidBrush(RGB(250, 244, 225));
    HGDIOBJ old_pen = SelectObject(dc, frame_pen);
    HGDIOBJ old_brush = SelectObject(dc, card);
    Rectangle(dc, 2, 2, 638, 398);

    HBRUSH gold = CreateSolidBrush(RGB(230, 170, 30));
    SelectObject(dc, gold);
    POINT star[10];
    for (int i = 0; i < 10; ++i) {
        const double angle = -3.14159265358979 / 2 + i * 3.14159265358979 / 5;
        const double radius = i % 2 ? 42 : 100;
        star[i] = POINT{static_cast<LONG>(std::lround(160 + radius * std::cos(angle))),
                        static_cast<LONG>(std::lround(210 + radius * std::sin(angle)))};
    }
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 10);

    HBRUSH teal = CreateSolidBrush(RGB(40, 150, 140));
    SelectObject(dc, teal);
    RoundRect(dc, 320, 120, 600, 300, 40, 40);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Ellipse(dc, 400, 150, 520, 270);

    HPEN thin = CreatePen(PS_SOLID, 1, RGB(180, 40, 40));
    SelectObject(dc, thin);
    for (int i = 0; i <= 8; ++i) {
        MoveToEx(dc, 330, 370, nullptr);
        LineTo(dc, 330 + i * 34, 330);
    }

    HFONT font = CreateFontW(-40, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(30, 50, 90));
    const wchar_t title[] = L"Drawn through a meta block";
    TextOutW(dc, 40, 40, title, static_cast<int>(wcslen(title)));

    SelectObject(dc, old_font);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(frame_pen), static_cast<HGDIOBJ>(card), static_cast<HGDIOBJ>(gold),
                           static_cast<HGDIOBJ>(teal), static_cast<HGDIOBJ>(thin), static_cast<HGDIOBJ>(font)}) {
        DeleteObject(object);
    }
    if (!emf) return false;
    DeleteEnhMetaFile(emf);
    return true;
}

ComPtr<IDispatch> ChildOf(IDispatch* parent, const wchar_t* key) {
    ComPtr<IKqChildCollection> children;
    ComPtr<IDispatch> child;
    if (!parent || !Check(parent->QueryInterface(IID_PPV_ARGS(&children)), "QueryInterface(IKqChildCollection)")) {
        return child;
    }
    VARIANT index = Text(key);
    Check(children->GetChild(index, nullptr, nullptr, &child), "GetChild");
    VariantClear(&index);
    return child;
}

// Opens the file, fits the picture's frame into the picture with a margin, draws it and saves
// the PNG.
int Run(const Options& options) {
    const std::wstring& path = options.open.empty() ? options.emf : options.open;
    if (options.open.empty()) {
        if (!WriteOwnMetafile(options.emf)) {
            std::fprintf(stderr, "render_metafile: could not write %ls\n", options.emf.c_str());
            return 1;
        }
        std::printf("render_metafile: own metafile written to %ls\n", options.emf.c_str());
    }
    auto root = Create<IKqPelk>(CLSID_KqPelk);
    if (!root) return 1;
    VARIANT source = Text(path.c_str());
    ComPtr<IDispatch> document;
    const bool opened = Check(root->OpenDocument(source, &document), "OpenDocument");
    VariantClear(&source);
    if (!opened) {
        std::fprintf(stderr, "render_metafile: no filter opens %ls as a metafile\n", path.c_str());
        return 1;
    }
    const ComPtr<IDispatch> container = ChildOf(document.Get(), L"Metafile");
    const ComPtr<IDispatch> block = container ? ChildOf(container.Get(), L"Picture") : nullptr;
    ComPtr<IKqVisual> visual;
    if (!block || !Check(container.As(&visual), "QueryInterface(IKqVisual)")) {
        std::fprintf(stderr, "render_metafile: %ls opened as no metafile document\n", path.c_str());
        return 1;
    }
    const double left = Number(block.Get(), L"CropMinX"), top = Number(block.Get(), L"CropMinY");
    const double width = Number(block.Get(), L"CropMaxX") - left + 1, height = Number(block.Get(), L"CropMaxY") - top + 1;

    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), options.width, -options.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap) return 1;
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT page = {0, 0, options.width, options.height};
    FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

    const int margin = 10;
    const double scale = std::fmin((options.width - 2.0 * margin) / std::fmax(width, 1),
                                   (options.height - 2.0 * margin) / std::fmax(height, 1));
    auto draw_info = Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    ComPtr<IKqAttribute> draw_bag;
    draw_info.As(&draw_bag);
    draw_info->Translate(KQ_POST_MULTIPLY, (options.width - scale * width) / 2, (options.height - scale * height) / 2, 0);
    draw_info->Scale(KQ_POST_MULTIPLY, scale, scale, 1);
    draw_info->Translate(KQ_POST_MULTIPLY, -left, -top, 0);
    RECT clip = {0, 0, options.width - 1, options.height - 1};
    draw_info->SetClipRect(KQ_RECT_DEST, &clip);
    Put(draw_bag.Get(), L"HDC", Long(static_cast<long>(reinterpret_cast<intptr_t>(dc))));
    ComPtr<IDispatch> draw_dispatch;
    draw_info.As(&draw_dispatch);
    const bool drawn = Check(visual->Draw(draw_dispatch.Get()), "Draw");
    GdiFlush();
    SelectObject(dc, previous);
    DeleteDC(dc);
    const bool saved = drawn && SavePng(bitmap, options.out);
    DeleteObject(bitmap);
    if (!saved) {
        std::fprintf(stderr, "render_metafile: could not write %ls\n", options.out.c_str());
        return 1;
    }
    std::printf("render_metafile: %ls (frame %.0f x %.0f) drawn into %ls\n", path.c_str(), width, height,
                options.out.c_str());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    program = "render_metafile";
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: render_metafile [--open FILE | --emf FILE] [--size WIDTHxHEIGHT] [--out FILE]\n");
        return 2;
    }
    return client::WithComAndGdiplus([&] { return Run(options); });
}
