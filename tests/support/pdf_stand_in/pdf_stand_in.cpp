// The tests' stand-in for the outside PDF library, built as dynapdf.dll beside the test
// programs. It exports the functions the server resolves, logs every call with its arguments
// (standinLog), keeps the last render record whole (standinLastParams), renders a test pattern
// where the call says, and replays a scripted content stream through the callbacks it is given.
//
// The pattern: the rendered area (the record's Area width by height) at x + OffsetX,
// y + OffsetY is filled with kPatternFill, and a square of kPatternMarkSize in kPatternMark
// marks where the page's top-left corner went: top left for no rotation, top right for 90,
// bottom right for 180, bottom left for 270.
//
// Documents: any handle but 0 is taken; page numbers from 1 give a page object
// (0x1000 + page), others none. A rasterizer is made unless width or height is 0 or less.
// standinSetRenderResult sets what pdfRenderPageEx answers (0 at load).
#include "tests/support/pdf_stand_in/pdf_stand_in.h"

#include "vector2d/pdf_library.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_log;
PdfRasterizerParams g_params{};
int32_t g_render_result = 0;

void Log(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_log += line;
    g_log += '\n';
}

// Handles as the log prints them.
unsigned long long H(const void* p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }

struct Rasterizer {
    int32_t Width, Height;
};

[[maybe_unused]] void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    RECT r{left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

template <class Fn>
Fn Entry(const PdfParseInterface* table, int position) {
    return reinterpret_cast<Fn>(table->Entries[position - 1]);
}

// The scripted stream: every entry the conversion fills, in an order a page could give.
void ReplayScript(void* data, const PdfParseInterface* t) {
    auto call_void = [&](int n) {
        if (auto f = Entry<PdfParseVoid>(t, n)) f(data);
    };
    auto call_number = [&](int n, double v) {
        if (auto f = Entry<PdfParseNumber>(t, n)) f(data, v);
    };
    auto call_point = [&](int n, double x, double y) {
        if (auto f = Entry<PdfParsePoint>(t, n)) f(data, x, y);
    };
    auto call_color = [&](int n, std::initializer_list<double> c, int space) {
        if (auto f = Entry<PdfParseColor>(t, n)) f(data, c.begin(), static_cast<int32_t>(c.size()), space);
    };
    auto paint = [&](int mode) {
        if (auto f = Entry<PdfParseInt>(t, kPdfPaint)) f(data, mode);
    };
    call_void(kPdfUnused2);
    call_void(kPdfUnused3);
    call_void(kPdfSave);
    const PdfMatrix scale2{2, 0, 0, 2, 0, 0};
    if (auto f = Entry<PdfParseMatrix>(t, kPdfConcatMatrix)) f(data, &scale2);
    call_number(kPdfLineWidth, 1.0);
    const double dash[2] = {3.0, 1.5};
    if (auto f = Entry<PdfParseDash>(t, kPdfDash)) f(data, dash, 2);
    call_color(kPdfStrokeColor, {1.0, 0.0, 0.5}, 0);
    call_color(kPdfFillColor, {0.0, 1.0, 0.0, 0.0}, 1);
    call_color(kPdfFillColor, {0.5}, 2);
    call_color(kPdfStrokeColor, {0.2, 0.4, 0.6}, 6);
    call_color(kPdfStrokeColor, {0.2}, 9);
    call_number(kPdfKept22, 4.0);
    call_number(kPdfKept28, 5.0);
    call_number(kPdfKept29, 6.0);
    call_number(kPdfKept30, 7.0);
    // A stroked path: move, line, two segments, a curve.
    call_point(kPdfMoveTo, 0, 0);
    call_point(kPdfLineTo, 10, 0);
    if (auto f = Entry<PdfParseTwoPoints>(t, kPdfLines)) f(data, 10, 10, 0, 10);
    if (auto f = Entry<PdfParseCurve>(t, kPdfCurve)) f(data, 0, 20, 20, 20, 20, 10);
    paint(1);
    // A filled rectangle, closed first.
    if (auto f = Entry<PdfParseRect>(t, kPdfRectangle)) f(data, 1, 2, 3, 4);
    paint(11);
    paint(0);
    // A dropped path.
    call_point(kPdfMoveTo, 5, 5);
    call_void(kPdfDropPath);
    call_void(kPdfRestore);
    // Text.
    call_void(kPdfBeginText);
    if (auto f = Entry<PdfParseFont>(t, kPdfFont)) f(data, reinterpret_cast<void*>(0x77), 1, "Liberation Sans", 12.0);
    const PdfMatrix text_matrix{1, 0, 0, 1, 10, 20};
    const PdfTextRecord records[2] = {{0.0, L"I", 1, 300.0}, {-100.0, L"O", 1, 700.0}};
    if (auto f = Entry<PdfParseText>(t, kPdfShowText)) f(data, &text_matrix, records, 2, 1.0);
    call_void(kPdfEndText);
    // An image.
    const PdfImageInfo image{4, 2, 24, nullptr, 0, 0, 1.0, 1.0};
    if (auto f = Entry<PdfParseImage>(t, kPdfImage)) f(data, &image);
    call_void(kPdfUnused36);
}

}  // namespace

extern "C" {

__declspec(dllexport) void* WINAPI pdfGetPageObject(void* pdf, int32_t page) {
    Log("pdfGetPageObject pdf=%llx page=%d", H(pdf), page);
    return page >= 1 ? reinterpret_cast<void*>(static_cast<intptr_t>(0x1000 + page)) : nullptr;
}

__declspec(dllexport) void* WINAPI rasCreateRasterizerEx(void* pdf, HDC dc, int32_t width, int32_t height,
                                                         int32_t format) {
    Log("rasCreateRasterizerEx pdf=%llx dc=%s width=%d height=%d format=%d", H(pdf), dc ? "set" : "null", width, height,
        format);
    if (width <= 0 || height <= 0) return nullptr;
    return new Rasterizer{width, height};
}

// The partial copy lacks this one export.
#ifndef PDF_STAND_IN_NO_RENDER
__declspec(dllexport) int32_t WINAPI pdfRenderPageEx(void* pdf, HDC dc, int32_t* x, int32_t* y, void* page,
                                                     void* rasterizer, PdfRasterizerParams* params) {
    const bool ours = rasterizer != nullptr;
    Log("pdfRenderPageEx pdf=%llx dc=%s x=%d y=%d page=%llx rasterizer=%s", H(pdf), dc ? "set" : "null", x ? *x : -1,
        y ? *y : -1, H(page), ours ? "set" : "null");
    if (params) std::memcpy(&g_params, params, sizeof g_params);
    if (!dc || !x || !y || !params) return -1;
    const int left = *x + static_cast<int>(params->OffsetX);
    const int top = *y + static_cast<int>(params->OffsetY);
    const int right = left + params->Area[2];
    const int bottom = top + params->Area[3];
    Fill(dc, left, top, right, bottom, kPatternFill);
    const int m = kPatternMarkSize;
    switch (params->Flags & 0x700) {
        case 0x100: Fill(dc, right - m, top, right, top + m, kPatternMark); break;
        case 0x200: Fill(dc, right - m, bottom - m, right, bottom, kPatternMark); break;
        case 0x400: Fill(dc, left, bottom - m, left + m, bottom, kPatternMark); break;
        default: Fill(dc, left, top, left + m, top + m, kPatternMark); break;
    }
    return g_render_result;
}
#endif

__declspec(dllexport) void WINAPI rasDeleteRasterizer(void** rasterizer) {
    Log("rasDeleteRasterizer %s", rasterizer && *rasterizer ? "set" : "null");
    if (!rasterizer) return;
    delete static_cast<Rasterizer*>(*rasterizer);
    *rasterizer = nullptr;
}

__declspec(dllexport) int32_t WINAPI pdfEditPage(void* pdf, int32_t page) {
    Log("pdfEditPage pdf=%llx page=%d", H(pdf), page);
    return 1;
}

__declspec(dllexport) int32_t WINAPI pdfParseContent(void* pdf, void* data, PdfParseInterface* callbacks,
                                                     uint32_t flags) {
    std::string filled;
    for (int i = 0; callbacks && i < 63; ++i) {
        if (!callbacks->Entries[i]) continue;
        if (!filled.empty()) filled.push_back(',');
        filled.append(std::to_string(i + 1));
    }
    Log("pdfParseContent pdf=%llx data=%s flags=%u entries=%s", H(pdf), data ? "set" : "null", flags, filled.c_str());
    if (callbacks) ReplayScript(data, callbacks);
    return 0;
}

__declspec(dllexport) int32_t WINAPI pdfEndPage(void* pdf) {
    Log("pdfEndPage pdf=%llx", H(pdf));
    return 1;
}

__declspec(dllexport) const char* WINAPI standinLog() { return g_log.c_str(); }
__declspec(dllexport) void WINAPI standinResetLog() {
    g_log.clear();
    std::memset(&g_params, 0, sizeof g_params);
}
__declspec(dllexport) void WINAPI standinLastParams(void* out) { std::memcpy(out, &g_params, sizeof g_params); }
__declspec(dllexport) void WINAPI standinSetRenderResult(int32_t result) { g_render_result = result; }

}  // extern "C"
