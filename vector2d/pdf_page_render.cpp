/*
 * Draws a block's PDF page through the PDF library in three stages: read the block and draw
 * descriptor, plan the call, then render. DrawPdfPage collects scale, origin and clip rectangle
 * into PdfRenderInputs, with the rotation normalized first because the plan compares it with exact
 * quarter turns. PlanPdfRender turns these into raster size, position and parameter record without
 * touching the device. The rasterizer lives for one call only, and failures of the library come
 * back as S_FALSE rather than as errors.
 */
#include "vector2d/pdf_page_render.h"

#include "com/hr.h"
#include "com/unique_variant.h"
#include "core/device_caps.h"
#include "vector2d/vector_render_state.h"

#include <wrl/client.h>

#include <cmath>
#include <cstring>
#include <utility>

using Microsoft::WRL::ComPtr;

namespace {

int32_t TruncInt(double v) noexcept {
    // Written as a negated range test so that NaN also gives 0 instead of reaching the cast.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int32_t>(v);
}

uint32_t RotationFlag(int32_t r) noexcept {
    switch (r) {
        case 90: return kPdfRotate90;
        case 180: return kPdfRotate180;
        case 270: return kPdfRotate270;
        default: return 0;
    }
}

}  // namespace

bool PdfPageHandle(const CAttribute& block, void** pdf) noexcept {
    com::UniqueVariant value;
    if (FAILED(block.GetAttribute(L"DynaPDF", nullptr, value.Receive()))) return false;
    // *pdf is left untouched on both failing paths, so it may be read only after true.
    if (value.Get().vt != VT_I8 || value.Get().llVal == 0) return false;
    *pdf = reinterpret_cast<void*>(static_cast<intptr_t>(value.Get().llVal));
    return true;
}

int32_t NormalizePdfRotation(double rotation) noexcept {
    if (!std::isfinite(rotation)) return 0;
    // fmod keeps the sign of its first operand, hence the correction below: -90.7 truncates to -90
    // and becomes 270.
    double r = std::fmod(std::trunc(rotation), 360.0);
    if (r < 0) r += 360.0;
    return static_cast<int32_t>(r);
}

PdfRenderPlan PlanPdfRender(const PdfRenderInputs& in) noexcept {
    PdfRenderPlan plan;
    const int32_t r = in.Rotation;
    const int32_t pw = TruncInt(in.Scale * in.PageWidth);
    const int32_t ph = TruncInt(in.Scale * in.PageHeight);
    if ((in.OriginX > 0 || in.OriginY > 0) && in.FileLeft == 0.0 && in.FileTop == 0.0) {
        plan.RasterWidth = pw;
        plan.RasterHeight = ph;
        // A quarter turn exchanges the sides: scale 2 and a 612 by 792 page give 1224 by 1584, so
        // the raster is 1584 by 1224.
        if (r == 90 || r == 270) std::swap(plan.RasterWidth, plan.RasterHeight);
    } else {
        plan.RasterWidth = in.Clip.right - in.Clip.left;
        plan.RasterHeight = in.Clip.bottom - in.Clip.top;
    }

    PdfRasterizerParams& p = plan.Params;
    // Area[0], Area[1] and any offset not set below rely on this zeroing.
    std::memset(&p, 0, sizeof p);
    p.StructSize = sizeof(PdfRasterizerParams);
    p.Flags = RotationFlag(r) | (in.DisableAntialiasing ? kPdfNoAntialiasing : 0u);
    p.Mode = 3;
    p.Fit = 1;
    p.ResolutionX = in.Scale * 600.0 / 72.0;
    p.ResolutionY = in.Scale * 600.0 / 72.0;

    int32_t x = static_cast<int32_t>(in.OriginX);
    int32_t y = static_cast<int32_t>(in.OriginY);
    // A negative origin moves into the offset and the position stays at 0: -30 gives OffsetX -30
    // and X 0.
    if (x < 0) {
        p.OffsetX = static_cast<double>(x);
        x = 0;
    }
    if (y < 0) {
        p.OffsetY = static_cast<double>(y);
        y = 0;
    }
    int32_t area_w = 0, area_h = 0;
    if (in.Clip.left == 0 && in.Clip.top == 0) {
        // With the clip at the device origin, a rotated page takes its offsets from the file
        // origin, replacing those set above.
        if (r != 0) {
            x = y = 0;
            p.OffsetX = -(in.Scale * in.FileLeft);
            p.OffsetY = -(in.Scale * in.FileTop);
        }
        area_w = in.Clip.right;
        area_h = in.Clip.bottom;
    } else if (r == 270) {
        area_w = ph;
        area_h = pw;
        // The turned page is ph wide, so its left edge lies that far back: x 2000 with ph 1584
        // gives 416.
        x -= ph;
    } else if (r == 90) {
        area_w = ph;
        area_h = pw;
        y -= pw;
    } else if (r == 180) {
        area_w = pw;
        area_h = ph;
        x -= pw;
        y -= ph;
    } else {
        area_w = pw;
        area_h = ph;
    }
    p.Area[2] = area_w;
    p.Area[3] = area_h;
    plan.X = x;
    plan.Y = y;
    return plan;
}

HRESULT DrawPdfPage(const CAttribute& block, IDispatch* self, IUnknown* draw_info, void* pdf) noexcept {
    try {
        long page_value = 0;
        block.GetLongAttribute(L"DynaPage", &page_value);
        // Keeps the low 16 bits as a signed number.
        const int32_t page = static_cast<int16_t>(page_value & 0xFFFF);
        double page_width = 0.0, page_height = 0.0;
        block.GetNumberAttribute(L"CropMaxX", &page_width);
        block.GetNumberAttribute(L"CropMaxY", &page_height);

        CVectorBlockCommon common;
        RETURN_IF_FAILED(common.ReadDrawInfo(block, draw_info, VectorBlockKind::Double));
        PdfRenderInputs in;
        ComPtr<IKqAttribute> attributes;
        if (SUCCEEDED(draw_info->QueryInterface(IID_PPV_ARGS(&attributes)))) {
            block.GetBoolAttribute(L"PDFDisableAntialiase", &in.DisableAntialiasing, attributes.Get());
        }

        IKqDescriptorNative* descriptor = common.Descriptor.Get();
        // The push is remembered so that the pop below happens only when there is something to
        // pop; no return lies between them.
        const bool pushed = SUCCEEDED(descriptor->Push(KQ_TARGET_CLIP_RECTS));
        descriptor->ReconcileClipRects(self);
        descriptor->GetClipRect(KQ_RECT_DEST, &in.Clip);
        descriptor->GetTransformedLength(KQ_MATRIX_NORMAL, 0.0, 1.0, 0.0, &in.Scale);
        // OriginX and OriginY enter as 0, so this maps the model origin.
        descriptor->TransformPoint2D(KQ_MATRIX_NORMAL, &in.OriginX, &in.OriginY);
        if (pushed) descriptor->Pop(KQ_TARGET_CLIP_RECTS);

        in.PageWidth = page_width;
        in.PageHeight = page_height;
        in.FileLeft = common.FileLeft;
        in.FileTop = common.FileTop;
        in.Rotation = NormalizePdfRotation(common.Rotation);

        const PdfFunctions& lib = PdfLibrary();
        if (!lib.CanRender()) return S_FALSE;
        void* page_object = lib.pdfGetPageObject(pdf, page);
        PdfRenderPlan plan = PlanPdfRender(in);
        const int32_t format = DeviceCaps(common.Hdc, BITSPIXEL) == 1 ? kPdfFormatMono : kPdfFormatColor;
        void* rasterizer = lib.rasCreateRasterizerEx(pdf, common.Hdc, plan.RasterWidth, plan.RasterHeight, format);
        if (!rasterizer) return S_FALSE;
        const int32_t rendered =
            lib.pdfRenderPageEx(pdf, common.Hdc, &plan.X, &plan.Y, page_object, rasterizer, &plan.Params);
        // Released before the result is examined, so a failed render frees it too.
        lib.rasDeleteRasterizer(&rasterizer);
        return rendered < 0 ? S_FALSE : S_OK;
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so an exception leaving it would end the process.
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
