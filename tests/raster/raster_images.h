// Images for the raster tests, kept as one byte per pixel, and the turns computed from the
// table of positions directly, independently of the code under test.
#pragma once

#include "raster/raster_runs.h"

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace test {

struct Bitmap {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // row by row from the top; 0 is white for 1-bit images

    uint32_t& At(uint32_t x, uint32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Bitmap&) const = default;
};

inline Bitmap NewBitmap(uint32_t width, uint32_t height) {
    return Bitmap{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0)};
}

// Values below limit; in 1-bit images (limit 2) about density percent black.
inline Bitmap RandomBitmap(uint32_t width, uint32_t height, uint32_t limit, unsigned seed, int density = 50) {
    std::mt19937 rng(seed);
    Bitmap b = NewBitmap(width, height);
    for (uint32_t& p : b.pixels) p = limit == 2 ? (static_cast<int>(rng() % 100) < density ? 1 : 0) : rng() % limit;
    return b;
}

// The pixel at (x, y) moves to (y, W - 1 - x) at 90, (W - 1 - x, H - 1 - y) at 180 and
// (H - 1 - y, x) at 270 degrees.
inline Bitmap Turned(const Bitmap& b, int angle) {
    const bool quarter = angle != 180;
    Bitmap out = NewBitmap(quarter ? b.height : b.width, quarter ? b.width : b.height);
    for (uint32_t y = 0; y < b.height; ++y) {
        for (uint32_t x = 0; x < b.width; ++x) {
            const uint32_t w = b.width, h = b.height;
            if (angle == 90) out.At(y, w - 1 - x) = b.At(x, y);
            if (angle == 180) out.At(w - 1 - x, h - 1 - y) = b.At(x, y);
            if (angle == 270) out.At(h - 1 - y, x) = b.At(x, y);
        }
    }
    return out;
}

// The black runs of line y of a 1-bit image.
inline std::vector<std::pair<uint32_t, uint32_t>> RunsOfLine(const Bitmap& b, uint32_t y) {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t x = 0; x < b.width;) {
        if (!b.At(x, y)) {
            ++x;
            continue;
        }
        const uint32_t start = x;
        while (x < b.width && b.At(x, y)) ++x;
        runs.emplace_back(start, x);
    }
    return runs;
}

// The bytes of a list of the values given (the terminator included by the caller).
inline RunLineBytes RunList(const std::vector<uint32_t>& values, bool wide) {
    RunLineBytes out;
    for (const uint32_t v : values) {
        for (size_t i = 0; i < (wide ? 4u : 2u); ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    return out;
}
inline RunLineBytes List16(const std::vector<uint32_t>& values) { return RunList(values, false); }

// The lists of a 1-bit image, built pair by pair here.
inline RunTable RunTableOf(const Bitmap& b, bool wide) {
    RunTable t;
    t.wide = wide;
    t.width = b.width;
    for (uint32_t y = 0; y < b.height; ++y) {
        const auto runs = RunsOfLine(b, y);
        RunLineBytes list;
        auto put = [&](uint32_t v) {
            for (size_t i = 0; i < (wide ? 4u : 2u); ++i) list.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        for (const auto& [s, e] : runs) {
            put(s);
            put(e);
        }
        if (!runs.empty()) put(wide ? 0xFFFFFFFFu : 0xFFFFu);
        t.lines.push_back(list);
    }
    return t;
}

// The 1-bit image a run table describes, read value by value here.
inline Bitmap BitmapOf(const RunTable& t) {
    Bitmap b = NewBitmap(t.width, static_cast<uint32_t>(t.lines.size()));
    const size_t n = t.wide ? 4 : 2;
    for (uint32_t y = 0; y < b.height; ++y) {
        const RunLineBytes& list = t.lines[y];
        auto value = [&](size_t i) {
            uint32_t v = 0;
            for (size_t k = 0; k < n; ++k) v |= static_cast<uint32_t>(list[i * n + k]) << (8 * k);
            return v;
        };
        for (size_t i = 0; (i + 1) * n <= list.size(); i += 2) {
            const uint32_t start = value(i);
            if (start == (t.wide ? 0xFFFFFFFFu : 0xFFFFu)) break;
            for (uint32_t x = start; x < value(i + 1); ++x) b.At(x, y) = 1;
        }
    }
    return b;
}

// Bottom-up DIB rows of an image of bpp 4, 8, 16, 24 or 32 bits per pixel, and back.
inline size_t PitchOf(uint32_t width, uint32_t bpp) { return (static_cast<size_t>(width) * bpp + 31) / 32 * 4; }

inline std::vector<uint8_t> DibRowsOf(const Bitmap& b, uint32_t bpp) {
    const size_t pitch = PitchOf(b.width, bpp);
    std::vector<uint8_t> rows(pitch * b.height, 0);
    for (uint32_t y = 0; y < b.height; ++y) {
        uint8_t* row = rows.data() + (b.height - 1 - y) * pitch;
        for (uint32_t x = 0; x < b.width; ++x) {
            const uint32_t v = b.At(x, y);
            if (bpp == 4) {
                row[x / 2] |= static_cast<uint8_t>(x % 2 ? v & 15 : (v & 15) << 4);
            } else {
                for (uint32_t k = 0; k < bpp / 8; ++k) row[x * (bpp / 8) + k] = static_cast<uint8_t>(v >> (8 * k));
            }
        }
    }
    return rows;
}

inline Bitmap BitmapOfDibRows(const uint8_t* rows, uint32_t width, uint32_t height, uint32_t bpp) {
    const size_t pitch = PitchOf(width, bpp);
    Bitmap b = NewBitmap(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows + (height - 1 - y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t v = 0;
            if (bpp == 4) {
                v = x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
            } else {
                for (uint32_t k = 0; k < bpp / 8; ++k) v |= static_cast<uint32_t>(row[x * (bpp / 8) + k]) << (8 * k);
            }
            b.At(x, y) = v;
        }
    }
    return b;
}

}  // namespace test
