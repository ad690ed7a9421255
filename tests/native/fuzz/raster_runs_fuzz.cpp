// libFuzzer harness for the run lines of raster storage: the check of lists from outside against
// a reading of the rules written here, and the turns of tables of checked lists against the
// table of positions, pixel by pixel.
//
// The input is a width, a value width, a line count and an angle, then the lines' bytes; each
// line is a length and that many bytes, handed over in a block of exactly that size.
#include "raster/raster_runs.h"
#include "tests/native/fuzz/fuzz_support.h"

#include <memory>
#include <vector>

namespace {

// The rules as stated: pairs before the terminator with start < end <= width, each start at or
// after the previous end, and the terminator inside the bytes in the place of a start.
bool Valid(const uint8_t* p, size_t size, bool wide, uint32_t width) {
    const size_t n = wide ? 4 : 2;
    const uint32_t terminator = wide ? 0xFFFFFFFFu : 0xFFFFu;
    auto value = [&](size_t i) {
        uint32_t v = 0;
        for (size_t k = 0; k < n; ++k) v |= static_cast<uint32_t>(p[i * n + k]) << (8 * k);
        return v;
    };
    uint64_t previous = 0;
    for (size_t i = 0; (i + 1) * n <= size; i += 2) {
        if (value(i) == terminator) return true;
        if ((i + 2) * n > size) return false;
        const uint32_t start = value(i), end = value(i + 1);
        if (start < previous || end <= start || end > width) return false;
        previous = end;
    }
    return false;
}

std::vector<uint8_t> Pixels(const RunTable& t) {
    std::vector<uint8_t> px(static_cast<size_t>(t.width) * t.lines.size(), 0);
    for (size_t y = 0; y < t.lines.size(); ++y) {
        for (const auto& [start, end] : RunPairs(t.lines[y], t.wide)) {
            FUZZ_CHECK(end <= t.width && start < end, "a pair outside the line");
            for (uint32_t x = start; x < end; ++x) px[y * t.width + x] = 1;
        }
    }
    return px;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint32_t width = 1 + input.U16() % 300;
    const uint8_t flags = input.Byte();
    const bool wide = flags & 1;
    const int angle = 90 * (1 + (flags >> 1) % 3);
    const uint32_t lines = 1 + input.Byte() % 40;

    RunTable table;
    table.wide = wide;
    table.width = width;
    table.lines.resize(lines);
    for (uint32_t y = 0; y < lines && !input.Empty(); ++y) {
        size_t taken = 0;
        const uint8_t* bytes = input.Take(input.Byte() % 48, &taken);
        std::unique_ptr<uint8_t[]> block(new uint8_t[taken ? taken : 1]);
        std::memcpy(block.get(), bytes, taken);
        const bool valid = IsValidRunList(block.get(), taken, wide, width);
        FUZZ_CHECK(valid == Valid(block.get(), taken, wide, width), "the list check disagrees with the rules");
        if (valid) table.lines[y].assign(block.get(), block.get() + taken);
    }

    const std::vector<uint8_t> before = Pixels(table);
    const RunTable turned = RotateRunTable(table, angle);
    const bool quarter = angle != 180;
    FUZZ_CHECK(turned.width == (quarter ? lines : width), "turned width");
    FUZZ_CHECK(turned.lines.size() == (quarter ? width : lines), "turned height");
    for (const RunLineBytes& l : turned.lines) {
        FUZZ_CHECK(l.empty() || IsValidRunList(l.data(), l.size(), turned.wide, turned.width), "a turned list invalid");
    }
    const std::vector<uint8_t> after = Pixels(turned);
    for (uint32_t y = 0; y < lines; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t nx = 0, ny = 0;
            if (angle == 90) nx = y, ny = width - 1 - x;
            if (angle == 180) nx = width - 1 - x, ny = lines - 1 - y;
            if (angle == 270) nx = lines - 1 - y, ny = x;
            FUZZ_CHECK(before[static_cast<size_t>(y) * width + x] == after[static_cast<size_t>(ny) * turned.width + nx],
                       "a pixel did not move where the table says");
        }
    }
    return 0;
}
