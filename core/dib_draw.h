// Drawing DIBs onto a device context with one transparent colour or with alpha. The pixel
// buffers the passes need are built by dib.h without a device; these functions only hand
// them to GDI. Every DIB is checked against its buffer first (CheckDib): one that fails is
// not drawn and gives E_INVALIDARG. Nothing here changes the caller's DIB, and every GDI
// object made on the way is deleted before the call returns.
//
// Coordinates are those of StretchDIBits: destination in logical units, source in DIB pixels
// with y counted from the bottom row of a bottom-up DIB.
#pragma once

#include "core/dib.h"

#include <windows.h>

#include <cstddef>
#include <functional>

// The header GDI is given in place of a DIB's own: 40 bytes, then the masks or the colour
// table, all taken from the checked layout, so that GDI cannot read past the checked buffer
// whatever the DIB's header claims. Filled from color_count, which the check bounds by 256.
struct GdiDibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];

    const BITMAPINFO* Get() const noexcept { return reinterpret_cast<const BITMAPINFO*>(this); }
};

void DescribeForGdi(const DibLayout& layout, GdiDibInfo* info) noexcept;

// Draws a DIB leaving one colour transparent: destination pixels under it keep their colour,
// all others take the DIB's. For a DIB of at most 8 bits per pixel the transparent colour is
// the colour-table entry TransparentEntry(transparent_index, entries) and transparent_color is
// not used; for a deeper DIB it is every pixel that shows transparent_color and
// transparent_index is not used. Drawn in two passes, a mask with SRCAND and the colours with
// SRCPAINT. A null DIB: E_FAIL; a null device context: E_INVALIDARG; E_OUTOFMEMORY.
// GDI's own results are not examined (a metafile device context reports odd counts).
HRESULT DrawTransparentDib(HDC dc, const BITMAPINFO* info, size_t info_size, const void* bits, size_t bits_size,
                           int dest_x, int dest_y, int dest_width, int dest_height, int src_x, int src_y,
                           int src_width, int src_height, UINT transparent_index, COLORREF transparent_color) noexcept;
// The same for a packed DIB of size bytes.
HRESULT DrawTransparentPackedDib(HDC dc, const void* dib, size_t size, int dest_x, int dest_y, int dest_width,
                                 int dest_height, int src_x, int src_y, int src_width, int src_height,
                                 UINT transparent_index, COLORREF transparent_color) noexcept;

// Blends a DIB onto the destination: it is copied into a DIB section of its own size (32 bits
// per pixel for a 32-bit DIB, else 24) and drawn from there with AlphaBlend (AC_SRC_OVER). A
// DIB of fewer than 32 bits per pixel uses the constant alpha; a 32-bit DIB its own
// premultiplied per-pixel alpha with constant alpha 255, whatever alpha says. The source
// rectangle is in the section's device coordinates (y from the top). A null device context:
// E_INVALIDARG; no DIB section: E_OUTOFMEMORY; a failed copy or AlphaBlend: E_FAIL.
HRESULT AlphaBlendDib(HDC dc, const BITMAPINFO* info, size_t info_size, const void* bits, size_t bits_size,
                      int dest_x, int dest_y, int dest_width, int dest_height, int src_x, int src_y, int src_width,
                      int src_height, BYTE alpha) noexcept;

// Draws with one transparent colour what paint puts into a 24-bit DIB section of width x
// height, so that TransparentBlt compares the pixels as they will be drawn: paint(section dc)
// is called with the section selected and the stretch mode set (HALFTONE with halftone, else
// COLORONCOLOR); with copy_destination the section first holds a copy of the destination
// rectangle (for raster operations that combine with it). Then the section goes onto the
// destination at (x, y) with TransparentBlt and transparent. E_OUTOFMEMORY when the section
// cannot be made, E_FAIL when it cannot be selected, paint's failure, S_FALSE when
// TransparentBlt reports failure, else S_OK.
HRESULT DrawThroughTransparentSection(HDC dc, int x, int y, int width, int height, bool copy_destination,
                                      bool halftone, COLORREF transparent,
                                      const std::function<HRESULT(HDC section)>& paint) noexcept;
