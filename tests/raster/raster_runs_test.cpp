// Run lines: the check of lists from outside, bit rows into lists, snapping to run ends, and
// turning run tables, against turns computed independently in the test.
#include "raster/raster_runs.h"

#include "tests/raster/raster_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using test::RunList;

// T16 is also a legal value: in an image 65,535 wide a run may end at 0xFFFF. Position tells the
// two apart. Where a start is due it ends the list, where an end is due it is an ordinary number
// held against the width.
constexpr uint32_t T16 = 0xFFFF;
constexpr uint32_t T32 = 0xFFFFFFFF;

TEST(RunLists, AreAcceptedOnlyWhenTheirPairsAscendStayInsideTheWidthAndEndInATerminator) {
    struct Case {
        const char* label;
        std::vector<uint32_t> values;
        bool wide;
        uint32_t width;
        size_t cut;  // bytes taken off the end
        bool valid;
    } cases[] = {
        {"the example line", {2, 5, 9, 10, T16}, false, 10, 0, true},
        {"only a terminator", {T16}, false, 10, 0, true},
        {"bytes after the terminator", {1, 2, T16, 7, 7}, false, 10, 0, true},
        {"an odd byte after the terminator", {1, 2, T16, 7}, false, 10, 1, true},
        {"a run up to the width", {0, 10, T16}, false, 10, 0, true},
        {"adjacent runs", {0, 3, 3, 5, T16}, false, 10, 0, true},
        {"an end of 0xFFFF in an image 65,535 wide", {5, 0xFFFF, T16}, false, 0xFFFF, 0, true},
        {"no terminator", {2, 5, 9, 10}, false, 10, 0, false},
        {"nothing at all", {}, false, 10, 0, false},
        {"terminator cut off by a byte", {2, 5, T16}, false, 10, 1, false},
        {"terminator in place of an end", {2, T16}, false, 10, 0, false},
        {"an end past the width", {2, 11, T16}, false, 10, 0, false},
        {"descending pairs", {5, 8, 2, 4, T16}, false, 10, 0, false},
        {"overlapping pairs", {2, 6, 5, 8, T16}, false, 10, 0, false},
        {"an empty run", {4, 4, T16}, false, 10, 0, false},
        {"an end before its start", {6, 4, T16}, false, 10, 0, false},
        {"32-bit: the example line", {2, 5, 9, 10, T32}, true, 10, 0, true},
        {"32-bit: wide values", {70000, 70010, T32}, true, 70010, 0, true},
        {"32-bit: 0xFFFF is no terminator", {2, 5, 0xFFFF}, true, 10, 0, false},
        {"32-bit: an end past the width", {70000, 70011, T32}, true, 70010, 0, false},
        {"32-bit: terminator cut off", {1, 2, T32}, true, 10, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RunLineBytes list = RunList(c.values, c.wide);
        // The cut is made on the encoded bytes, so a list can stop in the middle of a value. {2,
        // 5, T16} is 6 bytes and keeps 5, half a terminator, and fails; {1, 2, T16, 7} is 8 bytes
        // and keeps 7, with its terminator whole, and passes.
        list.resize(list.size() - c.cut);
        // Each list in a block of exactly its size, so that a read past it shows under the
        // native stress driver's sanitizers as well.
        std::vector<uint8_t> exact(list);
        EXPECT_EQ(c.valid, IsValidRunList(exact.data(), exact.size(), c.wide, c.width));
    }
    // A null pointer must be refused even when the size claims there are bytes to read.
    EXPECT_FALSE(IsValidRunList(nullptr, 4, false, 10));
}

TEST(RunLists, BitRowsBecomeListsOfTheirBlackRuns) {
    struct Case {
        const char* label;
        // The highest bit of a byte is the leftmost pixel: 0x38 is 00111000 and blackens pixels 2
        // to 4, and 0x40 in the second byte blackens pixel 9. Ends are exclusive, which gives {2,
        // 5, 9, 10}.
        std::vector<uint8_t> row;
        uint32_t width;
        bool set_is_black;
        std::vector<uint32_t> values;  // without the terminator; none: no list
    } cases[] = {
        {"pixels 2, 3, 4 and 9 of 10", {0x38, 0x40}, 10, true, {2, 5, 9, 10}},
        {"all white", {0x00, 0x00}, 10, true, {}},
        {"clear bits black, all clear", {0x00, 0x00}, 10, false, {0, 10}},
        {"clear bits black, all set", {0xFF, 0xFF}, 10, false, {}},
        {"bits past the width are not read", {0x00, 0x3F}, 10, true, {}},
        {"ends black", {0x01, 0xC0}, 10, true, {7, 10}},
        {"pixel 0 alone", {0x80}, 3, true, {0, 1}},
        {"alternating", {0xAA}, 8, true, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const bool wide : {false, true}) {
            std::vector<uint32_t> values = c.values;
            // An all-white row is expected as no bytes at all, not as a lone terminator, although
            // the check above accepts a lone terminator from outside.
            if (!values.empty()) values.push_back(wide ? T32 : T16);
            EXPECT_EQ(RunList(values, wide), RowToRuns(c.row.data(), c.width, c.set_is_black, wide)) << wide;
        }
    }
}

// The search takes the first value in list order that lies no further than dist from x, not the
// nearest one. From x = 10 with dist 5 in {5, 8, 12, 20} the answer is 5, though 8 is closer.
// Starts and ends count alike, and a terminator stops the search even when a matching value
// follows it.
TEST(RunLists, SnapTakesTheFirstRunEndWithinReachInListOrder) {
    struct Case {
        const char* label;
        std::vector<uint32_t> values;
        int64_t x, dist;
        int64_t expected;  // -1: none
    } cases[] = {
        {"the end of the first run", {5, 8, 12, 20, T16}, 10, 2, 8},
        {"a start", {5, 8, 12, 20, T16}, 13, 1, 12},
        {"the first within reach wins", {5, 8, 12, 20, T16}, 10, 5, 5},
        {"out of reach", {5, 8, 12, 20, T16}, 30, 2, -1},
        {"exactly at the reach", {5, 8, T16}, 10, 2, 8},
        {"a list that begins with the terminator", {T16, 3}, 3, 5, -1},
        {"distance 0 on a value", {5, 8, T16}, 8, 0, 8},
        {"an end of 0xFFFF", {3, 0xFFFF, T16}, 0xFFFE, 1, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto v = SnapToRunEnd(RunList(c.values, false), false, c.x, c.dist);
        // List values are unsigned, so -1 can stand for no result without colliding with a real
        // position.
        EXPECT_EQ(c.expected, v ? static_cast<int64_t>(*v) : -1);
    }
}

TEST(RunTables, TurnPixelForPixelAsTheTableOfPositionsSays) {
    struct Case {
        uint32_t width, height;
        int density;
    } sizes[] = {{1, 1, 50}, {7, 3, 50}, {3, 7, 50}, {100, 37, 30}, {33, 81, 90}, {64, 64, 5}, {5, 200, 50}};
    // The seed moves on with each image, so the 21 pairs of size and angle do not share one.
    unsigned seed = 1;
    for (const Case& s : sizes) {
        for (const int angle : {90, 180, 270}) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " by " + std::to_string(angle));
            const test::Bitmap image = test::RandomBitmap(s.width, s.height, 2, seed++, s.density);
            const RunTable turned = RotateRunTable(test::RunTableOf(image, false), angle);
            // The longest line here is 200 pixels, far below the point where 32-bit values are
            // needed.
            EXPECT_FALSE(turned.wide);
            EXPECT_EQ(test::Turned(image, angle), test::BitmapOf(turned));
            // Built lists are exact: 2 x runs + 1 values, none for a white line.
            const test::Bitmap expected = test::Turned(image, angle);
            for (uint32_t y = 0; y < expected.height; ++y) {
                const size_t runs = test::RunsOfLine(expected, y).size();
                // Sizes are in bytes, two per value: a line with two runs has 5 values and takes
                // 10 bytes. Comparing pixels alone would not notice spare bytes after a
                // terminator.
                ASSERT_EQ(runs ? (2 * runs + 1) * 2 : 0, turned.lines[y].size()) << "line " << y;
            }
        }
    }
}

TEST(RunTables, CornersLinesAndShortRunsLandWhereTheyShould) {
    // A black pixel in the bottom-right corner of a 6 x 4 image.
    test::Bitmap corner = test::NewBitmap(6, 4);
    corner.At(5, 3) = 1;
    const struct {
        int angle;
        // Where the pixel lands. By 90 degrees (x, y) goes to (y, width - 1 - x), a
        // counterclockwise turn: (5, 3) goes to (3, 0). By 270 it goes to (height - 1 - y, x),
        // which is (0, 5).
        uint32_t x, y;
    } moves[] = {{90, 3, 0}, {180, 0, 0}, {270, 0, 5}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.angle);
        const test::Bitmap turned = test::BitmapOf(RotateRunTable(test::RunTableOf(corner, false), m.angle));
        // Quarter turns swap the sides to 4 x 6; the half turn keeps 6 x 4.
        test::Bitmap expected = test::NewBitmap(m.angle == 180 ? 6 : 4, m.angle == 180 ? 4 : 6);
        expected.At(m.x, m.y) = 1;
        EXPECT_EQ(expected, turned);
    }

    // A vertical line touching the bottom edge keeps its full length.
    test::Bitmap line = test::NewBitmap(5, 9);
    for (uint32_t y = 2; y < 9; ++y) line.At(1, y) = 1;
    const RunTable across = RotateRunTable(test::RunTableOf(line, false), 90);
    EXPECT_EQ(RunList({2, 9, T16}, false), across.lines[3]);

    // A run [3, 5) turns into exactly two pixels of the new line.
    RunTable one;
    one.width = 8;
    // The number of lines is the height of the table, so this image is 8 x 1 and turns into eight
    // lines of one pixel.
    one.lines = {RunList({3, 5, T16}, false)};
    const RunTable turned = RotateRunTable(one, 270);
    size_t black = 0;
    // Counting the lines with content first shows a stray third pixel, which the two checks below
    // would miss.
    for (const RunLineBytes& l : turned.lines) black += l.empty() ? 0 : 1;
    EXPECT_EQ(2u, black);
    EXPECT_EQ(RunList({0, 1, T16}, false), turned.lines[3]);
    EXPECT_EQ(RunList({0, 1, T16}, false), turned.lines[4]);
}

TEST(RunTables, FourQuarterTurnsGiveBackTheListsTheyStartedWith) {
    const test::Bitmap image = test::RandomBitmap(100, 23, 2, 77, 40);
    const RunTable start = test::RunTableOf(image, false);
    RunTable t = start;
    for (int i = 0; i < 4; ++i) {
        t = RotateRunTable(t, 90);
        // Odd passes are back at the starting size of 100 x 23, even ones have the sides swapped.
        EXPECT_EQ(i % 2 ? 100u : 23u, t.width);
        EXPECT_EQ(i % 2 ? 23u : 100u, t.lines.size());
    }
    // This compares the encoded bytes, not the pixels. It can hold because a turn writes exact
    // lists with nothing after the terminator.
    EXPECT_EQ(start.lines, t.lines);
}

TEST(RunTables, ATallImageTurnsIntoThirtyTwoBitRunsAndBackIntoSixteen) {
    // 70,000 lines, 3 pixels wide: after a quarter turn the lines are 70,000 pixels wide, and
    // their values past 65,535 need 32 bits.
    test::Bitmap tall = test::NewBitmap(3, 70000);
    // The run starts below 65,535 and ends above it, so one list holds values on both sides of the
    // 16-bit limit.
    for (uint32_t y = 65530; y < 70000; ++y) tall.At(0, y) = 1;
    tall.At(2, 69999) = 1;
    const RunTable turned = RotateRunTable(test::RunTableOf(tall, false), 90);
    EXPECT_TRUE(turned.wide);
    EXPECT_EQ(70000u, turned.width);
    ASSERT_EQ(3u, turned.lines.size());
    EXPECT_EQ(RunList({69999, 70000, T32}, true), turned.lines[0]);
    // The middle column is white, and a white line has no bytes in the 32-bit form either.
    EXPECT_TRUE(turned.lines[1].empty());
    EXPECT_EQ(RunList({65530, 70000, T32}, true), turned.lines[2]);
    EXPECT_EQ(test::Turned(tall, 90), test::BitmapOf(turned));

    const RunTable back = RotateRunTable(turned, 270);
    // The form follows the width of the result, not that of the source: lines of 3 pixels go back
    // to 16 bits though they were read from 32-bit lists.
    EXPECT_FALSE(back.wide);
    EXPECT_EQ(tall, test::BitmapOf(back));

    // A half turn keeps the width of 70,000, so here 32-bit lists are both read and written.
    const RunTable half = RotateRunTable(turned, 180);
    EXPECT_TRUE(half.wide);
    EXPECT_EQ(test::Turned(test::Turned(tall, 90), 180), test::BitmapOf(half));
}

}  // namespace
