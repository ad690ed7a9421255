/*
 * Turns a raw DIB buffer into a DibLayout of checked offsets and sizes, and does the pixel and
 * colour-table arithmetic on top of it. CheckDibHeader parses the header; CheckDib and
 * CheckPackedDib build on it and set bits once the rows are known to fit. DibNearestColorIndex,
 * DibBits and ScaleDibToGray run a check themselves, while IsColorPixel and BuildTransparentPasses
 * rely on a layout that the caller had checked. A layout points into the caller's buffer and owns
 * nothing, so the buffer must outlive it.
 */
#include "core/dib.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHeaderSize = sizeof(BITMAPINFOHEADER);
// A header of at least this size holds the BI_BITFIELDS masks itself (BITMAPV2INFOHEADER on).
constexpr size_t kHeaderWithMasks = kHeaderSize + 3 * sizeof(DWORD);

bool IsKnownDepth(UINT bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// One colour channel of a BI_BITFIELDS pixel: where it lies and how many bits it has.
struct Channel {
    DWORD mask;
    int shift;
    int bits;
};

// Finds the shift as the number of zero bits below the mask and the width as the run of ones above
// them: 0x07E0 gives shift 5 and 6 bits.
Channel ChannelOf(DWORD mask) {
    Channel c{mask, 0, 0};
    // A zero mask has no set bit to stop the shift loop below, so it leaves here with 0 bits.
    if (mask == 0) return c;
    while (((mask >> c.shift) & 1u) == 0) ++c.shift;
    for (DWORD m = mask >> c.shift; m & 1u; m >>= 1) ++c.bits;
    return c;
}

// The channel's value compared with an 8-bit component at the channel's precision.
bool ChannelShows(const Channel& c, DWORD pixel, BYTE component) {
    const DWORD value = (pixel & c.mask) >> c.shift;
    // A channel without bits cannot contradict the colour, so it counts as a match.
    if (c.bits == 0) return true;
    // The component loses its low bits to meet a narrow channel: at 5 bits, 248 to 255 all become
    // 31.
    if (c.bits <= 8) return value == static_cast<DWORD>(component >> (8 - c.bits));
    // A wide channel loses its own low bits instead: a 10-bit 1023 becomes 255.
    return (value >> (c.bits - 8)) == component;
}

}  // namespace

HRESULT CheckDibHeader(const void* info, size_t info_size, DibLayout* layout) noexcept {
    if (info == nullptr || layout == nullptr) return E_POINTER;
    *layout = DibLayout{};
    if (info_size < kHeaderSize) return E_INVALIDARG;
    const auto* bytes = static_cast<const BYTE*>(info);
    BITMAPINFOHEADER h;
    // Copied rather than cast, because info may be unaligned.
    std::memcpy(&h, bytes, kHeaderSize);
    // With biSize inside info_size, the later subtractions of offset from info_size cannot wrap
    // below zero.
    if (h.biSize < kHeaderSize || h.biSize > info_size) return E_INVALIDARG;
    if (!IsKnownDepth(h.biBitCount)) return E_INVALIDARG;
    const bool bitfields = h.biCompression == BI_BITFIELDS;
    if (h.biCompression != BI_RGB && !(bitfields && (h.biBitCount == 16 || h.biBitCount == 32))) return E_INVALIDARG;
    // LONG_MIN has no positive counterpart in a LONG, so the negation for top-down rows would
    // overflow.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == LONG_MIN) return E_INVALIDARG;
    const UINT max_colors = h.biBitCount <= 8 ? (1u << h.biBitCount) : 256u;
    if (h.biClrUsed > max_colors) return E_INVALIDARG;

    DibLayout l;
    l.info = bytes;
    l.header = h;
    l.bit_count = h.biBitCount;
    l.compression = h.biCompression;
    l.width = h.biWidth;
    l.top_down = h.biHeight < 0;
    l.height = l.top_down ? -h.biHeight : h.biHeight;

    size_t offset = h.biSize;
    if (bitfields) {
        const BYTE* masks = bytes + kHeaderSize;
        // Moving offset past the masks keeps the colour table in the right place: with a 40-byte
        // header they fill bytes 40 to 51 and the table starts at 52. A 124-byte header has them
        // inside, also at byte 40, and its table starts at 124.
        if (h.biSize < kHeaderWithMasks) {
            // A plain 40-byte header: the masks follow it.
            if (info_size - offset < sizeof(l.masks)) return E_INVALIDARG;
            masks = bytes + offset;
            offset += sizeof(l.masks);
        }
        std::memcpy(l.masks, masks, sizeof(l.masks));
    } else if (h.biBitCount == 16) {
        // Uncompressed 16-bit pixels are 5-5-5; storing their masks here lets IsColorPixel treat
        // them like BI_BITFIELDS pixels.
        l.masks[0] = 0x7C00;
        l.masks[1] = 0x03E0;
        l.masks[2] = 0x001F;
    }
    // A zero biClrUsed means the full table at 8 bits or less and no table above, so an indexed
    // DIB leaves here with at least one entry.
    l.color_count = h.biClrUsed != 0 ? h.biClrUsed : (h.biBitCount <= 8 ? max_colors : 0);
    const size_t table = static_cast<size_t>(l.color_count) * sizeof(RGBQUAD);
    if (info_size - offset < table) return E_INVALIDARG;
    l.colors = l.color_count ? reinterpret_cast<const RGBQUAD*>(bytes + offset) : nullptr;
    l.info_size = offset + table;

    l.stride = DibStride(static_cast<uint64_t>(l.width), l.bit_count);
    // Dividing instead of multiplying finds a product too large for size_t before it is formed.
    if (static_cast<size_t>(l.height) > SIZE_MAX / l.stride) return E_INVALIDARG;
    l.image_size = l.stride * static_cast<size_t>(l.height);
    *layout = l;
    return S_OK;
}

// When the header passes but the rows do not, layout stays filled with bits null; test the result,
// not the other fields.
HRESULT CheckDib(const void* info, size_t info_size, const void* bits, size_t bits_size, DibLayout* layout) noexcept {
    const HRESULT hr = CheckDibHeader(info, info_size, layout);
    if (FAILED(hr)) return hr;
    if (bits == nullptr) return E_POINTER;
    if (bits_size < layout->image_size) return E_INVALIDARG;
    layout->bits = static_cast<const BYTE*>(bits);
    return S_OK;
}

HRESULT CheckPackedDib(const void* dib, size_t size, DibLayout* layout) noexcept {
    const HRESULT hr = CheckDibHeader(dib, size, layout);
    if (FAILED(hr)) return hr;
    // CheckDibHeader has kept info_size within size, so the difference cannot wrap.
    if (size - layout->info_size < layout->image_size) return E_INVALIDARG;
    layout->bits = layout->info + layout->info_size;
    return S_OK;
}

// Unlike CheckDibHeader this puts no limit on biClrUsed, so for an unchecked header the result may
// exceed the buffer.
size_t DibColorTableSize(const BITMAPINFOHEADER& header) noexcept {
    if (header.biClrUsed != 0) return static_cast<size_t>(header.biClrUsed) * sizeof(RGBQUAD);
    switch (header.biBitCount) {
        case 1: return 2 * sizeof(RGBQUAD);
        case 4: return 16 * sizeof(RGBQUAD);
        case 8: return 256 * sizeof(RGBQUAD);
        default: return 0;
    }
}

const BYTE* DibBits(const void* dib, size_t size) noexcept {
    DibLayout layout;
    return SUCCEEDED(CheckPackedDib(dib, size, &layout)) ? layout.bits : nullptr;
}

UINT NearestColorIndex(const RGBQUAD* colors, UINT count, BYTE red, BYTE green, BYTE blue) noexcept {
    // Above the largest possible distance, 3 x 255 = 765, so the first entry is taken whatever its
    // colour.
    int best = 32767;
    UINT best_index = 0;
    for (UINT i = 0; i < count; ++i) {
        const int distance = std::abs(colors[i].rgbBlue - blue) + std::abs(colors[i].rgbRed - red) +
                             std::abs(colors[i].rgbGreen - green);
        if (distance == 0) return i;
        if (distance < best) {
            best = distance;
            best_index = i;
        }
    }
    return best_index;
}

HRESULT DibNearestColorIndex(const void* info, size_t info_size, BYTE red, BYTE green, BYTE blue, UINT* index) noexcept {
    if (index == nullptr) return E_POINTER;
    DibLayout layout;
    const HRESULT hr = CheckDibHeader(info, info_size, &layout);
    if (FAILED(hr)) return hr;
    // At these depths the checked layout has a table of one entry or more, as NearestColorIndex
    // requires.
    if (layout.bit_count > 8) return E_INVALIDARG;
    *index = NearestColorIndex(layout.colors, layout.color_count, red, green, blue);
    return S_OK;
}

HRESULT DibNearestColorRefIndex(const void* info, size_t info_size, COLORREF color, UINT* index) noexcept {
    return DibNearestColorIndex(info, info_size, GetRValue(color), GetGValue(color), GetBValue(color), index);
}

BOOL GetRotatedExtentD(double angle, double* width, double* height) noexcept {
    if (width == nullptr || height == nullptr) return FALSE;
    // The angle is measured the other way round, which leaves the box unchanged because the
    // rectangle is symmetric about its centre.
    const double t = (360.0 - angle) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(t);
    const double s = std::sin(t);
    const double hw = *width / 2.0;
    const double hh = *height / 2.0;
    double max_x = 0.0;
    double max_y = 0.0;
    // The corners are rotated about the centre, and the farthest reach on each axis is half the
    // box. A 100 x 100 square at 45 degrees reaches 70.71, so the box is 141.42 wide.
    for (const double x : {-hw, hw}) {
        for (const double y : {-hh, hh}) {
            max_x = std::max(max_x, std::fabs(x * c - y * s));
            max_y = std::max(max_y, std::fabs(x * s + y * c));
        }
    }
    *width = 2.0 * max_x;
    *height = 2.0 * max_y;
    return TRUE;
}

BOOL GetRotatedExtent(double angle, long* width, long* height) noexcept {
    if (width == nullptr || height == nullptr) return FALSE;
    double w = *width;
    double h = *height;
    // The result needs no test: both pointers are to locals, and null is its one failure.
    GetRotatedExtentD(angle, &w, &h);
    *width = static_cast<long>(w);
    *height = static_cast<long>(h);
    return TRUE;
}

UINT TransparentEntry(UINT index, UINT count) noexcept {
    if (count == 0) return 0;
    // The AND cannot exceed count - 1, so the result lies in the table even when count is no power
    // of two: 255 gives 15 of 16 entries and 9 of 10.
    return index < count ? index : (index & (count - 1));
}

// SRCAND with white keeps the destination and with black clears it; SRCPAINT then adds the image,
// where black adds nothing. The transparent pixels therefore keep the background. Pass the index
// through TransparentEntry first: one outside the table matches no entry, and nothing becomes
// transparent.
void BuildTransparentTables(const RGBQUAD* colors, UINT count, UINT transparent, RGBQUAD* mask, RGBQUAD* paint) noexcept {
    for (UINT i = 0; i < count; ++i) {
        const BYTE level = i == transparent ? 255 : 0;
        mask[i] = RGBQUAD{level, level, level, colors[i].rgbReserved};
        paint[i] = colors[i];
        if (i == transparent) paint[i].rgbBlue = paint[i].rgbGreen = paint[i].rgbRed = 0;
    }
}

bool IsColorPixel(const DibLayout& layout, const BYTE* row, LONG x, COLORREF color) noexcept {
    const BYTE r = GetRValue(color);
    const BYTE g = GetGValue(color);
    const BYTE b = GetBValue(color);
    switch (layout.bit_count) {
        case 24: {
            const BYTE* p = row + static_cast<size_t>(x) * 3;
            return p[0] == b && p[1] == g && p[2] == r;
        }
        case 32:
            if (layout.compression == BI_RGB) {
                const BYTE* p = row + static_cast<size_t>(x) * 4;
                return p[0] == b && p[1] == g && p[2] == r;
            }
            // 32-bit BI_BITFIELDS pixels may order their channels freely, so they are compared
            // through the masks like 16-bit ones.
            [[fallthrough]];
        case 16: {
            DWORD pixel = 0;
            const size_t bytes = layout.bit_count / 8;
            // Copies 2 or 4 bytes into the low end of a zeroed DWORD, which avoids an unaligned
            // read and leaves the upper half of a 16-bit pixel zero.
            std::memcpy(&pixel, row + static_cast<size_t>(x) * bytes, bytes);
            return ChannelShows(ChannelOf(layout.masks[0]), pixel, r) &&
                   ChannelShows(ChannelOf(layout.masks[1]), pixel, g) &&
                   ChannelShows(ChannelOf(layout.masks[2]), pixel, b);
        }
        default:
            return false;
    }
}

HRESULT BuildTransparentPasses(const DibLayout& layout, COLORREF color, std::vector<BYTE>* mask,
                               std::vector<BYTE>* paint) noexcept {
    if (mask == nullptr || paint == nullptr) return E_POINTER;
    // Indexed DIBs are refused because their transparency is made in the colour tables, by
    // BuildTransparentTables.
    if (layout.bits == nullptr || layout.bit_count <= 8) return E_INVALIDARG;
    const size_t mask_stride = DibStride(static_cast<uint64_t>(layout.width), 1);
    // The function is noexcept, so a failed allocation must be caught here or it would end the
    // program.
    try {
        mask->assign(mask_stride * static_cast<size_t>(layout.height), 0);
        paint->assign(layout.bits, layout.bits + layout.image_size);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    const size_t pixel_bytes = layout.bit_count / 8;
    // Both buffers keep the source's memory row order, so one source rectangle fits all three.
    for (LONG memory_row = 0; memory_row < layout.height; ++memory_row) {
        const BYTE* source = layout.bits + static_cast<size_t>(memory_row) * layout.stride;
        BYTE* mask_row = mask->data() + static_cast<size_t>(memory_row) * mask_stride;
        BYTE* paint_row = paint->data() + static_cast<size_t>(memory_row) * layout.stride;
        for (LONG x = 0; x < layout.width; ++x) {
            if (!IsColorPixel(layout, source, x, color)) continue;
            // The leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1.
            mask_row[x >> 3] |= static_cast<BYTE>(0x80u >> (x & 7));
            std::memset(paint_row + static_cast<size_t>(x) * pixel_bytes, 0, pixel_bytes);
        }
    }
    return S_OK;
}

HRESULT ScaleDibToGray(const void* dib, size_t size, double sx, double sy, COLORREF ink, GrayDib* out) noexcept {
    if (dib == nullptr || out == nullptr) return E_POINTER;
    DibLayout src;
    const HRESULT hr = CheckPackedDib(dib, size, &src);
    if (FAILED(hr)) return hr;
    if (src.bit_count != 1 || src.color_count < 2) return E_INVALIDARG;
    // Written as negated comparisons so that a NaN factor is refused too.
    if (!(sx > 0.0) || !(sy > 0.0)) return E_INVALIDARG;
    // The 16.16 step of the x factor: source columns map to output columns by it, and it sets
    // the cell size. A factor whose step is 0 maps everything to column 0 and has no cell.
    const double step_value = std::trunc(sx * 65536.0);
    // The upper limit of 2^32 keeps x * step inside 64 bits for any LONG column.
    if (step_value < 1.0 || step_value > 65536.0 * 65536.0) return E_INVALIDARG;
    const auto step = static_cast<uint64_t>(step_value);
    // Adding 0.9 rounds most fractions up: 101 columns at 0.25 give 25.25 + 0.9, so 26, while 100
    // columns give 25.
    const double out_width_value = std::trunc(src.width * sx + 0.9);
    const double out_height_value = std::trunc(src.height * sy + 0.9);
    // A shrink to less than a pixel still leaves one pixel to draw.
    const double out_limit = static_cast<double>(LONG_MAX / 8);
    if (!(out_width_value <= out_limit) || !(out_height_value <= out_limit)) return E_INVALIDARG;
    const LONG out_width = std::max(1L, static_cast<LONG>(out_width_value));
    const LONG out_height = std::max(1L, static_cast<LONG>(out_height_value));
    const size_t out_stride = DibStride(static_cast<uint64_t>(out_width), 8);
    // Leaves room for the header and colour table too, so the sum passed to assign cannot wrap.
    if (static_cast<size_t>(out_height) > (SIZE_MAX - GrayDib::kBitsOffset) / out_stride) return E_INVALIDARG;
    const size_t out_image = out_stride * static_cast<size_t>(out_height);

    // The cell: source pixels per output pixel along a row, and the number of grey levels.
    const LONG k0 = std::max<LONG>(1, static_cast<LONG>(65536 / step));
    const int levels = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(k0) * k0, 255));

    try {
        // Until this point out is untouched, so a call refused earlier leaves the previous image
        // in it.
        out->bytes.assign(GrayDib::kBitsOffset + out_image, 0);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = out_width;
    header.biHeight = out_height;
    header.biPlanes = 1;
    header.biBitCount = 8;
    std::memcpy(out->bytes.data(), &header, sizeof(header));

    // Paper and ink: a light entry 0 is the paper and set bits are ink; a dark entry 0 is the
    // ink, so entry 1 is the paper and clear bits are ink.
    const RGBQUAD entry0 = src.colors[0];
    // One component of 30 or more is enough to make entry 0 the paper.
    const bool paper_is_0 = entry0.rgbRed >= 30 || entry0.rgbGreen >= 30 || entry0.rgbBlue >= 30;
    RGBQUAD paper = paper_is_0 ? entry0 : src.colors[1];
    paper.rgbReserved = 0;
    auto* colors = reinterpret_cast<RGBQUAD*>(out->bytes.data() + GrayDib::kColorsOffset);
    // The ramp overwrites entries 0 to levels - 1, so entry levels, where each pixel starts, keeps
    // the paper colour.
    std::fill(colors, colors + 256, paper);
    if (ink == 0) {
        // With 16 levels the step is 16 and the greys run from 0 to 240.
        const int grey_step = std::max(1, 256 / levels);
        for (int i = 0; i < levels; ++i) {
            const auto grey = static_cast<BYTE>(i * grey_step);
            colors[i] = RGBQUAD{grey, grey, grey, 0};
        }
    } else {
        // White ink becomes 254 in each component, and its ramp stays at 254 because the integer
        // division yields 0 for each i below levels.
        if (ink == 0xFFFFFF) ink = 0xFEFEFE;
        // Rises from the ink's component towards 255, whatever the paper is: with c = 100 and 16
        // levels, i = 8 gives 100 + 77 = 177.
        auto ramp = [levels](int c, int i) { return static_cast<BYTE>(std::min(255, c + i * (255 - c) / levels)); };
        for (int i = 0; i < levels; ++i) {
            colors[i] = RGBQUAD{ramp(GetBValue(ink), i), ramp(GetGValue(ink), i), ramp(GetRValue(ink), i), 0};
        }
    }

    BYTE* bits = out->bytes.data() + GrayDib::kBitsOffset;
    // Pixels start as paper and count down to 0, full ink, as ink pixels fall on them.
    std::fill(bits, bits + out_image, static_cast<BYTE>(levels));
    const BYTE ink_bit = paper_is_0 ? 1 : 0;
    LONG k = k0;
    for (LONG y = 0; y < out_height; ++y) {
        // The cell's height comes from sx, its start from sy. With sx 0.25 and sy 0.5, output rows
        // 0 and 1 start at source rows 0 and 2 and share rows 2 and 3.
        const double first = std::trunc(y / sy);
        if (first >= static_cast<double>(src.height)) break;
        const auto s = static_cast<LONG>(first);
        // The cell's rows stop at the image's bottom row, which is counted.
        if (static_cast<int64_t>(s) + k > src.height) k = src.height - s;
        if (k < 1) break;
        // Output row y from the top is memory row out_height - 1 - y of the bottom-up result.
        BYTE* out_row = bits + static_cast<size_t>(out_height - 1 - y) * out_stride;
        for (LONG row = s; row < s + k; ++row) {
            const BYTE* in = src.Row(row);
            for (LONG x = 0; x < src.width; ++x) {
                const BYTE bit = (in[x >> 3] >> (7 - (x & 7))) & 1;
                if (bit != ink_bit) continue;
                // With step 16384, source column 10 gives 163840 >> 16 = 2.
                const uint64_t column = (static_cast<uint64_t>(x) * step) >> 16;
                // The rounding of the width can leave the last source columns without an output
                // column: 17 columns at 0.0625 give width 1, yet x = 16 maps to column 1.
                if (column >= static_cast<uint64_t>(out_width)) continue;
                BYTE& pixel = out_row[column];
                // More ink pixels than levels can fall on one pixel, as in a 20 x 20 cell with 255
                // levels; without the test the byte would wrap from full ink to 255.
                if (pixel > 0) --pixel;
            }
        }
    }
    return S_OK;
}
