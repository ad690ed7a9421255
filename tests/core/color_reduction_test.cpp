// Colour reduction: the fixed palettes and lookups, the nearest-entry rule, and error
// diffusion to 1, 4 and 8 bits per pixel, bit-exact, with and without a device.
#include "core/color_reduction.h"

#include "com/unique_hglobal.h"
#include "tests/support/dib_builder.h"
#include "tests/support/gdi_objects.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using test::DibBuilder;
using test::Quad;

using Rows = std::vector<std::vector<BYTE>>;

// The rows of a packed reduction, from the top, stride bytes each (padding included).
Rows RowsOf(const std::vector<BYTE>& packed) {
    // The header is copied out because the byte vector promises no alignment for a struct. The
    // function expects a bottom-up result with a non-zero biClrUsed, since both the start of the
    // pixels and the row order are worked out from those fields.
    BITMAPINFOHEADER h;
    std::memcpy(&h, packed.data(), sizeof(h));
    // Stride covers the padding to four bytes: 7 pixels take 4 bytes at 1 or 4 bits and 8 bytes at
    // 8 bits.
    const size_t stride = DibStride(static_cast<uint64_t>(h.biWidth), h.biBitCount);
    const BYTE* bits = packed.data() + sizeof(h) + h.biClrUsed * sizeof(RGBQUAD);
    Rows rows;
    for (LONG y = 0; y < h.biHeight; ++y) {
        // The last row is stored first, so with height 5 the top row, y = 0, is read at 4 *
        // stride.
        const BYTE* row = bits + static_cast<size_t>(h.biHeight - 1 - y) * stride;
        rows.emplace_back(row, row + stride);
    }
    return rows;
}

// Reduces through ReduceDibPixels, without a device.
std::vector<BYTE> Reduce(const std::vector<BYTE>& packed, UINT depth) {
    DibLayout layout;
    // EXPECT rather than ASSERT, because the fatal macros need a function returning void. A
    // failure is reported and the run goes on.
    EXPECT_EQ(S_OK, CheckPackedDib(packed.data(), packed.size(), &layout));
    const size_t size = ReducedDibSize(layout.width, layout.height, depth);
    std::vector<BYTE> out(size, 0);
    EXPECT_EQ(S_OK, ReduceDibPixels(layout, depth, out.data(), out.size()));
    return out;
}

// Reduces through ReduceDibColors and copies the global block out; frees what it returns.
std::vector<BYTE> ReduceGlobal(const std::vector<BYTE>& packed, UINT depth) {
    // Starts as a non-null junk value, so the handle deleted at the end has to be one the call
    // stored here.
    HPALETTE palette = reinterpret_cast<HPALETTE>(0xDEADBEEF);
    HGLOBAL result = nullptr;
    EXPECT_EQ(S_OK, ReduceDibColors(packed.data(), packed.size(), depth, &palette, nullptr, 0, &result));
    std::vector<BYTE> out;
    if (result) {
        // Declared before the lock on purpose: locals are destroyed in reverse order, so the lock
        // scope ends before the owner lets go of the block.
        com::UniqueHGlobal owner(result);
        com::GlobalLockScope lock(result);
        const auto* p = static_cast<const BYTE*>(lock.Data());
        out.assign(p, p + lock.Size());
    }
    if (palette) DeleteObject(palette);
    return out;
}

// A 7 x 5 24-bit gradient; the reductions below were computed with a separate model of the
// algorithm.
DibBuilder Gradient(WORD bpp = 24, bool top_down = false) {
    DibBuilder d(7, 5, bpp, top_down);
    for (LONG y = 0; y < 5; ++y) {
        for (LONG x = 0; x < 7; ++x) {
            // Red and green wrap at 256, which gives sharp jumps as well as slopes: red reaches
            // 255 at x = 6, y = 3 and falls to 10 one row below. Blue needs no modulus, as its
            // lowest value is 255 - 174 - 68 = 13.
            const auto r = static_cast<BYTE>((x * 37 + y * 11) % 256);
            const auto g = static_cast<BYTE>((x * 53 + y * 71 + 40) % 256);
            const auto b = static_cast<BYTE>(255 - x * 29 - y * 17);
            // The fourth byte is non-zero so that a reduction which let it into the colour would
            // miss the expected rows shared with the 24-bit source.
            bpp == 24 ? d.Pixel24(y, x, r, g, b) : d.Pixel32(y, x, r, g, b, 0x77);
        }
    }
    return d;
}

// The leftmost pixel is the highest bit and a set bit is white. 0x3A is 0011 1010: pixels 0, 0, 1,
// 1, 1, 0, 1 and then one unused bit, which must stay 0.
const Rows kGradient1 = {{0x3A, 0, 0, 0}, {0x62, 0, 0, 0}, {0x9C, 0, 0, 0}, {0xAA, 0, 0, 0}, {0x50, 0, 0, 0}};
// Two pixels to a byte, the left one in the high half: 0xCE is entry 12 followed by entry 14. The
// seventh pixel stands alone, so the low half of each last byte is 0.
const Rows kGradient4 = {{0xCE, 0x78, 0xE9, 0x70},
                         {0xC7, 0xE4, 0x98, 0xB0},
                         {0xEE, 0x58, 0x73, 0xB0},
                         {0xE5, 0x57, 0xBD, 0x90},
                         {0x67, 0x87, 0x19, 0xA0}};
// One byte per pixel, with the eighth byte as padding. The first pixel is 0, 40, 255 and gives
// 0x19, which is 25: green step 1 plus blue step 3 times 8.
const Rows kGradient8 = {{0x19, 0x1B, 0x74, 0x76, 0xAF, 0xA9, 0xCB, 0x00},
                         {0x1B, 0x55, 0x56, 0x70, 0x89, 0xAB, 0xED, 0x00},
                         {0x1D, 0x56, 0x70, 0x8B, 0x8C, 0xC5, 0xC7, 0x00},
                         {0x17, 0x51, 0x4B, 0x8D, 0xAE, 0xC8, 0xE9, 0x00},
                         {0x51, 0x54, 0x6D, 0x8D, 0xA0, 0xC3, 0x04, 0x00}};

// An 8-bit source with four colours; index 7 lies past its table.
DibBuilder Indexed() {
    // The expected rows show how an index past the table is read: at 8 bits each 7 comes out as
    // entry 0, black.
    DibBuilder d(5, 3, 8);
    d.ClrUsed(4)
        .Colors({Quad(250, 10, 10), Quad(10, 250, 10), Quad(128, 128, 128), Quad(255, 255, 255)})
        .Bytes(0, {0, 1, 2, 3, 7})
        .Bytes(1, {3, 2, 1, 0, 2})
        .Bytes(2, {7, 7, 3, 3, 1});
    return d;
}

// A 24-bit image of one grey level.
DibBuilder Uniform(LONG width, LONG height, BYTE level) {
    DibBuilder d(width, height, 24);
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) d.Pixel24(y, x, level, level, level);
    }
    return d;
}

// A 1-bit image whose entry 0 is white and entry 1 black.
DibBuilder WhiteOnBlackOneBit() {
    DibBuilder d(8, 2, 1);
    // Row 0 holds 0xF0, so its left four pixels use entry 1, black. The target has black at 0 and
    // white at 1, so the same picture comes out as 0x0F. Copying the bits unchanged would give the
    // inverse.
    d.Colors({Quad(255, 255, 255), Quad(0, 0, 0)}).Bytes(0, {0xF0}).Bytes(1, {0x0F});
    return d;
}

// Each source is reduced twice, into a caller's buffer and into global memory, and both must give
// the same rows. Whole strides are compared, so stray bits in the padding fail as well.
TEST(ReduceDibColors, DiffusesErrorsBitExactly) {
    struct Case {
        const char* label;
        DibBuilder source;
        UINT depth;
        Rows expected;
    };
    // In the mid-grey row, 0x55 is 0101 0101: the first 128 turns black, its error lifts the
    // second to white, and that overshoot pulls the third back to black. The one-pixel column has
    // no neighbour to the right, so the same alternation there shows the share passed to the row
    // below. Ten white pixels fill 0xFF and the top two bits of 0xC0.
    const Case cases[] = {
        {"24 bits to 1", Gradient(), 1, kGradient1},
        {"24 bits to 4", Gradient(), 4, kGradient4},
        {"24 bits to 8", Gradient(), 8, kGradient8},
        {"32 bits to 8 (the fourth byte ignored)", Gradient(32), 8, kGradient8},
        {"top-down 24 bits to 4", Gradient(24, true), 4, kGradient4},
        {"8 bits indexed to 1", Indexed(), 1, {{0x50, 0, 0, 0}, {0xA8, 0, 0, 0}, {0x30, 0, 0, 0}}},
        {"8 bits indexed to 4", Indexed(), 4, {{0x9A, 0x7F, 0, 0}, {0xF8, 0xA9, 0x70, 0}, {0x00, 0xFF, 0xA0, 0}}},
        {"8 bits indexed to 8", Indexed(), 8,
         {{0xE0, 0x07, 0x33, 0x3F, 0, 0, 0, 0}, {0x3F, 0x31, 0x07, 0xE0, 0x30, 0, 0, 0}, {0, 0, 0x3F, 0x3F, 0x07, 0, 0, 0}}},
        {"mid-grey row to 1: 128 stays black, the carried error turns the next white", Uniform(8, 1, 128), 1,
         {{0x55, 0, 0, 0}}},
        {"one pixel wide: the error row carries downwards", Uniform(1, 4, 128), 1,
         {{0, 0, 0, 0}, {0x80, 0, 0, 0}, {0, 0, 0, 0}, {0x80, 0, 0, 0}}},
        {"width 10 to 1: the bits after the tenth pixel stay 0", Uniform(10, 2, 255), 1,
         {{0xFF, 0xC0, 0, 0}, {0xFF, 0xC0, 0, 0}}},
        {"1 bit with white entry 0 reads through its table", WhiteOnBlackOneBit(), 1, {{0x0F, 0, 0, 0}, {0xF0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<BYTE> packed = c.source.Packed();
        EXPECT_EQ(c.expected, RowsOf(Reduce(packed, c.depth))) << "without a device";
        const std::vector<BYTE> through_global = ReduceGlobal(packed, c.depth);
        // Fatal, because RowsOf copies a header from the vector without checking its size, and
        // ReduceGlobal returns an empty one when no block came back.
        ASSERT_FALSE(through_global.empty());
        EXPECT_EQ(c.expected, RowsOf(through_global)) << "through global memory";
    }
}

// These colours are palette entries themselves, so no error arises and every pixel in the image
// must get the same index.
TEST(ReduceDibColors, MapsPureColoursToTheirEntries) {
    struct Case {
        BYTE r, g, b;
        UINT depth;
        BYTE index;
    };
    // At 8 bits white is held by both entry 63 and entry 255; the lower one is expected. The same
    // holds for black at 4 bits, where entries past 15 are black too.
    const Case cases[] = {
        {255, 255, 255, 8, 63}, {0, 0, 0, 8, 0}, {255, 0, 0, 8, 224}, {0, 255, 0, 8, 7}, {0, 0, 255, 8, 24},
        {255, 0, 0, 4, 9},      {255, 255, 0, 4, 11}, {192, 192, 192, 4, 8}, {0, 0, 0, 4, 0}, {255, 255, 255, 4, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b) << " to " << c.depth);
        DibBuilder d(3, 2, 24);
        for (LONG y = 0; y < 2; ++y) {
            for (LONG x = 0; x < 3; ++x) d.Pixel24(y, x, c.r, c.g, c.b);
        }
        const Rows rows = RowsOf(Reduce(d.Packed(), c.depth));
        for (const auto& row : rows) {
            if (c.depth == 8) {
                EXPECT_EQ((std::vector<BYTE>{c.index, c.index, c.index, 0}), row);
            } else {
                // Three pixels at 4 bits fill a byte and a half: red, entry 9, gives 0x99, 0x90
                // and two padding bytes.
                const auto pair = static_cast<BYTE>(c.index << 4 | c.index);
                EXPECT_EQ((std::vector<BYTE>{pair, static_cast<BYTE>(c.index << 4), 0, 0}), row);
            }
        }
    }
}

// Single-pixel images show the choice of entry with no carried error. A full five-bit channel
// reads as 31 * 8 = 248, not 255, yet red must still land on 224, the entry with red 255.
TEST(ReduceDibColors, ReadsSixteenBitPixelsAndBitfields) {
    struct Case {
        const char* label;
        bool bitfields;
        WORD pixel;
        BYTE index;  // at 8 bits
    };
    const Case cases[] = {
        {"5-5-5 red 31 reads 248, 0, 0", false, 0x7C00, 224},
        {"5-5-5 green", false, 0x03E0, 7},
        {"5-5-5 blue", false, 0x001F, 24},
        {"5-6-5 red", true, 0xF800, 224},
        {"5-6-5 green", true, 0x07E0, 7},
        {"5-6-5 white", true, 0xFFFF, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DibBuilder d(1, 1, 16);
        // Without masks a 16-bit DIB is 5-5-5. These masks give green six bits and move red up by
        // one, so a reader that ignored them would take 0xF800 for a mix of red and green.
        if (c.bitfields) d.Bitfields(0xF800, 0x07E0, 0x001F);
        d.Pixel16(0, 0, c.pixel);
        EXPECT_EQ((Rows{{c.index, 0, 0, 0}}), RowsOf(Reduce(d.Packed(), 8)));
    }
}

TEST(ReduceDibColors, WritesTheHeaderAndPaletteOfTheTarget) {
    struct Case {
        UINT depth;
        DWORD colors;
        DWORD size_image;
    };
    // Seven pixels need 4, 4 and 8 bytes per row, times five rows. With the 40-byte header and
    // four bytes per colour, the whole blocks are 68, 124 and 1104 bytes.
    const Case cases[] = {{1, 2, 4 * 5}, {4, 16, 4 * 5}, {8, 256, 8 * 5}};
    const std::vector<BYTE> source = Gradient().Packed();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits");
        const std::vector<BYTE> packed = ReduceGlobal(source, c.depth);
        ASSERT_EQ(40 + 4 * c.colors + c.size_image, packed.size());
        BITMAPINFOHEADER h;
        std::memcpy(&h, packed.data(), sizeof(h));
        EXPECT_EQ(40u, h.biSize);
        EXPECT_EQ(7, h.biWidth);
        EXPECT_EQ(5, h.biHeight);
        EXPECT_EQ(1, h.biPlanes);
        EXPECT_EQ(c.depth, h.biBitCount);
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), h.biCompression);
        EXPECT_EQ(c.size_image, h.biSizeImage);
        // 75 / 0.0254 is 2952.76 pixels per metre, rounded to 2953.
        EXPECT_EQ(2953, h.biXPelsPerMeter) << "75 dots per inch";
        EXPECT_EQ(2953, h.biYPelsPerMeter);
        EXPECT_EQ(c.colors, h.biClrUsed);
        EXPECT_EQ(0u, h.biClrImportant);
        const ReductionPalette* palette = ReductionPaletteOf(c.depth);
        ASSERT_NE(nullptr, palette);
        const auto* table = reinterpret_cast<const RGBQUAD*>(packed.data() + 40);
        // Compared field by field because the layouts differ: PALETTEENTRY starts with red,
        // RGBQUAD with blue.
        for (DWORD i = 0; i < c.colors; ++i) {
            SCOPED_TRACE(testing::Message() << "entry " << i);
            EXPECT_EQ(palette->entries[i].peRed, table[i].rgbRed);
            EXPECT_EQ(palette->entries[i].peGreen, table[i].rgbGreen);
            EXPECT_EQ(palette->entries[i].peBlue, table[i].rgbBlue);
            EXPECT_EQ(0, table[i].rgbReserved);
        }
    }
}

TEST(ReductionPalette, HoldsTheFixedEntries) {
    struct Case {
        UINT depth;
        UINT index;
        BYTE r, g, b;
    };
    // The 8-bit cases follow an index of three red bits, two blue and three green: 224 is red 7 *
    // 32, 24 is blue 3 * 8, 7 is green. Indices 32 to 63 hold greys instead, in steps of 8 from 8
    // up to 248 at 62, with 255 at 63. At 4 bits and 1 bit, the tested entries past the depth's
    // own colours are black with zero flags.
    const Case cases[] = {
        {8, 0, 0, 0, 0},       {8, 1, 0, 40, 0},      {8, 7, 0, 255, 0},     {8, 8, 0, 0, 110},    {8, 24, 0, 0, 255},
        {8, 31, 0, 255, 255},  {8, 32, 8, 8, 8},      {8, 33, 16, 16, 16},   {8, 62, 248, 248, 248},
        {8, 63, 255, 255, 255}, {8, 64, 80, 0, 0},    {8, 224, 255, 0, 0},   {8, 255, 255, 255, 255},
        {4, 0, 0, 0, 0},       {4, 1, 128, 0, 0},     {4, 7, 128, 128, 128}, {4, 8, 192, 192, 192},
        {4, 12, 0, 0, 255},    {4, 15, 255, 255, 255}, {4, 16, 0, 0, 0},     {4, 255, 0, 0, 0},
        {1, 0, 0, 0, 0},       {1, 1, 255, 255, 255}, {1, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " entry " << c.index);
        const ReductionPalette* palette = ReductionPaletteOf(c.depth);
        ASSERT_NE(nullptr, palette);
        const PALETTEENTRY& e = palette->entries[c.index];
        EXPECT_EQ(c.r, e.peRed);
        EXPECT_EQ(c.g, e.peGreen);
        EXPECT_EQ(c.b, e.peBlue);
        EXPECT_EQ(0, e.peFlags);
    }
    // Depth 2 has no palette. Depth 1 has a palette but no lookup, so callers must be ready for
    // null from the lookup alone.
    EXPECT_EQ(nullptr, ReductionPaletteOf(2));
    EXPECT_EQ(nullptr, ReductionLookupOf(1));
}

TEST(ReductionLookup, MapsQuantisedColoursToNearestEntries) {
    struct Case {
        UINT depth;
        int r4, g4, b4;
        BYTE index;
    };
    const Case cases[] = {
        {8, 15, 15, 15, 63}, {8, 0, 0, 0, 0}, {8, 15, 0, 0, 224}, {4, 15, 0, 0, 9}, {4, 15, 15, 0, 11}, {4, 12, 12, 12, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " " << c.r4 << "," << c.g4 << "," << c.b4);
        const std::array<BYTE, 4096>* lookup = ReductionLookupOf(c.depth);
        ASSERT_NE(nullptr, lookup);
        // Four bits per channel give 16 * 16 * 16 = 4096 cells. Blue sits in the middle and green
        // lowest, the order of the 8-bit index too: yellow 15, 15, 0 is read at 0xF0F. Swapping
        // green and blue would go unnoticed for greys and red.
        EXPECT_EQ(c.index, (*lookup)[(c.r4 << 8) | (c.b4 << 4) | c.g4]);
    }
}

TEST(NearestReductionEntry, SumsRaisesFullDifferencesAndBreaksTies) {
    struct Case {
        const char* label;
        PALETTEENTRY first, second;
        int r, g, b;
        UINT index;
    };
    // For the raise, red 180 is 75 away from 255 and counts as 125, so it loses to a green
    // difference of 100; unraised it would win. At 205 the difference is exactly 50 and stays
    // below 60. With 254 requested, 74 is not raised and beats 100.
    const Case cases[] = {
        {"the smaller sum", {50, 0, 0, 0}, {10, 10, 10, 0}, 0, 0, 0, 1},
        {"equal sums: the smaller largest difference, even at a higher index", {30, 0, 0, 0}, {10, 10, 10, 0}, 0, 0, 0, 1},
        {"equal sums and largest differences: the lower index", {10, 10, 10, 0}, {10, 10, 10, 0}, 0, 0, 0, 0},
        {"a difference over 50 from a full 255 is raised by 50", {180, 0, 0, 0}, {255, 0, 100, 0}, 255, 0, 0, 1},
        {"a difference of exactly 50 is not raised", {205, 0, 0, 0}, {255, 0, 60, 0}, 255, 0, 0, 0},
        {"only a requested 255 raises", {180, 0, 0, 0}, {254, 0, 100, 0}, 254, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReductionPalette palette;
        // The filler must never win: its sum is at least 382 for the colours requested here, while
        // the better candidate never exceeds 100.
        palette.entries.fill(PALETTEENTRY{128, 128, 128, 0});
        palette.entries[10] = c.first;
        palette.entries[20] = c.second;
        const UINT got = NearestReductionEntry(palette, c.r, c.g, c.b);
        // The expected index names a candidate, 0 for the first and 1 for the second, which sit at
        // entries 10 and 20.
        EXPECT_EQ(c.index == 0 ? 10u : 20u, got);
    }
}

TEST(ReduceDibColors, LeavesTheSourceAloneAndZeroesPadding) {
    DibBuilder d(3, 2, 8);  // biClrUsed 0: a full table
    // Every entry is white, so the result is white whatever index a source pixel holds. At each
    // depth white is a non-zero index, which makes the zero padding stand out from the pixels.
    std::vector<RGBQUAD> colors(256, Quad(255, 255, 255));
    std::vector<BYTE> packed = d.Info();
    packed.insert(packed.end(), reinterpret_cast<BYTE*>(colors.data()), reinterpret_cast<BYTE*>(colors.data() + 256));
    packed.insert(packed.end(), d.Rows().begin(), d.Rows().end());
    const std::vector<BYTE> before = packed;
    for (UINT depth : {1u, 4u, 8u}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        const std::vector<BYTE> out = ReduceGlobal(packed, depth);
        EXPECT_EQ(before, packed) << "biClrUsed and everything else unchanged";
        for (const auto& row : RowsOf(out)) {
            // Bytes touched by three pixels, rounded up: 1, 2 and 3 at 1, 4 and 8 bits, leaving 3,
            // 2 and 1 padding bytes in a four-byte row.
            const size_t used = (3 * depth + 7) / 8;
            for (size_t i = used; i < row.size(); ++i) EXPECT_EQ(0, row[i]) << "padding byte " << i;
        }
    }
}

TEST(ReduceDibColors, TakesBitsApartFromTheHeader) {
    const DibBuilder d = Gradient();
    const std::vector<BYTE> info = d.Info();
    HPALETTE palette = nullptr;
    HGLOBAL result = nullptr;
    // The pixels are passed through their own pointer and size, while the first block ends with
    // the header data. The result must match the packed form of the same image.
    ASSERT_EQ(S_OK, ReduceDibColors(info.data(), info.size(), 4, &palette, d.Rows().data(), d.Rows().size(), &result));
    com::UniqueHGlobal owner(result);
    // The palette can go before the rows are read, because the block carries its own colour table.
    DeleteObject(palette);
    com::GlobalLockScope lock(result);
    const auto* p = static_cast<const BYTE*>(lock.Data());
    EXPECT_EQ(kGradient4, RowsOf(std::vector<BYTE>(p, p + lock.Size())));
}

TEST(ReduceDibColors, HandsOutALogicalPaletteOfTheEntries) {
    const std::vector<BYTE> source = Gradient().Packed();
    // Counted before the first reduction, so that any GDI object left behind by any of the three
    // depths shows in the final comparison.
    const long objects = test::GdiObjectCount();
    for (UINT depth : {1u, 4u, 8u}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        HPALETTE palette = nullptr;
        HGLOBAL result = nullptr;
        ASSERT_EQ(S_OK, ReduceDibColors(source.data(), source.size(), depth, &palette, nullptr, 0, &result));
        ASSERT_NE(nullptr, palette);
        ASSERT_NE(nullptr, result);
        void* locked = GlobalLock(result);
        // For a fixed block the handle is the pointer itself, so a difference proves the memory is
        // movable.
        EXPECT_NE(static_cast<void*>(result), locked) << "a movable block";
        GlobalUnlock(result);
        PALETTEENTRY entries[256] = {};
        // The logical palette has 256 entries at every depth, also where the bitmap's own table
        // has only 2 or 16. The whole array can be compared at once because both sides hold
        // PALETTEENTRY values.
        EXPECT_EQ(256u, GetPaletteEntries(palette, 0, 256, entries));
        EXPECT_EQ(0, std::memcmp(ReductionPaletteOf(depth)->entries.data(), entries, sizeof(entries)));
        EXPECT_TRUE(DeleteObject(palette));
        // GlobalFree returns null on success. The caller owns both the palette and the block and
        // has to release each.
        EXPECT_EQ(nullptr, GlobalFree(result));
    }
    EXPECT_EQ(objects, test::GdiObjectCount()) << "only the palettes handed out were made";
}

TEST(ReduceDibColors, RefusesNullsAndOtherDepths) {
    const std::vector<BYTE> source = Gradient().Packed();
    // Both outputs start as junk, so finding null afterwards proves that a refused call cleared
    // them. When one output pointer is itself null, the other must still be cleared.
    HPALETTE palette = reinterpret_cast<HPALETTE>(0xDEADBEEF);
    HGLOBAL result = reinterpret_cast<HGLOBAL>(0xDEADBEEF);
    EXPECT_EQ(E_POINTER, ReduceDibColors(source.data(), source.size(), 1, nullptr, nullptr, 0, &result));
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(E_POINTER, ReduceDibColors(source.data(), source.size(), 1, &palette, nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, palette);
    palette = reinterpret_cast<HPALETTE>(0xDEADBEEF);
    EXPECT_EQ(E_POINTER, ReduceDibColors(nullptr, 0, 1, &palette, nullptr, 0, &result));
    // 16 and 24 bits are accepted as source depths but not as targets.
    for (UINT depth : {0u, 2u, 16u, 24u}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        EXPECT_EQ(E_INVALIDARG, ReduceDibColors(source.data(), source.size(), depth, &palette, nullptr, 0, &result));
        EXPECT_EQ(nullptr, palette);
        EXPECT_EQ(nullptr, result);
    }
    DibLayout layout;
    ASSERT_EQ(S_OK, CheckPackedDib(source.data(), source.size(), &layout));
    // One byte less than ReducedDibSize asks for, to pin the exact limit at which the buffer is
    // refused.
    std::vector<BYTE> small(ReducedDibSize(7, 5, 1) - 1);
    EXPECT_EQ(E_INVALIDARG, ReduceDibPixels(layout, 1, small.data(), small.size()));
}

}  // namespace
