// Operations on device-independent bitmaps: the check of a DIB against its buffer, the size of
// a colour table and the address of the pixels, the nearest colour-table entry, the extent of
// a rotated rectangle, the pixel buffers of transparent drawing and the scale-to-gray
// reduction of 1-bit images. Nothing here calls a device; the drawing itself is dib_draw.h.
//
// Every DIB that reaches these functions may come from an outside filter, so each takes the
// size of the buffer it lies in and checks the header against it (CheckDibHeader) before
// reading anything else. A DIB that fails the check gives E_INVALIDARG.
//
// A packed DIB is a BITMAPINFOHEADER (or a larger header that begins with one), the three
// colour masks when it is BI_BITFIELDS with a 40-byte header, its colour table, and then its
// rows, in one buffer. Rows are padded to multiples of 4 bytes and run bottom-up unless the
// height is negative.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the parts of a checked DIB lie. Everything a DIB function reads is inside the buffers
// the layout was checked against.
struct DibLayout {
    const BYTE* info = nullptr;    // the header as given (not necessarily aligned)
    BITMAPINFOHEADER header{};     // a copy of its first 40 bytes
    UINT bit_count = 0;            // 1, 4, 8, 16, 24 or 32
    UINT compression = BI_RGB;     // BI_RGB, or BI_BITFIELDS at 16 and 32 bits
    LONG width = 0;                // at least 1
    LONG height = 0;               // number of rows, at least 1
    bool top_down = false;         // the header's height was negative
    DWORD masks[3] = {};           // red, green, blue: BI_BITFIELDS only
    const RGBQUAD* colors = nullptr;
    UINT color_count = 0;          // entries of the colour table (0 for most deeper DIBs)
    size_t info_size = 0;          // header, masks and colour table
    size_t stride = 0;             // bytes per row
    size_t image_size = 0;         // stride x height
    const BYTE* bits = nullptr;    // null until the rows were checked too

    // Row y counted from the top of the image (0 .. height - 1).
    const BYTE* Row(LONG y) const noexcept {
        const LONG memory_row = top_down ? y : height - 1 - y;
        return bits + static_cast<size_t>(memory_row) * stride;
    }
};

// Bytes of one row of width pixels at bpp bits per pixel: a multiple of 4.
constexpr size_t DibStride(uint64_t width, uint64_t bpp) noexcept {
    return static_cast<size_t>((width * bpp + 31) / 32 * 4);
}

// Checks a header and what follows it up to the end of its colour table against info_size
// bytes: a header of at least 40 bytes that fits, 1, 4, 8, 16, 24 or 32 bits per pixel,
// BI_RGB (or BI_BITFIELDS at 16 and 32 bits), a positive width, a non-zero height, biClrUsed
// at most 2^bpp and at most 256, and the masks and the colour table inside the buffer. Fills
// everything of layout but bits. Null info: E_POINTER; any other failure: E_INVALIDARG.
HRESULT CheckDibHeader(const void* info, size_t info_size, DibLayout* layout) noexcept;
// Checks a header as CheckDibHeader and its rows against bits_size bytes at bits.
HRESULT CheckDib(const void* info, size_t info_size, const void* bits, size_t bits_size, DibLayout* layout) noexcept;
// Checks a packed DIB of size bytes: header, colour table and rows in one buffer.
HRESULT CheckPackedDib(const void* dib, size_t size, DibLayout* layout) noexcept;

// Byte size of the colour table a header announces: biClrUsed x 4 when biClrUsed is non-zero,
// else 8, 64 or 1024 at 1, 4 or 8 bits per pixel, else 0. Arithmetic on the fields only; the
// BI_BITFIELDS masks are not part of it.
size_t DibColorTableSize(const BITMAPINFOHEADER& header) noexcept;
// The pixels of a packed DIB of size bytes (past the header, the masks of a BI_BITFIELDS DIB
// with a 40-byte header, and the colour table), or null when the DIB fails the check.
const BYTE* DibBits(const void* dib, size_t size) noexcept;

// Index of the colour entry nearest to (red, green, blue) by the sum of the absolute
// component differences; the first entry at distance 0 wins at once, else the smallest
// distance with the lower index on ties. count must be at least 1.
UINT NearestColorIndex(const RGBQUAD* colors, UINT count, BYTE red, BYTE green, BYTE blue) noexcept;
// The same over the colour table of a DIB of at most 8 bits per pixel, whose header and
// colour table lie in info_size bytes. A deeper DIB or one that fails the check:
// E_INVALIDARG; a null index: E_POINTER.
HRESULT DibNearestColorIndex(const void* info, size_t info_size, BYTE red, BYTE green, BYTE blue, UINT* index) noexcept;
// DibNearestColorIndex with the bytes of a COLORREF (low byte red).
HRESULT DibNearestColorRefIndex(const void* info, size_t info_size, COLORREF color, UINT* index) noexcept;

// Width and height of the axis-aligned box around a width x height rectangle rotated by
// angle degrees. FALSE only for a null pointer.
BOOL GetRotatedExtentD(double angle, double* width, double* height) noexcept;
// The same in longs, truncated toward zero.
BOOL GetRotatedExtent(double angle, long* width, long* height) noexcept;

// The colour-table entry that a transparent index names in a table of count entries: the
// index itself when it lies in the table, else index AND (count - 1), so that 255 names the
// last entry of any table.
UINT TransparentEntry(UINT index, UINT count) noexcept;
// The colour tables of the two passes of transparent drawing of an indexed DIB: in mask,
// every entry black and the transparent one white (drawn with SRCAND); in paint, the entries
// as they are and the transparent one black (drawn with SRCPAINT). The reserved bytes are
// copied. mask and paint hold count entries each.
void BuildTransparentTables(const RGBQUAD* colors, UINT count, UINT transparent, RGBQUAD* mask, RGBQUAD* paint) noexcept;
// Whether a pixel of a DIB deeper than 8 bits shows color (the fourth byte of 32-bit pixels
// is not compared; 5-bit and other narrow channels compare with the colour's top bits).
bool IsColorPixel(const DibLayout& layout, const BYTE* row, LONG x, COLORREF color) noexcept;
// The pixel buffers of transparent drawing of a DIB deeper than 8 bits, in the source's row
// order: mask holds 1-bit rows whose bit is 1 where the pixel shows color (drawn white with
// SRCAND through a black and white table), paint a copy of the rows with those pixels set to
// zero (black, drawn with SRCPAINT). layout must have its rows checked.
HRESULT BuildTransparentPasses(const DibLayout& layout, COLORREF color, std::vector<BYTE>* mask,
                               std::vector<BYTE>* paint) noexcept;

// The 8-bit image of scale-to-gray: a header, 256 colour entries and the rows, as one packed
// DIB owned by the vector.
struct GrayDib {
    std::vector<BYTE> bytes;
    const BITMAPINFOHEADER* Header() const noexcept { return reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data()); }
    const RGBQUAD* Colors() const noexcept { return reinterpret_cast<const RGBQUAD*>(bytes.data() + kColorsOffset); }
    const BYTE* Bits() const noexcept { return bytes.data() + kBitsOffset; }

    static constexpr size_t kColorsOffset = sizeof(BITMAPINFOHEADER);
    static constexpr size_t kBitsOffset = kColorsOffset + 256 * sizeof(RGBQUAD);
};

// Shrinks a packed 1-bit DIB of size bytes by sx and sy into an 8-bit image whose pixels
// count the ink pixels under them: each ink pixel moves its output pixel one step of a ramp
// from the paper colour towards ink (0: a grey ramp from black). The output is
// trunc(width x sx + 0.9) x trunc(height x sy + 0.9) pixels, at least 1 x 1. Null dib or out:
// E_POINTER. E_INVALIDARG for a DIB that fails the check, is not 1-bit or has fewer than two
// colour entries, and for a factor that is not positive or so small that its 16.16 step is 0,
// or so large that the output cannot be described. E_OUTOFMEMORY.
HRESULT ScaleDibToGray(const void* dib, size_t size, double sx, double sy, COLORREF ink, GrayDib* out) noexcept;
