// The storage of a raster block: a run table for 1-bit images, a bottom-up DIB pixel buffer
// (optionally packed with zlib) for deeper ones, the image facts and the colour table given at
// creation. Plain C++ with no platform header, so that tools/native-check builds it with the
// sanitizers; the block (kq_raster_block.h) turns its results into HRESULTs.
//
// Every call checks its arguments before it changes anything: a refused call leaves the
// storage as it was. Calls may throw std::bad_alloc; what was complete before stays.
#pragma once

#include "raster/raster_runs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class RasterStorageKind : uint32_t {
    None = 0,    // nothing stored
    Dib = 1,     // 4, 8, 16, 24 or 32 bits per pixel
    Runs16 = 2,  // 1 bit per pixel, narrower than 65,536 pixels: RunLine16 lists
    Runs32 = 3,  // 1 bit per pixel, 65,536 pixels or wider: RunLine32 lists
};

// The data types of the line calls, with the values of the type library's KQ_RASTER_DATA_TYPE.
enum RasterDataType : int32_t {
    kRasterBw = 0,  // bit rows, a set bit is black
    kRasterWb = 1,  // bit rows, a clear bit is black
    kRasterRlc16 = 2,
    kRasterRlc32 = 3,
    kRasterIndex2 = 4,
    kRasterIndex4 = 5,
    kRasterIndex8 = 6,
    kRasterRgb = 7,
    kRasterRgba = 8,
};

enum class RasterStatus { Ok, InvalidArgument, Fail, NotImplemented, OutOfMemory };

// The largest byte count of a DIB row set, and of width x bits per pixel.
inline constexpr uint64_t kMaxRasterBytes = 0x7FFFFFFF;

class RasterStorage {
public:
    // Width, Height or BitsPerPixel zero or negative, a negative colour count, or an image whose
    // bits per row or bytes of rows exceed kMaxRasterBytes: InvalidArgument. Bits per pixel
    // other than 1, 4, 8, 16, 24 and 32: Fail. A colour count of 0 below 9 bits per pixel
    // becomes 2^bpp; colours (when given) holds that many 0x00RRGGBB values. Replaces any
    // previous storage. DIB rows start zeroed.
    RasterStatus Create(int32_t width, int32_t height, int32_t bpp, int32_t dpi_x, int32_t dpi_y, int32_t no_colors,
                        const uint32_t* colors);

    // Writes count lines from line start (0 = top), each bytes_per_line bytes of lines. DIB
    // storage: the first bytes_per_line bytes of each row (at most the pitch), packed pixels
    // unpacked for good first. Run storage: RLC lists of the storage's width (each checked: one
    // bad list refuses the call, nothing stored) or bit rows of at least Width bits; other data
    // types store nothing and succeed. An all-white bit row clears its line.
    RasterStatus AddScanlines(int32_t type, int32_t start, int32_t count, int32_t bytes_per_line,
                              const uint8_t* lines);
    // Reads lines back. DIB storage: count rows of bytes_per_line bytes. Run storage: one line's
    // list in its own width (a line without list as one terminator pair); bit rows are not
    // offered (NotImplemented); other data types write nothing and succeed. A buffer smaller
    // than what would be written: OutOfMemory, nothing written.
    RasterStatus GetScanlines(int32_t type, int32_t start, int32_t count, int32_t bytes_per_line, uint8_t* lines);
    // The data type and pitch (0 for runs); 16-bit DIBs leave type as it is. No storage: Fail.
    RasterStatus GetInfo(int32_t* type, int32_t* pitch) const;

    // The run end nearest in list order to x on line y (or, for a line without runs, on the
    // first line with runs among y - dist .. y + dist - 1), within dist. Only 16-bit runs are
    // searched: DIB storage NotImplemented, other storage Fail; no run end within reach, or
    // snap_type without the end-point bit (2): Fail.
    RasterStatus Snap(int32_t x, int32_t y, int32_t snap_type, int32_t dist, int32_t* snap_x) const;

    // Turns the image counterclockwise by 90, 180 or 270 degrees (else InvalidArgument), with
    // width and height, and the two resolutions, exchanged by a quarter turn. Run storage takes
    // 32-bit runs exactly when the new width is 65,536 or more. DIB storage ends up unpacked.
    // Fail when the turned DIB would be too large. Without storage: Ok, nothing changes.
    RasterStatus Rotate(int angle);

    // Packs the DIB pixels when they pack into half their size; Ok also when they do not.
    RasterStatus Pack();
    // Makes the unpacked pixels available; the packed copy stays. Fail when it cannot be read.
    RasterStatus Unpack();
    // Drops the unpacked copy while a packed one exists.
    void ReleaseUnpacked() noexcept;
    // The unpacked pixels for writing; a packed copy is dropped first, so the written pixels
    // are the only ones. Null without DIB storage or when the packed pixels cannot be read.
    uint8_t* WritablePixels();

    RasterStorageKind Kind() const noexcept { return kind_; }
    bool Empty() const noexcept { return kind_ == RasterStorageKind::None; }
    int32_t Width() const noexcept { return width_; }
    int32_t Height() const noexcept { return height_; }
    int32_t BitsPerPixel() const noexcept { return bpp_; }
    int32_t DpiX() const noexcept { return dpi_x_; }
    int32_t DpiY() const noexcept { return dpi_y_; }
    int32_t NoColors() const noexcept { return no_colors_; }
    // The colours given at creation (NoColors of them, or none when no table was given).
    const std::vector<uint32_t>& Colors() const noexcept { return colors_; }
    // 2^bpp for 4- and 8-bit DIB storage, else 0.
    int32_t PaletteEntries() const noexcept { return palette_entries_; }
    // The DIB's colour table: PaletteEntries() values, the given colours first, then zeros.
    std::vector<uint32_t> DibColorTable() const;
    size_t Pitch() const noexcept { return pitch_; }
    size_t ImageSize() const noexcept { return pitch_ * static_cast<size_t>(height_); }
    bool IsPacked() const noexcept { return is_packed_; }
    size_t PackedSize() const noexcept { return packed_.size(); }
    // Unpacked pixels, bottom row first; null when only the packed copy exists.
    const uint8_t* Pixels() const noexcept { return pixels_.empty() ? nullptr : pixels_.data(); }
    const RunTable& Runs() const noexcept { return runs_; }
    // The data type of this storage's lines in the line calls (16-bit DIBs: kRasterRgb).
    int32_t LineDataType() const noexcept;

private:
    RasterStatus AddRunLines(int32_t type, int32_t start, int32_t count, int32_t bytes_per_line,
                             const uint8_t* lines);
    RasterStatus GetRunLine(int32_t type, int32_t start, int32_t count, int32_t bytes_per_line, uint8_t* lines) const;

    RasterStorageKind kind_ = RasterStorageKind::None;
    int32_t width_ = 0, height_ = 0, bpp_ = 0, dpi_x_ = 0, dpi_y_ = 0;
    int32_t no_colors_ = 0;
    std::vector<uint32_t> colors_;
    int32_t palette_entries_ = 0;
    size_t pitch_ = 0;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> packed_;
    bool is_packed_ = false;
    RunTable runs_;
};

// The resolution of a DIB's pixels per metre in dots per inch, rounded half up and truncated.
int32_t DpiFromPelsPerMeter(int32_t pels_per_meter) noexcept;
// Whether the rows of a 1-bit DIB are inverted before they are stored as KQ_RASTER_WB rows:
// when colour 0 is lighter than colour 1 in each of red, green and blue, so that the darker
// colour becomes black. Colours are 0x00RRGGBB; fewer than two: no.
bool InvertMonoRows(const uint32_t* colors, size_t count) noexcept;
