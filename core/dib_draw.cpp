/*
 * Draws DIBs with one transparent colour or with alpha through GDI. The two transparent entry
 * points check the DIB and then share DrawTransparent, which lays a mask and then the colours over
 * the destination. AlphaBlendDib also checks first, but copies the DIB into a memory section,
 * because AlphaBlend reads its source from a device context. Both routes describe the pixels to
 * GDI through DescribeForGdi, which relies on a layout that has passed its check.
 * DrawThroughTransparentSection takes no DIB: a callback paints a section, which is then drawn
 * with one colour left out.
 */
#include "core/dib_draw.h"

#include "com/hr.h"
#include "com/scoped_select.h"
#include "com/unique_dc.h"
#include "com/unique_gdi_obj.h"
#include "core/dib.h"

#include <cstring>
#include <vector>

namespace {

void Stretch(HDC dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
             const BITMAPINFO* info, DWORD rop) noexcept {
    StretchDIBits(dc, dx, dy, dw, dh, sx, sy, sw, sh, bits, info, DIB_RGB_COLORS, rop);
}

// Up to 8 bits per pixel the same bits are drawn twice under different colour tables; deeper DIBs
// get separate mask and paint buffers. Either way a pixel ends as (destination AND mask) OR paint:
// 0x123456 under a white mask and black paint stays 0x123456, while a black mask clears it to 0
// and leaves just the paint colour.
HRESULT DrawTransparent(HDC dc, const DibLayout& layout, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                        int sh, UINT transparent_index, COLORREF transparent_color) noexcept {
    GdiDibInfo info;
    DescribeForGdi(layout, &info);
    if (layout.bit_count <= 8) {
        const UINT transparent = TransparentEntry(transparent_index, layout.color_count);
        RGBQUAD mask[256];
        RGBQUAD paint[256];
        BuildTransparentTables(layout.colors, layout.color_count, transparent, mask, paint);
        // Between the passes just the colour table changes. The mask has to go first: ANDed in
        // last, its black would wipe out the opaque pixels already painted.
        std::memcpy(info.colors, mask, layout.color_count * sizeof(RGBQUAD));
        Stretch(dc, dx, dy, dw, dh, sx, sy, sw, sh, layout.bits, info.Get(), SRCAND);
        std::memcpy(info.colors, paint, layout.color_count * sizeof(RGBQUAD));
        Stretch(dc, dx, dy, dw, dh, sx, sy, sw, sh, layout.bits, info.Get(), SRCPAINT);
        return S_OK;
    }

    std::vector<BYTE> mask_bits;
    std::vector<BYTE> paint_bits;
    // Both buffers are built before the first pass, so a failure here leaves the destination as it
    // was.
    const HRESULT hr = BuildTransparentPasses(layout, transparent_color, &mask_bits, &paint_bits);
    if (FAILED(hr)) return hr;
    GdiDibInfo mask_info{};
    // Copying the header keeps the width and the sign of the height, so the mask's rows run in the
    // same direction as the DIB's.
    mask_info.header = info.header;
    mask_info.header.biBitCount = 1;
    mask_info.header.biCompression = BI_RGB;
    mask_info.header.biSizeImage = static_cast<DWORD>(mask_bits.size());
    mask_info.header.biClrUsed = 2;
    // Entry 0 stays black from the zero initialisation: a 0 bit clears the destination for the
    // paint pass, a 1 bit keeps it.
    mask_info.colors[1] = RGBQUAD{255, 255, 255, 0};
    Stretch(dc, dx, dy, dw, dh, sx, sy, sw, sh, mask_bits.data(), mask_info.Get(), SRCAND);
    Stretch(dc, dx, dy, dw, dh, sx, sy, sw, sh, paint_bits.data(), info.Get(), SRCPAINT);
    return S_OK;
}

}  // namespace

HRESULT DrawTransparentDib(HDC dc, const BITMAPINFO* info, size_t info_size, const void* bits, size_t bits_size,
                           int dest_x, int dest_y, int dest_width, int dest_height, int src_x, int src_y,
                           int src_width, int src_height, UINT transparent_index, COLORREF transparent_color) noexcept {
    // Tested before dc, so a call with both null gives E_FAIL, not E_INVALIDARG.
    if (info == nullptr || bits == nullptr) return E_FAIL;
    if (dc == nullptr) return E_INVALIDARG;
    DibLayout layout;
    const HRESULT hr = CheckDib(info, info_size, bits, bits_size, &layout);
    if (FAILED(hr)) return hr;
    return DrawTransparent(dc, layout, dest_x, dest_y, dest_width, dest_height, src_x, src_y, src_width, src_height,
                           transparent_index, transparent_color);
}

HRESULT DrawTransparentPackedDib(HDC dc, const void* dib, size_t size, int dest_x, int dest_y, int dest_width,
                                 int dest_height, int src_x, int src_y, int src_width, int src_height,
                                 UINT transparent_index, COLORREF transparent_color) noexcept {
    if (dib == nullptr) return E_FAIL;
    if (dc == nullptr) return E_INVALIDARG;
    DibLayout layout;
    const HRESULT hr = CheckPackedDib(dib, size, &layout);
    if (FAILED(hr)) return hr;
    return DrawTransparent(dc, layout, dest_x, dest_y, dest_width, dest_height, src_x, src_y, src_width, src_height,
                           transparent_index, transparent_color);
}

HRESULT AlphaBlendDib(HDC dc, const BITMAPINFO* info, size_t info_size, const void* bits, size_t bits_size,
                      int dest_x, int dest_y, int dest_width, int dest_height, int src_x, int src_y, int src_width,
                      int src_height, BYTE alpha) noexcept {
    if (dc == nullptr) return E_INVALIDARG;
    DibLayout layout;
    const HRESULT hr = CheckDib(info, info_size, bits, bits_size, &layout);
    if (FAILED(hr)) return hr;
    GdiDibInfo source;
    DescribeForGdi(layout, &source);

    // AC_SRC_ALPHA needs a 32-bit source, so the section's depth and the blend settings below both
    // follow from this one flag and must stay in step.
    const bool per_pixel = layout.bit_count == 32;
    BITMAPINFO section_info{};
    section_info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    section_info.bmiHeader.biWidth = layout.width;
    // A positive height makes the section bottom-up even for a top-down DIB; StretchDIBits takes
    // the source's direction from its own header and reorders the rows while copying.
    section_info.bmiHeader.biHeight = layout.height;
    section_info.bmiHeader.biPlanes = 1;
    section_info.bmiHeader.biBitCount = per_pixel ? 32 : 24;
    com::UniqueDC memory(CreateCompatibleDC(dc));
    if (!memory) return E_OUTOFMEMORY;
    void* section_bits = nullptr;
    com::UniqueGdiObj<HBITMAP> section(
        CreateDIBSection(memory.Get(), &section_info, DIB_RGB_COLORS, &section_bits, nullptr, 0));
    if (!section) return E_OUTOFMEMORY;
    // Declared after memory and section so that it is destroyed before them: a bitmap cannot be
    // deleted while it is still selected into a device context.
    com::ScopedSelect selected(memory.Get(), section.Get());
    if (!selected) return E_FAIL;
    const int copied = StretchDIBits(memory.Get(), 0, 0, layout.width, layout.height, 0, 0, layout.width,
                                     layout.height, layout.bits, source.Get(), DIB_RGB_COLORS, SRCCOPY);
    if (copied == 0 || copied == static_cast<int>(GDI_ERROR)) return E_FAIL;
    // With alpha 128 a 24-bit section is mixed at about half strength; a 32-bit one gets 255 here,
    // which leaves its per-pixel alpha unscaled.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, per_pixel ? BYTE{255} : alpha, per_pixel ? BYTE{AC_SRC_ALPHA} : BYTE{0}};
    if (!AlphaBlend(dc, dest_x, dest_y, dest_width, dest_height, memory.Get(), src_x, src_y, src_width, src_height,
                    blend)) {
        return E_FAIL;
    }
    return S_OK;
}

void DescribeForGdi(const DibLayout& layout, GdiDibInfo* info) noexcept {
    std::memset(info, 0, sizeof(*info));
    BITMAPINFOHEADER& h = info->header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = layout.width;
    // The layout keeps the height positive and the direction apart; GDI wants both in one number,
    // so 10 top-down rows become -10.
    h.biHeight = layout.top_down ? -layout.height : layout.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(layout.bit_count);
    h.biCompression = layout.compression;
    h.biSizeImage = static_cast<DWORD>(layout.image_size);
    h.biXPelsPerMeter = layout.header.biXPelsPerMeter;
    h.biYPelsPerMeter = layout.header.biYPelsPerMeter;
    if (layout.compression == BI_BITFIELDS) {
        // After a 40-byte header GDI looks for the BI_BITFIELDS masks where a colour table would
        // begin; biClrUsed stays 0 in this case.
        std::memcpy(info->colors, layout.masks, sizeof(layout.masks));
    } else if (layout.color_count > 0) {
        h.biClrUsed = layout.color_count;
        std::memcpy(info->colors, layout.colors, layout.color_count * sizeof(RGBQUAD));
    }
}

// paint borrows the section's device context for the length of the call and must not throw, since
// an exception leaving this noexcept function ends the process.
HRESULT DrawThroughTransparentSection(HDC dc, int x, int y, int width, int height, bool copy_destination,
                                      bool halftone, COLORREF transparent,
                                      const std::function<HRESULT(HDC section)>& paint) noexcept {
    com::UniqueDC memory(CreateCompatibleDC(dc));
    RETURN_HR_IF(E_OUTOFMEMORY, !memory);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* section_bits = nullptr;
    com::UniqueGdiObj<HBITMAP> section(CreateDIBSection(memory.Get(), &info, DIB_RGB_COLORS, &section_bits, nullptr, 0));
    RETURN_HR_IF(E_OUTOFMEMORY, !section);
    com::ScopedSelect selected(memory.Get(), section.Get());
    RETURN_HR_IF(E_FAIL, !selected);
    if (copy_destination) BitBlt(memory.Get(), 0, 0, width, height, dc, x, y, SRCCOPY);
    SetStretchBltMode(memory.Get(), halftone ? HALFTONE : COLORONCOLOR);
    // The destination has not been written yet, so a failing paint leaves it unchanged.
    RETURN_IF_FAILED(paint(memory.Get()));
    // Source and destination sizes are equal, so no scaling can shift a colour away from
    // transparent before the comparison. S_FALSE passes SUCCEEDED; a caller that cares has to
    // compare with S_OK.
    return TransparentBlt(dc, x, y, width, height, memory.Get(), 0, 0, width, height, transparent) ? S_OK : S_FALSE;
}
