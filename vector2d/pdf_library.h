// The outside PDF library (dynapdf.dll) as this system uses it: the records it takes and the
// functions it exports, declared here from what the system passes. The library is never linked
// against: PdfLibrary() loads it at first use from the server's own folder, or else by file
// name (LoadLibraryW, where the folder of the program comes first) and resolves every function once per process, under a lock. The module
// stays loaded for the rest of the process.
//
// Document handles are the values a load filter put into a block's "DynaPDF" attribute; this
// system hands them back to the library as they are.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

inline constexpr wchar_t kPdfLibraryFileName[] = L"dynapdf.dll";

// The render parameter record: 240 bytes, zero but for the fields below.
struct PdfRasterizerParams {
    int32_t StructSize;  // 240
    uint32_t Flags;      // rotation flag | anti-alias bits
    int32_t Mode;        // 3
    int32_t Fit;         // 1
    int32_t Area[4];     // 0, 0, width, height of the rendered area
    double ResolutionX;  // scale x 600 / 72
    uint8_t Reserved2[16];
    double ResolutionY;
    double OffsetX;
    double OffsetY;
    uint8_t Reserved3[160];
};
static_assert(sizeof(PdfRasterizerParams) == 240);
static_assert(offsetof(PdfRasterizerParams, Area) == 16);
static_assert(offsetof(PdfRasterizerParams, ResolutionX) == 32);
static_assert(offsetof(PdfRasterizerParams, ResolutionY) == 56);
static_assert(offsetof(PdfRasterizerParams, OffsetX) == 64);
static_assert(offsetof(PdfRasterizerParams, OffsetY) == 72);

inline constexpr uint32_t kPdfRotate90 = 0x100;
inline constexpr uint32_t kPdfRotate180 = 0x200;
inline constexpr uint32_t kPdfRotate270 = 0x400;
inline constexpr uint32_t kPdfNoAntialiasing = 0xE00000;

// Rasterizer formats: 0 for 1-bit devices, else 3.
inline constexpr int32_t kPdfFormatMono = 0;
inline constexpr int32_t kPdfFormatColor = 3;

// A matrix of six doubles in PDF's row-vector form: x' = a x + c y + e, y' = b x + d y + f.
struct PdfMatrix {
    double a, b, c, d, e, f;
};

// One record of a shown text run, in text space: the pen moves back by Adjustment before the
// text and on by Width after it.
struct PdfTextRecord {
    double Adjustment;
    const wchar_t* Text;
    int32_t Length;
    double Width;
};

// What the parser tells of an image; nothing of it is carried over.
struct PdfImageInfo {
    int32_t Width;
    int32_t Height;
    int32_t BitsPerPixel;  // 1, 8, 24 or 32
    const uint8_t* Palette;
    int32_t ColorSpace;
    int32_t Mask;
    double ScaleX;
    double ScaleY;
};

// The parse-interface record: 63 callback entries, numbered from 1, each taking the user data
// given to pdfParseContent first. Entries this system does not fill stay null.
using PdfParseVoid = int(WINAPI*)(void* data);
using PdfParsePoint = int(WINAPI*)(void* data, double x, double y);
using PdfParseTwoPoints = int(WINAPI*)(void* data, double x1, double y1, double x2, double y2);
using PdfParseCurve = int(WINAPI*)(void* data, double x1, double y1, double x2, double y2, double x3, double y3);
using PdfParseRect = int(WINAPI*)(void* data, double x, double y, double w, double h);
using PdfParseInt = int(WINAPI*)(void* data, int32_t value);
using PdfParseNumber = int(WINAPI*)(void* data, double value);
using PdfParseMatrix = int(WINAPI*)(void* data, const PdfMatrix* m);
using PdfParseColor = int(WINAPI*)(void* data, const double* components, int32_t count, int32_t color_space);
using PdfParseFont = int(WINAPI*)(void* data, void* font, int32_t kind, const char* name, double size);
using PdfParseDash = int(WINAPI*)(void* data, const double* values, int32_t count);
using PdfParseText = int(WINAPI*)(void* data, const PdfMatrix* m, const PdfTextRecord* records, int32_t count,
                                  double last);
using PdfParseImage = int(WINAPI*)(void* data, const PdfImageInfo* image);

struct PdfParseInterface {
    void* Entries[63];
};
static_assert(sizeof(PdfParseInterface) == 63 * sizeof(void*));

// Entry positions, from 1.
enum PdfParseEntry : int {
    kPdfBeginText = 1,        // PdfParseVoid
    kPdfUnused2 = 2,          // PdfParseVoid, accepted
    kPdfUnused3 = 3,          // PdfParseVoid, accepted
    kPdfLines = 4,            // PdfParseTwoPoints: two segments
    kPdfCurve = 5,            // PdfParseCurve
    kPdfDropPath = 6,         // PdfParseVoid
    kPdfPaint = 7,            // PdfParseInt: the paint mode
    kPdfEndText = 9,          // PdfParseVoid
    kPdfLineTo = 11,          // PdfParsePoint
    kPdfMoveTo = 12,          // PdfParsePoint
    kPdfConcatMatrix = 13,    // PdfParseMatrix
    kPdfRectangle = 14,       // PdfParseRect
    kPdfRestore = 15,         // PdfParseVoid
    kPdfSave = 16,            // PdfParseVoid
    kPdfFillColor = 19,       // PdfParseColor
    kPdfFont = 20,            // PdfParseFont
    kPdfKept22 = 22,          // PdfParseNumber
    kPdfDash = 23,            // PdfParseDash
    kPdfLineWidth = 25,       // PdfParseNumber
    kPdfStrokeColor = 27,     // PdfParseColor
    kPdfKept28 = 28,          // PdfParseNumber
    kPdfKept29 = 29,          // PdfParseNumber
    kPdfKept30 = 30,          // PdfParseNumber
    kPdfShowText = 33,        // PdfParseText
    kPdfImage = 34,           // PdfParseImage
    kPdfUnused36 = 36,        // PdfParseVoid, accepted
};

using PdfGetPageObjectFn = void*(WINAPI*)(void* pdf, int32_t page);
using RasCreateRasterizerExFn = void*(WINAPI*)(void* pdf, HDC dc, int32_t width, int32_t height, int32_t format);
using PdfRenderPageExFn = int32_t(WINAPI*)(void* pdf, HDC dc, int32_t* x, int32_t* y, void* page, void* rasterizer,
                                           PdfRasterizerParams* params);
using RasDeleteRasterizerFn = void(WINAPI*)(void** rasterizer);
using PdfEditPageFn = int32_t(WINAPI*)(void* pdf, int32_t page);
using PdfParseContentFn = int32_t(WINAPI*)(void* pdf, void* data, PdfParseInterface* callbacks, uint32_t flags);
using PdfEndPageFn = int32_t(WINAPI*)(void* pdf);

// The resolved functions; a function the module lacks is null, and all are null without the
// module.
struct PdfFunctions {
    PdfGetPageObjectFn pdfGetPageObject = nullptr;
    RasCreateRasterizerExFn rasCreateRasterizerEx = nullptr;
    PdfRenderPageExFn pdfRenderPageEx = nullptr;
    RasDeleteRasterizerFn rasDeleteRasterizer = nullptr;
    PdfEditPageFn pdfEditPage = nullptr;
    PdfParseContentFn pdfParseContent = nullptr;
    PdfEndPageFn pdfEndPage = nullptr;

    // Whether the four drawing functions are there.
    bool CanRender() const noexcept {
        return pdfGetPageObject && rasCreateRasterizerEx && pdfRenderPageEx && rasDeleteRasterizer;
    }
    // Whether the four conversion functions are there.
    bool CanParse() const noexcept { return pdfGetPageObject && pdfEditPage && pdfParseContent && pdfEndPage; }
};

// The library's functions, loaded at the first call; later calls answer the same table.
const PdfFunctions& PdfLibrary() noexcept;
