// Colour reduction: a DIB of any common depth to 1, 4 or 8 bits per pixel with a fixed
// palette, the quantisation error diffused half to the next pixel of the row and half to the
// pixel below, rows walked in serpentine order.
//
// The palettes and the 4096-entry lookup tables are built once and never change afterwards.
// ReduceDibPixels is the whole pixel arithmetic, without a device; ReduceDibColors adds the
// packed result in global memory and the logical palette, the only GDI step.
#pragma once

#include "core/dib.h"

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>

// Component levels of the lookup's 4-bit steps and of the 8-bit palette.
inline constexpr BYTE kReductionLevels16[16] = {0, 20, 40, 60, 80, 100, 120, 140, 160, 175, 190, 205, 220, 235, 245, 255};
inline constexpr BYTE kReductionLevels8[8] = {0, 40, 80, 110, 150, 190, 220, 255};
inline constexpr BYTE kReductionLevels4[4] = {0, 110, 190, 255};

// One palette of the reduction: 256 entries, of which the first 2^depth are used.
struct ReductionPalette {
    std::array<PALETTEENTRY, 256> entries;
};

// The fixed palette of a target depth of 1, 4 or 8 (entries beyond the depth's are black);
// null for any other depth.
const ReductionPalette* ReductionPaletteOf(UINT depth) noexcept;
// The lookup of a target depth of 4 or 8: entry (R4 << 8) | (B4 << 4) | G4 is the palette
// entry nearest to the levels of those 4-bit steps. Null for any other depth.
const std::array<BYTE, 4096>* ReductionLookupOf(UINT depth) noexcept;
// The palette entry nearest to (r, g, b) among all 256 entries: the sum of the component
// differences decides, each difference raised by 50 when its requested component is exactly
// 255 and it exceeds 50; on an equal sum the smaller largest difference wins, then the lower
// index.
UINT NearestReductionEntry(const ReductionPalette& palette, int r, int g, int b) noexcept;

// Bytes of the packed result of a width x height image at depth bits per pixel: header,
// 2^depth colour entries and rows. 0 when it does not fit in memory at all.
size_t ReducedDibSize(LONG width, LONG height, UINT depth) noexcept;

// Writes the packed reduction of a checked source (rows included) to depth 1, 4 or 8 into
// target, which holds size zeroed bytes (at least ReducedDibSize): a bottom-up header with
// 2953 pixels per metre and biClrUsed 2^depth, the palette's first 2^depth entries, the rows.
// Colour entries past the source's table read as black. E_INVALIDARG for another depth, a
// source without rows or a target that is too small.
HRESULT ReduceDibPixels(const DibLayout& source, UINT depth, BYTE* target, size_t size) noexcept;

// Reduces a DIB to depth 1, 4 or 8. info holds the header; with bits null the rows follow the
// colour table within info_size bytes (a packed DIB), else they are bits_size bytes at bits.
// The caller's DIB is not changed. On success *result is a movable global block with the
// packed result and *palette a logical palette of the 256 entries; the caller owns both. Null
// palette or result: E_POINTER (both are cleared first when given); null info: E_POINTER;
// another depth or a DIB that fails the check: E_INVALIDARG; E_OUTOFMEMORY.
HRESULT ReduceDibColors(const void* info, size_t info_size, UINT depth, HPALETTE* palette, const void* bits,
                        size_t bits_size, HGLOBAL* result) noexcept;
