/*
 * Paints one table in layers, each over the one before: grid lines, cell backgrounds, borders,
 * then cell contents. DrawTable builds a short-lived Painter over the storage, the extent, the
 * clip and the drawing context, and calls its passes in that order. Positions are compared with
 * the clip in the table's own coordinates and go through the descriptor's transform just before
 * drawing. The passes share the context's pen, brush and background mode, so each relies on what
 * the previous one left selected.
 */
#include "textblocks/table_draw.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "textblocks/text_string.h"

namespace {

long Clamp(int64_t value) { return static_cast<long>(std::clamp<int64_t>(value, LONG_MIN, LONG_MAX)); }

// Holds references only, so it must not outlive the arguments of DrawTable. Its methods are const,
// yet they change the context and the device state behind it.
struct Painter {
    const CTableStorage& storage;
    const RECT& extent;
    const RECT& clip;
    CTextDrawContext& context;
    IKqDescriptorNative* descriptor;

    const std::vector<TableLine>& Rows() const { return storage.Grid.Rows(); }
    const std::vector<TableLine>& Columns() const { return storage.Grid.Columns(); }

    // Transforms in place; count is the number of x,y pairs, so an array of four longs is passed
    // with count 2.
    void Map(long* points, long count) const { descriptor->TransformPoints2D(KQ_MATRIX_NORMAL, count, points); }
    // The device ends of a grid or border segment at `at` from `from` to `to`: along x for a
    // row line, along y for a column line.
    void SegmentEnds(bool row_line, long at, long from, long to, long (&p)[4]) const {
        const long x0 = row_line ? from : at, y0 = row_line ? at : from;
        const long x1 = row_line ? to : at, y1 = row_line ? at : to;
        p[0] = x0;
        p[1] = y0;
        p[2] = x1;
        p[3] = y1;
        Map(p, 2);
    }

    // A piece of a row line (along x at y) or of a column line (along y at x), clipped across
    // its run; a piece that lies wholly outside the clip is left out.
    void Segment(bool row_line, long at, long from, long to) const {
        // Drops pieces that were empty before clipping, such as the one in front of a merge cover
        // that begins at the table's edge. A piece reduced to a single point by the clip still
        // goes on to be drawn.
        if (from == to) return;
        const long low = row_line ? clip.left : clip.top;
        const long high = row_line ? clip.right : clip.bottom;
        from = std::max(from, low);
        to = std::min(to, high);
        if (from > to) return;
        long p[4];
        SegmentEnds(row_line, at, from, to, p);
        context.Line(p[0], p[1], p[2], p[3]);
    }

    // One kind of grid line: the first and last whole, the inner ones without their covers.
    void GridLines(bool rows) const {
        // One body serves both directions: `lines` are the lines being drawn, and `across`
        // supplies the positions where their pieces start and stop.
        const auto& lines = rows ? Rows() : Columns();
        const auto& across = rows ? Columns() : Rows();
        const long low = rows ? clip.top : clip.left;
        const long high = rows ? clip.bottom : clip.right;
        const long start = rows ? extent.left : extent.top;
        const long end = rows ? extent.right : extent.bottom;
        const size_t last = lines.size() - 1;
        for (size_t i = 0; i <= last; ++i) {
            const long at = lines[i].position;
            // Skipping below the clip but stopping above it relies on the lines being in ascending
            // order of position.
            if (at < low) continue;
            if (at > high) break;
            if (i == 0 || i == last) {
                Segment(rows, at, start, end);
                continue;
            }
            long from = start;
            for (const auto& [first, cover_last] : lines[i].merge_covers) {
                Segment(rows, at, from, across[first].position);
                from = across[cover_last + 1].position;
            }
            Segment(rows, at, from, end);
        }
    }

    void Background(const TableBackground& b, long left, long top, long right, long bottom) const {
        // Indexed by pattern - KQ_PATTERN_HORIZONTAL, so the order here has to follow the order of
        // the pattern constants.
        static const UINT kHatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_BDIAGONAL, HS_FDIAGONAL, HS_CROSS, HS_DIAGCROSS};
        // The mask clears the top byte, which GDI would otherwise read as a palette flag. BS_NULL
        // stays in place for a pattern that is neither solid nor a hatch, and such a background
        // paints nothing.
        LOGBRUSH brush{BS_NULL, static_cast<COLORREF>(b.pattern_color) & 0xFFFFFF, 0};
        if (b.pattern == KQ_PATTERN_SOLID) {
            brush.lbStyle = BS_SOLID;
        } else if (b.pattern >= KQ_PATTERN_HORIZONTAL && b.pattern <= KQ_PATTERN_CROSS_DIAGONAL) {
            brush.lbStyle = BS_HATCHED;
            brush.lbHatch = kHatches[b.pattern - KQ_PATTERN_HORIZONTAL];
        }
        // The background colour only shows between hatch lines; a negative back_color leaves those
        // gaps transparent.
        if (b.back_color >= 0 && brush.lbStyle == BS_HATCHED) {
            SetBkMode(context.Dc, OPAQUE);
            SetBkColor(context.Dc, static_cast<COLORREF>(b.back_color) & 0xFFFFFF);
        } else {
            SetBkMode(context.Dc, TRANSPARENT);
        }
        if (brush.lbStyle == BS_NULL) return;
        left = std::max(left, clip.left);
        top = std::max(top, clip.top);
        right = std::min(right, clip.right);
        bottom = std::min(bottom, clip.bottom);
        if (left >= right || top >= bottom) return;
        // LogBrush mirrors the selected brush, so neighbouring cells of the same look don't select
        // a new one. The hatch is compared only for hatched brushes, as it has no meaning for
        // solid ones.
        const LOGBRUSH& now = context.LogBrush;
        if (now.lbStyle != brush.lbStyle || now.lbColor != brush.lbColor ||
            (brush.lbStyle == BS_HATCHED && now.lbHatch != brush.lbHatch)) {
            context.LogBrush = brush;
            context.SelectBrush();
        }
        // Under a rotation or a projection the two corners of a rectangle no longer say where the
        // cells went: the four mapped corners are filled instead.
        if (context.Rotated || context.Projected) {
            long p[8] = {left, top, left, bottom, right, bottom, right, top};
            Map(p, 4);
            const POINT quad[4] = {{p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}, {p[6], p[7]}};
            context.Polygon(quad, 4);
            return;
        }
        long p[4] = {left, top, right, bottom};
        Map(p, 2);
        // With the null pen selected, GDI's Rectangle fills one pixel less in width and height,
        // hence the extra 1. The sum is made in 64 bits and clamped, so a right edge at LONG_MAX
        // stays there instead of wrapping to a negative value.
        context.Rectangle(RECT{p[0], p[1], Clamp(int64_t{p[2]} + 1), Clamp(int64_t{p[3]} + 1)});
    }

    void Backgrounds() const {
        const auto& rows = Rows();
        const auto& columns = Columns();
        for (size_t c = 0; c + 1 < columns.size(); ++c) {
            for (const TableBackground& b : columns[c].backgrounds) {
                Background(b, columns[c].position, rows[b.first].position, columns[c + b.columns].position,
                           rows[b.first + b.rows].position);
            }
        }
        for (size_t r = 0; r + 1 < rows.size(); ++r) {
            for (const TableBackground& b : rows[r].backgrounds) {
                Background(b, columns[b.first].position, rows[r].position, columns[b.first + b.columns].position,
                           rows[r + b.rows].position);
            }
        }
    }

    void Edge(bool row_line, long at, long from, long to, const TableBorderEdge& e) const {
        const long low = row_line ? clip.top : clip.left;
        const long high = row_line ? clip.bottom : clip.right;
        const long run_low = row_line ? clip.left : clip.top;
        const long run_high = row_line ? clip.right : clip.bottom;
        // After this test the run overlaps the clip, so the clamping below can't turn it around.
        if (at < low || at > high || to < run_low || from > run_high) return;
        from = std::max(from, run_low);
        to = std::min(to, run_high);
        UINT style = PS_SOLID;
        LONG width = e.width;
        switch (e.style) {
            case KQ_BORDER_SOLID:
            case KQ_BORDER_DOUBLE: break;
            // Dashed and dotted GDI pens of this kind keep their pattern only at width 1, so the
            // edge's own width is not used for them.
            case KQ_BORDER_DASH: style = PS_DASH, width = 1; break;
            case KQ_BORDER_DOT: style = PS_DOT, width = 1; break;
            case KQ_BORDER_DASHDOT: style = PS_DASHDOT, width = 1; break;
            case KQ_BORDER_DASHDOTDOT: style = PS_DASHDOTDOT, width = 1; break;
            default: return;
        }
        const COLORREF color = e.color & 0xFFFFFF;
        LOGPEN& pen = context.LogPen;
        // Reselects only on a change. This holds because DrawTable has put LogPen and the selected
        // pen in step before the first edge.
        if (pen.lopnStyle != style || pen.lopnWidth.x != width || pen.lopnColor != color) {
            pen = LOGPEN{style, POINT{width, 0}, color};
            context.SelectPen();
        }
        long p[4];
        SegmentEnds(row_line, at, from, to, p);
        const auto line = [&](int64_t dx, int64_t dy) {
            context.Line(p[0] + dx, p[1] + dy, p[2] + dx, p[3] + dy);
        };
        // A double border is two lines shifted by the width to either side, after the mapping.
        // With width 3 they are centred at -3 and +3, which leaves a gap of about 3 between them.
        if (e.style != KQ_BORDER_DOUBLE) {
            line(0, 0);
        } else if (row_line) {
            line(0, -e.width);
            line(0, e.width);
        } else {
            line(-e.width, 0);
            line(e.width, 0);
        }
    }

    void Borders() const {
        const auto& rows = Rows();
        const auto& columns = Columns();
        // Runs over all lines, the closing one included, since that one carries the table's bottom
        // edge; the column loop does the same for the right edge.
        for (const TableLine& line : rows) {
            for (const TableBorderEdge& e : line.border_edges) {
                Edge(true, line.position, columns[e.first].position, columns[e.first + e.count].position, e);
            }
        }
        for (const TableLine& line : columns) {
            for (const TableBorderEdge& e : line.border_edges) {
                Edge(false, line.position, rows[e.first].position, rows[e.first + e.count].position, e);
            }
        }
    }

    // Starts from the style's unscaled font each time, so scaling does not build up from cell to
    // cell. It fills in LogFont but selects no font itself.
    void UseStyle(const CTableStyle& style) const {
        context.LogFont = style.LogFont;
        context.LogFont.lfWidth = TruncateToLong(style.LogFont.lfWidth * context.ScaleX);
        context.LogFont.lfHeight = context.FontHeight(style.LogFont.lfHeight);
        context.TextColor = style.TextColor & 0xFFFFFF;
        SetTextColor(context.Dc, context.TextColor);
        SetTextAlign(context.Dc, static_cast<UINT>(style.TextAlignment));
    }

    void Texts() const {
        SetBkMode(context.Dc, TRANSPARENT);
        const auto& rows = Rows();
        const auto& columns = Columns();
        for (size_t r = 0; r + 1 < rows.size(); ++r) {
            if (rows[r + 1].position < clip.top) continue;
            if (rows[r].position > clip.bottom) break;
            // No column has index -1, so the first entry of a row always counts as the start of a
            // cell. Further entries of the same cell must follow directly; they keep the style
            // already set and are drawn with `first` false.
            long previous = -1;
            for (const auto& [c, e] : storage.Contents[r]) {
                const long x = columns[c].position, y = rows[r].position;
                // Only cells starting right of the clip are skipped. One starting left of it is
                // still drawn, as its contents may reach into view.
                if (x > clip.right) continue;
                const bool first = c != previous;
                previous = c;
                if (first) UseStyle(storage.CellStyle(c, static_cast<long>(r)));
                const auto* text = dynamic_cast<const CTextString*>(e.get());
                if (context.Simple || text == nullptr) {
                    e->DrawInCell(context, x, y, first);
                    continue;
                }
                // The reference point goes through the mapping; the entry adds its own position
                // back, so the corner handed over is the mapped point less that position.
                long p[2] = {Clamp(int64_t{x} + text->Position.x), Clamp(int64_t{y} + text->Position.y)};
                Map(p, 1);
                // With x 100 and Position.x 5, the point 105 is mapped; if that gives 210, 205 is
                // handed over and the entry's own 5 brings it back to 210.
                e->DrawInCell(context, Clamp(int64_t{p[0]} - text->Position.x), Clamp(int64_t{p[1]} - text->Position.y),
                              first);
            }
        }
    }
};

}  // namespace

void DrawTable(const CTableStorage& storage, const RECT& extent, const RECT& clip, CTextDrawContext& context,
               IKqDescriptorNative* descriptor, const TableGridPen& grid) {
    const Painter paint{storage, extent, clip, context, descriptor};
    if (grid.Shown) {
        context.LogPen = LOGPEN{static_cast<UINT>(grid.Style), POINT{grid.Width, 0}, grid.Color & 0xFFFFFF};
        context.SelectPen();
        SetBkMode(context.Dc, TRANSPARENT);
        paint.GridLines(true);
        paint.GridLines(false);
    }
    // The null pen keeps outlines off the background fills. Backgrounds must therefore come before
    // Borders, which selects visible pens.
    context.LogPen = LOGPEN{PS_NULL, POINT{0, 0}, 0};
    context.SelectPen();
    paint.Backgrounds();
    // A hatched background may have left the mode opaque, which would fill the gaps of dashed
    // borders with its colour.
    SetBkMode(context.Dc, TRANSPARENT);
    paint.Borders();
    paint.Texts();
}
