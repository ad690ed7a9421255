/*
 * Holds one image either as a run list per line or as bottom-up DIB pixels with an optional zlib
 * copy, and moves lines in and out of it. Create picks the form from the bit depth, and the line
 * calls branch on kind_ to reach the run helpers or the pixel rows. DIB pixels live in pixels_, in
 * packed_ or in both: an empty pixels_ means that Unpack has to restore them, and is_packed_ says
 * that packed_ holds the current image. Code that changes pixels must therefore drop the packed
 * copy, as WritablePixels and Rotate do.
 */
#include "raster/raster_storage.h"

#include "raster/raster_rotate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

bool IsDibDepth(int32_t bpp) noexcept { return bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// start and count name lines inside an image of height lines.
bool LinesInside(int32_t start, int32_t count, int32_t height) noexcept {
    // The sum is made in 64 bits because start 2147483647 plus count 1 would overflow int32_t. A
    // count of 0 passes even with start equal to height, so callers must not index a line before
    // they know that count is above 0.
    return start >= 0 && count >= 0 && static_cast<int64_t>(start) + count <= height;
}

void PutTerminatorPair(uint8_t* out, bool wide) noexcept { std::memset(out, 0xFF, 2 * RunValueSize(wide)); }

}  // namespace

RasterStatus RasterStorage::Create(int32_t width, int32_t height, int32_t bpp, int32_t dpi_x, int32_t dpi_y,
                                   int32_t no_colors, const uint32_t* colors) {
    if (width <= 0 || height <= 0 || bpp <= 0 || no_colors < 0) return RasterStatus::InvalidArgument;
    if (bpp != 1 && !IsDibDepth(bpp)) return RasterStatus::Fail;
    const uint64_t row_bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bpp);
    const uint64_t pitch = RasterPitch(static_cast<uint64_t>(width), static_cast<uint64_t>(bpp));
    // Bits per row have a limit of their own: 100,000,000 pixels at 24 bits make 2,400,000,000
    // bits, above 2,147,483,647, and are refused even for a single row.
    if (row_bits > kMaxRasterBytes) return RasterStatus::InvalidArgument;
    // 1-bit images are held as runs, but their rows as bits must fit as well: a save filter or a
    // DIB handed out may need them.
    if (pitch * static_cast<uint64_t>(height) > kMaxRasterBytes) return RasterStatus::InvalidArgument;

    // Everything is built in a local object and moved into place at the end, so an allocation that
    // throws leaves the previous storage intact.
    RasterStorage next;
    next.width_ = width;
    next.height_ = height;
    next.bpp_ = bpp;
    next.dpi_x_ = dpi_x;
    next.dpi_y_ = dpi_y;
    // With a count of 0, 8 bits per pixel gives 256 and 1 bit gives 2, while 16 bits keeps 0. The
    // copy below reads this adjusted count, so a caller passing 0 together with a table must
    // supply all 2^bpp values.
    next.no_colors_ = no_colors == 0 && bpp < 9 ? 1 << bpp : no_colors;
    if (next.no_colors_ > 0 && colors) next.colors_.assign(colors, colors + next.no_colors_);
    if (bpp == 1) {
        next.kind_ = static_cast<uint32_t>(width) >= kWideRunWidth ? RasterStorageKind::Runs32
                                                                  : RasterStorageKind::Runs16;
        next.runs_.wide = next.kind_ == RasterStorageKind::Runs32;
        next.runs_.width = static_cast<uint32_t>(width);
        // Every line starts as an empty list, which stands for a line without runs and is read
        // back as a terminator pair.
        next.runs_.lines.resize(static_cast<size_t>(height));
    } else {
        next.kind_ = RasterStorageKind::Dib;
        next.palette_entries_ = bpp == 4 || bpp == 8 ? 1 << bpp : 0;
        next.pitch_ = static_cast<size_t>(pitch);
        next.pixels_.assign(next.pitch_ * static_cast<size_t>(height), 0);
    }
    *this = std::move(next);
    return RasterStatus::Ok;
}

RasterStatus RasterStorage::AddScanlines(int32_t type, int32_t start, int32_t count, int32_t bytes_per_line,
                                         const uint8_t* lines) {
    if (kind_ == RasterStorageKind::None) return RasterStatus::Fail;
    if (!LinesInside(start, count, height_) || !lines || bytes_per_line < 0) return RasterStatus::InvalidArgument;
    if (kind_ != RasterStorageKind::Dib) return AddRunLines(type, start, count, bytes_per_line, lines);

    // Checked before WritablePixels, so that a refused call does not cost the storage its packed
    // copy. A line shorter than the pitch is accepted and leaves the rest of its row unchanged.
    if (static_cast<size_t>(bytes_per_line) > pitch_) return RasterStatus::InvalidArgument;
    uint8_t* pixels = WritablePixels();
    if (!pixels) return RasterStatus::Fail;
    for (int32_t i = 0; i < count; ++i) {
        const size_t row = static_cast<size_t>(height_ - 1 - (start + i));
        std::memcpy(pixels + row * pitch_, lines + static_cast<size_t>(i) * bytes_per_line,
                    static_cast<size_t>(bytes_per_line));
    }
    return RasterStatus::Ok;
}

RasterStatus RasterStorage::AddRunLines(int32_t type, int32_t start, int32_t count, int32_t bytes_per_line,
                                        const uint8_t* lines) {
    const bool wide = runs_.wide;
    const size_t line_bytes = static_cast<size_t>(bytes_per_line);
    if (type == kRasterBw || type == kRasterWb) {
        // The bits are counted in 64-bit arithmetic. A width of 10 needs two bytes: one byte gives
        // 8 bits and is refused, two give 16 and pass.
        if (static_cast<uint64_t>(line_bytes) * 8 < static_cast<uint64_t>(width_)) {
            return RasterStatus::InvalidArgument;
        }
        for (int32_t i = 0; i < count; ++i) {
            runs_.lines[static_cast<size_t>(start + i)] =
                RowToRuns(lines + static_cast<size_t>(i) * line_bytes, runs_.width, type == kRasterBw, wide);
        }
        return RasterStatus::Ok;
    }
    if (type != (wide ? kRasterRlc32 : kRasterRlc16) || line_bytes < 2 * RunValueSize(wide)) return RasterStatus::Ok;
    // All lists are checked in a pass of their own, so a bad list at the end of the call is found
    // before the first line is overwritten.
    for (int32_t i = 0; i < count; ++i) {
        if (!IsValidRunList(lines + static_cast<size_t>(i) * line_bytes, line_bytes, wide, runs_.width)) {
            return RasterStatus::InvalidArgument;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* list = lines + static_cast<size_t>(i) * line_bytes;
        // The full line_bytes are kept as the list, and this stored size is what GetRunLine later
        // demands of the reader's buffer.
        runs_.lines[static_cast<size_t>(start + i)].assign(list, list + line_bytes);
    }
    return RasterStatus::Ok;
}

RasterStatus RasterStorage::GetScanlines(int32_t type, int32_t start, int32_t count, int32_t bytes_per_line,
                                         uint8_t* lines) {
    if (!LinesInside(start, count, height_) || !lines || bytes_per_line < 0) return RasterStatus::InvalidArgument;
    // Without storage height_ is 0, so only start 0 with count 0 gets past the range check to this
    // Ok.
    if (kind_ == RasterStorageKind::None) return RasterStatus::Ok;
    if (kind_ != RasterStorageKind::Dib) return GetRunLine(type, start, count, bytes_per_line, lines);

    if (static_cast<size_t>(bytes_per_line) > pitch_) return RasterStatus::InvalidArgument;
    // Unpacking for a read keeps the packed copy, as the pixels do not change. Both copies then
    // stay in memory until ReleaseUnpacked or a write drops one.
    if (Unpack() != RasterStatus::Ok) return RasterStatus::Fail;
    for (int32_t i = 0; i < count; ++i) {
        const size_t row = static_cast<size_t>(height_ - 1 - (start + i));
        std::memcpy(lines + static_cast<size_t>(i) * bytes_per_line, pixels_.data() + row * pitch_,
                    static_cast<size_t>(bytes_per_line));
    }
    return RasterStatus::Ok;
}

RasterStatus RasterStorage::GetRunLine(int32_t type, int32_t start, int32_t count, int32_t bytes_per_line,
                                       uint8_t* lines) const {
    const bool wide = runs_.wide;
    if (type == kRasterBw || type == kRasterWb) return RasterStatus::NotImplemented;
    // The count of 0 must be answered before runs_.lines is indexed, since start may then equal
    // the height, one past the last line.
    if (type != (wide ? kRasterRlc32 : kRasterRlc16) || count == 0) return RasterStatus::Ok;
    const size_t buffer = static_cast<size_t>(bytes_per_line);
    const RunLineBytes& list = runs_.lines[static_cast<size_t>(start)];
    // An empty list still needs room for the terminator pair that is written in its place.
    const size_t needed = list.empty() ? 2 * RunValueSize(wide) : list.size();
    // 16-bit runs refuse several lines before they look at the buffer, 32-bit runs after.
    if (!wide && !list.empty() && count > 1) return RasterStatus::InvalidArgument;
    if (buffer < needed) return RasterStatus::OutOfMemory;
    if (list.empty()) {
        PutTerminatorPair(lines, wide);
        return RasterStatus::Ok;
    }
    if (count > 1) return RasterStatus::InvalidArgument;
    std::memcpy(lines, list.data(), list.size());
    return RasterStatus::Ok;
}

RasterStatus RasterStorage::GetInfo(int32_t* type, int32_t* pitch) const {
    switch (kind_) {
    case RasterStorageKind::None:
        return RasterStatus::Fail;
    case RasterStorageKind::Dib:
        if (bpp_ != 16) *type = LineDataType();
        *pitch = static_cast<int32_t>(pitch_);
        return RasterStatus::Ok;
    case RasterStorageKind::Runs16:
        *type = kRasterRlc16;
        *pitch = 0;
        return RasterStatus::Ok;
    case RasterStorageKind::Runs32:
        *type = kRasterRlc32;
        *pitch = 0;
        return RasterStatus::Ok;
    }
    return RasterStatus::Fail;
}

// Run storage is decided by kind alone. Among DIBs, 16 and 24 bits both fall to the default and
// share kRasterRgb.
int32_t RasterStorage::LineDataType() const noexcept {
    switch (kind_) {
    case RasterStorageKind::Runs16:
        return kRasterRlc16;
    case RasterStorageKind::Runs32:
        return kRasterRlc32;
    default:
        break;
    }
    switch (bpp_) {
    case 4:
        return kRasterIndex4;
    case 8:
        return kRasterIndex8;
    case 32:
        return kRasterRgba;
    default:
        return kRasterRgb;
    }
}

std::vector<uint32_t> RasterStorage::DibColorTable() const {
    std::vector<uint32_t> table(static_cast<size_t>(palette_entries_), 0);
    // Copies the smaller of the two counts: 16 colours given for an 8-bit image fill the first 16
    // of 256 entries, and 300 given are cut to 256. For depths without a palette the table is
    // empty and nothing is copied.
    const size_t n = colors_.size() < table.size() ? colors_.size() : table.size();
    std::memcpy(table.data(), colors_.data(), n * sizeof(uint32_t));
    return table;
}

RasterStatus RasterStorage::Snap(int32_t x, int32_t y, int32_t snap_type, int32_t dist, int32_t* snap_x) const {
    if (y < 0 || y > height_ - 1) return RasterStatus::Fail;
    if (kind_ == RasterStorageKind::Dib) return RasterStatus::NotImplemented;
    if (kind_ != RasterStorageKind::Runs16) return RasterStatus::Fail;
    const RunLineBytes* list = &runs_.lines[static_cast<size_t>(y)];
    if (list->empty()) {
        list = nullptr;
        // Only the lines inside the image are walked, however far the distance reaches.
        const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(y) - dist);
        const int64_t end = std::min<int64_t>(height_, static_cast<int64_t>(y) + dist);
        for (int64_t line = first; line < end; ++line) {
            if (!runs_.lines[static_cast<size_t>(line)].empty()) {
                list = &runs_.lines[static_cast<size_t>(line)];
                break;
            }
        }
        if (!list) return RasterStatus::Fail;
    }
    if ((snap_type & 2) == 0) return RasterStatus::Fail;
    const std::optional<uint32_t> v = SnapToRunEnd(*list, false, x, dist);
    if (!v) return RasterStatus::Fail;
    *snap_x = static_cast<int32_t>(*v);
    return RasterStatus::Ok;
}

RasterStatus RasterStorage::Rotate(int angle) {
    if (angle != 90 && angle != 180 && angle != 270) return RasterStatus::InvalidArgument;
    if (kind_ == RasterStorageKind::None) return RasterStatus::Ok;
    const bool quarter = angle != 180;
    if (kind_ == RasterStorageKind::Dib) {
        const uint64_t new_width = static_cast<uint64_t>(quarter ? height_ : width_);
        const uint64_t new_height = static_cast<uint64_t>(quarter ? width_ : height_);
        // The limits are checked again because the pitch comes from the new width, so the turned
        // image can need a different number of bytes from the present one.
        if (new_width * static_cast<uint64_t>(bpp_) > kMaxRasterBytes ||
            RasterPitch(new_width, static_cast<uint64_t>(bpp_)) * new_height > kMaxRasterBytes) {
            return RasterStatus::Fail;
        }
        if (Unpack() != RasterStatus::Ok) return RasterStatus::Fail;
        // The turned pixels go into a new buffer while the members still describe the old image,
        // so a throw here changes nothing but the unpacked state.
        std::vector<uint8_t> turned = RotatePixels(pixels_.data(), static_cast<uint32_t>(width_),
                                                   static_cast<uint32_t>(height_), static_cast<uint32_t>(bpp_), angle);
        pixels_ = std::move(turned);
        // The packed copy still shows the image before the turn. If it stayed, ReleaseUnpacked
        // would drop the turned pixels and the next Unpack would bring the old ones back under the
        // new dimensions.
        packed_.clear();
        packed_.shrink_to_fit();
        is_packed_ = false;
        pitch_ = static_cast<size_t>(RasterPitch(new_width, static_cast<uint64_t>(bpp_)));
    } else {
        RunTable turned = RotateRunTable(runs_, angle);
        runs_ = std::move(turned);
        // The kind follows the table's own width flag: an image 100 wide and 70,000 high becomes
        // 70,000 wide after a quarter turn and changes from Runs16 to Runs32.
        kind_ = runs_.wide ? RasterStorageKind::Runs32 : RasterStorageKind::Runs16;
    }
    if (quarter) {
        std::swap(width_, height_);
        std::swap(dpi_x_, dpi_y_);
    }
    return RasterStatus::Ok;
}

RasterStatus RasterStorage::Pack() {
    // Empty pixels mean that the image is already held in packed form alone, so there is nothing
    // to do.
    if (kind_ != RasterStorageKind::Dib || pixels_.empty()) return RasterStatus::Ok;
    const size_t size = pixels_.size();
    // The output buffer itself sets the limit: for 1,000 bytes of pixels it has 500, and compress
    // reports an error when the result does not fit.
    std::vector<uint8_t> packed(size / 2);
    uLongf length = static_cast<uLongf>(packed.size());
    if (compress(packed.data(), &length, pixels_.data(), static_cast<uLong>(size)) != Z_OK) {
        // The pixels do not pack into half their size: they stay unpacked, and only they.
        packed_.clear();
        is_packed_ = false;
        return RasterStatus::Ok;
    }
    // compress has replaced length with the bytes really written, so the unused tail is cut off
    // before the buffer is kept. The pixels are dropped only after the packed copy is in place.
    packed.resize(length);
    packed.shrink_to_fit();
    packed_ = std::move(packed);
    is_packed_ = true;
    pixels_.clear();
    pixels_.shrink_to_fit();
    return RasterStatus::Ok;
}

RasterStatus RasterStorage::Unpack() {
    if (kind_ != RasterStorageKind::Dib) return RasterStatus::Fail;
    if (!pixels_.empty()) return RasterStatus::Ok;
    if (!is_packed_) return RasterStatus::Fail;
    // Unpacks into a local buffer of exactly pitch times height bytes, so damaged data cannot
    // leave a half-filled pixels_. A result that is too short is refused as well, through the
    // length comparison.
    std::vector<uint8_t> pixels(ImageSize());
    uLongf length = static_cast<uLongf>(pixels.size());
    if (uncompress(pixels.data(), &length, packed_.data(), static_cast<uLong>(packed_.size())) != Z_OK ||
        length != pixels.size()) {
        return RasterStatus::Fail;
    }
    pixels_ = std::move(pixels);
    return RasterStatus::Ok;
}

void RasterStorage::ReleaseUnpacked() noexcept {
    // Without a packed copy the pixels are the only image, and clearing them would lose it.
    if (!is_packed_) return;
    pixels_.clear();
    pixels_.shrink_to_fit();
}

uint8_t* RasterStorage::WritablePixels() {
    // The packed copy may be dropped only after Unpack has succeeded, since until then it can be
    // the only image.
    if (Unpack() != RasterStatus::Ok) return nullptr;
    packed_.clear();
    packed_.shrink_to_fit();
    is_packed_ = false;
    return pixels_.data();
}

int32_t DpiFromPelsPerMeter(int32_t pels_per_meter) noexcept {
    // 3780 pixels per metre give 3.78 * 25.4 = 96.012, plus 0.5 is 96.512, cut to 96. 11811 gives
    // 299.9994 and becomes 300.
    return static_cast<int32_t>(pels_per_meter / 1000.0 * 25.4 + 0.5);
}

// The loop compares blue, green and red in turn, and one channel that is equal or darker is enough
// for false. White before black gives true, while 0xFFFF00 before 0x000000 gives false because
// both have a blue of 0.
bool InvertMonoRows(const uint32_t* colors, size_t count) noexcept {
    if (!colors || count < 2) return false;
    const uint32_t a = colors[0], b = colors[1];
    for (int shift = 0; shift <= 16; shift += 8) {
        if (((a >> shift) & 0xFF) <= ((b >> shift) & 0xFF)) return false;
    }
    return true;
}
