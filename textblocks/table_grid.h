// TableGrid: the geometry of a table block, as plain data without any platform header: the row
// and column lines with their cumulative positions, the merged ranges with the stretches of
// lines they cover, the hidden ranges, the borders with the edges they put on lines, and the
// backgrounds, each kept by a row or a column. The table block reads it to draw and save; its
// styles and cell contents live beside it (table_storage.h).
//
// Cells and ranges are column first and zero-based. Every position is computed in 64 bits and
// must stay within the 32-bit range that the block's interfaces carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// The outcome of a grid operation, as the block turns it into a result code.
enum class TableResult { Ok, Nothing, Invalid, Exists, NoMemory };

// The sides of KQ_BORDER_FLAG.
enum TableBorderFlag : int32_t {
    kBorderLeft = 1,
    kBorderTop = 2,
    kBorderRight = 4,
    kBorderBottom = 8,
    kBorderInside = 16,
    kBorderOutline = 32,
};

// KQ_PATTERN_HOLLOW: a background that records nothing.
inline constexpr int32_t kPatternHollow = 1;

// A range ordered so that the first column and row are the smaller ones.
struct TableRange {
    int32_t first_column = 0;
    int32_t first_row = 0;
    int32_t last_column = 0;
    int32_t last_row = 0;

    int32_t Columns() const noexcept { return last_column - first_column + 1; }
    int32_t Rows() const noexcept { return last_row - first_row + 1; }
};

using TableMerge = TableRange;

struct TableBorder {
    TableRange range;
    int32_t flags = 0;
    int32_t style = 0;
    int32_t width = 0;
    uint32_t color = 0;  // masked to 0xFFFFFF
};

// An edge on one line: for a row line its first column and column count, for a column line its
// first row and row count.
struct TableBorderEdge {
    int32_t first = 0;
    int32_t count = 0;
    int32_t style = 0;
    int32_t width = 0;
    uint32_t color = 0;
};

// A background kept by a row (first is its first column) or by a column (first is its first
// row); the record's own row or column is the keeper's index.
struct TableBackground {
    int32_t first = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t back_color = 0;
    int32_t pattern_color = 0;
    int32_t pattern = 0;
};

// A row line (its top) or a column line (its left). The last line of each kind closes the table.
struct TableLine {
    int32_t position = 0;
    // First to last index across the line that lies inside a merged range.
    std::map<int32_t, int32_t> merge_covers;
    // Ordered by first, equal firsts in insertion order.
    std::vector<TableBorderEdge> border_edges;
    std::vector<TableBackground> backgrounds;
};

// Where a style call over a range is stored.
enum class TableStyleLevel { Table, Rows, Columns, Cells };

class TableGrid {
public:
    // Uniform sizes: NoColumns and NoRows above 0, sizes at least 1. Invalid as well when a
    // total leaves the 32-bit range; Exists when made already; NoMemory leaves the grid empty.
    TableResult Create(int32_t columns, int32_t column_width, int32_t rows, int32_t row_height);
    // Given sizes (each array holds count values): counts at least 1, no negative size, totals
    // at least 1 and within the 32-bit range. Every refusal leaves the grid empty.
    TableResult Create(int32_t columns, const int32_t* widths, int32_t rows, const int32_t* heights);

    bool Created() const noexcept { return created_; }
    bool Uniform() const noexcept { return uniform_; }
    int32_t NoRows() const noexcept { return no_rows_; }
    int32_t NoColumns() const noexcept { return no_columns_; }
    int32_t Width() const noexcept { return created_ ? columns_.back().position : 0; }
    int32_t Height() const noexcept { return created_ ? rows_.back().position : 0; }

    bool ValidCell(int32_t column, int32_t row) const noexcept;
    // The ordered range of two valid corners.
    bool Range(int32_t c1, int32_t r1, int32_t c2, int32_t r2, TableRange& range) const noexcept;
    bool WholeTable(const TableRange& range) const noexcept;

    // The ordered pair replaces an earlier range with the same first index.
    TableResult HideRows(int32_t r1, int32_t r2);
    TableResult HideColumns(int32_t c1, int32_t c2);
    TableResult Merge(int32_t c1, int32_t r1, int32_t c2, int32_t r2);
    TableResult SetBorder(int32_t c1, int32_t r1, int32_t c2, int32_t r2, int32_t flags, int32_t style, int32_t width,
                          uint32_t color);
    // Nothing for the hollow pattern.
    TableResult SetBackground(int32_t c1, int32_t r1, int32_t c2, int32_t r2, int32_t back_color, int32_t pattern_color,
                              int32_t pattern);
    TableStyleLevel StyleLevel(const TableRange& range) const noexcept;

    // Which line indices of a range get a border edge for the given flags: row lines (along the
    // rows) or column lines. Empty when the flags name none of that kind.
    static std::vector<int32_t> BorderLines(int32_t first, int32_t last, int32_t flags, bool rows);

    const std::vector<TableLine>& Rows() const noexcept { return rows_; }
    const std::vector<TableLine>& Columns() const noexcept { return columns_; }
    const std::map<int32_t, int32_t>& HiddenRows() const noexcept { return hidden_rows_; }
    const std::map<int32_t, int32_t>& HiddenColumns() const noexcept { return hidden_columns_; }
    // Ordered by first column, then first row, equal keys in insertion order.
    const std::vector<TableMerge>& Merges() const noexcept { return merges_; }
    const std::vector<TableBorder>& Borders() const noexcept { return borders_; }

private:
    // Makes the lines with the positions the two functions give for each index in order; the
    // grid stays empty when memory runs out.
    template <class ColumnAt, class RowAt>
    TableResult Take(int32_t columns, int32_t rows, bool uniform, ColumnAt column_at, RowAt row_at);

    bool created_ = false;
    bool uniform_ = false;
    int32_t no_rows_ = 0;
    int32_t no_columns_ = 0;
    std::vector<TableLine> rows_;
    std::vector<TableLine> columns_;
    std::map<int32_t, int32_t> hidden_rows_;
    std::map<int32_t, int32_t> hidden_columns_;
    std::vector<TableMerge> merges_;
    std::vector<TableBorder> borders_;
};
