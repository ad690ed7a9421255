// Run lines of 1-bit raster storage: one list of black runs per image line. Plain C++ with no
// platform header, so that tools/native-check builds it with the sanitizers.
//
// A list is a row of little-endian unsigned values, 16-bit (RunLine16) or 32-bit (RunLine32),
// read as pairs (start, end): the black pixels start .. end - 1 of the line. Pairs ascend and
// do not overlap (start < end <= next start), every end is at most the image width, and one
// terminator value (0xFFFF or 0xFFFFFFFF) stands in the place of the next start. A line
// without black pixels has no list at all. A list keeps the byte length it was given, bytes
// after the terminator included.
//
// Lists arrive from load filters, so every list is checked (IsValidRunList) before it is
// stored; everything that reads stored lists relies on that check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// One line's list as stored: its bytes, empty for a line without list.
using RunLineBytes = std::vector<uint8_t>;

// The lists of every line of an image, top line first, and the value width they use.
struct RunTable {
    bool wide = false;  // 32-bit values (RunLine32) rather than 16-bit ones
    uint32_t width = 0;
    std::vector<RunLineBytes> lines;
};

inline constexpr uint32_t kRunTerminator16 = 0xFFFF;
inline constexpr uint32_t kRunTerminator32 = 0xFFFFFFFF;
// Images at least this wide keep 32-bit runs.
inline constexpr uint32_t kWideRunWidth = 65536;

constexpr size_t RunValueSize(bool wide) noexcept { return wide ? 4 : 2; }
constexpr uint32_t RunTerminator(bool wide) noexcept { return wide ? kRunTerminator32 : kRunTerminator16; }

// Value i of a list (the caller keeps i inside the list).
uint32_t RunValue(const uint8_t* list, bool wide, size_t i) noexcept;

// Whether size bytes at list form a list for an image width pixels wide: the pairs before the
// terminator ascend, every end is at most width, and the terminator lies within the bytes.
bool IsValidRunList(const uint8_t* list, size_t size, bool wide, uint32_t width) noexcept;

// The (start, end) pairs of a checked list, in order.
std::vector<std::pair<uint32_t, uint32_t>> RunPairs(const RunLineBytes& list, bool wide);

// A list of exactly 2 x pairs + 1 values for the pairs given; empty for no pair.
RunLineBytes BuildRunList(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, bool wide);

// One bit row (most significant bit first, pixel 0 in bit 7 of byte 0) of width pixels as a
// list: a pixel is black when its bit is set (set_is_black) or clear. An all-white row gives an
// empty list. row holds at least (width + 7) / 8 bytes.
RunLineBytes RowToRuns(const uint8_t* row, uint32_t width, bool set_is_black, bool wide);

// The first value v of a checked list, in list order (start, end, next start, ...), with
// x - dist <= v <= x + dist; none when the terminator comes first.
std::optional<uint32_t> SnapToRunEnd(const RunLineBytes& list, bool wide, int64_t x, int64_t dist) noexcept;

// The table turned counterclockwise by angle (90, 180 or 270) degrees: the pixel at (x, y) of
// a W x H image moves to (y, W - 1 - x), (W - 1 - x, H - 1 - y) or (H - 1 - y, x). The new
// table uses 32-bit values exactly when its width is kWideRunWidth or more. Every list of
// the input is checked. Built lists have no bytes after their terminator.
RunTable RotateRunTable(const RunTable& table, int angle);
