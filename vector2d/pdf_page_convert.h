// PDF page conversion: the save of a double block holding a PDF page. The PDF library parses
// the page's content and calls back a CPdfParseContext, which keeps the graphics state, builds
// paths (COutlinePath) and sends painted paths and shown text (CTTFVectorizer) to the block's
// save sink as polygons, colours, widths and dashes, in output units of 600 per inch (PDF's
// 72 times 600/72; the y axis is not flipped). Images are not carried over.
//
// Sink results are checked: the first failing call ends the conversion (every later event is
// ignored and answered -1) and is its result.
#pragma once

#include "morvelane.h"
#include "vector2d/outline_path.h"
#include "vector2d/pdf_library.h"

#include <windows.h>

#include <memory>
#include <vector>

// The graphics state, saved and restored as one block.
struct PdfGraphicsState {
    void* Font = nullptr;
    int32_t FontKind = 3;
    double FontSize = 1.0;
    PdfMatrix Ctm{1, 0, 0, 1, 0, 0};
    double LineWidth = 0.0;
    COLORREF FillColor = 0;
    COLORREF StrokeColor = 0;
    wchar_t FaceName[100] = L"Arial";
    // Kept from the parser without being used.
    float Kept1 = 100.0f;
    float Kept2 = 0.0f;
    double KeptNumbers[4] = {};
};

class CPdfParseContext {
public:
    static constexpr double kScale = 600.0 / 72.0;

    explicit CPdfParseContext(IKqVectorBlockDSaveSink* sink) noexcept : sink_(sink) {}
    CPdfParseContext(const CPdfParseContext&) = delete;
    CPdfParseContext& operator=(const CPdfParseContext&) = delete;

    // Fills the entries this context serves; the others are left null.
    static void FillInterface(PdfParseInterface* callbacks) noexcept;

    // S_OK, or the first failing sink call's result.
    HRESULT Failure() const noexcept { return failure_; }
    const PdfGraphicsState& State() const noexcept { return state_; }

    // The events, as the callbacks deliver them; each answers 0, or -1 once the conversion
    // has ended (and for a save that cannot grow the stack).
    int Lines(double x1, double y1, double x2, double y2) noexcept;
    int Curve(double x1, double y1, double x2, double y2, double x3, double y3) noexcept;
    int DropPath() noexcept;
    int Paint(int32_t mode) noexcept;
    int LineTo(double x, double y) noexcept;
    int MoveTo(double x, double y) noexcept;
    int ConcatMatrix(const PdfMatrix* m) noexcept;
    int Rectangle(double x, double y, double w, double h) noexcept;
    int Restore() noexcept;
    int Save() noexcept;
    int Color(bool fill, const double* components, int32_t count, int32_t color_space) noexcept;
    int Font(void* font, int32_t kind, const char* name, double size) noexcept;
    int Kept(int index, double value) noexcept;
    int Dash(const double* values, int32_t count) noexcept;
    int LineWidth(double width) noexcept;
    int ShowText(const PdfMatrix* m, const PdfTextRecord* records, int32_t count, double last) noexcept;

    // The colour of a parser colour: spaces 0 and 6 RGB, 1 CMYK, 2 grey, any other black;
    // components clamped to [0, 1], then times 255 truncated.
    static COLORREF ToColor(const double* components, int32_t count, int32_t color_space) noexcept;
    // sqrt(((a + c)^2 + (b + d)^2) / 2): what line widths and dash lengths are scaled by.
    static double WidthFactor(const PdfMatrix& m) noexcept;
    // m x n in PDF's row-vector form.
    static PdfMatrix Multiply(const PdfMatrix& m, const PdfMatrix& n) noexcept;

private:
    bool Ended() const noexcept { return FAILED(failure_); }
    void Send(HRESULT hr) noexcept {
        if (FAILED(hr) && SUCCEEDED(failure_)) failure_ = hr;
    }
    OutlinePoint Map(double x, double y) const noexcept;
    bool EnsurePath() noexcept;
    void SendLineWidth() noexcept;
    void SendColor(bool fill, COLORREF c) noexcept;
    void SendPolygon(const std::vector<OutlinePoint>& points, bool filled) noexcept;
    void Stroke() noexcept;
    void FillPath(int32_t mode) noexcept;

    IKqVectorBlockDSaveSink* sink_;
    HRESULT failure_ = S_OK;
    PdfGraphicsState state_;
    std::vector<PdfGraphicsState> saved_;
    std::unique_ptr<COutlinePath> path_;
};

// The conversion of one page: S_FALSE, nothing sent, when the library or one of its parsing
// functions is missing; E_FAIL when the page has no page object; else S_OK or the first
// failing sink call's result.
HRESULT ConvertPdfPage(void* pdf, int32_t page, IKqVectorBlockDSaveSink* sink) noexcept;
