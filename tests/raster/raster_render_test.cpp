// The pictures of raster drawing, built without a device: the band layout, the banded and
// direct 1-bit renderers and the gray renderer against straightforward renderers written here,
// the worked numbers of line thinning, narrow runs and gray cells, and the rotated pictures
// (forward-mapped runs, sampled runs, resampled DIB pixels, turned gray images).
#include "raster/raster_render.h"

#include "tests/raster/raster_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using test::Bitmap;

// A 1-bit picture as 0/1 pixels, top row first.
Bitmap Pixels(const RasterImage& image) {
    // The copy takes the image's own size, so comparing two Bitmaps also compares their
    // dimensions.
    Bitmap b = test::NewBitmap(static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height));
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            // A 1-bit image is read through Bit and gives 0 or 1. An image of another depth gives
            // the raw byte of its row, so an 8-bit gray image keeps its levels and can be compared
            // with a Bitmap of gray values.
            b.At(x, y) = image.bpp == 1 ? image.Bit(x, y) : image.Row(y)[x];
        }
    }
    return b;
}

// One character per pixel, '#' for a nonzero value. The last row ends in a newline too, so an
// expected string needs it after its final row.
std::string Picture(const Bitmap& b) {
    std::string s;
    for (uint32_t y = 0; y < b.height; ++y) {
        for (uint32_t x = 0; x < b.width; ++x) s += b.At(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// The banded renderer's bands put together as the device gets them: each band's rows drawn in
// order over what was there.
Bitmap Composite(const RunRenderArgs& args, RenderStatus* status, int* bands = nullptr, int abort_at = -1) {
    // The canvas has the size of dest and starts white, so rows no band delivers stay white in the
    // comparison.
    Bitmap out = test::NewBitmap(static_cast<uint32_t>(args.dest.width), static_cast<uint32_t>(args.dest.height));
    int count = 0;
    *status = RenderRunsBanded(args, [&](const RasterImage& band, int32_t start, int32_t rows, int32_t) {
        for (int32_t r = 0; r < rows; ++r) {
            // This is an assignment, not an OR: a white pixel in a band replaces ink drawn earlier
            // on that row. A line that reaches into the next band must therefore be drawn again
            // there, or the comparison with the reference fails.
            for (int32_t x = 0; x < band.width; ++x) out.At(x, start + r) = band.Bit(x, r);
        }
        // Returning true asks the renderer to stop. The count is raised after the copy, so the
        // band at which the draw is aborted is still part of the picture, and the default of -1
        // matches no count.
        return ++count == abort_at;
    });
    if (bands) *bands = count;
    return out;
}

// The banded renderer written the plain way: every line's rows and columns computed on their
// own, into the whole destination.
Bitmap ReferenceBanded(const Bitmap& image, const RunRenderArgs& a) {
    Bitmap out = test::NewBitmap(static_cast<uint32_t>(a.dest.width), static_cast<uint32_t>(a.dest.height));
    // The thickness is sy truncated, plus one row above scale 1 so that neighbouring lines
    // overlap: 0.5 gives 0, 1.0 gives 1, 2.3 gives 3 and 450 gives 451.
    int32_t t = static_cast<int32_t>(std::trunc(a.sy)) + (a.sy > 1.0 ? 1 : 0);
    // A truncated thickness of 0 still draws one row. Half is taken from t before that correction,
    // so at scale 0.5 the row is yd itself.
    const int32_t half = t / 2, thickness = t == 0 ? 1 : t;
    // The column step is a 16.16 fixed-point number cut off, not rounded: 0.25 becomes 16384 and
    // 0.3 becomes 19660. Computing columns in doubles could differ by one pixel at run ends.
    const int64_t step = static_cast<int64_t>(a.sx * 65536.0);
    double acc = 0;
    int32_t last_row = -1, seen = 0;
    // The row position is summed line by line rather than computed as y * sy, because the two can
    // round differently. The addition sits in the loop header so that lines skipped by continue
    // still advance it.
    for (int32_t y = a.source.y; y < static_cast<int32_t>(image.height); ++y, acc += a.sy) {
        const int32_t yd = static_cast<int32_t>(acc);
        if (yd >= a.dest.height) break;
        seen = yd == last_row ? seen + 1 : 0;
        last_row = yd;
        if (seen >= 2) continue;
        const int32_t r0 = std::max(yd - half, 0), r1 = std::min(a.dest.height, yd - half + thickness);
        for (const auto& [s, e] : test::RunsOfLine(image, static_cast<uint32_t>(y))) {
            if (static_cast<int64_t>(e) < a.source.x) continue;
            const int64_t xs = ((static_cast<int64_t>(s) - a.source.x) * step) >> 16;
            const int64_t xe = ((static_cast<int64_t>(e) - a.source.x) * step) >> 16;
            // Runs wholly right of the destination, or ending left of it, are dropped before
            // clipping. This also keeps from below the width, so the one-pixel widening further
            // down stays inside the picture.
            if (xs >= a.dest.width || xe < 0) continue;
            int64_t from = std::max<int64_t>(xs, 0), to = std::min<int64_t>(xe, a.dest.width);
            // Both ends of the run fall on the same column. It is widened to one pixel, but only
            // if its first row after clipping is even, which thins out fine detail. The parity is
            // that of r0 and decides for the whole thickness of the line.
            if (from == to) {
                if (r0 % 2) continue;
                to = from + 1;
            }
            for (int32_t r = r0; r < r1; ++r) {
                for (int64_t x = from; x < to; ++x) out.At(static_cast<uint32_t>(x), r) = 1;
            }
        }
    }
    return out;
}

// The source is the full image and the destination starts at the origin. The destination size is
// given apart from the scales, so a test can cut the picture short. Only the table's address is
// stored: the table must outlive the returned arguments.
RunRenderArgs Args(const RunTable& table, const Bitmap& image, int32_t dw, int32_t dh, double sx, double sy) {
    RunRenderArgs a;
    a.runs = &table;
    a.image_height = static_cast<int32_t>(image.height);
    a.dest = RasterRect{0, 0, dw, dh};
    a.source = RasterRect{0, 0, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height)};
    a.sx = sx;
    a.sy = sy;
    return a;
}

// Row bytes are rounded up to 16-bit units and the pitch to 4 bytes: 1000 pixels need 125 bytes,
// which become 126 and then 128. Bands stop at 200 rows, at the picture's height, or earlier for
// wide pictures, such as 102 rows at 500 bytes each.
TEST(RasterRenderTest, BandRowsKeepTheBandWithinItsBytes) {
    const struct Case {
        int32_t width, height, row_bytes, band_rows;
        size_t pitch;
        int32_t picture_rows;
    } cases[] = {
        {1000, 1400, 126, 200, 128, 200},
        {4000, 1400, 500, 102, 500, 102},
        {1000, 50, 126, 50, 128, 50},
        {9, 7, 2, 7, 4, 7},
        {1040, 400, 130, 200, 132, 200},
        {3000, 300, 376, 136, 376, 136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const BandLayout l = BandLayoutFor(c.width, c.height);
        EXPECT_EQ(c.row_bytes, l.row_bytes);
        EXPECT_EQ(c.band_rows, l.band_rows);
        EXPECT_EQ(c.pitch, l.pitch);
        EXPECT_EQ(c.picture_rows, l.picture_rows);
        // The byte limit is checked with the padded pitch, since that is what the rows occupy.
        EXPECT_LE(l.pitch * static_cast<size_t>(l.picture_rows), kBandBytes);
    }
}

TEST(RasterRenderTest, HalfScaleDrawsBothLinesOfARowAndQuarterScaleTheFirstTwoOfFour) {
    // Column x of line y is black in lines whose number has bit x set: a 4 x 16 image whose
    // lines are told apart by the columns they darken.
    Bitmap image = test::NewBitmap(8, 8);
    // A diagonal: line y darkens only column y, so the columns inked on a destination row tell
    // which source lines were drawn there.
    for (uint32_t y = 0; y < 8; ++y) image.At(y, y) = 1;
    const RunTable table = test::RunTableOf(image, false);
    RenderStatus status;
    // Scale 1 in x keeps the columns apart; 0.5 in y puts lines 2k and 2k + 1 on row k.
    const Bitmap half = Composite(Args(table, image, 8, 4, 1.0, 0.5), &status);
    EXPECT_EQ(RenderStatus::Ok, status);
    EXPECT_EQ("##......\n..##....\n....##..\n......##\n", Picture(half));
    const Bitmap quarter = Composite(Args(table, image, 8, 2, 1.0, 0.25), &status);
    EXPECT_EQ("##......\n....##..\n", Picture(quarter));
}

TEST(RasterRenderTest, ARunNarrowerThanAPixelShowsOnEvenRowsOnly) {
    // One-pixel runs at column 4 of every line, drawn at a quarter in x and 1 in y.
    Bitmap image = test::NewBitmap(16, 4);
    // The run from 5 to 6 maps to 1.25 and 1.5 at a quarter, and both are cut to column 1, so the
    // run has no width left.
    for (uint32_t y = 0; y < 4; ++y) image.At(5, y) = 1;
    const RunTable table = test::RunTableOf(image, false);
    RenderStatus status;
    const Bitmap out = Composite(Args(table, image, 4, 4, 0.25, 1.0), &status);
    EXPECT_EQ(".#..\n....\n.#..\n....\n", Picture(out));
}

TEST(RasterRenderTest, BandedMatchesAStraightforwardRendererOnRandomImages) {
    const struct Case {
        uint32_t width, height;
        double sx, sy;
        int32_t dw, dh;
    } cases[] = {
        {300, 500, 1.0, 1.0, 300, 500},    {300, 900, 0.5, 0.5, 150, 450},   {400, 1200, 0.25, 0.25, 100, 300},
        {40, 120, 3.0, 3.0, 120, 360},     {20, 60, 7.5, 7.5, 150, 450},     {64, 64, 0.3, 0.7, 19, 44},
        {12, 3, 60.0, 250.0, 720, 750},    {5, 2, 30.0, 450.0, 150, 900},    {200, 300, 1.7, 2.3, 340, 690},
    };
    // Each case gets its own fixed seed, so a failure can be repeated.
    unsigned seed = 11;
    for (const Case& c : cases) {
        // The cases mix shrinking, where several lines share a row, with enlarging. At 250 and 450
        // in y a single line is thicker than the 200 rows of a full band.
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.sx) + "," +
                     std::to_string(c.sy));
        const Bitmap image = test::RandomBitmap(c.width, c.height, 2, seed++, 30);
        const RunTable table = test::RunTableOf(image, false);
        const RunRenderArgs args = Args(table, image, c.dw, c.dh, c.sx, c.sy);
        RenderStatus status;
        int bands = 0;
        const Bitmap out = Composite(args, &status, &bands);
        EXPECT_EQ(RenderStatus::Ok, status);
        // The equality covers size and pixels, so a missing band or a seam between two bands shows
        // up as well.
        EXPECT_EQ(ReferenceBanded(image, args), out);
    }
}

TEST(RasterRenderTest, ALineThickerThanTheBandIsSplitAcrossBands) {
    // Three lines 451 rows thick in a band of 200 rows at most.
    Bitmap image = test::NewBitmap(6, 3);
    // Each line has a column of its own, so the checks below can tell which line inked a row even
    // where two lines overlap, as on row 225.
    image.At(0, 0) = 1;
    image.At(2, 1) = 1;
    image.At(4, 2) = 1;
    const RunTable table = test::RunTableOf(image, false);
    const RunRenderArgs args = Args(table, image, 6, 1200, 1.0, 450.0);
    RenderStatus status;
    int bands = 0;
    const Bitmap out = Composite(args, &status, &bands);
    EXPECT_EQ(RenderStatus::Ok, status);
    EXPECT_EQ(ReferenceBanded(image, args), out);
    // Line 0 covers rows 0 .. 225, line 1 rows 225 .. 675, line 2 rows 675 .. 1125.
    EXPECT_EQ(1u, out.At(0, 0));
    EXPECT_EQ(1u, out.At(0, 225));
    EXPECT_EQ(0u, out.At(0, 226));
    EXPECT_EQ(1u, out.At(2, 225));
    EXPECT_EQ(1u, out.At(2, 675));
    EXPECT_EQ(1u, out.At(4, 1125));
    EXPECT_EQ(0u, out.At(4, 1126));
    // 1200 rows at no more than 200 per band need at least six bands.
    EXPECT_GE(bands, 6);
}

TEST(RasterRenderTest, AnAbortAtTheFirstBandEndsTheDrawAfterIt) {
    const Bitmap image = test::RandomBitmap(100, 1000, 2, 5);
    const RunTable table = test::RunTableOf(image, false);
    RenderStatus status;
    int bands = 0;
    // The callback returns true at the first band. 1000 rows don't fit into one band, so a count
    // of 1 shows that no further band was delivered.
    const Bitmap out = Composite(Args(table, image, 100, 1000, 1.0, 1.0), &status, &bands, 1);
    EXPECT_EQ(RenderStatus::Aborted, status);
    EXPECT_EQ(1, bands);
    RunRenderArgs past = Args(table, image, 100, 1000, 1.0, 1.0);
    // The source now starts below the last line. The callback passed next returns false, so the
    // result must come from the argument check and not from an abort.
    past.source.y = 1001;
    EXPECT_EQ(RenderStatus::InvalidArgument, RenderRunsBanded(past, [](auto&&...) { return false; }));
}

TEST(RasterRenderTest, DirectRendererFillsHalfAboveAndBelowEachLine) {
    Bitmap image = test::NewBitmap(4, 2);
    // At scale 2 the run from 1 to 3 becomes columns 2 to 5, and the pixel at 3 becomes columns 6
    // and 7.
    image.At(1, 0) = image.At(2, 0) = 1;
    image.At(3, 1) = 1;
    const RunTable table = test::RunTableOf(image, false);
    RasterImage out;
    std::vector<int32_t> progress;
    ASSERT_EQ(RenderStatus::Ok, RenderRunsDirect(Args(table, image, 8, 4, 2.0, 2.0),
                                                 [&](int32_t p) { progress.push_back(p); return false; }, &out));
    // t = 3, half 1: line 0 (yd 0) fills row 0, line 1 (yd 2) rows 1 and 2.
    EXPECT_EQ("..####..\n......##\n......##\n........\n", Picture(Pixels(out)));
    // Two lines are too few for a progress report, so the callback must not have been called.
    EXPECT_TRUE(progress.empty());
}

// The cell is k source pixels wide and high, and each ink pixel darkens it by 256 / (k * k), but
// at least by 1: for k = 100 the division gives 0 and the step is 1. In the double cases k follows
// sy: 1 / 0.34 is cut to 2, although 1 / 0.2 would give 5.
TEST(RasterRenderTest, GrayCellsAndSteps) {
    const struct Case {
        bool fixed;
        double sx, sy;
        int32_t k, step;
    } cases[] = {
        {true, 0.25, 0.25, 4, 16}, {true, 0.5, 0.5, 2, 64}, {true, 1.0, 1.0, 1, 256},
        {true, 0.01, 0.01, 100, 1}, {false, 0.3, 0.25, 4, 16}, {false, 0.2, 0.34, 2, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sx) + (c.fixed ? " fixed" : " double"));
        GrayRenderArgs a;
        a.sx = c.sx;
        a.sy = c.sy;
        a.fixed_point = c.fixed;
        const GrayCell cell = GrayCellFor(a);
        EXPECT_EQ(c.k, cell.k);
        EXPECT_EQ(c.step, cell.step);
    }
}

TEST(RasterRenderTest, GrayAtAQuarterGivesIndexZeroForABlackCellAndReachesTheLastLine) {
    // An 8 x 8 image: a black 4 x 4 cell top left, one black pixel in the last line.
    Bitmap image = test::NewBitmap(8, 8);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) image.At(x, y) = 1;
    }
    image.At(5, 7) = 1;
    const RunTable table = test::RunTableOf(image, false);
    for (const bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "16-bit" : "32-bit");
        GrayRenderArgs a;
        a.runs = &table;
        a.image_height = 8;
        a.dest = RasterRect{0, 0, 2, 2};
        a.source = RasterRect{0, 0, 8, 8};
        a.sx = a.sy = 0.25;
        a.fixed_point = fixed;
        RasterImage out;
        ASSERT_EQ(RenderStatus::Ok, RenderRunsGray(a, nullptr, &out));
        // Sixteen black pixels at a step of 16 make 256, one more than the 255 available, so the
        // value has to stop at 0 instead of wrapping.
        EXPECT_EQ(0, out.Row(0)[0]);
        EXPECT_EQ(255, out.Row(0)[1]);
        EXPECT_EQ(255, out.Row(1)[0]);
        EXPECT_EQ(255 - 16, out.Row(1)[1]);
        a.source.y = 8;
        EXPECT_EQ(RenderStatus::InvalidArgument, RenderRunsGray(a, nullptr, &out));
    }
}

TEST(RasterRenderTest, GrayMatchesCountingEveryInkPixelAtEveryScaleOffsetAndRule) {
    struct Case {
        double scale;
        uint32_t source_x;
        int32_t dest_width;
        bool fixed_point;
    };
    const Case cases[] = {
        {0.1489, 0, 40, true}, {0.1489, 17, 25, true}, {0.5, 3, 70, true},  {0.77, 0, 95, true},
        {1.0, 5, 80, true},    {1.6, 0, 120, true},    {0.25, 9, 60, true}, {0.3, 4, 30, false},
    };
    // With a limit of 3 the values are 0, 1 and 2, and both nonzero values count as black, so
    // about two thirds of the pixels are ink and runs are often several pixels long.
    const Bitmap image = test::RandomBitmap(150, 90, 3, 11, 30);
    const RunTable table = test::RunTableOf(image, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " from " << c.source_x << (c.fixed_point ? "" : " doubles"));
        GrayRenderArgs a;
        a.runs = &table;
        a.image_height = 90;
        a.dest = RasterRect{0, 0, c.dest_width, 20};
        a.source = RasterRect{static_cast<int32_t>(c.source_x), 0, 150, 90};
        a.sx = a.sy = c.scale;
        a.fixed_point = c.fixed_point;
        RasterImage out;
        ASSERT_EQ(RenderStatus::Ok, RenderRunsGray(a, nullptr, &out));
        // Cell size and step are taken from the code under test. GrayCellsAndSteps checks them,
        // and here only the counting is independent.
        const GrayCell cell = GrayCellFor(a);
        const int64_t fixed = static_cast<int64_t>(a.sx * 65536);
        // The first source column whose runs are no longer started: from 3 at scale 0.5 with 70
        // columns it is 3 + 140 = 143.
        const int64_t limit = c.source_x + static_cast<int64_t>(std::trunc(c.dest_width / a.sx));
        for (int32_t d = 0; d < 20; ++d) {
            std::vector<int32_t> expected(static_cast<size_t>(c.dest_width), 255);
            const int32_t s0 = static_cast<int32_t>(d / a.sy);
            // Pixel by pixel: a run that starts before the limit is followed to the last column.
            for (int32_t s = s0; s < s0 + cell.k && s < 90; ++s) {
                for (const auto& [start, end] : test::RunsOfLine(image, static_cast<uint32_t>(s))) {
                    // Runs are in ascending order, so the first one at or past the limit ends the
                    // line.
                    if (start >= limit) break;
                    for (uint32_t p = std::max(start, c.source_x); p < end; ++p) {
                        // An ink pixel counts once, in the column its left edge maps to. At 1.6,
                        // pixels 1 and 2 go to columns 1 and 3, so column 2 gets no ink.
                        const int64_t col = c.fixed_point ? ((static_cast<int64_t>(p) - c.source_x) * fixed) >> 16
                                                          : static_cast<int64_t>(std::trunc((p - c.source_x) * a.sx));
                        if (col >= c.dest_width) break;
                        expected[col] = std::max(expected[col] - cell.step, 0);
                    }
                }
            }
            for (int32_t x = 0; x < c.dest_width; ++x) ASSERT_EQ(expected[x], out.Row(d)[x]) << "row " << d << " column " << x;
        }
    }
}

TEST(RasterRenderTest, GrayMatchesCountingInkPerCellOnRandomImages) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const Bitmap image = test::RandomBitmap(120, 96, 2, seed, 20);
        const RunTable table = test::RunTableOf(image, false);
        GrayRenderArgs a;
        a.runs = &table;
        a.image_height = 96;
        a.dest = RasterRect{0, 0, 40, 32};
        a.source = RasterRect{0, 0, 120, 96};
        a.sx = a.sy = 1.0 / 3.0;
        RasterImage out;
        ASSERT_EQ(RenderStatus::Ok, RenderRunsGray(a, nullptr, &out));
        const int64_t fixed = static_cast<int64_t>(a.sx * 65536);
        // One third becomes 21845 in fixed point, which gives k = 3 and a step of 28. Nine ink
        // pixels then leave 255 - 252 = 3, not 0.
        const int32_t k = static_cast<int32_t>(65536 / fixed), step = 256 / (k * k);
        for (int32_t d = 0; d < 32; ++d) {
            std::vector<int32_t> expected(40, 255);
            const int32_t s0 = static_cast<int32_t>(d / a.sy);
            for (int32_t s = s0; s < s0 + k && s < 96; ++s) {
                for (uint32_t p = 0; p < 120; ++p) {
                    // Because the factor is slightly below one third, pixel 3 gives 65535 >> 16 =
                    // 0 and still falls in column 0. Twelve ink pixels can thus meet there, 336 in
                    // all, and the clamp at 0 is needed.
                    const int64_t col = (static_cast<int64_t>(p) * fixed) >> 16;
                    if (image.At(p, static_cast<uint32_t>(s)) && col < 40) expected[col] = std::max(expected[col] - step, 0);
                }
            }
            for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(expected[x], out.Row(d)[x]) << "row " << d << " column " << x;
        }
    }
}

TEST(RasterRenderTest, PaletteLevelsAndTheInkRule) {
    const auto deep = GrayPaletteLevels(true, false), deep_inverted = GrayPaletteLevels(true, true);
    EXPECT_EQ(0, deep[0]);
    EXPECT_EQ(200, deep[200]);
    EXPECT_EQ(255, deep_inverted[0]);
    // With four levels the index ranges meet between 63 and 64 and between 159 and 160. The
    // inverted levels are not 255 minus the plain ones: 128 becomes 192 and 192 becomes 128.
    const auto four = GrayPaletteLevels(false, false), four_inverted = GrayPaletteLevels(false, true);
    const int indexes[] = {0, 63, 64, 159, 160, 254};
    const int levels[] = {0, 0, 128, 128, 192, 192};
    const int inverted[] = {255, 255, 192, 192, 128, 128};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(levels[i], four[indexes[i]]) << indexes[i];
        EXPECT_EQ(inverted[i], four_inverted[indexes[i]]) << indexes[i];
    }
    EXPECT_EQ(0x00FF00u, RasterInkColor(0x00FF00, 0xFFFFFF, false));
    // Ink equal to the second colour is replaced by its complement, so 0x123456 becomes 0xEDCBA9.
    // Passing true as the last argument keeps the ink, and ink that differs from the second colour
    // is unchanged.
    EXPECT_EQ(0x000000u, RasterInkColor(0xFFFFFF, 0xFFFFFF, false));
    EXPECT_EQ(0xFFFFFFu, RasterInkColor(0xFFFFFF, 0xFFFFFF, true));
    EXPECT_EQ(0xEDCBA9u, RasterInkColor(0x123456, 0x123456, false));
}

// ---- rotated pictures ----

TEST(RasterRenderTest, HalfTurnAtScaleThreeMakesBandsOfNineRowsAndQuarterTurnsOfSevenColumns) {
    Bitmap image = test::NewBitmap(20, 20);
    image.At(5, 10) = image.At(6, 10) = 1;
    const RunTable table = test::RunTableOf(image, false);
    ForwardRunArgs a;
    a.runs = &table;
    a.image_height = 20;
    a.width = a.height = 60;
    a.x_min = 0;
    a.x_max = 20;
    a.line_begin = 0;
    a.line_end = 20;
    a.thickness = 6;
    // 180 degrees about the image: x -> 59 - 3x, y -> 59 - 3y.
    const float half_turn[6] = {-3, 0, 59, 0, -3, 59};
    // The six numbers map a source point to x' = m0 * x + m1 * y + m2 and y' = m3 * x + m4 * y +
    // m5.
    std::copy(half_turn, half_turn + 6, a.m);
    a.rotation = 180;
    RasterImage out = RenderRunsForward(a);
    // Ends 5 and 7 map to 44 and 38; line 10 to row 29: rows 26 .. 34.
    for (int32_t y = 0; y < 60; ++y) {
        const bool inked = y >= 26 && y <= 34;
        EXPECT_EQ(inked ? 0 : 255, out.Row(y)[40]) << y;
    }
    // Both mapped ends carry ink, 38 as well as 44, so the run covers seven columns and the fill
    // begins at 37.
    EXPECT_EQ(0, out.Row(29)[38]);
    EXPECT_EQ(0, out.Row(29)[44]);
    EXPECT_EQ(255, out.Row(29)[37]);
    // 90 degrees: x -> 59 - 3y, y -> 3x: column 29, rows 15 .. 21, columns 26 .. 32.
    const float quarter[6] = {0, -3, 59, 3, 0, 0};
    std::copy(quarter, quarter + 6, a.m);
    // The rotation is set along with the matrix. At a quarter turn a source line stands upright,
    // so its thickness spreads over columns instead of rows.
    a.rotation = 90;
    out = RenderRunsForward(a);
    for (int32_t x = 0; x < 60; ++x) EXPECT_EQ(x >= 26 && x <= 32 ? 0 : 255, out.Row(18)[x]) << x;
}

TEST(RasterRenderTest, AMirrorUpsideDownLeavesNoGapsBetweenLines) {
    Bitmap image = test::NewBitmap(10, 10);
    for (uint32_t y = 0; y < 10; ++y) image.At(4, y) = 1;
    const RunTable table = test::RunTableOf(image, false);
    ForwardRunArgs a;
    a.runs = &table;
    a.image_height = 10;
    a.width = a.height = 40;
    a.x_max = 10;
    a.line_end = 10;
    a.thickness = 8;
    // Source lines land 4 rows apart and are 8 rows thick, so neighbours overlap. The run at
    // column 4 covers columns 16 to 20, and column 18 lies in its middle.
    const float mirror[6] = {4, 0, 0, 0, -4, 39};
    std::copy(mirror, mirror + 6, a.m);
    a.rotation = 0;
    const RasterImage out = RenderRunsForward(a);
    // Lines land on rows 39, 35, ..., 3, each 8 rows thick from 4 above: rows 0 .. 39 all ink.
    for (int32_t y = 0; y < 40; ++y) EXPECT_EQ(0, out.Row(y)[18]) << y;
}

TEST(RasterRenderTest, TheForwardWindowComesFromAllFourCorners) {
    // A destination turned by 45 degrees: the diagonal corners alone give one column.
    const double corners[8] = {50, -20, 90, 50, 10, 50, 50, 120};
    ForwardRunArgs a;
    // The corners are x, y pairs. The first and last both have x = 50; the other two widen the
    // window to 10 .. 90. The y range of -20 to 120 is cut to the 100 lines of the image.
    ForwardWindow(corners, 100, &a);
    EXPECT_EQ(10, a.x_min);
    EXPECT_EQ(90, a.x_max);
    EXPECT_EQ(0, a.line_begin);
    EXPECT_EQ(100, a.line_end);
}

TEST(RasterRenderTest, SampledRunsIncludeTheRunEnd) {
    Bitmap image = test::NewBitmap(10, 2);
    image.At(3, 0) = image.At(4, 0) = 1;
    const RunTable table = test::RunTableOf(image, false);
    // One row sampling line 0 at u = 0 .. 9.
    const std::vector<RowEnds> rows = {RowEnds{0, 0, 10, 0}};
    const RasterImage out = SampleRuns(table, 2, 10, 1, rows);
    std::string row;
    for (int32_t x = 0; x < 10; ++x) row += out.Row(0)[x] == 0 ? '#' : '.';
    // The run is stored as 3 to 5 with the end exclusive, yet the sample at u = 5 is ink too,
    // which gives three marks for two black pixels.
    EXPECT_EQ("...###....", row);
}

TEST(RasterRenderTest, ResamplingMirrorsEveryDepthAndFillsOutsideWithTheOutsideValue) {
    for (const int32_t bpp : {4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        // The limits keep 16-bit values within 15 bits, and 24- and 32-bit values within three
        // bytes.
        const uint32_t limit = bpp == 4 ? 16 : bpp == 8 ? 256 : bpp == 16 ? 32768 : 0xFFFFFF;
        const Bitmap image = test::RandomBitmap(7, 5, limit, static_cast<unsigned>(bpp));
        const std::vector<uint8_t> rows = test::DibRowsOf(image, static_cast<uint32_t>(bpp));
        const DibPixels source{7, 5, bpp, test::PitchOf(7, static_cast<uint32_t>(bpp)), rows.data()};
        // Row j samples line j from u = 7 down to 0 (x mirrored): pixel i takes column 6 - i.
        std::vector<RowEnds> ends;
        // Seven samples over a distance of -7 step by -1 from 6.5 to 0.5, the middles of the
        // source columns. The sixth row samples at v = 5.5, below the five source lines, and so
        // receives the outside value.
        for (int32_t j = 0; j < 6; ++j) ends.push_back(RowEnds{6.5, j + 0.5, -0.5, j + 0.5});
        const RasterImage out = ResamplePixels(source, 7, 6, ends, 3);
        const Bitmap got = test::BitmapOfDibRows(out.pixels.data(), 7, 6, static_cast<uint32_t>(bpp));
        for (uint32_t y = 0; y < 5; ++y) {
            for (uint32_t x = 0; x < 7; ++x) ASSERT_EQ(image.At(6 - x, y), got.At(x, y)) << x << "," << y;
        }
        for (uint32_t x = 0; x < 7; ++x) EXPECT_EQ(3u, got.At(x, 5));
    }
}

TEST(RasterRenderTest, TurningAGrayImageByQuarterTurnsMovesEveryPixelAndFillsTheRest) {
    // Odd sizes: the centres of both pictures lie on pixels, so a quarter turn is exact.
    const Bitmap image = test::RandomBitmap(7, 5, 200, 9);
    RasterImage source = RasterImage::Make(7, 5, 8, 0);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 7; ++x) source.Row(y)[x] = static_cast<uint8_t>(image.At(x, y));
    }
    for (const int angle : {90, 180, 270}) {
        SCOPED_TRACE(angle);
        const bool quarter = angle != 180;
        // A quarter turn swaps the sides, so the destination holds the turned image exactly and no
        // fill is expected.
        const int32_t w = quarter ? 5 : 7, h = quarter ? 7 : 5;
        // A positive angle turns counterclockwise in DIB rows (y up), which is clockwise in
        // image lines (y down): Turned (counterclockwise on screen) by 360 - angle.
        const Bitmap expected = test::Turned(image, 360 - angle);
        const RasterImage out = RotateGray(source, angle, w, h, w, h, 255);
        ASSERT_EQ(expected, Pixels(out));
    }
    // Beyond the turned image: the fill.
    const RasterImage wide = RotateGray(source, 0, 11, 5, 11, 5, 255);
    EXPECT_EQ(255, wide.Row(0)[1]);
    EXPECT_EQ(image.At(0, 0), wide.Row(0)[2]);
}

}  // namespace
