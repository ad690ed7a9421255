// TableGrid: creation with uniform and given sizes (and the 32-bit range of every position),
// hidden ranges, merges with their covers, the lines that borders put edges on for every flag
// combination, where backgrounds are kept, and which level a style range chooses.
#include "textblocks/table_grid.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

namespace {

using Positions = std::vector<int32_t>;
using Covers = std::map<int32_t, int32_t>;

// Reduces the lines to their positions for comparison. A table of n columns or rows has n + 1
// lines, since both outer edges count.
Positions PositionsOf(const std::vector<TableLine>& lines) {
    Positions out;
    for (const TableLine& l : lines) out.push_back(l.position);
    return out;
}

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
// After a failed Create the test therefore goes on with the grid as it is.
TableGrid Made(int32_t columns, int32_t width, int32_t rows, int32_t height) {
    TableGrid g;
    EXPECT_EQ(TableResult::Ok, g.Create(columns, width, rows, height));
    return g;
}

TEST(TableGridTest, UniformSizesGiveRunningPositions) {
    const TableGrid g = Made(3, 100, 2, 20);
    EXPECT_TRUE(g.Created());
    EXPECT_TRUE(g.Uniform());
    EXPECT_EQ((Positions{0, 100, 200, 300}), PositionsOf(g.Columns()));
    EXPECT_EQ((Positions{0, 20, 40}), PositionsOf(g.Rows()));
    EXPECT_EQ(300, g.Width());
    EXPECT_EQ(40, g.Height());
}

TEST(TableGridTest, UniformCreationChecksItsArgumentsAndTheRange) {
    // The far edge must fit in 32 bits: one column of INT_MAX just does. Two rows of INT_MAX / 2 +
    // 1 come to 2147483648, one too many. 65536 times 65536 would wrap to 0 and INT_MAX times 2 to
    // -2, so the product cannot be judged after 32-bit arithmetic.
    struct Case {
        int32_t columns, width, rows, height;
        TableResult result;
    } cases[] = {
        {1, 1, 1, 1, TableResult::Ok},
        {0, 10, 1, 10, TableResult::Invalid},
        {1, 10, 0, 10, TableResult::Invalid},
        {1, 0, 1, 10, TableResult::Invalid},
        {1, 10, 1, 0, TableResult::Invalid},
        {-1, 10, 1, 10, TableResult::Invalid},
        {1, INT_MAX, 1, 1, TableResult::Ok},
        {2, INT_MAX, 1, 1, TableResult::Invalid},
        {1, 1, 2, INT_MAX / 2 + 1, TableResult::Invalid},
        {65536, 65536, 1, 1, TableResult::Invalid},
        {INT_MAX, 2, 1, 1, TableResult::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.columns << "x" << c.width << " " << c.rows << "x" << c.height);
        TableGrid g;
        EXPECT_EQ(c.result, g.Create(c.columns, c.width, c.rows, c.height));
        EXPECT_EQ(c.result == TableResult::Ok, g.Created());
        // A refused Create must leave no partial table behind, neither counts nor lines.
        if (c.result != TableResult::Ok) {
            EXPECT_EQ(0, g.NoRows());
            EXPECT_EQ(0, g.NoColumns());
            EXPECT_TRUE(g.Rows().empty());
        }
    }
    TableGrid g = Made(1, 1, 1, 1);
    // A grid is created once. Both forms of Create answer Exists on a made grid, though their
    // arguments are valid, and the 1 by 1 table stays as it was.
    EXPECT_EQ(TableResult::Exists, g.Create(2, 2, 2, 2));
    const int32_t one[] = {1};
    EXPECT_EQ(TableResult::Exists, g.Create(1, one, 1, one));
    EXPECT_EQ(1, g.NoRows());
}

TEST(TableGridTest, GivenSizesSumUpAndRefuseNegativeOrOverflowingOnes) {
    // Single sizes may be 0 as long as the sum on that axis is not: {50, 0} gives lines at 0, 50
    // and 50, while {0, 0} is refused. A negative size is refused even where the total stays
    // positive, as in 10 - 5 + 30 = 35.
    struct Case {
        std::vector<int32_t> widths, heights;
        TableResult result;
        Positions columns, rows;
    } cases[] = {
        {{50, 0}, {10}, TableResult::Ok, {0, 50, 50}, {0, 10}},
        {{50, 0}, {0}, TableResult::Invalid, {}, {}},
        {{0, 0}, {10}, TableResult::Invalid, {}, {}},
        {{10, 20, 30}, {5, 7}, TableResult::Ok, {0, 10, 30, 60}, {0, 5, 12}},
        {{10, -5, 30}, {5}, TableResult::Invalid, {}, {}},
        {{10}, {-1, 5}, TableResult::Invalid, {}, {}},
        {{INT_MAX}, {1}, TableResult::Ok, {0, INT_MAX}, {0, 1}},
        {{INT_MAX, 1}, {1}, TableResult::Invalid, {}, {}},
        {{1}, {INT_MAX / 2 + 1, INT_MAX / 2 + 1}, TableResult::Invalid, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.widths.size() << " widths, first " << c.widths[0]);
        TableGrid g;
        EXPECT_EQ(c.result, g.Create(static_cast<int32_t>(c.widths.size()), c.widths.data(),
                                     static_cast<int32_t>(c.heights.size()), c.heights.data()));
        // The refused cases expect empty lists, so sizes summed before the bad one was met must
        // not remain in the grid.
        EXPECT_EQ(c.columns, PositionsOf(g.Columns()));
        EXPECT_EQ(c.rows, PositionsOf(g.Rows()));
        // Uniform stays false for given sizes, even for a single column and row, where there is
        // nothing to differ from.
        EXPECT_FALSE(g.Uniform());
        EXPECT_EQ(c.result == TableResult::Ok, g.Created());
    }
    TableGrid g;
    const int32_t one[] = {1};
    // The arrays are valid here, so the zero count alone causes the refusal.
    EXPECT_EQ(TableResult::Invalid, g.Create(0, one, 1, one));
    EXPECT_EQ(TableResult::Invalid, g.Create(1, one, 0, one));
}

TEST(TableGridTest, CellsAndRangesAreValidInsideTheTableOnly) {
    TableGrid empty;
    EXPECT_FALSE(empty.ValidCell(0, 0));
    TableRange r;
    EXPECT_FALSE(empty.Range(0, 0, 0, 0, r));
    const TableGrid g = Made(3, 10, 2, 10);
    struct Case {
        // Two opposite corners may come in any order, and columns and rows are ordered separately:
        // (2,0) with (0,1) becomes columns 0 to 2, rows 0 to 1. Column 3 is the right-hand line of
        // this table but not a cell, so it is refused.
        int32_t c1, r1, c2, r2;
        bool valid;
        TableRange ordered;
    } cases[] = {
        {0, 0, 2, 1, true, {0, 0, 2, 1}}, {2, 1, 0, 0, true, {0, 0, 2, 1}}, {2, 0, 0, 1, true, {0, 0, 2, 1}},
        {1, 1, 1, 1, true, {1, 1, 1, 1}}, {3, 0, 0, 0, false, {}},          {0, 2, 0, 0, false, {}},
        {-1, 0, 0, 0, false, {}},         {0, 0, 0, -1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.c1 << "," << c.r1 << " " << c.c2 << "," << c.r2);
        // Nines lie outside this table, so a Range that reported success without filling its
        // result would show up below.
        TableRange got{9, 9, 9, 9};
        EXPECT_EQ(c.valid, g.Range(c.c1, c.r1, c.c2, c.r2, got));
        if (!c.valid) continue;
        EXPECT_EQ(c.ordered.first_column, got.first_column);
        EXPECT_EQ(c.ordered.first_row, got.first_row);
        EXPECT_EQ(c.ordered.last_column, got.last_column);
        EXPECT_EQ(c.ordered.last_row, got.last_row);
    }
}

TEST(TableGridTest, HiddenRangesAreOrderedAndReplaceTheSameFirstIndex) {
    TableGrid g = Made(4, 10, 5, 10);
    // Stored under the smaller index as 1 to 3. The next call has the same first row and replaces
    // it with 1 to 4, rather than adding a second range.
    EXPECT_EQ(TableResult::Ok, g.HideRows(3, 1));
    EXPECT_EQ(TableResult::Ok, g.HideRows(1, 4));
    EXPECT_EQ(TableResult::Ok, g.HideRows(0, 0));
    // Row 5 is one past the last. The refusal must leave the range 0 to 0, set just before,
    // unchanged.
    EXPECT_EQ(TableResult::Invalid, g.HideRows(0, 5));
    EXPECT_EQ(TableResult::Ok, g.HideColumns(3, 2));
    EXPECT_EQ(TableResult::Invalid, g.HideColumns(4, 0));
    EXPECT_EQ((Covers{{0, 0}, {1, 4}}), g.HiddenRows());
    EXPECT_EQ((Covers{{2, 3}}), g.HiddenColumns());
}

TEST(TableGridTest, AMergeIsRecordedOrderedWithTheCoversOfItsInnerLines) {
    TableGrid g = Made(3, 100, 2, 20);
    // The corners are given from the bottom right to the top left, and the merge is stored as
    // (0,0) to (2,1).
    EXPECT_EQ(TableResult::Ok, g.Merge(2, 1, 0, 0));
    ASSERT_EQ(1u, g.Merges().size());
    const TableMerge& m = g.Merges()[0];
    EXPECT_EQ((std::vector<int32_t>{0, 0, 2, 1}),
              (std::vector<int32_t>{m.first_column, m.first_row, m.last_column, m.last_row}));
    EXPECT_EQ(Covers{}, g.Columns()[0].merge_covers);
    EXPECT_EQ((Covers{{0, 1}}), g.Columns()[1].merge_covers);
    EXPECT_EQ((Covers{{0, 1}}), g.Columns()[2].merge_covers);
    EXPECT_EQ(Covers{}, g.Columns()[3].merge_covers);
    EXPECT_EQ(Covers{}, g.Rows()[0].merge_covers);
    EXPECT_EQ((Covers{{0, 2}}), g.Rows()[1].merge_covers);
    EXPECT_EQ(Covers{}, g.Rows()[2].merge_covers);
    EXPECT_EQ(TableResult::Invalid, g.Merge(1, 1, 1, 1)) << "a single cell";
    // Column 3 does not exist. The count below shows that neither refused merge was recorded.
    EXPECT_EQ(TableResult::Invalid, g.Merge(0, 0, 3, 0));
    EXPECT_EQ(1u, g.Merges().size());
}

TEST(TableGridTest, MergesAreOrderedByFirstColumnThenRowKeepingEqualKeysInOrder) {
    TableGrid g = Made(5, 10, 5, 10);
    ASSERT_EQ(TableResult::Ok, g.Merge(3, 0, 4, 0));
    ASSERT_EQ(TableResult::Ok, g.Merge(1, 2, 2, 2));
    ASSERT_EQ(TableResult::Ok, g.Merge(1, 0, 1, 1));
    // This merge has the same first cell as the one from (1,2) to (2,2). Sharing a cell does not
    // make Merge refuse it, and as the keys are equal it goes behind the earlier one.
    ASSERT_EQ(TableResult::Ok, g.Merge(1, 2, 1, 4));
    std::vector<std::vector<int32_t>> got;
    for (const TableMerge& m : g.Merges()) got.push_back({m.first_column, m.first_row, m.last_column, m.last_row});
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{1, 0, 1, 1}, {1, 2, 2, 2}, {1, 2, 1, 4}, {3, 0, 4, 0}}), got);
    EXPECT_EQ((Covers{{1, 1}}), g.Rows()[3].merge_covers) << "the later merge overwrote the cover";
}

TEST(TableGridTest, BorderLinesFollowTheFlags) {
    const int32_t L = kBorderLeft, T = kBorderTop, R = kBorderRight, B = kBorderBottom, I = kBorderInside,
                  O = kBorderOutline;
    // For rows first to last, top gives the line before each row and bottom the line after it, so
    // 0 to 3 yields 0..3 and 1..4. Outline gives first and last + 1, and inside gives the lines
    // between. Left and right add nothing to row lines, nor do top and bottom to column lines.
    // Results are ascending without repeats: outline with top on 1 to 2 joins {1, 3} and {1, 2}
    // into {1, 2, 3}.
    struct Case {
        int32_t first, last, flags;
        bool rows;
        std::vector<int32_t> lines;
    } cases[] = {
        {0, 3, O, true, {0, 4}},
        {0, 2, O, false, {0, 3}},
        {0, 3, T, true, {0, 1, 2, 3}},
        {0, 3, B, true, {1, 2, 3, 4}},
        {0, 3, I, true, {1, 2, 3}},
        {0, 3, T | B, true, {0, 1, 2, 3, 4}},
        {0, 3, O | I, true, {0, 1, 2, 3, 4}},
        {0, 3, L | R, true, {}},
        {0, 3, L, false, {0, 1, 2, 3}},
        {0, 3, R, false, {1, 2, 3, 4}},
        {0, 3, T, false, {}},
        {2, 2, I, true, {}},
        {2, 2, T, true, {2}},
        {2, 2, B, true, {3}},
        {2, 2, O, false, {2, 3}},
        {1, 2, O | T, true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.first << ".." << c.last << " flags " << c.flags << (c.rows ? " rows" : " columns"));
        EXPECT_EQ(c.lines, TableGrid::BorderLines(c.first, c.last, c.flags, c.rows));
    }
}

TEST(TableGridTest, EveryFlagCombinationOnOneCellGivesExactlyItsNamedSides) {
    for (int32_t flags = 0; flags < 64; ++flags) {
        SCOPED_TRACE(flags);
        // The inside flag has no part in the expected lists, because a single cell has no line
        // between cells.
        const bool outline = (flags & kBorderOutline) != 0;
        std::vector<int32_t> rows, columns;
        if (outline || (flags & kBorderTop)) rows.push_back(5);
        if (outline || (flags & kBorderBottom)) rows.push_back(6);
        if (outline || (flags & kBorderLeft)) columns.push_back(5);
        if (outline || (flags & kBorderRight)) columns.push_back(6);
        EXPECT_EQ(rows, TableGrid::BorderLines(5, 5, flags, true));
        EXPECT_EQ(columns, TableGrid::BorderLines(5, 5, flags, false));
    }
}

TEST(TableGridTest, ABorderIsKeptWholeAndPutsEdgesOnItsLines) {
    TableGrid g = Made(3, 10, 4, 10);
    // The corners are reversed and the color has a fourth byte. The range is stored in order, and
    // the top byte is dropped: 0x12345678 becomes 0x345678.
    ASSERT_EQ(TableResult::Ok, g.SetBorder(2, 3, 0, 0, kBorderOutline, 6, 2, 0x12345678));
    ASSERT_EQ(1u, g.Borders().size());
    const TableBorder& b = g.Borders()[0];
    EXPECT_EQ(0, b.range.first_column);
    EXPECT_EQ(3, b.range.last_row);
    EXPECT_EQ(kBorderOutline, b.flags);
    EXPECT_EQ(0x345678u, b.color);
    for (size_t i = 0; i < g.Rows().size(); ++i) {
        SCOPED_TRACE(i);
        const auto& edges = g.Rows()[i].border_edges;
        ASSERT_EQ(i == 0 || i == 4 ? 1u : 0u, edges.size());
        if (edges.empty()) continue;
        EXPECT_EQ(0, edges[0].first);
        EXPECT_EQ(3, edges[0].count);
        EXPECT_EQ(6, edges[0].style);
        EXPECT_EQ(2, edges[0].width);
        EXPECT_EQ(0x345678u, edges[0].color);
    }
    for (size_t j = 0; j < g.Columns().size(); ++j) {
        SCOPED_TRACE(j);
        const auto& edges = g.Columns()[j].border_edges;
        ASSERT_EQ(j == 0 || j == 3 ? 1u : 0u, edges.size());
        if (!edges.empty()) {
            EXPECT_EQ(4, edges[0].count);
        }
    }
    // Column 1 gets its border before column 0, so the order checked below cannot come from the
    // order of calls. Edges are sorted by their first cell, which gives the styles 6, 2, 1 on the
    // top line.
    ASSERT_EQ(TableResult::Ok, g.SetBorder(1, 0, 1, 0, kBorderTop, 1, 1, 0));
    ASSERT_EQ(TableResult::Ok, g.SetBorder(0, 0, 0, 0, kBorderTop, 2, 1, 0));
    const auto& top = g.Rows()[0].border_edges;
    ASSERT_EQ(3u, top.size());
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1}), (std::vector<int32_t>{top[0].first, top[1].first, top[2].first}));
    EXPECT_EQ(6, top[0].style) << "equal firsts stay in the order set";
    EXPECT_EQ(2, top[1].style);
    // Column 3 is outside the table, and a refused border must not be kept in the list either.
    EXPECT_EQ(TableResult::Invalid, g.SetBorder(0, 0, 3, 0, kBorderTop, 1, 1, 0));
    EXPECT_EQ(3u, g.Borders().size());
}

TEST(TableGridTest, BackgroundsAreKeptByTheRowUnlessTallerThanWideOrTheWholeTable) {
    // The first four numbers are corners in any order; keeper is the index of the line that holds
    // the background. Its first counts along that line: a row when a column keeps it, a column
    // when a row does. One by five cells go to column 2 with first 0, while the square (1,1) to
    // (2,2) goes to row 1 with first 1. The full 5 by 5 table is square too, yet column 0 keeps
    // it. The trailing zeros in kept are not compared.
    struct Case {
        int32_t c1, r1, c2, r2;
        bool by_column;
        int32_t keeper;
        TableBackground kept;
    } cases[] = {
        {2, 0, 2, 4, true, 2, {0, 1, 5, 0, 0, 0}},  {0, 3, 4, 3, false, 3, {0, 5, 1, 0, 0, 0}},
        {4, 4, 0, 0, true, 0, {0, 5, 5, 0, 0, 0}},  {1, 1, 2, 2, false, 1, {1, 2, 2, 0, 0, 0}},
        {3, 1, 3, 1, false, 1, {3, 1, 1, 0, 0, 0}}, {0, 0, 4, 3, false, 0, {0, 5, 4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.c1 << "," << c.r1 << " " << c.c2 << "," << c.r2);
        TableGrid g = Made(5, 10, 5, 10);
        ASSERT_EQ(TableResult::Ok, g.SetBackground(c.c1, c.r1, c.c2, c.r2, 0xFFFFFF, 0xFF, 6));
        // Counting over all the lines of both axes shows that the background is stored once, and
        // not also on the other axis or on further rows.
        size_t held = 0;
        for (const auto& l : g.Rows()) held += l.backgrounds.size();
        for (const auto& l : g.Columns()) held += l.backgrounds.size();
        EXPECT_EQ(1u, held);
        const auto& list = (c.by_column ? g.Columns() : g.Rows())[c.keeper].backgrounds;
        ASSERT_EQ(1u, list.size());
        EXPECT_EQ(c.kept.first, list[0].first);
        EXPECT_EQ(c.kept.columns, list[0].columns);
        EXPECT_EQ(c.kept.rows, list[0].rows);
        EXPECT_EQ(0xFFFFFF, list[0].back_color);
        EXPECT_EQ(0xFF, list[0].pattern_color);
        EXPECT_EQ(6, list[0].pattern);
    }
    TableGrid g = Made(2, 10, 2, 10);
    // A hollow pattern paints nothing, so the call reports Nothing instead of Ok and stores no
    // background.
    EXPECT_EQ(TableResult::Nothing, g.SetBackground(0, 0, 0, 0, 0, 0, kPatternHollow));
    EXPECT_TRUE(g.Rows()[0].backgrounds.empty());
    EXPECT_EQ(TableResult::Invalid, g.SetBackground(0, 0, 2, 0, 0, 0, 0));
}

TEST(TableGridTest, AStyleRangeChoosesTheTableRowsColumnsOrCells) {
    const TableGrid g = Made(3, 10, 4, 10);
    // With 3 columns and 4 rows, a range over all columns is styled as rows and one over all rows
    // as columns; one that spans both is the table. Columns 0 to 1 with rows 0 to 2 miss a column
    // and a row, so they are styled as cells. The ranges passed in are already ordered.
    struct Case {
        TableRange range;
        TableStyleLevel level;
    } cases[] = {
        {{0, 0, 2, 3}, TableStyleLevel::Table},   {{0, 2, 2, 3}, TableStyleLevel::Rows},
        {{1, 0, 1, 3}, TableStyleLevel::Columns}, {{0, 0, 1, 3}, TableStyleLevel::Columns},
        {{0, 0, 1, 2}, TableStyleLevel::Cells},   {{1, 1, 1, 1}, TableStyleLevel::Cells},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.range.first_column << "," << c.range.first_row << " "
                                          << c.range.last_column << "," << c.range.last_row);
        EXPECT_EQ(c.level, g.StyleLevel(c.range));
    }
}

}  // namespace
