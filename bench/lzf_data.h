// The data of the LZF benchmarks, the same on every machine: a 32-bit bitmap of a drawing
// (white, with coloured lines and filled boxes), text of short words and line breaks, and
// random bytes. Plain C++, for the Windows and the native benchmark alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;

// xorshift64*: fast and the same on every machine.
class Random {
public:
    // The seed must not be zero: a zero state stays zero through the shifts and xors, so Next
    // would return 0 forever.
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // Takes the upper half of the 64-bit product and reduces it to 0 .. n - 1; n must not be zero.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() >> 32) % n; }

private:
    uint64_t state_;
};

inline void AppendDrawing(Bytes& out, size_t bytes, Random& rng) {
    const int width = 1600;
    // The extra row makes the pixels cover bytes even when the division leaves a remainder: 16 MiB
    // / 6400 gives 2621, so 2622 rows are drawn and the last is copied only in part.
    const int height = static_cast<int>(bytes / (width * 4)) + 1;
    std::vector<uint32_t> px(static_cast<size_t>(width) * height, 0x00FFFFFFu);
    auto color = [&] { return static_cast<uint32_t>(rng.Next()) & 0x00FFFFFFu; };
    for (int box = 0; box < height / 8; ++box) {
        const int x0 = rng.Below(width), y0 = rng.Below(height);
        // The right and bottom edges are exclusive and clamped to the picture, so the fill below
        // needs no further bounds check.
        const int x1 = std::min(width, x0 + 10 + static_cast<int>(rng.Below(200)));
        const int y1 = std::min(height, y0 + 10 + static_cast<int>(rng.Below(120)));
        const uint32_t c = color();
        for (int y = y0; y < y1; ++y) std::fill(px.begin() + static_cast<size_t>(y) * width + x0,
                                                px.begin() + static_cast<size_t>(y) * width + x1, c);
    }
    for (int line = 0; line < height / 2; ++line) {
        int x0 = rng.Below(width), y0 = rng.Below(height);
        const int x1 = rng.Below(width), y1 = rng.Below(height);
        const uint32_t c = color();
        // Bresenham's line in integers: dy is kept negative, so err = dx + dy balances both axes
        // and one loop serves every slope and direction.
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        for (int err = dx + dy;;) {
            px[static_cast<size_t>(y0) * width + x0] = c;
            if (x0 == x1 && y0 == y1) break;
            // Both tests use the error from before the step, so x and y can both advance in one
            // pass, giving a diagonal step.
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
    const size_t start = out.size();
    out.resize(start + bytes);
    std::memcpy(out.data() + start, px.data(), bytes);
}

inline void AppendText(Bytes& out, size_t bytes, Random& rng) {
    std::vector<std::string> words(2000);
    for (auto& w : words) {
        const int n = 1 + rng.Below(7);
        for (int i = 0; i < n; ++i) w += static_cast<char>('a' + rng.Below(26));
    }
    std::string text;
    size_t column = 0;
    while (text.size() < bytes) {
        // Squaring favours the first words, as natural text does.
        const uint32_t r = rng.Below(2000);
        // r * r is at most 1999 * 1999 = 3,996,001, which fits 32 bits and keeps the index below
        // 2000; r = 1000 picks word 500, so half the draws fall in the first quarter.
        const std::string& w = words[r * r / 2000];
        text += w;
        column += w.size() + 1;
        // The limit, 60 to 79, is drawn anew after every word, so each word uses two random
        // numbers.
        if (column > 60 + rng.Below(20)) {
            text += "\r\n";
            column = 0;
        } else {
            text += ' ';
        }
    }
    // The loop may overshoot by part of a word or its separator; the excess is cut here.
    out.insert(out.end(), text.begin(), text.begin() + bytes);
}

inline void AppendRandom(Bytes& out, size_t bytes, Random& rng) {
    const size_t start = out.size();
    out.resize(start + bytes);
    for (size_t i = 0; i < bytes; i += 8) {
        const uint64_t v = rng.Next();
        // The last copy is shorter when bytes is not a multiple of 8: for 20 bytes, i = 16 copies
        // 4.
        std::memcpy(out.data() + start + i, &v, std::min<size_t>(8, bytes - i));
    }
}

// All three kinds in thirds of bytes.
inline Bytes Generate(size_t bytes) {
    // One generator feeds all three parts in turn, so changing how many numbers one part draws
    // changes the data of those after it.
    Random rng(0x6D6F7276656C616EULL);
    Bytes data;
    data.reserve(bytes);
    const size_t third = bytes / 3;
    AppendDrawing(data, third, rng);
    AppendText(data, third, rng);
    // Takes the remainder of the division too: 100 bytes split into 33, 33 and 34.
    AppendRandom(data, bytes - 2 * third, rng);
    return data;
}

// Replaces the contents of data; when the file cannot be opened, data stays as it was.
inline bool ReadFile(const char* path, Bytes& data) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace bench
