#include "raster/raster_runs.h"

#include <algorithm>
#include <cstring>

uint32_t RunValue(const uint8_t* list, bool wide, size_t i) noexcept {
    const uint8_t* p = list + i * RunValueSize(wide);
    if (!wide) return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool IsValidRunList(const uint8_t* list, size_t size, bool wide, uint32_t width) noexcept {
    if (!list) return false;
    const size_t count = size / RunValueSize(wide);
    const uint32_t terminator = RunTerminator(wide);
    uint64_t previous_end = 0;
    for (size_t i = 0; i < count; i += 2) {
        const uint32_t start = RunValue(list, wide, i);
        if (start == terminator) return true;
        if (i + 1 >= count) return false;
        const uint32_t end = RunValue(list, wide, i + 1);
        if (start < previous_end || start >= end || end > width) return false;
        previous_end = end;
    }
    return false;
}

std::vector<std::pair<uint32_t, uint32_t>> RunPairs(const RunLineBytes& list, bool wide) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    const size_t count = list.size() / RunValueSize(wide);
    const uint32_t terminator = RunTerminator(wide);
    for (size_t i = 0; i + 1 < count; i += 2) {
        const uint32_t start = RunValue(list.data(), wide, i);
        if (start == terminator) break;
        pairs.emplace_back(start, RunValue(list.data(), wide, i + 1));
    }
    return pairs;
}

namespace {

void PutValue(uint8_t* p, bool wide, uint32_t v) noexcept {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    if (wide) {
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

// A list of the values given (an even count of them) and the terminator.
RunLineBytes ListOfValues(const std::vector<uint32_t>& values, bool wide) {
    if (values.empty()) return {};
    const size_t n = RunValueSize(wide);
    RunLineBytes list((values.size() + 1) * n);
    for (size_t i = 0; i < values.size(); ++i) PutValue(list.data() + i * n, wide, values[i]);
    PutValue(list.data() + values.size() * n, wide, RunTerminator(wide));
    return list;
}

// The values of a list's pairs mirrored in a line of size pixels: each (start, end) becomes
// (size - end, size - start), in reverse order so that they ascend again.
std::vector<uint32_t> Mirrored(const std::vector<uint32_t>& values, uint32_t size) {
    std::vector<uint32_t> out(values.size());
    for (size_t i = 0; i < values.size(); ++i) out[values.size() - 1 - i] = size - values[i];
    return out;
}

std::vector<uint32_t> Flatten(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    std::vector<uint32_t> values;
    values.reserve(pairs.size() * 2);
    for (const auto& [start, end] : pairs) {
        values.push_back(start);
        values.push_back(end);
    }
    return values;
}

// The boundaries of a list's runs, ascending: start0, end0, start1, ...
std::vector<uint32_t> Boundaries(const RunLineBytes& list, bool wide) { return Flatten(RunPairs(list, wide)); }

}  // namespace

RunLineBytes BuildRunList(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, bool wide) {
    return ListOfValues(Flatten(pairs), wide);
}

RunLineBytes RowToRuns(const uint8_t* row, uint32_t width, bool set_is_black, bool wide) {
    std::vector<uint32_t> values;
    bool black = false;
    for (uint32_t x = 0; x < width; ++x) {
        const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
        if (set == set_is_black) {
            if (!black) values.push_back(x);
            black = true;
        } else if (black) {
            values.push_back(x);
            black = false;
        }
    }
    if (black) values.push_back(width);
    return ListOfValues(values, wide);
}

std::optional<uint32_t> SnapToRunEnd(const RunLineBytes& list, bool wide, int64_t x, int64_t dist) noexcept {
    const size_t count = list.size() / RunValueSize(wide);
    const uint32_t terminator = RunTerminator(wide);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = RunValue(list.data(), wide, i);
        // Only a start can be the terminator: an end of 0xFFFF is the right edge of an image
        // 65,535 pixels wide.
        if (i % 2 == 0 && v == terminator) break;
        if (x - dist <= static_cast<int64_t>(v) && static_cast<int64_t>(v) <= x + dist) return v;
    }
    return std::nullopt;
}

RunTable RotateRunTable(const RunTable& table, int angle) {
    const uint32_t w = table.width;
    const uint32_t h = static_cast<uint32_t>(table.lines.size());
    RunTable out;
    if (angle == 180) {
        out.width = w;
        out.wide = table.wide;
        out.lines.resize(h);
        for (uint32_t y = 0; y < h; ++y) {
            out.lines[h - 1 - y] = ListOfValues(Mirrored(Boundaries(table.lines[y], table.wide), w), out.wide);
        }
        return out;
    }

    // Each old column becomes a new line. A column changes colour at line y exactly where line
    // y - 1 and line y differ, that is inside the symmetric difference of their runs; those
    // changes, collected for every y from 0 to h (after the last line all is white), are the
    // column's starts and ends in order.
    std::vector<std::vector<uint32_t>> columns(w);
    std::vector<uint32_t> previous;
    for (uint32_t y = 0; y <= h; ++y) {
        std::vector<uint32_t> current = y < h ? Boundaries(table.lines[y], table.wide) : std::vector<uint32_t>{};
        std::vector<uint32_t> merged(previous.size() + current.size());
        std::merge(previous.begin(), previous.end(), current.begin(), current.end(), merged.begin());
        for (size_t i = 0; i + 1 < merged.size(); i += 2) {
            for (uint32_t x = merged[i]; x < merged[i + 1]; ++x) columns[x].push_back(y);
        }
        previous = std::move(current);
    }

    out.width = h;
    out.wide = h >= kWideRunWidth;
    out.lines.resize(w);
    for (uint32_t x = 0; x < w; ++x) {
        if (angle == 90) {
            out.lines[w - 1 - x] = ListOfValues(columns[x], out.wide);
        } else {
            out.lines[x] = ListOfValues(Mirrored(columns[x], h), out.wide);
        }
    }
    return out;
}
