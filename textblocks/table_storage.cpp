/*
 * Sizes the style and content lists to the grid and resolves which style a cell draws with.
 * MakeLevels must succeed after the grid is made and before CellStyle, which indexes those lists
 * unchecked.
 */
#include "textblocks/table_storage.h"

#include <cwchar>
#include <new>

CTableStyle::CTableStyle() noexcept {
    std::wcscpy(LogFont.lfFaceName, L"Arial");
    LogFont.lfHeight = 10;
    LogFont.lfWeight = FW_NORMAL;
    LogFont.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    LogFont.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
}

bool CTableStorage::MakeLevels() noexcept {
    try {
        RowStyles.resize(static_cast<size_t>(Grid.NoRows()));
        ColumnStyles.resize(static_cast<size_t>(Grid.NoColumns()));
        CellStyles.resize(static_cast<size_t>(Grid.NoRows()));
        Contents.resize(static_cast<size_t>(Grid.NoRows()));
        return true;
    } catch (...) {
        RowStyles.clear();
        ColumnStyles.clear();
        CellStyles.clear();
        Contents.clear();
        return false;
    }
}

const CTableStyle& CTableStorage::CellStyle(long column, long row) const noexcept {
    const auto& cells = CellStyles[static_cast<size_t>(row)];
    const auto own = cells.find(column);
    if (own != cells.end()) return own->second;
    // The first level with anything set is taken whole, row before column: a row with only a
    // colour set also supplies its font and alignment, and the column's are ignored.
    if (RowStyles[static_cast<size_t>(row)].AnySet()) return RowStyles[static_cast<size_t>(row)];
    if (ColumnStyles[static_cast<size_t>(column)].AnySet()) return ColumnStyles[static_cast<size_t>(column)];
    return Table;
}
