// Draw of a double block that holds a PDF page: the page is rendered through the outside PDF
// library's rasterizer (pdf_library.h) onto DrawInfo's device context, in place of the record
// walk. The arithmetic of the call (rotation, rasterizer size, position and the render record)
// is PlanPdfRender, pure; DrawPdfPage reads the block and DrawInfo and makes the calls.
#pragma once

#include "core/attribute.h"
#include "vector2d/pdf_library.h"

#include <windows.h>

#include <cstdint>

// Whether the block's own "DynaPDF" holds a VT_I8 value that is not 0; *pdf receives it.
bool PdfPageHandle(const CAttribute& block, void** pdf) noexcept;

// A rotation in whole degrees within 0..359: truncated, then reduced modulo 360 both ways
// (-90 is 270, 450 is 90). A value that is not finite counts as 0.
int32_t NormalizePdfRotation(double rotation) noexcept;

// What one render reads.
struct PdfRenderInputs {
    double Scale = 1.0;      // the descriptor's length of a model unit
    long OriginX = 0;        // the device point of the model origin
    long OriginY = 0;
    RECT Clip{};             // the destination clip rectangle
    double PageWidth = 0.0;  // CropMaxX, CropMaxY
    double PageHeight = 0.0;
    double FileLeft = 0.0;
    double FileTop = 0.0;
    int32_t Rotation = 0;    // normalized
    bool DisableAntialiasing = false;
};

struct PdfRenderPlan {
    int32_t RasterWidth = 0;
    int32_t RasterHeight = 0;
    int32_t X = 0;
    int32_t Y = 0;
    PdfRasterizerParams Params{};
};

PdfRenderPlan PlanPdfRender(const PdfRenderInputs& in) noexcept;

// S_OK when the page was rendered; S_FALSE when it could not be (no library or one of its
// drawing functions missing, no rasterizer, the render call failing); E_INVALIDARG for a
// DrawInfo that is no descriptor or lacks "HDC", before the library is called. DrawInfo's clip
// rectangles are narrowed to the block for the call and put back after it.
HRESULT DrawPdfPage(const CAttribute& block, IDispatch* self, IUnknown* draw_info, void* pdf) noexcept;
