// CTableStorage: what a table block holds: its grid (table_grid.h), the text styles of the table,
// of every row, column and styled cell, and the cells' contents as lists of text entries that
// the storage owns.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "textblocks/table_grid.h"
#include "textblocks/text_entry.h"

// A style level's font, colour and alignment with the flags of what was set on it.
struct CTableStyle {
    CTableStyle() noexcept;

    COLORREF TextColor = 0;
    bool TextColorSet = false;
    long TextAlignment = TA_BASELINE;
    bool TextAlignmentSet = false;
    LOGFONTW LogFont{};
    bool LogFontSet = false;

    bool AnySet() const noexcept { return TextColorSet || TextAlignmentSet || LogFontSet; }
};

using TableCellStyle = CTableStyle;

struct CTableStorage {
    TableGrid Grid;
    CTableStyle Table;
    // One per row and per column once the grid is made (the closing lines have none).
    std::vector<CTableStyle> RowStyles;
    std::vector<CTableStyle> ColumnStyles;
    // Per row: the cell styles by column, and the contents by column, equal columns in the
    // order appended.
    std::vector<std::map<long, TableCellStyle>> CellStyles;
    std::vector<std::multimap<long, std::unique_ptr<CTextEntry>>> Contents;

    // Makes the style and content lists for the grid just made; false, with them empty, when
    // memory runs out.
    bool MakeLevels() noexcept;
    // The style level a cell draws with: its own, else its row's or its column's when either
    // has anything set, else the table's.
    const CTableStyle& CellStyle(long column, long row) const noexcept;
};
