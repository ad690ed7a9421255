/*
 * Reduces a DIB to 1, 4 or 8 bits per pixel with fixed palettes and error diffusion.
 * ReduceDibColors validates the source, allocates the target and calls ReduceDibPixels, which
 * writes header, colour table and pixels. A reader struct turns each source format into 8-bit RGB,
 * and ReduceRows feeds it to the row functions, alternating direction from row to row. The colour
 * rows find their palette entry through 4096-entry tables that are built once and shared by later
 * calls.
 */
#include "core/color_reduction.h"

#include "com/unique_hglobal.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Red, green, blue. The position in this table is the pixel value written to 4-bit images, so
// reordering it changes the output.
constexpr BYTE kSixteenColors[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// A lookup entry with the colour of the palette entry it names, so that the error of a pixel
// waits for one load rather than two in a row: the pixel loop's longest chain.
struct ReducedColor {
    BYTE index;
    BYTE r, g, b;
};

// Every reduction table, built on first use and constant afterwards.
struct ReductionTables {
    ReductionPalette palette1;
    ReductionPalette palette4;
    ReductionPalette palette8;
    std::array<BYTE, 4096> lookup4;
    std::array<BYTE, 4096> lookup8;
    std::array<ReducedColor, 4096> reduced4;
    std::array<ReducedColor, 4096> reduced8;
};

PALETTEENTRY Entry(BYTE r, BYTE g, BYTE b) { return PALETTEENTRY{r, g, b, 0}; }

// The table index packs four bits per channel as red, blue, green from the top: 0xF0A means red
// level 15, blue 0, green 10. ColorRow builds its index in the same order, so the two have to
// change together.
void FillLookup(const ReductionPalette& palette, std::array<BYTE, 4096>* lookup) {
    for (int i = 0; i < 4096; ++i) {
        (*lookup)[i] = static_cast<BYTE>(NearestReductionEntry(palette, kReductionLevels16[i >> 8],
                                                               kReductionLevels16[i & 15],
                                                               kReductionLevels16[(i >> 4) & 15]));
    }
}

// Needs a finished lookup table, since it only joins each chosen index with the colour of that
// palette entry.
void FillReduced(const ReductionPalette& palette, const std::array<BYTE, 4096>& lookup,
                 std::array<ReducedColor, 4096>* reduced) {
    for (int i = 0; i < 4096; ++i) {
        const PALETTEENTRY& e = palette.entries[lookup[i]];
        (*reduced)[i] = ReducedColor{lookup[i], e.peRed, e.peGreen, e.peBlue};
    }
}

// The order matters: the palettes come first, the lookups search them, and the reduced tables
// combine both.
std::unique_ptr<ReductionTables> BuildTables() {
    auto t = std::make_unique<ReductionTables>();
    t->palette1.entries.fill(Entry(0, 0, 0));
    t->palette1.entries[1] = Entry(255, 255, 255);
    // Entries 16 to 255 stay black. They equal entry 0, and the search keeps the first of equal
    // matches, so lookup4 holds only 0 to 15 and each index fits into four bits.
    t->palette4.entries.fill(Entry(0, 0, 0));
    for (int i = 0; i < 16; ++i) {
        t->palette4.entries[i] = Entry(kSixteenColors[i][0], kSixteenColors[i][1], kSixteenColors[i][2]);
    }
    for (int i = 0; i < 256; ++i) {
        if ((i >> 5) == 1) {
            // Indices 32 to 63: a grey ramp 8, 16, ..., 248, 255.
            const auto grey = static_cast<BYTE>(std::min(255, 8 * (i - 32 + 1)));
            t->palette8.entries[i] = Entry(grey, grey, grey);
        } else {
            // The index bits read RRRBBGGG: 231 is 111 00 111, so red level 7, blue level 0 and
            // green level 7. The grey ramp takes the place of the colours with red level 1.
            t->palette8.entries[i] =
                Entry(kReductionLevels8[(i >> 5) & 7], kReductionLevels8[i & 7], kReductionLevels4[(i >> 3) & 3]);
        }
    }
    FillLookup(t->palette4, &t->lookup4);
    FillLookup(t->palette8, &t->lookup8);
    FillReduced(t->palette4, t->lookup4, &t->reduced4);
    FillReduced(t->palette8, t->lookup8, &t->reduced8);
    return t;
}

// Null only when the tables could not be allocated.
const ReductionTables* Tables() noexcept {
    try {
        // A static whose initialiser throws stays uninitialised, so a failed allocation is tried
        // again at the next call. Once built, the tables live until the process ends the module's
        // statics.
        static const std::unique_ptr<ReductionTables> tables = BuildTables();
        return tables.get();
    } catch (...) {
        return nullptr;
    }
}

struct Rgb {
    int r, g, b;
};

// Source pixel readers: column x of a row to a working colour.
struct IndexedReader {
    UINT bpp;
    Rgb colors[256];  // the source's table, black past its end

    Rgb operator()(const BYTE* row, LONG x) const noexcept {
        UINT index;
        switch (bpp) {
            // The leftmost pixel is in the highest bit: for x = 10 this reads byte 1 and shifts it
            // right by 5. With 4 bits, even columns use the high half of the byte.
            case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1u; break;
            case 4: index = (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4); break;
            default: index = row[x]; break;
        }
        return colors[index];
    }
};

struct Bgr24Reader {
    Rgb operator()(const BYTE* row, LONG x) const noexcept {
        const BYTE* p = row + static_cast<size_t>(x) * 3;
        // DIB pixels are stored blue first, so the bytes are swapped into red, green, blue.
        return Rgb{p[2], p[1], p[0]};
    }
};

struct Bgrx32Reader {
    Rgb operator()(const BYTE* row, LONG x) const noexcept {
        // The fourth byte of the pixel is ignored.
        const BYTE* p = row + static_cast<size_t>(x) * 4;
        return Rgb{p[2], p[1], p[0]};
    }
};

// 16-bit pixels (5-5-5 without masks) and BI_BITFIELDS pixels: each channel scaled to 8 bits
// by shifting, so a 5-bit channel is multiplied by 8.
struct MaskedReader {
    UINT bytes;
    DWORD mask[3];
    int shift[3];
    int bits[3];

    // For each mask, shift is the position of its lowest set bit and bits the length of the run of
    // ones from there: 0x7C00 gives shift 10 and 5 bits. A zero mask is skipped, as the search for
    // the lowest bit would not end, and its channel reads as 0.
    explicit MaskedReader(const DibLayout& layout) noexcept : bytes(layout.bit_count / 8) {
        for (int c = 0; c < 3; ++c) {
            mask[c] = layout.masks[c];
            shift[c] = 0;
            bits[c] = 0;
            if (mask[c] == 0) continue;
            while (((mask[c] >> shift[c]) & 1u) == 0) ++shift[c];
            for (DWORD m = mask[c] >> shift[c]; m & 1u; m >>= 1) ++bits[c];
        }
    }
    int Scale(int c, DWORD pixel) const noexcept {
        const DWORD value = (pixel & mask[c]) >> shift[c];
        if (bits[c] == 0) return 0;
        // Narrow channels move up and wide ones down: a 5-bit 31 becomes 248, and a 10-bit 1023
        // becomes 255.
        return static_cast<int>(bits[c] <= 8 ? (value << (8 - bits[c])) & 0xFF : value >> (bits[c] - 8));
    }
    Rgb operator()(const BYTE* row, LONG x) const noexcept {
        DWORD pixel = 0;
        // Copying bytewise avoids an unaligned read. A 16-bit pixel fills the low two bytes and
        // the rest stays zero.
        std::memcpy(&pixel, row + static_cast<size_t>(x) * bytes, bytes);
        return Rgb{Scale(0, pixel), Scale(1, pixel), Scale(2, pixel)};
    }
};

// Added errors can push a channel outside 0 to 255, so it is clamped before the top four bits are
// taken: 300 gives 15, -20 gives 0 and 130 gives 8.
inline int Quantize(int v) noexcept { return std::clamp(v, 0, 255) >> 4; }

// One row of the colour targets (4 and 8 bits). Errors: the carried one and the row below.
template <UINT Depth, int Step, class Reader>
void ColorRow(const Reader& read, const BYTE* in, BYTE* out, LONG width, const ReducedColor* reduced,
              int* below) noexcept {
    // The carried error starts at zero in each row; only the errors in below pass from one row to
    // the next.
    int er = 0, eg = 0, eb = 0;
    LONG x = Step > 0 ? 0 : width - 1;
    for (LONG n = 0; n < width; ++n, x += Step) {
        const Rgb c = read(in, x);
        // One array serves two rows: the slot is read as the error from the row above and then
        // overwritten with the error for the row beneath. It is indexed by column, so it works in
        // either direction.
        int* e = below + 3 * static_cast<size_t>(x);
        const int r = c.r + er + e[0];
        const int g = c.g + eg + e[1];
        const int b = c.b + eb + e[2];
        const ReducedColor& chosen = reduced[(Quantize(r) << 8) | (Quantize(b) << 4) | Quantize(g)];
        if constexpr (Depth == 8) {
            out[x] = chosen.index;
        } else {
            // Two pixels share a byte, so the halves are combined by OR. This relies on the target
            // having been zeroed beforehand.
            out[x >> 1] |= static_cast<BYTE>((x & 1) ? chosen.index : chosen.index << 4);
        }
        // Half of the error goes to the next pixel and half to the one below: with 200 wanted and
        // 192 chosen, each gets 4. The error is measured from the unclamped value, and positive
        // errors are capped at 512.
        er = e[0] = std::min((r - chosen.r) / 2, 512);
        eg = e[1] = std::min((g - chosen.g) / 2, 512);
        eb = e[2] = std::min((b - chosen.b) / 2, 512);
    }
}

// One row of the 1-bit target: grey against a threshold of 128.
template <int Step, class Reader>
void MonoRow(const Reader& read, const BYTE* in, BYTE* out, LONG width, int* below) noexcept {
    int carried = 0;
    LONG x = Step > 0 ? 0 : width - 1;
    for (LONG n = 0; n < width; ++n, x += Step) {
        const Rgb c = read(in, x);
        // The weights add up to 100, so white stays 255 and grey keeps its value.
        int value = (30 * c.r + 59 * c.g + 11 * c.b) / 100 + carried + below[x];
        if (value > 128) {
            out[x >> 3] |= static_cast<BYTE>(0x80u >> (x & 7));
            // A white pixel has given out 255, so the remainder is usually negative: 200 leaves
            // -55 and passes on -27 in both directions. A value of exactly 128 stays black and
            // passes on 64.
            value -= 255;
        }
        carried = below[x] = value / 2;
    }
}

template <class Reader>
void ReduceRows(const DibLayout& source, const Reader& read, UINT depth, BYTE* bits, size_t stride,
                const ReducedColor* reduced, int* below) {
    for (LONG r = 0; r < source.height; ++r) {
        const BYTE* in = source.Row(r);
        // Row r is written at position height - 1 - r, matching the positive biHeight in the
        // header, which declares a bottom-up image. In a 10-row image, row 0 goes to offset 9 *
        // stride.
        BYTE* out = bits + static_cast<size_t>(source.height - 1 - r) * stride;
        // Even rows run left to right and odd rows back again, so errors do not drift to one side.
        // Depth and direction are template arguments and thus cost no branch per pixel.
        const bool forward = (r & 1) == 0;
        switch (depth) {
            case 1:
                forward ? MonoRow<1>(read, in, out, source.width, below) : MonoRow<-1>(read, in, out, source.width, below);
                break;
            case 4:
                forward ? ColorRow<4, 1>(read, in, out, source.width, reduced, below)
                        : ColorRow<4, -1>(read, in, out, source.width, reduced, below);
                break;
            default:
                forward ? ColorRow<8, 1>(read, in, out, source.width, reduced, below)
                        : ColorRow<8, -1>(read, in, out, source.width, reduced, below);
                break;
        }
    }
}

bool IsTargetDepth(UINT depth) { return depth == 1 || depth == 4 || depth == 8; }

}  // namespace

// Null stands for an unsupported depth as well as for a failed allocation, so callers that need to
// tell them apart check the depth first.
const ReductionPalette* ReductionPaletteOf(UINT depth) noexcept {
    const ReductionTables* t = Tables();
    if (t == nullptr) return nullptr;
    switch (depth) {
        case 1: return &t->palette1;
        case 4: return &t->palette4;
        case 8: return &t->palette8;
        default: return nullptr;
    }
}

// Depth 1 has no table, since MonoRow decides by threshold.
const std::array<BYTE, 4096>* ReductionLookupOf(UINT depth) noexcept {
    const ReductionTables* t = Tables();
    if (t == nullptr) return nullptr;
    switch (depth) {
        case 4: return &t->lookup4;
        case 8: return &t->lookup8;
        default: return nullptr;
    }
}

// Picks the entry with the smallest sum of channel differences. On equal sums the smaller largest
// difference wins, so (10, 10, 10) beats (30, 0, 0); if that is equal too, the lowest index stays.
UINT NearestReductionEntry(const ReductionPalette& palette, int r, int g, int b) noexcept {
    auto difference = [](int entry, int wanted) {
        int d = std::abs(entry - wanted);
        // A channel wanted at full strength is penalised for falling well short: against 255, an
        // entry of 192 counts as 113 instead of 63.
        if (wanted == 255 && d > 50) d += 50;
        return d;
    };
    // Above any possible sum, which is at most 3 * 305 = 915, so the first entry is always taken
    // as a start.
    int best_sum = 32767;
    int best_max = INT_MAX;
    UINT best = 0;
    for (UINT i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = palette.entries[i];
        const int dr = difference(e.peRed, r);
        const int dg = difference(e.peGreen, g);
        const int db = difference(e.peBlue, b);
        const int sum = dr + dg + db;
        const int largest = std::max({dr, dg, db});
        if (sum < best_sum || (sum == best_sum && largest < best_max)) {
            best = i;
            best_sum = sum;
            best_max = largest;
        }
    }
    return best;
}

// Returns 0 for a size or depth that cannot be produced. A 10 by 4 image at 8 bits needs 40 + 1024
// bytes of header and colours plus 4 rows of 12 bytes, 1112 in all.
size_t ReducedDibSize(LONG width, LONG height, UINT depth) noexcept {
    if (width <= 0 || height <= 0 || !IsTargetDepth(depth)) return 0;
    const size_t head = sizeof(BITMAPINFOHEADER) + (size_t{1} << depth) * sizeof(RGBQUAD);
    const size_t stride = DibStride(static_cast<uint64_t>(width), depth);
    // Dividing instead of multiplying tests the limit without overflowing.
    if (static_cast<size_t>(height) > (SIZE_MAX - head) / stride) return 0;
    return head + stride * static_cast<size_t>(height);
}

// The pixel area of target has to be zeroed by the caller for depths 1 and 4, because the row
// functions only set bits there. If the working memory runs out, the header and colours may
// already have been written.
HRESULT ReduceDibPixels(const DibLayout& source, UINT depth, BYTE* target, size_t size) noexcept {
    if (target == nullptr) return E_POINTER;
    if (!IsTargetDepth(depth) || source.bits == nullptr) return E_INVALIDARG;
    const size_t needed = ReducedDibSize(source.width, source.height, depth);
    if (needed == 0 || size < needed) return E_INVALIDARG;
    const ReductionPalette* palette = ReductionPaletteOf(depth);
    if (palette == nullptr) return E_OUTOFMEMORY;

    const UINT colors = 1u << depth;
    const size_t stride = DibStride(static_cast<uint64_t>(source.width), depth);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = source.width;
    header.biHeight = source.height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(depth);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(source.height));
    header.biXPelsPerMeter = 2953;
    header.biYPelsPerMeter = 2953;
    header.biClrUsed = colors;
    std::memcpy(target, &header, sizeof(header));
    auto* table = reinterpret_cast<RGBQUAD*>(target + sizeof(header));
    for (UINT i = 0; i < colors; ++i) {
        const PALETTEENTRY& e = palette->entries[i];
        table[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
    BYTE* bits = target + sizeof(header) + colors * sizeof(RGBQUAD);

    const ReductionTables* tables = Tables();
    // At depth 1 this points to the 4-bit table, but MonoRow takes no table, so it goes unused.
    // The tables exist here, because the palette above came from them.
    const ReducedColor* reduced = depth == 8 ? tables->reduced8.data() : tables->reduced4.data();
    try {
        // One error per column for grey, three for colour, all zero before the first row.
        std::vector<int> below(static_cast<size_t>(source.width) * (depth == 1 ? 1 : 3), 0);
        switch (source.bit_count) {
            case 1:
            case 4:
            case 8: {
                auto reader = std::make_unique<IndexedReader>();
                reader->bpp = source.bit_count;
                for (UINT i = 0; i < 256; ++i) {
                    // Filling all 256 slots keeps any pixel value within the array, even if the
                    // source has fewer colours.
                    reader->colors[i] = i < source.color_count
                                            ? Rgb{source.colors[i].rgbRed, source.colors[i].rgbGreen, source.colors[i].rgbBlue}
                                            : Rgb{0, 0, 0};
                }
                ReduceRows(source, *reader, depth, bits, stride, reduced, below.data());
                break;
            }
            case 24:
                ReduceRows(source, Bgr24Reader{}, depth, bits, stride, reduced, below.data());
                break;
            case 32:
                if (source.compression == BI_RGB) {
                    ReduceRows(source, Bgrx32Reader{}, depth, bits, stride, reduced, below.data());
                    break;
                }
                // A 32-bit source with channel masks is read like a 16-bit one, through its masks.
                [[fallthrough]];
            default:
                ReduceRows(source, MaskedReader(source), depth, bits, stride, reduced, below.data());
                break;
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Both results are cleared first and set together at the end, so the caller gets either both or
// neither. On success it owns the palette and the memory block. With bits null, info is read as a
// packed DIB whose pixels follow its header and colours.
HRESULT ReduceDibColors(const void* info, size_t info_size, UINT depth, HPALETTE* palette, const void* bits,
                        size_t bits_size, HGLOBAL* result) noexcept {
    if (palette != nullptr) *palette = nullptr;
    if (result != nullptr) *result = nullptr;
    if (palette == nullptr || result == nullptr || info == nullptr) return E_POINTER;
    if (!IsTargetDepth(depth)) return E_INVALIDARG;
    DibLayout source;
    const HRESULT checked =
        bits == nullptr ? CheckPackedDib(info, info_size, &source) : CheckDib(info, info_size, bits, bits_size, &source);
    if (FAILED(checked)) return checked;

    const size_t size = ReducedDibSize(source.width, source.height, depth);
    if (size == 0) return E_OUTOFMEMORY;
    // GMEM_ZEROINIT supplies the zeroed pixels that ReduceDibPixels relies on.
    com::UniqueHGlobal target(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
    if (!target) return E_OUTOFMEMORY;
    {
        // The inner scope unlocks the block before its handle is handed out.
        com::GlobalLockScope lock(target.Get());
        if (lock.Data() == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = ReduceDibPixels(source, depth, static_cast<BYTE*>(lock.Data()), size);
        if (FAILED(hr)) return hr;
    }

    const ReductionPalette* entries = ReductionPaletteOf(depth);
    // LOGPALETTE already contains one entry, so 255 more make room for 256.
    alignas(LOGPALETTE) BYTE storage[sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY)];
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage);
    logical->palVersion = 0x300;
    // The logical palette has 256 entries at every depth; those a smaller depth does not use are
    // black.
    logical->palNumEntries = 256;
    std::memcpy(logical->palPalEntry, entries->entries.data(), sizeof(entries->entries));
    const HPALETTE made = CreatePalette(logical);
    if (made == nullptr) return E_OUTOFMEMORY;
    *palette = made;
    *result = target.Release();
    return S_OK;
}
