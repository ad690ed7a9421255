// libFuzzer harness for the table geometry: a grid made with uniform or given sizes (any 32-bit
// values, the counts kept small), then a run of hidden ranges, merges, borders and backgrounds
// at any indices. After every step the grid must hold only what lies inside it: positions that
// never fall and fit 32 bits, ordered merges, covers, edges and backgrounds within the table.
#include "textblocks/table_grid.h"
#include "tests/native/fuzz/fuzz_support.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Used for rows and columns alike: count is the number of cells along the direction the lines are
// stacked in, across the number along each line. A table with 3 rows has 4 row lines, 0 to 3, so
// the size is checked before any line is read.
void CheckLines(const std::vector<TableLine>& lines, int32_t count, int32_t across) {
    FUZZ_CHECK(lines.size() == static_cast<size_t>(count) + 1, "a line count other than the table's");
    for (size_t i = 0; i < lines.size(); ++i) {
        const TableLine& l = lines[i];
        // Equal neighbours pass, so 0, 10, 10, 25 is accepted. A running total that wrapped to a
        // negative value would show up here as a fall.
        FUZZ_CHECK(i == 0 ? l.position == 0 : l.position >= lines[i - 1].position, "positions that fall");
        for (const auto& [first, last] : l.merge_covers) {
            FUZZ_CHECK(i > 0 && i < lines.size() - 1, "a cover on an outer line");
            FUZZ_CHECK(first >= 0 && first <= last && last < across, "a cover outside the table");
        }
        int32_t previous = -1;
        for (const TableBorderEdge& e : l.border_edges) {
            // Edges are sorted by first, but two may start at the same cell.
            FUZZ_CHECK(e.first >= previous, "edges out of order");
            previous = e.first;
            // The sum is widened to 64 bits so that a huge count cannot wrap and pass as small.
            FUZZ_CHECK(e.first >= 0 && e.count >= 1 && int64_t{e.first} + e.count <= across, "an edge outside");
            FUZZ_CHECK(e.color <= 0xFFFFFFu, "an unmasked colour");
        }
    }
}

void Check(const TableGrid& g) {
    // A refused grid has to leave here, since CheckLines wants one line even for a count of 0.
    if (!g.Created()) {
        FUZZ_CHECK(g.Rows().empty() && g.Columns().empty() && g.NoRows() == 0, "a refused grid kept lines");
        return;
    }
    CheckLines(g.Rows(), g.NoRows(), g.NoColumns());
    CheckLines(g.Columns(), g.NoColumns(), g.NoRows());
    for (size_t i = 0; i < g.Merges().size(); ++i) {
        const TableMerge& m = g.Merges()[i];
        // With first never past last, the next check needs only the lower bound of first and the
        // upper bound of last to place all four inside.
        FUZZ_CHECK(m.first_column <= m.last_column && m.first_row <= m.last_row, "an unordered merge");
        FUZZ_CHECK(m.last_column < g.NoColumns() && m.last_row < g.NoRows() && m.first_column >= 0 && m.first_row >= 0,
                   "a merge outside");
        if (i > 0) {
            const TableMerge& p = g.Merges()[i - 1];
            // Sorted by column, then row: (1, 4) before (2, 0) passes, the reverse fails.
            FUZZ_CHECK(p.first_column < m.first_column || (p.first_column == m.first_column && p.first_row <= m.first_row),
                       "merges out of order");
        }
    }
    // The closing line starts no row, so the loop stops one short of it.
    for (size_t r = 0; r + 1 < g.Rows().size(); ++r) {
        for (const TableBackground& b : g.Rows()[r].backgrounds) {
            FUZZ_CHECK(b.first >= 0 && int64_t{b.first} + b.columns <= g.NoColumns(), "a row background too wide");
            // A block kept on a row line is at least as wide as it is tall: 2 rows by 3 columns
            // passes, 3 by 2 fails.
            FUZZ_CHECK(int64_t(r) + b.rows <= g.NoRows() && b.rows <= b.columns, "a row background too tall");
        }
    }
    for (size_t c = 0; c + 1 < g.Columns().size(); ++c) {
        for (const TableBackground& b : g.Columns()[c].backgrounds) {
            FUZZ_CHECK(b.first >= 0 && int64_t{b.first} + b.rows <= g.NoRows(), "a column background too tall");
            FUZZ_CHECK(int64_t(c) + b.columns <= g.NoColumns(), "a column background too wide");
        }
    }
    FUZZ_CHECK(g.Width() >= 0 && g.Height() >= 0, "a negative total");
}

// An index near the table (mostly inside, sometimes just outside or anywhere).
int32_t Index(FuzzInput& in) {
    const uint8_t b = in.Byte();
    if (b == 0xFF) return in.I32();
    // Gives -2 to 17; in a table of 15 columns, the largest made here, 0 to 14 are inside.
    return static_cast<int32_t>(b % 20) - 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    TableGrid g;
    const uint8_t kind = in.Byte();
    // Runs from -1 to 15, so zero and negative counts reach Create too.
    const int32_t columns = static_cast<int32_t>(in.Byte() % 17) - 1;
    const int32_t rows = static_cast<int32_t>(in.Byte() % 17) - 1;
    if (kind & 1) {
        g.Create(columns, in.I32(), rows, in.I32());
    } else {
        // At least one element each, so data() points at a real value even for a count of 0 or -1.
        std::vector<int32_t> widths(columns > 0 ? columns : 1), heights(rows > 0 ? rows : 1);
        // An odd byte brings any 32-bit size, negative ones included; an even one brings 0 to 255.
        for (int32_t& w : widths) w = (in.Byte() & 1) ? in.I32() : static_cast<int32_t>(in.Byte());
        for (int32_t& h : heights) h = (in.Byte() & 1) ? in.I32() : static_cast<int32_t>(in.Byte());
        g.Create(columns, widths.data(), rows, heights.data());
    }
    Check(g);
    // The steps also run on a refused grid, which must stay empty through them.
    while (!in.Empty()) {
        switch (in.Byte() % 6) {
            case 0: g.HideRows(Index(in), Index(in)); break;
            case 1: g.HideColumns(Index(in), Index(in)); break;
            case 2: g.Merge(Index(in), Index(in), Index(in), Index(in)); break;
            // The colour uses all 32 bits, so the 0xFFFFFF limit in CheckLines tests that
            // SetBorder masks it.
            case 3: g.SetBorder(Index(in), Index(in), Index(in), Index(in), in.Byte() & 63, in.Byte() % 8, in.I32(), in.U32()); break;
            case 4: g.SetBackground(Index(in), Index(in), Index(in), Index(in), in.I32(), in.I32(), in.Byte() % 9); break;
            default: {
                TableRange r;
                // r is used only once Range has accepted the indices; the level itself is not
                // compared with anything.
                if (g.Range(Index(in), Index(in), Index(in), Index(in), r)) g.StyleLevel(r);
            }
        }
        // Checking after each step ties a failure to the call that caused it.
        Check(g);
    }
    return 0;
}
