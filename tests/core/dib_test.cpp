// The device-free DIB operations: the check, colour-table size, pixel pointer, nearest entry,
// rotated extents, the buffers of transparent drawing and scale-to-gray, bit-exact.
#include "core/dib.h"
#include "tests/support/dib_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using test::DibBuilder;
using test::Quad;

// A 1 x 1 uncompressed header in which only the two fields that decide the table size vary; the
// rest stays zero.
BITMAPINFOHEADER Header(WORD bpp, DWORD clr_used) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = 1;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = bpp;
    h.biClrUsed = clr_used;
    return h;
}

TEST(DibColorTableSize, FollowsClrUsedElseTheDepth) {
    struct Case {
        WORD bpp;
        DWORD clr_used;
        size_t size;
    };
    // An entry takes 4 bytes. Without biClrUsed the depth decides, 2 entries at 1 bit giving 8
    // bytes and 256 at 8 bits giving 1024, and there is no table above 8 bits. A count that is
    // given holds at 24 bits too: 5 entries are 20 bytes.
    const Case cases[] = {
        {1, 0, 8}, {4, 0, 64}, {4, 3, 12}, {8, 0, 1024}, {8, 256, 1024}, {16, 0, 0}, {24, 0, 0}, {24, 5, 20}, {32, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bits, biClrUsed " << c.clr_used);
        EXPECT_EQ(c.size, DibColorTableSize(Header(c.bpp, c.clr_used)));
    }
}

TEST(DibBits, PointsPastHeaderMasksAndColourTable) {
    struct Case {
        const char* label;
        std::vector<BYTE> dib;
        ptrdiff_t offset;
    };
    DibBuilder masks_after_header(1, 1, 16);
    masks_after_header.Bitfields(0xF800, 0x07E0, 0x001F);
    // The V4 header of 108 bytes and one row: a single 16-bit pixel padded to 4 bytes.
    std::vector<BYTE> v4_packed(108 + 4, 0);
    BITMAPV4HEADER v4h{};
    v4h.bV4Size = sizeof(v4h);
    v4h.bV4Width = 1;
    v4h.bV4Height = 1;
    v4h.bV4Planes = 1;
    v4h.bV4BitCount = 16;
    // A V4 header has the masks among its own fields, so nothing is inserted between header and
    // rows, unlike the 40-byte header where three masks of 4 bytes follow.
    v4h.bV4V4Compression = BI_BITFIELDS;
    v4h.bV4RedMask = 0xF800;
    std::memcpy(v4_packed.data(), &v4h, sizeof(v4h));
    // The offsets add up as 40 + 2 * 4 = 48 with two colours, 40 + 3 * 4 = 52 with separate masks,
    // and 108 for the V4 header alone.
    const Case cases[] = {
        {"1 bit, 40-byte header", DibBuilder(1, 1, 1).Colors({Quad(0, 0, 0), Quad(255, 255, 255)}).Packed(), 48},
        {"8 bits, two colours", DibBuilder(1, 1, 8).ClrUsed(2).Colors({Quad(0, 0, 0), Quad(1, 1, 1)}).Packed(), 48},
        {"24 bits", DibBuilder(1, 1, 24).Packed(), 40},
        {"16-bit bitfields after a 40-byte header", masks_after_header.Packed(), 52},
        {"16-bit bitfields in a V4 header", v4_packed, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.dib.data() + c.offset, DibBits(c.dib.data(), c.dib.size()));
    }
    const std::vector<BYTE> short_dib = DibBuilder(4, 4, 8).Packed();
    EXPECT_EQ(nullptr, DibBits(short_dib.data(), short_dib.size() - 1)) << "the last row is cut off";
}

TEST(DibNearestColorIndex, SumsDifferencesAndPrefersExactThenLowerIndex) {
    struct Case {
        const char* label;
        std::vector<RGBQUAD> colors;
        BYTE r, g, b;
        UINT index;
    };
    // Distance is the sum of the absolute channel differences. From black, the entry 100, 0, 0 is
    // 100 away and 40, 40, 40 is 120 away, so entry 0 wins; with squares it would be 10000 against
    // 4800 and entry 1 would win. In the first case both entries are 15 + 15 + 15 away, and the
    // tie goes to the lower index.
    const Case cases[] = {
        {"two equally distant entries: the lower index", {Quad(10, 10, 10), Quad(20, 20, 20)}, 15, 15, 15, 0},
        {"an exact match later beats an earlier close one", {Quad(1, 0, 0), Quad(9, 9, 9), Quad(0, 0, 0)}, 0, 0, 0, 2},
        {"the first exact match wins", {Quad(5, 5, 5), Quad(7, 7, 7), Quad(7, 7, 7)}, 7, 7, 7, 1},
        {"sum of the three differences", {Quad(100, 0, 0), Quad(40, 40, 40)}, 0, 0, 0, 0},
        {"components compare in place", {Quad(0, 0, 255), Quad(255, 0, 0)}, 250, 0, 0, 1},
        {"the farthest colour still gets an entry", {Quad(0, 0, 0)}, 255, 255, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DibBuilder dib(1, 1, 8);
        dib.ClrUsed(static_cast<DWORD>(c.colors.size()));
        // The entries are appended as raw bytes straight after the header, and biClrUsed above is
        // set to their number, so the buffer ends with the last entry and holds no rows. The
        // lookups need none.
        const std::vector<BYTE> info = [&] {
            std::vector<BYTE> out = dib.Info();
            const auto* p = reinterpret_cast<const BYTE*>(c.colors.data());
            out.insert(out.end(), p, p + c.colors.size() * sizeof(RGBQUAD));
            return out;
        }();
        UINT index = 0xDEADBEEF;
        EXPECT_EQ(S_OK, DibNearestColorIndex(info.data(), info.size(), c.r, c.g, c.b, &index));
        EXPECT_EQ(c.index, index);
        // Reset so that the second lookup cannot pass on the value left by the first.
        index = 0xDEADBEEF;
        EXPECT_EQ(S_OK, DibNearestColorRefIndex(info.data(), info.size(), RGB(c.r, c.g, c.b), &index));
        EXPECT_EQ(c.index, index);
        // The lookup on a bare colour table, without a header, has to agree with the two that take
        // a DIB.
        EXPECT_EQ(c.index, NearestColorIndex(c.colors.data(), static_cast<UINT>(c.colors.size()), c.r, c.g, c.b));
    }
}

// A 24-bit DIB without a colour table has no entry to return and fails with the index untouched.
// Null pointers, whether for the DIB or for the result, give E_POINTER, while a table one byte
// short gives E_INVALIDARG.
TEST(DibNearestColorIndex, NeedsAColourTableAndAnOutPointer) {
    const std::vector<BYTE> deep = DibBuilder(1, 1, 24).Packed();
    UINT index = 0xDEADBEEF;
    EXPECT_EQ(E_INVALIDARG, DibNearestColorIndex(deep.data(), deep.size(), 0, 0, 0, &index));
    EXPECT_EQ(0xDEADBEEFu, index);
    const std::vector<BYTE> info = DibBuilder(1, 1, 1).Colors({Quad(0, 0, 0), Quad(255, 255, 255)}).Info();
    EXPECT_EQ(E_POINTER, DibNearestColorIndex(info.data(), info.size(), 0, 0, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, DibNearestColorIndex(info.data(), info.size() - 1, 0, 0, 0, &index))
        << "the colour table is cut off";
    EXPECT_EQ(E_POINTER, DibNearestColorIndex(nullptr, 0, 0, 0, 0, &index));
}

TEST(GetRotatedExtent, BoxesTheRotatedRectangle) {
    struct Case {
        double angle, width, height;
        double new_width, new_height;
    };
    // The new width is |width * cos| + |height * sin|, and the new height swaps the two factors.
    // For -30 degrees and 8 x 0 that is 8 * 0.866 = 4 * sqrt(3) by 8 * 0.5 = 4; the extents stay
    // positive although the angle is negative.
    const Case cases[] = {
        {0, 10, 4, 10, 4},
        {90, 10, 4, 4, 10},
        {180, 10, 4, 10, 4},
        {45, 10, 10, 10 * std::sqrt(2.0), 10 * std::sqrt(2.0)},
        {-30, 8, 0, 4 * std::sqrt(3.0), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees");
        // The extents are passed in and overwritten with the result, so copies keep the table
        // unchanged.
        double w = c.width, h = c.height;
        EXPECT_TRUE(GetRotatedExtentD(c.angle, &w, &h));
        EXPECT_NEAR(c.new_width, w, 1e-9);
        EXPECT_NEAR(c.new_height, h, 1e-9);
    }
    long w = 10, h = 10;
    EXPECT_TRUE(GetRotatedExtent(45, &w, &h));
    // 10 * sqrt(2) is about 14.14, and the integer version drops the fraction.
    EXPECT_EQ(14, w);
    EXPECT_EQ(14, h);
    w = 10;
    h = 4;
    EXPECT_TRUE(GetRotatedExtent(90, &w, &h));
    EXPECT_EQ(4, w) << "4.000000000000001 or 3.9999999999999996 truncated";
    // Only a lower bound: a result just under 10 would truncate to 9, which is accepted as well.
    EXPECT_LE(9, h);
    EXPECT_FALSE(GetRotatedExtent(0, nullptr, &h));
    double width = 1;
    EXPECT_FALSE(GetRotatedExtentD(0, &width, nullptr));
}

TEST(TransparentEntry, KeepsIndicesInTheTableAndMasksOthers) {
    struct Case {
        UINT index, count, entry;
    };
    // An index inside the table is kept. The others agree with index & (count - 1): 255 & 2 is 2
    // for three entries, 300 & 255 is 44 and 5 & 1 is 1. A remainder would differ, since 255 % 3
    // is 0.
    const Case cases[] = {
        {1, 3, 1}, {2, 3, 2}, {255, 3, 2}, {255, 2, 1}, {255, 16, 15}, {255, 256, 255}, {300, 256, 44}, {5, 2, 1}, {0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " of " << c.count);
        EXPECT_EQ(c.entry, TransparentEntry(c.index, c.count));
    }
}

TEST(BuildTransparentTables, MaskIsWhiteOnlyAtTheTransparentEntryAndPaintBlackThere) {
    // Braces fill an RGBQUAD in memory order, blue, green, red, reserved, unlike Quad(), which
    // takes red first. The reserved bytes 4, 0 and 9 must come through in both tables.
    const RGBQUAD colors[3] = {RGBQUAD{1, 2, 3, 4}, RGBQUAD{10, 20, 30, 0}, RGBQUAD{200, 100, 50, 9}};
    RGBQUAD mask[3];
    RGBQUAD paint[3];
    // Entry 1 is the transparent one. With these tables, (destination AND mask) OR paint keeps the
    // destination where the mask is white and the paint black, and gives the source colour
    // wherever the mask is black.
    BuildTransparentTables(colors, 3, 1, mask, paint);
    const RGBQUAD expected_mask[3] = {RGBQUAD{0, 0, 0, 4}, RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 9}};
    const RGBQUAD expected_paint[3] = {RGBQUAD{1, 2, 3, 4}, RGBQUAD{0, 0, 0, 0}, RGBQUAD{200, 100, 50, 9}};
    // Compares all four bytes of the entries, the reserved one included.
    EXPECT_EQ(0, std::memcmp(expected_mask, mask, sizeof(mask)));
    EXPECT_EQ(0, std::memcmp(expected_paint, paint, sizeof(paint)));
}

// The mask has one bit per pixel, set where the pixel has the transparent colour. The paint pass
// is a copy of the rows at the source depth with those pixels cleared to zero.
TEST(BuildTransparentPasses, MarksAndClearsThePixelsOfTheColour) {
    struct Case {
        const char* label;
        DibBuilder dib;
        COLORREF color;
        std::vector<BYTE> mask_row0;     // first memory row of the mask
        std::vector<BYTE> paint_row0;    // first memory row of the paint pass
    };
    std::vector<Case> cases;
    {
        DibBuilder d(3, 1, 24);
        // Pixels 0 and 2 match, so the mask begins with the bits 101, which is 0xA0. The middle
        // pixel is stored blue first as 3, 2, 1, and three padding bytes fill the 9 bytes up to
        // 12.
        d.Pixel24(0, 0, 255, 255, 255).Pixel24(0, 1, 1, 2, 3).Pixel24(0, 2, 255, 255, 255);
        cases.push_back({"24 bits, white", d, RGB(255, 255, 255), {0xA0, 0, 0, 0},
                         {0, 0, 0, 3, 2, 1, 0, 0, 0, 0, 0, 0}});
    }
    {
        DibBuilder d(3, 1, 24);
        // Pixel 1 alone matches and sets 0x40. The last pixel differs from black only by a blue of
        // 1 and must survive.
        d.Pixel24(0, 0, 255, 255, 255).Pixel24(0, 1, 0, 0, 0).Pixel24(0, 2, 0, 0, 1);
        cases.push_back({"24 bits, black: white stays", d, RGB(0, 0, 0), {0x40, 0, 0, 0},
                         {255, 255, 255, 0, 0, 0, 1, 0, 0, 0, 0, 0}});
    }
    {
        DibBuilder d(2, 1, 32);
        // Both pixels carry 0x80 in the fourth byte. The matching one is cleared completely, that
        // byte included, and the other keeps it.
        d.Pixel32(0, 0, 9, 8, 7, 0x80).Pixel32(0, 1, 9, 8, 6, 0x80);
        cases.push_back({"32 bits: the fourth byte is not compared", d, RGB(9, 8, 7), {0x80, 0, 0, 0},
                         {0, 0, 0, 0, 6, 8, 9, 0x80}});
    }
    {
        DibBuilder d(2, 1, 16);
        // The colour is cut to five bits per channel before the comparison: 0xFF becomes 31 and
        // 0x07 becomes 0, which is 0x7C00. The neighbour 0x7C01 differs in the lowest blue bit and
        // stays, stored low byte first.
        d.Pixel16(0, 0, 0x7C00).Pixel16(0, 1, 0x7C01);
        cases.push_back({"16 bits 5-5-5: the colour's top five bits", d, RGB(0xFF, 0x07, 0x07), {0x80, 0, 0, 0},
                         {0, 0, 0x01, 0x7C}});
    }
    {
        DibBuilder d(2, 1, 16);
        // Green has six bits here: 0xFC shifted right by 2 is 63, and at the position of the green
        // mask that is 0x07E0.
        d.Bitfields(0xF800, 0x07E0, 0x001F).Pixel16(0, 0, 0x07E0).Pixel16(0, 1, 0xF800);
        cases.push_back({"16 bits 5-6-5 bitfields", d, RGB(0, 0xFC, 0), {0x80, 0, 0, 0}, {0, 0, 0x00, 0xF8}});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<BYTE> packed = c.dib.Packed();
        DibLayout layout;
        ASSERT_EQ(S_OK, CheckPackedDib(packed.data(), packed.size(), &layout));
        std::vector<BYTE> mask, paint;
        ASSERT_EQ(S_OK, BuildTransparentPasses(layout, c.color, &mask, &paint));
        // Up to 32 one-bit pixels fit in one 4-byte row. The images have a single row, so the
        // comparisons below cover the whole buffers.
        ASSERT_EQ(4u, mask.size());
        EXPECT_EQ(c.mask_row0, mask);
        EXPECT_EQ(c.paint_row0, paint);
    }
}

// --- scale-to-gray -------------------------------------------------------------------------

// Output pixels of a gray DIB, rows from the top.
std::vector<std::vector<BYTE>> GrayRows(const GrayDib& dib) {
    const BITMAPINFOHEADER* h = dib.Header();
    // Rows are padded to 4 bytes, so steps between rows use the stride, while only biWidth bytes
    // are copied out and the padding is left aside.
    const size_t stride = DibStride(static_cast<uint64_t>(h->biWidth), 8);
    std::vector<std::vector<BYTE>> rows;
    for (LONG y = 0; y < h->biHeight; ++y) {
        // The gray DIB is bottom-up with a positive height: for two rows, the top one, y = 0, is
        // memory row 1.
        const BYTE* row = dib.Bits() + static_cast<size_t>(h->biHeight - 1 - y) * stride;
        rows.emplace_back(row, row + h->biWidth);
    }
    return rows;
}

const RGBQUAD kWhite = Quad(255, 255, 255);
const RGBQUAD kBlack = Quad(0, 0, 0);

TEST(ScaleDibToGray, CountsInkPixelsPerCell) {
    struct Case {
        const char* label;
        LONG width, height;
        std::vector<RGBQUAD> colors;
        std::vector<std::vector<BYTE>> rows;  // packed 1-bit rows from the top
        double sx, sy;
        std::vector<std::vector<BYTE>> expected;
    };
    // An output pixel is the number of levels minus the ink pixels in its cell, so 0 is full ink
    // and the highest value is paper. At 0.5 a cell is 2 x 2 with 4 levels: the first case has 4,
    // 0, 1 and 2 ink pixels, giving 0, 4, 3 and 2. The levels follow the x factor even if the cell
    // is cut short at the edge. In the last case the cell spans four rows but two are counted, 4 -
    // 2 = 2.
    const Case cases[] = {
        {"2 x 2 cells, white paper (entry 0), ink = set bits", 4, 4, {kWhite, kBlack},
         {{0xC0}, {0xC0}, {0x80}, {0x30}}, 0.5, 0.5, {{0, 4}, {3, 2}}},
        {"black entry 0: entry 1 is paper, ink = clear bits", 4, 4, {kBlack, kWhite},
         {{0x3F}, {0x3F}, {0x7F}, {0xCF}}, 0.5, 0.5, {{0, 4}, {3, 2}}},
        {"a one-row image counts its only row", 4, 1, {kWhite, kBlack}, {{0xE0}}, 0.5, 0.5, {{2, 3}}},
        {"a four-row image counts its bottom row", 2, 4, {kWhite, kBlack}, {{0x00}, {0x00}, {0x00}, {0xC0}}, 0.5,
         0.5, {{4}, {2}}},
        {"three rows: the last cell has one row", 2, 3, {kWhite, kBlack}, {{0xC0}, {0x00}, {0xC0}}, 0.5, 0.5,
         {{2}, {2}}},
        {"scale 1: two levels", 3, 2, {kWhite, kBlack}, {{0xA0}, {0x40}}, 1.0, 1.0, {{0, 1, 0}, {1, 0, 1}}},
        {"a cell of 4 x 4 pixels caps at 16 levels", 4, 4, {kWhite, kBlack}, {{0xF0}, {0xF0}, {0x00}, {0x00}}, 0.25,
         0.25, {{8}}},
        {"y scale apart from the x cell", 2, 4, {kWhite, kBlack}, {{0x80}, {0x80}, {0x80}, {0x80}}, 0.5, 0.25,
         {{2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DibBuilder dib(c.width, c.height, 1);
        dib.ClrUsed(static_cast<DWORD>(c.colors.size()));
        for (LONG y = 0; y < c.height; ++y) std::memcpy(dib.Row(y), c.rows[y].data(), c.rows[y].size());
        // The packed DIB is put together by hand in its required order: header, colour table,
        // rows.
        std::vector<BYTE> packed = dib.Info();
        const auto* p = reinterpret_cast<const BYTE*>(c.colors.data());
        packed.insert(packed.end(), p, p + c.colors.size() * sizeof(RGBQUAD));
        packed.insert(packed.end(), dib.Rows().begin(), dib.Rows().end());
        GrayDib out;
        ASSERT_EQ(S_OK, ScaleDibToGray(packed.data(), packed.size(), c.sx, c.sy, 0, &out));
        EXPECT_EQ(c.expected, GrayRows(out));
    }
}

TEST(ScaleDibToGray, TopDownSourceGivesTheSameImage) {
    DibBuilder up(4, 4, 1);
    DibBuilder down(4, 4, 1, true);
    for (DibBuilder* d : {&up, &down}) {
        // Both builders get the same image by rows from the top; only the order in memory differs.
        d->Colors({kWhite, kBlack}).Bytes(0, {0xC0}).Bytes(1, {0xC0}).Bytes(2, {0x80}).Bytes(3, {0x30});
    }
    const std::vector<BYTE> a = up.Packed(), b = down.Packed();
    GrayDib from_up, from_down;
    ASSERT_EQ(S_OK, ScaleDibToGray(a.data(), a.size(), 0.5, 0.5, 0, &from_up));
    ASSERT_EQ(S_OK, ScaleDibToGray(b.data(), b.size(), 0.5, 0.5, 0, &from_down));
    // Comparing all bytes, header included, shows that the output has the same orientation
    // whichever way the source was stored.
    EXPECT_EQ(from_up.bytes, from_down.bytes);
    EXPECT_EQ((std::vector<std::vector<BYTE>>{{0, 4}, {3, 2}}), GrayRows(from_down));
}

TEST(ScaleDibToGray, WritesHeaderAndRampExactly) {
    struct Case {
        const char* label;
        RGBQUAD paper;
        COLORREF ink;
        double sx;
        std::vector<RGBQUAD> ramp;  // entries 0 .. levels, the last the paper
    };
    const RGBQUAD paper = Quad(200, 210, 220);
    // The levels are the cell size squared: 4 at 0.5, 1 at 1.0 and 9 at one third. For ink 0 the
    // step is 256 / levels cut to a whole number, 28 for 9 levels, so entry 8 is 224. For blue ink
    // the empty channels rise by 255 * i / 4, cut after multiplying: 63, 127, 191.
    const Case cases[] = {
        {"grey ramp of 4 levels", paper, 0, 0.5,
         {Quad(0, 0, 0), Quad(64, 64, 64), Quad(128, 128, 128), Quad(192, 192, 192), paper}},
        {"grey ramp of 1 level", paper, 0, 1.0, {Quad(0, 0, 0), paper}},
        {"blue ramp towards white", paper, RGB(0, 0, 255), 0.5,
         {Quad(0, 0, 255), Quad(63, 63, 255), Quad(127, 127, 255), Quad(191, 191, 255), paper}},
        {"white ink becomes FEFEFE", paper, RGB(255, 255, 255), 0.5,
         {Quad(254, 254, 254), Quad(254, 254, 254), Quad(254, 254, 254), Quad(254, 254, 254), paper}},
        {"9 levels", paper, 0, 1.0 / 3, {Quad(0, 0, 0), Quad(28, 28, 28), Quad(56, 56, 56), Quad(84, 84, 84),
                                         Quad(112, 112, 112), Quad(140, 140, 140), Quad(168, 168, 168),
                                         Quad(196, 196, 196), Quad(224, 224, 224), paper}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // No rows are set, so the image is blank and all its pixels are entry 0, the paper.
        DibBuilder dib(6, 5, 1);
        dib.Colors({c.paper, kBlack});
        const std::vector<BYTE> packed = dib.Packed();
        GrayDib out;
        ASSERT_EQ(S_OK, ScaleDibToGray(packed.data(), packed.size(), c.sx, c.sx, c.ink, &out));
        const BITMAPINFOHEADER* h = out.Header();
        EXPECT_EQ(40u, h->biSize);
        // Adding 0.9 before truncating rounds most fractions up: 5 * 0.5 gives 3.4 and so 3 rows,
        // while 6 / 3 gives 2.9 and stays at 2.
        EXPECT_EQ(static_cast<LONG>(std::trunc(6 * c.sx + 0.9)), h->biWidth);
        EXPECT_EQ(static_cast<LONG>(std::trunc(5 * c.sx + 0.9)), h->biHeight);
        EXPECT_EQ(1, h->biPlanes);
        EXPECT_EQ(8, h->biBitCount);
        EXPECT_EQ(0u, h->biCompression);
        EXPECT_EQ(0u, h->biSizeImage);
        // At 8 bits a count of 0 stands for a full table of 256 entries, which is why the loop
        // below checks all of them.
        EXPECT_EQ(0u, h->biClrUsed);
        EXPECT_EQ(0, h->biXPelsPerMeter);
        EXPECT_EQ(GrayDib::kBitsOffset + DibStride(h->biWidth, 8) * h->biHeight, out.bytes.size());
        for (size_t i = 0; i < 256; ++i) {
            // The entries behind the ramp repeat the paper colour.
            const RGBQUAD want = i < c.ramp.size() ? c.ramp[i] : c.paper;
            const RGBQUAD got = out.Colors()[i];
            SCOPED_TRACE(testing::Message() << "entry " << i);
            EXPECT_EQ(want.rgbRed, got.rgbRed);
            EXPECT_EQ(want.rgbGreen, got.rgbGreen);
            EXPECT_EQ(want.rgbBlue, got.rgbBlue);
            EXPECT_EQ(0, got.rgbReserved);
        }
        const BYTE levels = static_cast<BYTE>(c.ramp.size() - 1);
        for (const auto& row : GrayRows(out)) {
            for (BYTE v : row) EXPECT_EQ(levels, v) << "no ink: every pixel is paper";
        }
    }
}

TEST(ScaleDibToGray, RefusesWhatItCannotScale) {
    const std::vector<BYTE> one_bit = DibBuilder(4, 4, 1).Colors({kWhite, kBlack}).Packed();
    struct Case {
        const char* label;
        std::vector<BYTE> dib;
        double sx, sy;
        HRESULT hr;
    };
    // The two tiny factors lie on either side of the limit: 65536 times the factor, cut to a whole
    // number, is 0 for 1 / 65537 and 1 for 1 / 65536. NaN needs its own case because comparisons
    // such as "not above 0" are false for it. A table of one entry is refused although the depth
    // is right.
    const Case cases[] = {
        {"a step of 0", one_bit, 1.0 / 65537, 0.5, E_INVALIDARG},
        {"x factor 0", one_bit, 0, 0.5, E_INVALIDARG},
        {"negative y factor", one_bit, 0.5, -1, E_INVALIDARG},
        {"y factor 0", one_bit, 0.5, 0, E_INVALIDARG},
        {"not a number", one_bit, std::numeric_limits<double>::quiet_NaN(), 0.5, E_INVALIDARG},
        {"infinite", one_bit, 0.5, std::numeric_limits<double>::infinity(), E_INVALIDARG},
        {"an 8-bit image", DibBuilder(4, 4, 8).Packed(), 0.5, 0.5, E_INVALIDARG},
        {"one colour entry", DibBuilder(4, 4, 1).ClrUsed(1).Colors({kWhite}).Packed(), 0.5, 0.5, E_INVALIDARG},
        {"the smallest step", one_bit, 1.0 / 65536, 1.0 / 65536, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GrayDib out;
        EXPECT_EQ(c.hr, ScaleDibToGray(c.dib.data(), c.dib.size(), c.sx, c.sy, 0, &out));
    }
    GrayDib out;
    EXPECT_EQ(E_POINTER, ScaleDibToGray(nullptr, 0, 0.5, 0.5, 0, &out));
    EXPECT_EQ(E_POINTER, ScaleDibToGray(one_bit.data(), one_bit.size(), 0.5, 0.5, 0, nullptr));
    ASSERT_EQ(S_OK, ScaleDibToGray(one_bit.data(), one_bit.size(), 1.0 / 65536, 1.0 / 65536, 0, &out));
    // 4 / 65536 + 0.9 truncates to 0, and the size is then raised to 1 so that the output is not
    // empty.
    EXPECT_EQ(1, out.Header()->biWidth) << "a shrink below one pixel keeps one";
    EXPECT_EQ(1, out.Header()->biHeight);
}

}  // namespace
