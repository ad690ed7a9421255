// The pictures a raster block draws, built in memory before any device is touched: the
// unrotated run renderers (banded and direct 1-bit pictures, scale-to-gray 8-bit pictures),
// the gray palette, and the rotated, mirrored and projected pictures (DIB resampling, run
// images mapped forward or sampled backward, the turn of an 8-bit image by an angle). Plain
// C++ with no platform header, so that tools/native-check builds it with the sanitizers; the
// block's drawing (raster_draw.cpp) hands the pictures to GDI.
//
// Every picture is a RasterImage: rows bottom-up in memory, as a DIB holds them, each padded
// to a multiple of 4 bytes, addressed by Row(y) with y = 0 the top row. In 1-bit pictures a
// set bit is ink (most significant bit first). Run tables are checked when they are stored
// (raster_runs.h), so the renderers read them without further checks.
#pragma once

#include "raster/raster_runs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct RasterImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bpp = 0;
    size_t pitch = 0;
    std::vector<uint8_t> pixels;  // height x pitch bytes, bottom row first

    // width x height pixels of bpp bits, every byte set to fill. Throws std::bad_alloc.
    static RasterImage Make(int32_t width, int32_t height, int32_t bpp, uint8_t fill);
    uint8_t* Row(int32_t y) noexcept { return pixels.data() + static_cast<size_t>(height - 1 - y) * pitch; }
    const uint8_t* Row(int32_t y) const noexcept {
        return pixels.data() + static_cast<size_t>(height - 1 - y) * pitch;
    }
    bool Bit(int32_t x, int32_t y) const noexcept { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
};

// A rectangle of device or image pixels: left, top, width, height.
struct RasterRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

enum class RenderStatus { Ok, Aborted, InvalidArgument, Fail };

// Called with a percentage; answers true to abort.
using RasterProgress = std::function<bool(int32_t percent)>;

// ---- Colours (0x00BBGGRR, as GDI's COLORREF) ----

// The colour runs are drawn in: fore, except that when keep_draw_color is false and fore
// equals back in red, green and blue, the inverse of back.
uint32_t RasterInkColor(uint32_t fore, uint32_t back, bool keep_draw_color) noexcept;
// Whether red, green and blue of a colour are all below 30 (a dark paper turns the gray
// palette round) or all above 240 (an ink too light to shade in gray).
bool IsDarkColor(uint32_t color) noexcept;
bool IsLightColor(uint32_t color) noexcept;
// The gray levels of palette entries 0 .. 254: on a device of more than 8 bits per pixel
// entry i is i (255 - i inverted); otherwise four levels, 0, 128, 192 (255, 192, 128 inverted).
std::array<uint8_t, 255> GrayPaletteLevels(bool deep_device, bool inverted) noexcept;

// ---- Unrotated run renderers ----

// The band of the banded renderer: rows of row_bytes ((width + 7) / 8, made even) and at most
// 200 rows; a band of kBandBytes or more is cut to kBandBytes / row bytes. The picture's own
// rows are DIB rows (pitch, a multiple of 4), so its rows come from the pitch in the same way
// and the band never holds more than kBandBytes.
inline constexpr size_t kBandBytes = 51200;
struct BandLayout {
    int32_t row_bytes = 0;
    int32_t band_rows = 0;  // from row_bytes
    size_t pitch = 0;
    int32_t picture_rows = 0;  // from pitch
};
BandLayout BandLayoutFor(int32_t dest_width, int32_t dest_height) noexcept;

// What the banded and direct renderers read.
struct RunRenderArgs {
    const RunTable* runs = nullptr;
    int32_t image_height = 0;
    RasterRect dest;    // only width and height are used: rows count from the destination's top
    RasterRect source;  // x and y: the image pixel at the destination's corner
    double sx = 1, sy = 1;
};

// One full band of the banded renderer: the picture (its rows from the band's first row),
// the destination row it starts at, the rows to draw of it and the progress of the draw.
// Answers true to abort.
using BandSink = std::function<bool(const RasterImage& band, int32_t band_start, int32_t rows, int32_t percent)>;

// Banded 1-bit rendering of 16-bit runs (32-bit ones too). Source lines map to destination
// rows at sy per line, each line t = trunc(sy) (+ 1 above 1.0) rows thick centred by t / 2;
// of several lines on one row only the first two are drawn; x is mapped in 16.16 fixed point;
// a run narrower than a pixel shows on even rows only. A line thicker than a band is split
// over as many bands as it needs. Each full band goes to sink (whose answer is the abort
// check), then the rest with the final percentage (its answer not consulted). InvalidArgument
// for a source top beyond the image; Aborted after the band whose sink asked for it.
RenderStatus RenderRunsBanded(const RunRenderArgs& args, const BandSink& sink);
// Whether the banded renderer hands the draw to the direct one: the 16.16 products would not
// stay below 2^31.
bool BandedNeedsDirect(int32_t image_width, double sx) noexcept;

// Direct 1-bit rendering of the whole destination (x mapped in doubles, lines half = t / 2
// rows either side, at least 1). Progress after every 128th line; an abort stops the lines
// and *out keeps what was drawn.
RenderStatus RenderRunsDirect(const RunRenderArgs& args, const RasterProgress& progress, RasterImage* out);

// What the gray renderers read besides that of the 1-bit ones: the 16-bit rule (cell from sx
// in 16.16) or the 32-bit one (cell from 1 / sy, x in doubles).
struct GrayRenderArgs : RunRenderArgs {
    bool fixed_point = true;  // the 16-bit rule
};
// The cell edge and gray step of a gray rendering.
struct GrayCell {
    int32_t k = 1;
    int32_t step = 1;
};
GrayCell GrayCellFor(const GrayRenderArgs& args) noexcept;
// Scale-to-gray: an 8-bit picture of the destination, every pixel starting at 255 and losing
// the step (never below 0) for every source ink pixel mapped onto it; the cells reach the
// image's last line. Progress before every 128th row. InvalidArgument for a source top at or
// beyond the image.
RenderStatus RenderRunsGray(const GrayRenderArgs& args, const RasterProgress& progress, RasterImage* out);

// ---- Rotated, mirrored and projected pictures ----

// A destination row's ends mapped back into the image: (x0, y0) for its left pixel, (x1, y1)
// for the point just past its right one, so that the row's width of steps spans it.
struct RowEnds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The source pixels of a DIB: bottom-up rows of pitch bytes.
struct DibPixels {
    int32_t width = 0, height = 0, bpp = 0;
    size_t pitch = 0;
    const uint8_t* pixels = nullptr;
};
// Nearest-neighbour resampling: destination pixel i of row j samples u = x0 + i dx, v = y0 +
// i dy (dx, dy the row's steps over its width); a sample inside the image takes the pixel of
// column trunc(u), line trunc(v), any other the outside value (an index, a 5-5-5 value, or
// 0x00RRGGBB for 24 and 32 bits). rows holds one entry per destination row. bpp 4, 8, 16, 24
// or 32.
RasterImage ResamplePixels(const DibPixels& source, int32_t width, int32_t height, const std::vector<RowEnds>& rows,
                           uint32_t outside);

// Backward sampling of a run image into an 8-bit picture: a sample inside the image is ink (0)
// when a run of its line covers it (the run's end value included), else it stays 255.
RasterImage SampleRuns(const RunTable& runs, int32_t image_height, int32_t width, int32_t height,
                       const std::vector<RowEnds>& rows);

// Forward mapping of a run image into an 8-bit picture: the run ends mapped by the forward
// matrix (m[0] x + m[1] y + m[2], m[3] x + m[4] y + m[5] in single precision, less the
// destination's corner) and joined. A turn of 0 or 180 degrees (mirrors and the unturned
// image) fills each run as a horizontal band thickness rows high, 90 and 270 degrees as a
// vertical band thickness columns wide, any other angle as a one-pixel line. Ink pixels are
// set to 0, or, with a gray step, lowered by it (to 1 at the least).
struct ForwardRunArgs {
    const RunTable* runs = nullptr;
    int32_t image_height = 0;
    float m[6] = {1, 0, 0, 0, 1, 0};
    int32_t dest_left = 0, dest_top = 0;
    int32_t width = 0, height = 0;
    // The source window: columns x_min .. x_max, lines line_begin .. line_end - 1.
    int64_t x_min = 0, x_max = 0;
    int32_t line_begin = 0, line_end = 0;
    int32_t rotation = 0;   // |rounded angle| in degrees
    int32_t thickness = 0;  // trunc(2 x length of a mapped unit)
    int32_t gray_step = 0;  // 0: ink mode
};
RasterImage RenderRunsForward(const ForwardRunArgs& args);
// The source window of a forward mapping from the four destination corners mapped back into
// the image (x, y pairs): the columns and the lines between their extremes, the lines cut to
// the image.
void ForwardWindow(const double corners[8], int32_t image_height, ForwardRunArgs* args) noexcept;

// An 8-bit picture turned by angle degrees about its centre into a width x height one
// (centre ((centre_width - 1) / 2, (centre_height - 1) / 2)); pixels outside the turned
// picture take fill.
RasterImage RotateGray(const RasterImage& source, double angle, int32_t width, int32_t height, int32_t centre_width,
                       int32_t centre_height, uint8_t fill);
