/*
 * Turns run lists, which store each image line as start/end pairs, into pictures for drawing, and
 * also resamples or rotates pictures that are already pixels. The run renderers read their lists
 * through ForEachRun and stop early at the right edge, so the runs of a line must be in ascending
 * order. One-bit pictures start at 0 and get their ink through SetBits, while 8-bit pictures start
 * at 255 and are darkened. RenderRunsBanded passes its result on band by band to a sink, and the
 * other renderers build the whole picture in memory. Nothing is kept between calls: all state
 * lives in the arguments and in locals.
 */
#include "raster/raster_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Value i of a stored list, read in place (lists are little-endian).
inline uint32_t ListValue(const uint8_t* list, bool wide, size_t i) noexcept {
    // Values are put together byte by byte, so the list needs no alignment and the host's byte
    // order does not matter.
    if (wide) {
        const uint8_t* p = list + i * 4;
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
    const uint8_t* p = list + i * 2;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

// Calls f(start, end) for the runs of one line in order until f answers false.
template <class F>
void ForEachRun(const RunTable& table, int32_t line, F&& f) {
    // A line outside the table counts as blank, so callers may pass line numbers that lie above or
    // below the image.
    if (line < 0 || static_cast<size_t>(line) >= table.lines.size()) return;
    const RunLineBytes& list = table.lines[static_cast<size_t>(line)];
    if (list.empty()) return;
    const size_t count = list.size() / RunValueSize(table.wide);
    const uint32_t terminator = RunTerminator(table.wide);
    // The bound i + 1 < count keeps the end value inside the list even when the count is odd. Five
    // values are two pairs and a terminator: i takes 0 and 2, and 4 already fails. The terminator
    // is looked for only where a start is expected.
    for (size_t i = 0; i + 1 < count; i += 2) {
        const uint32_t start = ListValue(list.data(), table.wide, i);
        if (start == terminator) return;
        if (!f(start, ListValue(list.data(), table.wide, i + 1))) return;
    }
}

bool HasRuns(const RunTable& table, int32_t line) noexcept {
    return line >= 0 && static_cast<size_t>(line) < table.lines.size() && !table.lines[static_cast<size_t>(line)].empty();
}

// Sets the bits a .. b - 1 of a 1-bit row (a < b).
void SetBits(uint8_t* row, int32_t a, int32_t b) noexcept {
    // The leftmost pixel is the highest bit. For a = 3 and b = 12 the bytes are 0 and 1, head is
    // 0x1F (bits 3 to 7) and tail is 0xF0 (bits 8 to 11), nine bits in all. With a == b the last
    // byte would be taken from the bit before a, hence the rule a < b.
    int32_t first = a >> 3;
    const int32_t last = (b - 1) >> 3;
    const uint8_t head = static_cast<uint8_t>(0xFFu >> (a & 7));
    const uint8_t tail = static_cast<uint8_t>(0xFFu << (7 - ((b - 1) & 7)));
    // Within one byte both masks must hold at once: a = 2 and b = 5 give 0x3F & 0xF8 = 0x38, which
    // is bits 2 to 4.
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first++] |= head;
    if (last > first) std::memset(row + first, 0xFF, static_cast<size_t>(last - first));
    row[last] |= tail;
}

int32_t Percent(int64_t part, int64_t whole) noexcept {
    // The product is formed in 64 bits so that large line counts do not overflow, and the result
    // is rounded down. An empty whole counts as finished and also avoids the division by zero.
    return whole > 0 ? static_cast<int32_t>(part * 100 / whole) : 100;
}

}  // namespace

RasterImage RasterImage::Make(int32_t width, int32_t height, int32_t bpp, uint8_t fill) {
    RasterImage image;
    image.width = width;
    image.height = height;
    image.bpp = bpp;
    // Rows are padded to whole 32-bit units, as DIB rows are: 33 pixels of 1 bit take 8 bytes, 10
    // pixels of 8 bits take 12. Width and height must not be negative, because the casts to
    // unsigned types would turn them into huge sizes.
    image.pitch = static_cast<size_t>((static_cast<uint64_t>(width) * static_cast<uint64_t>(bpp) + 31) / 32 * 4);
    image.pixels.assign(image.pitch * static_cast<size_t>(height), fill);
    return image;
}

uint32_t RasterInkColor(uint32_t fore, uint32_t back, bool keep_draw_color) noexcept {
    // Ink in the colour of the background would be invisible, so it becomes the inverse of the
    // background: white on white turns to black. The comparison ignores the top byte, but a fore
    // colour that is kept is returned with its top byte unchanged.
    if (!keep_draw_color && (fore & 0xFFFFFF) == (back & 0xFFFFFF)) return ~back & 0xFFFFFF;
    return fore;
}

bool IsDarkColor(uint32_t color) noexcept {
    // All three channels must pass, so a strong pure red is not dark. The limits are strict: 29
    // counts as dark and 30 does not, just as 241 counts as light in IsLightColor and 240 does
    // not.
    return (color & 0xFF) < 30 && ((color >> 8) & 0xFF) < 30 && ((color >> 16) & 0xFF) < 30;
}

bool IsLightColor(uint32_t color) noexcept {
    return (color & 0xFF) > 240 && ((color >> 8) & 0xFF) > 240 && ((color >> 16) & 0xFF) > 240;
}

// The table ends at index 254. Index 255, the value the 8-bit run pictures start with, gets no
// level here, so the caller has to supply the colour of untouched background. A device that is not
// deep gets three levels, with steps at 64 and 160.
std::array<uint8_t, 255> GrayPaletteLevels(bool deep_device, bool inverted) noexcept {
    std::array<uint8_t, 255> levels{};
    for (int i = 0; i < 255; ++i) {
        if (deep_device) {
            levels[static_cast<size_t>(i)] = static_cast<uint8_t>(inverted ? 255 - i : i);
        } else if (i < 64) {
            levels[static_cast<size_t>(i)] = inverted ? 255 : 0;
        } else if (i < 160) {
            levels[static_cast<size_t>(i)] = inverted ? 192 : 128;
        } else {
            levels[static_cast<size_t>(i)] = inverted ? 128 : 192;
        }
    }
    return levels;
}

BandLayout BandLayoutFor(int32_t dest_width, int32_t dest_height) noexcept {
    BandLayout layout;
    const auto rows_for = [dest_height](size_t bytes) {
        int64_t rows = std::min<int64_t>(dest_height, 200);
        // Starts from at most 200 rows and cuts the number down when they would fill kBandBytes or
        // more.
        if (static_cast<uint64_t>(rows) * bytes >= kBandBytes) rows = static_cast<int64_t>(kBandBytes / bytes);
        // A row wider than the whole band still needs one row to draw in.
        return static_cast<int32_t>(std::max<int64_t>(rows, 1));
    };
    int64_t row_bytes = (static_cast<int64_t>(dest_width) + 7) / 8;
    // Two row sizes are kept side by side: row_bytes is rounded to 2 bytes, pitch to 4. A width of
    // 33 gives 5 bytes, so row_bytes is 6 and pitch is 8. The pitch formula must agree with
    // RasterImage::Make for 1 bit, since picture_rows is computed from it.
    row_bytes += row_bytes & 1;
    layout.row_bytes = static_cast<int32_t>(row_bytes);
    layout.band_rows = rows_for(static_cast<size_t>(row_bytes));
    layout.pitch = static_cast<size_t>((static_cast<uint64_t>(dest_width) + 31) / 32 * 4);
    layout.picture_rows = rows_for(layout.pitch);
    return layout;
}

bool BandedNeedsDirect(int32_t image_width, double sx) noexcept {
    if (image_width <= 0) return false;
    // The limit is 32768 / image_width rounded down, about the scale at which the scaled width in
    // 16.16 fixed point reaches 2^31. For a width of 1000 it is 32, so a scale of 32.5 needs the
    // direct way and 31.9 does not. Above a width of 32768 the limit is 0 and any scale from 0 up
    // answers true.
    const int64_t limit = (int64_t{1} << 31) / (static_cast<int64_t>(image_width) * 65536);
    return std::trunc(sx) >= static_cast<double>(limit);
}

// Walks the source lines downwards, paints their runs into one reusable band, and calls the sink
// whenever a line no longer fits. The sink gets the band, its first destination row, the number of
// valid rows and the percentage, and answers true to abort. A source.y equal to the height is
// accepted and gives blank rows.
RenderStatus RenderRunsBanded(const RunRenderArgs& args, const BandSink& sink) {
    const RunTable& runs = *args.runs;
    const int32_t height = args.image_height;
    if (args.source.y > height) return RenderStatus::InvalidArgument;
    const int32_t dw = args.dest.width, dh = args.dest.height;
    if (dw <= 0 || dh <= 0) return RenderStatus::Ok;
    const BandLayout layout = BandLayoutFor(dw, dh);
    const int32_t rows = layout.picture_rows;
    RasterImage band = RasterImage::Make(dw, rows, 1, 0);

    // The thickness of a line is the vertical scale rounded up past its whole part, so that
    // enlarged lines touch. With sy = 2.5, t is 3 and half is 1, and a line at row 5 covers rows 4
    // to 6. At sy = 1.0 and below, a line is one row thick.
    int32_t t = static_cast<int32_t>(std::trunc(args.sy));
    if (args.sy > 1.0) ++t;
    const int32_t half = t / 2;
    const int32_t thickness = t == 0 ? 1 : t;
    const int64_t step = static_cast<int64_t>(args.sx * 65536.0);
    const int64_t sx0 = args.source.x;

    bool aborted = false;
    int32_t band_start = 0;
    int32_t counted_row = -1, count = 0;
    double acc = 0.0;
    int32_t y = std::max(args.source.y, 0);
    // A band is drawn up to the row where the next one starts; the rows from there on move to
    // the top of the next band, so that no row is drawn twice (a raster operation such as
    // SRCINVERT would undo itself) and none is lost.
    const auto flush = [&](int32_t line, int32_t new_start) {
        const int32_t drawn = std::clamp(new_start - band_start, 0, rows);
        const bool abort = sink(band, band_start, drawn, Percent(line, height));
        for (int32_t r = 0; r < rows; ++r) {
            if (r + drawn < rows) {
                // The two rows are never the same one. A flush happens only when c1 passes the end
                // of the band, and c1 - c0 is at most rows, so c0 lies beyond band_start and drawn
                // is at least 1. Going upwards in r reads each row before it is overwritten.
                std::memcpy(band.Row(r), band.Row(r + drawn), band.pitch);
            } else {
                std::memset(band.Row(r), 0, band.pitch);
            }
        }
        band_start = new_start;
        return abort;
    };
    for (; y <= height - 1 && !aborted; ++y, acc += args.sy) {
        const int32_t yd = static_cast<int32_t>(acc);
        if (yd >= dh) break;
        if (yd != counted_row) {
            counted_row = yd;
            count = 0;
        } else {
            if (count & 1) continue;
            ++count;
        }
        // A line cut by the top edge keeps its lower edge where it belongs.
        const int32_t r0 = std::max(yd - half, 0);
        // The lower edge is computed from the unclipped yd - half, so a line cut at the top
        // becomes thinner instead of sliding down.
        const int32_t r1 = static_cast<int32_t>(std::min<int64_t>(dh, static_cast<int64_t>(yd) - half + thickness));
        // A line thicker than the band is drawn in pieces of at most a band.
        for (int32_t c0 = std::max(r0, band_start); c0 < r1;) {
            const int32_t c1 = std::min(r1, c0 + rows);
            // With 200 rows from 0 and a line covering rows 199 to 201, the flush sends rows 0 to
            // 198, moves row 199 to the top and sets band_start to 199. The line then fits and is
            // painted over what earlier lines left in row 199.
            if (c1 > band_start + rows) {
                aborted = flush(y, c0);
                if (aborted) break;
            }
            ForEachRun(runs, y, [&](uint32_t start, uint32_t end) {
                if (static_cast<int64_t>(end) < sx0) return true;
                const int64_t xs = ((static_cast<int64_t>(start) - sx0) * step) >> 16;
                // Later runs start further right, so the first one beyond the right edge ends the
                // line. Runs left of the window are only skipped, since visible ones may follow.
                if (xs >= dw) return false;
                const int64_t xe = ((static_cast<int64_t>(end) - sx0) * step) >> 16;
                if (xe < 0) return true;
                const int32_t a = static_cast<int32_t>(std::max<int64_t>(xs, 0));
                int32_t b = static_cast<int32_t>(std::min<int64_t>(xe, dw));
                // The run is narrower than a destination pixel. It is widened to one pixel on
                // lines whose top row is even and dropped on the others, which thins out fine
                // detail. With sx = 0.25, a run from 5 to 7 gives 1 and 1. As a is below dw, a + 1
                // still fits the row.
                if (a == b) {
                    if (r0 & 1) return true;
                    b = a + 1;
                }
                for (int32_t r = c0; r < c1; ++r) SetBits(band.Row(r - band_start), a, b);
                return true;
            });
            c0 = c1;
        }
    }
    if (aborted) return RenderStatus::Aborted;
    // The last band may hang over the bottom edge, so only the rows above dh are reported. The
    // sink's answer no longer matters here, because nothing is left to abort.
    const int32_t left = band_start + rows > dh ? dh - band_start : rows;
    if (left > 0) sink(band, band_start, left, Percent(y, height));
    return RenderStatus::Ok;
}

// Paints the whole 1-bit picture at once and maps x in doubles rather than in 16.16 steps. After
// an abort, out holds the lines painted so far. An empty destination still gets a blank picture of
// at least one pixel each way.
RenderStatus RenderRunsDirect(const RunRenderArgs& args, const RasterProgress& progress, RasterImage* out) {
    const RunTable& runs = *args.runs;
    const int32_t height = args.image_height;
    if (args.source.y > height) return RenderStatus::InvalidArgument;
    const int32_t dw = args.dest.width, dh = args.dest.height;
    *out = RasterImage::Make(std::max(dw, 1), std::max(dh, 1), 1, 0);
    if (dw <= 0 || dh <= 0) return RenderStatus::Ok;
    int32_t t = static_cast<int32_t>(std::trunc(args.sy));
    if (args.sy >= 1.0) ++t;
    // A line covers half rows on either side of yd, and at least one on each side. With sy = 4.0,
    // t is 5 and half is 2, so a line at row 8 covers rows 6 to 9.
    const int32_t half = std::max(t / 2, 1);
    const double sx0 = args.source.x;
    double acc = 0.0;
    for (int32_t y = std::max(args.source.y, 0); y <= height - 1; ++y, acc += args.sy) {
        const int32_t yd = static_cast<int32_t>(acc);
        // A line at exactly dh is let through, because its upper half still lies inside the
        // picture.
        if (yd > dh) break;
        if (HasRuns(runs, y) && yd >= -half) {
            const int32_t ra = std::max(yd - half, 0), rb = std::min(dh, yd + half);
            ForEachRun(runs, y, [&](uint32_t start, uint32_t end) {
                if (end < sx0) return true;
                const double xs = std::trunc((start - sx0) * args.sx);
                if (xs >= dw) return false;
                const double xe = std::trunc((end - sx0) * args.sx);
                if (xe < 0) return true;
                const int32_t a = static_cast<int32_t>(std::max(xs, 0.0));
                // Every run that reaches the window gets at least one pixel, unlike in
                // RenderRunsBanded, where thin runs are dropped on odd rows.
                const int32_t b = std::max(static_cast<int32_t>(std::min<double>(xe, dw)), a + 1);
                for (int32_t r = ra; r < rb; ++r) SetBits(out->Row(r), a, b);
                return true;
            });
        }
        const int32_t next = y + 1;
        if (next % 128 == 0 && progress && progress(Percent(next, height))) return RenderStatus::Aborted;
    }
    return RenderStatus::Ok;
}

GrayCell GrayCellFor(const GrayRenderArgs& args) noexcept {
    GrayCell cell;
    // k is the side of the square of source pixels that falls on one destination pixel, and step
    // is what one black source pixel takes away. With sx = 0.25, k is 4 and step is 16, so 16
    // black pixels bring 255 down to 0. Under the fixed-point rule k follows sx, otherwise sy.
    // From k = 17 on the division gives 0, and step is held at 1.
    if (args.fixed_point) {
        const int64_t step = static_cast<int64_t>(args.sx * 65536.0);
        cell.k = step > 0 ? static_cast<int32_t>(std::min<int64_t>(65536 / step, 65536)) : 1;
    } else {
        cell.k = args.sy > 0 ? static_cast<int32_t>(std::min(std::trunc(1.0 / args.sy), 65536.0)) : 1;
    }
    cell.k = std::max(cell.k, 1);
    cell.step = std::max<int32_t>(static_cast<int32_t>(256 / (static_cast<int64_t>(cell.k) * cell.k)), 1);
    return cell;
}

RenderStatus RenderRunsGray(const GrayRenderArgs& args, const RasterProgress& progress, RasterImage* out) {
    const RunTable& runs = *args.runs;
    const int32_t height = args.image_height;
    // A source.y equal to the height is refused here, although the two 1-bit renderers accept it.
    if (args.source.y >= height) return RenderStatus::InvalidArgument;
    const int32_t dw = args.dest.width, dh = args.dest.height;
    *out = RasterImage::Make(std::max(dw, 1), std::max(dh, 1), 8, 255);
    if (dw <= 0 || dh <= 0 || args.sx <= 0 || args.sy <= 0) return RenderStatus::Ok;
    const GrayCell cell = GrayCellFor(args);
    int32_t k = cell.k;
    const int32_t step = cell.step;
    const int64_t fixed_step = static_cast<int64_t>(args.sx * 65536.0);
    const int64_t sx0 = args.source.x;
    // The first source column past the right edge; runs that start there or later end the line.
    const int64_t limit_x = sx0 + static_cast<int64_t>(std::trunc(dw / args.sx));
    // Under the 16-bit rule the columns of the pixels of a run only grow: the pixels of one
    // column are counted at once, from the first source pixel of every column, and the column
    // loses the step that many times (which never goes below 0 either).
    std::vector<int64_t> column_start;
    if (args.fixed_point && fixed_step > 0) {
        // The extra entry at index dw closes the last column. Each entry is a division rounded up:
        // with fixed_step 16384, column 1 starts at (65536 + 16383) / 16384 = 4 pixels after sx0,
        // the first pixel whose shifted product is 1.
        column_start.resize(static_cast<size_t>(dw) + 1);
        for (int64_t c = 0; c <= dw; ++c) {
            column_start[static_cast<size_t>(c)] = sx0 + ((c << 16) + fixed_step - 1) / fixed_step;
        }
    }
    for (int32_t d = 0; d < dh; ++d) {
        if (d % 128 == 0 && progress && progress(Percent(d, dh))) return RenderStatus::Aborted;
        const int64_t s0 = static_cast<int64_t>(std::trunc(d / args.sy)) + args.source.y;
        // The cells reach the image's last line.
        if (s0 + k > height) k = static_cast<int32_t>(std::max<int64_t>(height - s0, 0));
        // Once no source line is left the remaining rows keep 255. k only ever shrinks, which is
        // enough because s0 never goes back.
        if (k < 1) break;
        uint8_t* row = out->Row(d);
        for (int32_t s = static_cast<int32_t>(s0); s < s0 + k; ++s) {
            ForEachRun(runs, s, [&](uint32_t start, uint32_t end) {
                if (start >= limit_x) return false;
                if (end < sx0) return true;
                if (!column_start.empty()) {
                    int64_t p = std::max<int64_t>(start, sx0);
                    int64_t col = ((p - sx0) * fixed_step) >> 16;
                    for (; p < end; ++col) {
                        if (col >= dw) return false;
                        // When the picture is enlarged, some columns hold no source pixel. Their
                        // next equals p, so the loss is 0 and the loop merely moves on to the
                        // following column.
                        const int64_t next = std::min<int64_t>(end, column_start[static_cast<size_t>(col) + 1]);
                        const int64_t loss = (next - p) * step;
                        uint8_t& pixel = row[col];
                        // The subtraction stops at 0; without the test the byte would wrap round
                        // and a fully covered pixel would turn light.
                        pixel = static_cast<uint8_t>(pixel > loss ? pixel - loss : 0);
                        p = next;
                    }
                    return true;
                }
                for (int64_t p = std::max<int64_t>(start, sx0); p < end; ++p) {
                    const int64_t col = args.fixed_point ? ((p - sx0) * fixed_step) >> 16
                                                         : static_cast<int64_t>(std::trunc((p - sx0) * args.sx));
                    if (col >= dw) return false;
                    uint8_t& pixel = row[col];
                    pixel = static_cast<uint8_t>(pixel > step ? pixel - step : 0);
                }
                return true;
            });
        }
    }
    return RenderStatus::Ok;
}

namespace {

// In 4-bit rows the even pixel is in the high nibble. The default case takes whole bytes, so bpp
// must be 16, 24 or 32 there; the unused high bytes of v stay 0.
uint32_t GetPixel(const uint8_t* row, int32_t x, int32_t bpp) noexcept {
    switch (bpp) {
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8:
        return row[x];
    default: {
        uint32_t v = 0;
        std::memcpy(&v, row + static_cast<size_t>(x) * static_cast<size_t>(bpp / 8), static_cast<size_t>(bpp / 8));
        return v;
    }
    }
}

// Rows of 4-bit pictures start zeroed, so nibbles are ORed in.
void PutPixel(uint8_t* row, int32_t x, int32_t bpp, uint32_t v) noexcept {
    switch (bpp) {
    case 4:
        row[x >> 1] |= static_cast<uint8_t>((v & 0xF) << ((x & 1) ? 0 : 4));
        return;
    case 8:
        row[x] = static_cast<uint8_t>(v);
        return;
    default:
        std::memcpy(row + static_cast<size_t>(x) * static_cast<size_t>(bpp / 8), &v, static_cast<size_t>(bpp / 8));
        return;
    }
}

// Walks the samples of destination row j: f(i, u, v) for every pixel.
template <class F>
void WalkRow(const RowEnds& ends, int32_t width, F&& f) {
    // Steps are 1 / width of the way, so the last sample lies one step before the end point: from
    // 0 to 8 in 4 pixels gives 0, 2, 4 and 6.
    const double dx = (ends.x1 - ends.x0) / width, dy = (ends.y1 - ends.y0) / width;
    double u = ends.x0, v = ends.y0;
    for (int32_t i = 0; i < width; ++i, u += dx, v += dy) f(i, u, v);
}

}  // namespace

// Takes the nearest stored pixel for each destination pixel, without blending, so palette indexes
// stay valid. The outside value must be a raw pixel of the source's depth. Rows without an entry
// in rows stay zero.
RasterImage ResamplePixels(const DibPixels& source, int32_t width, int32_t height, const std::vector<RowEnds>& rows,
                           uint32_t outside) {
    RasterImage out = RasterImage::Make(width, height, source.bpp, 0);
    const double w = source.width, h = source.height;
    for (int32_t j = 0; j < height && static_cast<size_t>(j) < rows.size(); ++j) {
        uint8_t* row = out.Row(j);
        WalkRow(rows[static_cast<size_t>(j)], width, [&](int32_t i, double u, double v) {
            uint32_t value = outside;
            // The range is tested before the cast, because truncation would turn -0.5 into 0 and
            // repeat the edge pixel outside the image.
            if (u >= 0 && u < w && v >= 0 && v < h) {
                const int32_t line = static_cast<int32_t>(v);
                const uint8_t* from = source.pixels + static_cast<size_t>(source.height - 1 - line) * source.pitch;
                value = GetPixel(from, static_cast<int32_t>(u), source.bpp);
            }
            PutPixel(row, i, source.bpp, value);
        });
    }
    return out;
}

RasterImage SampleRuns(const RunTable& runs, int32_t image_height, int32_t width, int32_t height,
                       const std::vector<RowEnds>& rows) {
    RasterImage out = RasterImage::Make(width, height, 8, 255);
    const double w = runs.width, h = image_height;
    int32_t cached = -1;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (int32_t j = 0; j < height && static_cast<size_t>(j) < rows.size(); ++j) {
        uint8_t* row = out.Row(j);
        WalkRow(rows[static_cast<size_t>(j)], width, [&](int32_t i, double u, double v) {
            if (!(u >= 0 && u < w && v >= 0 && v < h)) return;
            const int32_t line = static_cast<int32_t>(v);
            // Neighbouring samples often lie on the same source line, so its runs are decoded once
            // and kept until the line changes. The binary search below needs them in ascending
            // order of start.
            if (line != cached) {
                cached = line;
                pairs.clear();
                ForEachRun(runs, line, [&](uint32_t s, uint32_t e) {
                    pairs.emplace_back(s, e);
                    return true;
                });
            }
            // The last run starting at or before u covers it when u is at most its end.
            auto it = std::upper_bound(pairs.begin(), pairs.end(), u,
                                       [](double value, const std::pair<uint32_t, uint32_t>& p) { return value < p.first; });
            if (it != pairs.begin() && u <= std::prev(it)->second) row[i] = 0;
        });
    }
    return out;
}

// Takes the bounding box of four x, y corners and sets only the window fields of args, which
// RenderRunsForward uses to pass over runs and lines outside it.
void ForwardWindow(const double corners[8], int32_t image_height, ForwardRunArgs* args) noexcept {
    double x_min = corners[0], x_max = corners[0], y_min = corners[1], y_max = corners[1];
    for (int i = 1; i < 4; ++i) {
        x_min = std::min(x_min, corners[2 * i]);
        x_max = std::max(x_max, corners[2 * i]);
        y_min = std::min(y_min, corners[2 * i + 1]);
        y_max = std::max(y_max, corners[2 * i + 1]);
    }
    // Converting a double beyond the int64_t range is undefined, so the values are limited before
    // the casts.
    const auto clamp = [](double v) { return std::clamp(v, -4.0e18, 4.0e18); };
    args->x_min = static_cast<int64_t>(std::floor(clamp(x_min)));
    args->x_max = static_cast<int64_t>(std::ceil(clamp(x_max)));
    // The line under the last corner is part of the window.
    args->line_begin = static_cast<int32_t>(std::clamp(std::floor(y_min), 0.0, static_cast<double>(image_height)));
    // line_end is exclusive: with y from 2.3 to 7.0 the lines are 2 to 7 and line_end is 8. Both
    // limits are held between 0 and image_height.
    args->line_end = static_cast<int32_t>(std::clamp(std::floor(y_max) + 1, 0.0, static_cast<double>(image_height)));
}

// Works from source to destination: both ends of a run are mapped through m and the stretch
// between them is marked. Quarter turns fill rectangles, and other angles draw a line of single
// pixels.
RasterImage RenderRunsForward(const ForwardRunArgs& args) {
    const int32_t w = args.width, h = args.height;
    RasterImage out = RasterImage::Make(w, h, 8, 255);
    const int32_t t = args.thickness, half = t / 2;
    const bool gray = args.gray_step > 0;
    const auto mark = [&](int32_t x, int32_t y) {
        uint8_t& p = out.Row(y)[x];
        if (!gray) {
            p = 0;
        } else {
            // In gray mode marks add up, each taking gray_step away, and stop at 1, so 0 appears
            // only in pictures that are not gray.
            p = static_cast<uint8_t>(std::max(static_cast<int32_t>(p) - args.gray_step, 1));
        }
    };
    const auto map = [&](uint32_t x, int32_t line, int64_t* dx, int64_t* dy) {
        // The mapped position is truncated before dest_left and dest_top are taken off, so the
        // rounding does not depend on where the window lies. The limit of 1e9 keeps the conversion
        // to an integer defined.
        const float fx = static_cast<float>(x), fy = static_cast<float>(line);
        *dx = static_cast<int64_t>(std::clamp(args.m[0] * fx + args.m[1] * fy + args.m[2], -1.0e9f, 1.0e9f)) -
              args.dest_left;
        *dy = static_cast<int64_t>(std::clamp(args.m[3] * fx + args.m[4] * fy + args.m[5], -1.0e9f, 1.0e9f)) -
              args.dest_top;
    };
    const bool horizontal = args.rotation == 180 || args.rotation == 0;
    const bool vertical = args.rotation == 90 || args.rotation == 270;
    for (int32_t line = args.line_begin; line < args.line_end; ++line) {
        ForEachRun(*args.runs, line, [&](uint32_t start, uint32_t end) {
            if (static_cast<int64_t>(start) > args.x_max) return false;
            if (static_cast<int64_t>(end) < args.x_min) return true;
            int64_t xs, ys, xe, ye;
            map(start, line, &xs, &ys);
            map(end, line, &xe, &ye);
            if (horizontal) {
                // A turn of 180 degrees swaps the ends of a run, so they are put in order first.
                // Both ends are painted, hence the limit w - 1.
                int64_t a = std::min(xs, xe), b = std::max(xs, xe);
                if (b <= 0 || ys < 0 || ys >= h) return true;
                b = std::min<int64_t>(b, w - 1);
                if (a < 1) a = 0;
                if (a > b) return true;
                int64_t r0 = ys, r1 = ys + 1;
                // Thickening is left out for gray pictures, where marking the neighbouring rows
                // would darken them as well.
                if (!gray && half > 0) {
                    r0 = std::max<int64_t>(ys - half, 0);
                    r1 = std::min<int64_t>(ys + t, h);
                }
                for (int64_t r = r0; r < r1; ++r) {
                    for (int64_t x = a; x <= b; ++x) mark(static_cast<int32_t>(x), static_cast<int32_t>(r));
                }
            } else if (vertical) {
                const int64_t r0 = std::max<int64_t>(std::min(ys, ye), 0), r1 = std::min<int64_t>(std::max(ys, ye), h - 1);
                int64_t c0 = xs, c1 = xs;
                if (!gray && half > 0) {
                    c0 = xs - half;
                    c1 = xs - half + t;
                }
                c0 = std::max<int64_t>(c0, 0);
                c1 = std::min<int64_t>(c1, w - 1);
                for (int64_t r = r0; r <= r1; ++r) {
                    for (int64_t x = c0; x <= c1; ++x) mark(static_cast<int32_t>(x), static_cast<int32_t>(r));
                }
            } else {
                // Bresenham, both ends included.
                int64_t x = xs, y = ys;
                // dy is kept negative, so err carries both distances. From (0, 0) to (3, 1), err
                // starts at 2 and the marks are (0, 0), (1, 0), (2, 1) and (3, 1). Positions
                // outside the picture are stepped through without a mark, so the visible part
                // keeps its slope.
                const int64_t dx = std::llabs(xe - xs), dy = -std::llabs(ye - ys);
                const int64_t step_x = xs < xe ? 1 : -1, step_y = ys < ye ? 1 : -1;
                int64_t err = dx + dy;
                for (;;) {
                    if (x >= 0 && x < w && y >= 0 && y < h) mark(static_cast<int32_t>(x), static_cast<int32_t>(y));
                    if (x == xe && y == ye) break;
                    const int64_t e2 = 2 * err;
                    if (e2 >= dy) {
                        err += dy;
                        x += step_x;
                    }
                    if (e2 <= dx) {
                        err += dx;
                        y += step_y;
                    }
                }
            }
            return true;
        });
    }
    return out;
}

// Goes backwards from each destination pixel to the source pixel it shows, so the result has no
// holes. Pixels that map outside the source keep fill.
RasterImage RotateGray(const RasterImage& source, double angle, int32_t width, int32_t height, int32_t centre_width,
                       int32_t centre_height, uint8_t fill) {
    RasterImage out = RasterImage::Make(width, height, 8, fill);
    const double radians = angle * 0.017453292519943295;
    const double s = std::sin(radians), c = std::cos(radians);
    // The source turns about its exact middle, which may lie between two pixels, while the
    // destination centre is a whole pixel taken from centre_width and centre_height, not from the
    // size of the picture. With both widths 5 and angle 0, i = 0 gives -2 + 2 = 0.
    const double scx = (source.width - 1) * 0.5, scy = (source.height - 1) * 0.5;
    const int32_t cx = (centre_width - 1) / 2, cy = (centre_height - 1) / 2;
    // Positions are floored a hair further on: sin(180) is not 0 in doubles, and a position
    // that should be exactly 2 would otherwise come out 1.9999999999999998.
    constexpr double kBias = 1e-9;
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* row = out.pixels.data() + static_cast<size_t>(j) * out.pitch;
        const double dy = j - cy;
        for (int32_t i = 0; i < width; ++i) {
            const double dx = i - cx;
            const double u = std::floor(dx * c - dy * s + scx + kBias), v = std::floor(dx * s + dy * c + scy + kBias);
            if (u >= 0 && u < source.width && v >= 0 && v < source.height) {
                row[i] = source.pixels[static_cast<size_t>(v) * source.pitch + static_cast<size_t>(u)];
            }
        }
    }
    return out;
}
