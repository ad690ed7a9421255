/*
 * Builds a table's row and column lines once, then records hidden ranges, merges, borders and
 * backgrounds against them. A table of n columns has n + 1 column lines, the last one closing the
 * table, so a line index may exceed the last cell index by one. Create has to succeed first,
 * because the recording calls check their corners with ValidCell, which refuses everything until
 * then. Merge and SetBorder keep the request itself in a list and also spread it over the lines it
 * touches, working on copies that are swapped in at the end.
 */
#include "textblocks/table_grid.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

// Inserts after every element whose key is not greater, so that equal keys keep their
// insertion order.
template <class T, class Key>
void InsertOrdered(std::vector<T>& list, const T& value, Key key) {
    // The binary search needs a list already sorted by the same key, so entries must be added only
    // through this function. Inserting key 3 into 1, 3, 3, 5 puts it just before the 5.
    const auto at =
        std::upper_bound(list.begin(), list.end(), value, [&](const T& a, const T& b) { return key(a) < key(b); });
    list.insert(at, value);
}

}  // namespace

TableResult TableGrid::Create(int32_t columns, int32_t column_width, int32_t rows, int32_t row_height) {
    if (rows <= 0 || columns <= 0 || row_height < 1 || column_width < 1) return TableResult::Invalid;
    if (created_) return TableResult::Exists;
    // The products are formed in 64 bits because 70000 columns of width 40000 make 2800000000,
    // which a 32-bit multiplication could not hold.
    if (int64_t{columns} * column_width > kMaxPosition || int64_t{rows} * row_height > kMaxPosition) {
        return TableResult::Invalid;
    }
    // The largest index asked for is the count itself, whose position is the total checked above,
    // so the narrowing casts lose nothing.
    return Take(
        columns, rows, true, [&](int32_t i) { return static_cast<int32_t>(int64_t{i} * column_width); },
        [&](int32_t i) { return static_cast<int32_t>(int64_t{i} * row_height); });
}

TableResult TableGrid::Create(int32_t columns, const int32_t* widths, int32_t rows, const int32_t* heights) {
    if (rows < 1 || columns <= 0) return TableResult::Invalid;
    if (widths == nullptr || heights == nullptr) return TableResult::Invalid;
    if (created_) return TableResult::Exists;
    int64_t width = 0, height = 0;
    // Single columns of width 0 are accepted; only the total must reach 1. Checking the sum after
    // each addition keeps it far from the 64-bit limit.
    for (int32_t i = 0; i < columns; ++i) {
        if (widths[i] < 0) return TableResult::Invalid;
        width += widths[i];
        if (width > kMaxPosition) return TableResult::Invalid;
    }
    for (int32_t i = 0; i < rows; ++i) {
        if (heights[i] < 0) return TableResult::Invalid;
        height += heights[i];
        if (height > kMaxPosition) return TableResult::Invalid;
    }
    if (width < 1 || height < 1) return TableResult::Invalid;
    // Widths 20, 0, 30 give column lines at 0, 20, 20 and 50.
    int32_t x = 0, y = 0;
    // Take asks for the positions in order, so the running sums need no array of their own.
    return Take(
        columns, rows, false, [&](int32_t i) { return i == 0 ? 0 : (x += widths[i - 1]); },
        [&](int32_t i) { return i == 0 ? 0 : (y += heights[i - 1]); });
}

template <class ColumnAt, class RowAt>
TableResult TableGrid::Take(int32_t columns, int32_t rows, bool uniform, ColumnAt column_at, RowAt row_at) {
    // Everything that allocates happens on the two local vectors. The members are touched only by
    // the moves, so after NoMemory created_ is still false and Create may be called again.
    try {
        std::vector<TableLine> c(static_cast<size_t>(columns) + 1), r(static_cast<size_t>(rows) + 1);
        for (int32_t i = 0; i <= columns; ++i) c[i].position = column_at(i);
        for (int32_t i = 0; i <= rows; ++i) r[i].position = row_at(i);
        columns_ = std::move(c);
        rows_ = std::move(r);
    } catch (const std::bad_alloc&) {
        return TableResult::NoMemory;
    } catch (const std::length_error&) {
        return TableResult::NoMemory;
    }
    no_columns_ = columns;
    no_rows_ = rows;
    created_ = true;
    uniform_ = uniform;
    return TableResult::Ok;
}

// Accepts cell indices only, never the closing line. A caller that passed this check may therefore
// index both the line at the cell and the line after it.
bool TableGrid::ValidCell(int32_t column, int32_t row) const noexcept {
    return created_ && row >= 0 && row < no_rows_ && column >= 0 && column < no_columns_;
}

bool TableGrid::Range(int32_t c1, int32_t r1, int32_t c2, int32_t r2, TableRange& range) const noexcept {
    // Corners may come in any order: (3, 5) and (1, 2) become columns 1 to 3, rows 2 to 5. On
    // refusal the output range is left untouched.
    if (!ValidCell(c1, r1) || !ValidCell(c2, r2)) return false;
    range = TableRange{std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2)};
    return true;
}

bool TableGrid::WholeTable(const TableRange& range) const noexcept {
    return range.first_column == 0 && range.first_row == 0 && range.last_column == no_columns_ - 1 &&
           range.last_row == no_rows_ - 1;
}

TableResult TableGrid::HideRows(int32_t r1, int32_t r2) {
    // Column 0 exists in every created grid, so passing it makes ValidCell test the row alone.
    if (!ValidCell(0, r1) || !ValidCell(0, r2)) return TableResult::Invalid;
    // Keyed by the smaller index: hiding 2 to 5 and then 2 to 3 leaves 2 to 3, while ranges with
    // different first rows are kept side by side, even if they overlap.
    hidden_rows_[std::min(r1, r2)] = std::max(r1, r2);
    return TableResult::Ok;
}

TableResult TableGrid::HideColumns(int32_t c1, int32_t c2) {
    if (!ValidCell(c1, 0) || !ValidCell(c2, 0)) return TableResult::Invalid;
    hidden_columns_[std::min(c1, c2)] = std::max(c1, c2);
    return TableResult::Ok;
}

TableResult TableGrid::Merge(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
    TableRange m;
    if (!Range(c1, r1, c2, r2, m) || (m.Columns() == 1 && m.Rows() == 1)) return TableResult::Invalid;
    // The covers are written into copies first, so that memory running out changes nothing.
    std::vector<TableMerge> merges = merges_;
    InsertOrdered(merges, m, [](const TableMerge& x) { return std::make_pair(x.first_column, x.first_row); });
    std::vector<std::map<int32_t, int32_t>> column_covers, row_covers;
    for (int32_t c = m.first_column + 1; c <= m.last_column; ++c) {
        column_covers.push_back(columns_[c].merge_covers);
        column_covers.back()[m.first_row] = m.last_row;
    }
    for (int32_t r = m.first_row + 1; r <= m.last_row; ++r) {
        row_covers.push_back(rows_[r].merge_covers);
        row_covers.back()[m.first_column] = m.last_column;
    }
    // Only swaps follow, and they allocate nothing. The copies were pushed in line order, so line
    // c finds its own at c - first_column - 1.
    merges_.swap(merges);
    for (int32_t c = m.first_column + 1; c <= m.last_column; ++c) {
        columns_[c].merge_covers.swap(column_covers[c - m.first_column - 1]);
    }
    for (int32_t r = m.first_row + 1; r <= m.last_row; ++r) rows_[r].merge_covers.swap(row_covers[r - m.first_row - 1]);
    return TableResult::Ok;
}

std::vector<int32_t> TableGrid::BorderLines(int32_t first, int32_t last, int32_t flags, bool rows) {
    const int32_t lead = rows ? kBorderTop : kBorderLeft;
    const int32_t trail = rows ? kBorderBottom : kBorderRight;
    std::vector<int32_t> lines;
    if ((flags & (lead | trail | kBorderInside | kBorderOutline)) == 0) return lines;
    const int32_t from = (flags & (lead | kBorderOutline)) ? first : first + 1;
    const int32_t to = (flags & (trail | kBorderOutline)) ? last + 1 : last;
    // Tested for equality, not as a bit: outline alone gives just 2 and 5, but outline with inside
    // (48) goes on to the loop and gives 2 to 5.
    if (flags == kBorderOutline) {
        lines.push_back(from);
        if (to != from) lines.push_back(to);
        return lines;
    }
    for (int32_t line = from; line <= to; ++line) lines.push_back(line);
    return lines;
}

TableResult TableGrid::SetBorder(int32_t c1, int32_t r1, int32_t c2, int32_t r2, int32_t flags, int32_t style,
                                 int32_t width, uint32_t color) {
    TableRange b;
    if (!Range(c1, r1, c2, r2, b)) return TableResult::Invalid;
    color &= 0xFFFFFF;
    const std::vector<int32_t> row_lines = BorderLines(b.first_row, b.last_row, flags, true);
    const std::vector<int32_t> column_lines = BorderLines(b.first_column, b.last_column, flags, false);
    // Copies first, as in Merge.
    std::vector<TableBorder> borders = borders_;
    InsertOrdered(borders, TableBorder{b, flags, style, width, color},
                  [](const TableBorder& x) { return std::make_pair(x.range.first_column, x.range.first_row); });
    const auto by_first = [](const TableBorderEdge& e) { return e.first; };
    std::vector<std::vector<TableBorderEdge>> row_edges, column_edges;
    for (int32_t line : row_lines) {
        row_edges.push_back(rows_[line].border_edges);
        InsertOrdered(row_edges.back(), TableBorderEdge{b.first_column, b.Columns(), style, width, color}, by_first);
    }
    for (int32_t line : column_lines) {
        column_edges.push_back(columns_[line].border_edges);
        InsertOrdered(column_edges.back(), TableBorderEdge{b.first_row, b.Rows(), style, width, color}, by_first);
    }
    // Each edge list sits at the same position as its line index in row_lines or column_lines, so
    // the pairs of vectors must be walked together.
    borders_.swap(borders);
    for (size_t i = 0; i < row_lines.size(); ++i) rows_[row_lines[i]].border_edges.swap(row_edges[i]);
    for (size_t i = 0; i < column_lines.size(); ++i) columns_[column_lines[i]].border_edges.swap(column_edges[i]);
    return TableResult::Ok;
}

TableResult TableGrid::SetBackground(int32_t c1, int32_t r1, int32_t c2, int32_t r2, int32_t back_color,
                                     int32_t pattern_color, int32_t pattern) {
    TableRange b;
    if (!Range(c1, r1, c2, r2, b)) return TableResult::Invalid;
    if (pattern == kPatternHollow) return TableResult::Nothing;
    const int32_t n = b.Columns(), m = b.Rows();
    const auto by_first = [](const TableBackground& x) { return x.first; };
    // One keeper holds the whole background: 4 columns by 2 rows goes to the first row, 2 columns
    // by 5 rows to the first column. The whole table goes to column 0 whatever its shape.
    if (m <= n && !WholeTable(b)) {
        InsertOrdered(rows_[b.first_row].backgrounds,
                      TableBackground{b.first_column, n, m, back_color, pattern_color, pattern}, by_first);
    } else {
        InsertOrdered(columns_[b.first_column].backgrounds,
                      TableBackground{b.first_row, n, m, back_color, pattern_color, pattern}, by_first);
    }
    return TableResult::Ok;
}

TableStyleLevel TableGrid::StyleLevel(const TableRange& range) const noexcept {
    const bool all_columns = range.first_column == 0 && range.last_column == no_columns_ - 1;
    const bool all_rows = range.first_row == 0 && range.last_row == no_rows_ - 1;
    // The table test must come first, since a full range meets both conditions. In a table with
    // one row, any single cell spans all rows and so counts as Columns, unless it is the whole
    // table.
    if (all_columns && all_rows) return TableStyleLevel::Table;
    if (all_columns) return TableStyleLevel::Rows;
    if (all_rows) return TableStyleLevel::Columns;
    return TableStyleLevel::Cells;
}
