// LZF against zlib levels 1 and 6 on the same data, packed and unpacked in 64 KiB chunks.
//
//   lzf_bench [file]
//
// Without a file it packs 64 MiB of generated data: a third a 32-bit bitmap of a drawing (white,
// with coloured lines and filled boxes), a third text of short words and line breaks, a third
// random bytes. Prints MB/s (10^6 bytes of unpacked data per second) for packing and unpacking
// and the packed size as a share of the original. Every round trip is checked.
#include "bench/harness.h"
#include "core/lzf.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each chunk is packed on its own, so no codec can refer back past 64 KiB. The last chunk is
// whatever remains and may be shorter.
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kGenerated = 64u * 1024 * 1024;
constexpr int kRuns = 5;

using Bytes = std::vector<uint8_t>;

// xorshift64*: fast and the same on every machine.
class Random {
public:
    // The seed must not be zero: shifts and xors keep a zero state at zero, and every number after
    // it would be zero.
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // Takes the upper 32 bits of the draw and reduces them to 0 .. n - 1. n must not be zero,
    // since it is the divisor.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() >> 32) % n; }

private:
    uint64_t state_;
};

void AppendDrawing(Bytes& out, size_t bytes, Random& rng) {
    const int width = 1600;
    // One row more than the whole rows in bytes, so the copy at the end never reads past px. For
    // 22,369,621 bytes at 6,400 per row that is 3,495 + 1 = 3,496 rows.
    const int height = static_cast<int>(bytes / (width * 4)) + 1;
    std::vector<uint32_t> px(static_cast<size_t>(width) * height, 0x00FFFFFFu);
    auto color = [&] { return static_cast<uint32_t>(rng.Next()) & 0x00FFFFFFu; };
    for (int box = 0; box < height / 8; ++box) {
        const int x0 = rng.Below(width), y0 = rng.Below(height);
        // Boxes are cut at the right and bottom edges, which keeps the fills inside px. With x0 =
        // 1595 the box ends at 1600 and is 5 pixels wide.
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
        // Bresenham's line for all directions: dy is held negative, so err balances steps in x
        // against steps in y. Both ends lie inside the bitmap, so every pixel between them does
        // too.
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        for (int err = dx + dy;;) {
            px[static_cast<size_t>(y0) * width + x0] = c;
            if (x0 == x1 && y0 == y1) break;
            // Doubled once, before either step, so that both tests see the same error and a
            // diagonal move can take both. From (0,0) to (3,1), err starts at 3 - 1 = 2 and the
            // pixels are (0,0), (1,0), (2,1), (3,1).
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
    const size_t start = out.size();
    out.resize(start + bytes);
    std::memcpy(out.data() + start, px.data(), bytes);
}

void AppendText(Bytes& out, size_t bytes, Random& rng) {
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
        // r * r / 2000 stays below 2000, as 1999 gives 1998. A draw of 1000 gives word 500, so
        // about half of all draws fall on the first quarter of the words.
        const std::string& w = words[r * r / 2000];
        text += w;
        column += w.size() + 1;
        // The limit is drawn afresh after each word, between 60 and 79, so line lengths vary. The
        // column includes one separator per word.
        if (column > 60 + rng.Below(20)) {
            text += "\r\n";
            column = 0;
        } else {
            text += ' ';
        }
    }
    // The loop ends at or beyond bytes, usually in the middle of a word or break, so the surplus
    // is cut off here.
    out.insert(out.end(), text.begin(), text.begin() + bytes);
}

void AppendRandom(Bytes& out, size_t bytes, Random& rng) {
    const size_t start = out.size();
    out.resize(start + bytes);
    for (size_t i = 0; i < bytes; i += 8) {
        const uint64_t v = rng.Next();
        // The last copy may be shorter than 8 bytes, which keeps it inside out when bytes is not a
        // multiple of 8.
        std::memcpy(out.data() + start + i, &v, std::min<size_t>(8, bytes - i));
    }
}

Bytes Generate() {
    // A fixed seed gives the same data on every run. The three parts share the generator, so a
    // change in how many numbers one part draws also changes the parts after it.
    Random rng(0x6D6F7276656C616EULL);
    Bytes data;
    data.reserve(kGenerated);
    const size_t third = kGenerated / 3;
    AppendDrawing(data, third, rng);
    AppendText(data, third, rng);
    // The last part takes the remainder of the division, so the total is exactly kGenerated.
    AppendRandom(data, kGenerated - 2 * third, rng);
    return data;
}

bool ReadFile(const char* path, Bytes& data) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// One codec over all chunks: pack, unpack, check.
struct Codec {
    const char* name;
    // The room pack needs in out for n bytes of input. Work sizes its slots with it, so it must
    // cover the worst case, data that does not shrink.
    size_t (*bound)(size_t);
    bool (*pack)(const uint8_t* in, size_t n, uint8_t* out, size_t* out_len);
    bool (*unpack)(const uint8_t* in, size_t n, uint8_t* out, size_t expected);
};

// One byte more per 32 of input and 16 to spare: a full chunk gets 65,536 + 2,048 + 16 = 67,600
// bytes.
size_t LzfBound(size_t n) { return n + n / 32 + 16; }
bool LzfPack(const uint8_t* in, size_t n, uint8_t* out, size_t* out_len) {
    // Goes in as the room in out and is read back as the packed length, so the caller must provide
    // at least LzfBound(n) bytes.
    uint32_t length = static_cast<uint32_t>(LzfBound(n));
    if (LzfCompress(in, static_cast<uint32_t>(n), out, &length) != LzfOk) return false;
    *out_len = length;
    return true;
}
bool LzfUnpack(const uint8_t* in, size_t n, uint8_t* out, size_t expected) {
    uint32_t length = static_cast<uint32_t>(expected);
    // A clean return is not enough: the chunk must also unpack to exactly the expected length.
    return LzfDecompress(in, static_cast<uint32_t>(n), out, &length) == LzfOk && length == expected;
}

size_t ZlibBound(size_t n) { return compressBound(static_cast<uLong>(n)); }
// The level is a template parameter so that each level becomes a plain function that fits the
// Codec::pack pointer.
template <int Level>
bool ZlibPack(const uint8_t* in, size_t n, uint8_t* out, size_t* out_len) {
    uLongf length = static_cast<uLongf>(ZlibBound(n));
    if (compress2(out, &length, in, static_cast<uLong>(n), Level) != Z_OK) return false;
    *out_len = length;
    return true;
}
bool ZlibUnpack(const uint8_t* in, size_t n, uint8_t* out, size_t expected) {
    uLongf length = static_cast<uLongf>(expected);
    return uncompress(out, &length, in, static_cast<uLong>(n)) == Z_OK && length == expected;
}

struct Result {
    double pack_seconds = 0;
    double unpack_seconds = 0;
    size_t packed = 0;
    bool ok = true;
};

// The buffers of one codec, kept across rounds.
struct Work {
    // Rounds the chunk count up and gives every chunk a slot of the worst-case size: 100,000 bytes
    // make 2 chunks. The initialisers use chunks and slot to size packed, so those two members
    // must stay declared before it.
    explicit Work(const Codec& c, size_t size)
        : codec(c), chunks((size + kChunk - 1) / kChunk), slot(c.bound(kChunk)), packed(chunks * slot),
          packed_len(chunks), unpacked(size) {}
    // Only a reference, so the codec must outlive the Work.
    const Codec& codec;
    size_t chunks;
    size_t slot;
    Bytes packed;
    std::vector<size_t> packed_len;
    Bytes unpacked;
};

// One round of packing and unpacking everything; keeps the best times and checks the result.
void Round(Work& w, const Bytes& data, Result& r, bool first) {
    bool ok = true;
    const double pack = bench::Seconds([&] {
        for (size_t c = 0; c < w.chunks; ++c) {
            const size_t n = std::min(kChunk, data.size() - c * kChunk);
            // A failure is noted without leaving the loop, so the remaining chunks are still
            // processed. Packed chunks start at fixed slots, with unused room between them.
            ok &= w.codec.pack(data.data() + c * kChunk, n, w.packed.data() + c * w.slot, &w.packed_len[c]);
        }
    });
    const double unpack = bench::Seconds([&] {
        for (size_t c = 0; c < w.chunks; ++c) {
            const size_t n = std::min(kChunk, data.size() - c * kChunk);
            ok &= w.codec.unpack(w.packed.data() + c * w.slot, w.packed_len[c], w.unpacked.data() + c * kChunk, n);
        }
    });
    // The comparison with the original lies outside both timings, and one failed round marks the
    // codec as failed for good.
    r.ok = r.ok && ok && w.unpacked == data;
    // The first round sets the times, because the initial zero would win every minimum. The best
    // pack and unpack times may come from different rounds.
    r.pack_seconds = first ? pack : std::min(r.pack_seconds, pack);
    r.unpack_seconds = first ? unpack : std::min(r.unpack_seconds, unpack);
    // Starts again each round, otherwise the sizes of all rounds would add up.
    r.packed = 0;
    for (size_t n : w.packed_len) r.packed += n;
}

}  // namespace

int main(int argc, char** argv) {
    Bytes data;
    if (argc > 1) {
        if (!ReadFile(argv[1], data)) {
            std::fprintf(stderr, "lzf_bench: cannot read %s\n", argv[1]);
            return 2;
        }
        std::printf("data: %s, %zu bytes\n", argv[1], data.size());
    } else {
        data = Generate();
        std::printf("data: %zu generated bytes (drawing, text, random)\n", data.size());
    }
    std::printf("%zu KiB chunks, best of %d runs\n\n", kChunk / 1024, kRuns);

    // The order matters: the closing ratios pick the codecs by position, and kCodecs must match
    // the number of entries.
    const Codec codecs[] = {
        {"lzf", LzfBound, LzfPack, LzfUnpack},
        {"zlib 1", ZlibBound, ZlibPack<1>, ZlibUnpack},
        {"zlib 6", ZlibBound, ZlibPack<6>, ZlibUnpack},
    };
    constexpr int kCodecs = 3;
    std::vector<Work> work;
    for (const Codec& c : codecs) work.emplace_back(c, data.size());
    // Rounds take turns between the codecs, so that a slow spell of the machine does not fall
    // on one codec only.
    Result results[kCodecs];
    for (int round = 0; round < kRuns; ++round) {
        for (int i = 0; i < kCodecs; ++i) Round(work[i], data, results[i], round == 0);
    }

    std::printf("%-8s %12s %12s %10s\n", "codec", "pack MB/s", "unpack MB/s", "packed");
    bool ok = true;
    double pack_mbs[kCodecs];
    double unpack_mbs[kCodecs];
    for (int i = 0; i < kCodecs; ++i) {
        const Result& r = results[i];
        ok &= r.ok;
        // Both directions count the unpacked size, so the figures compare across codecs however
        // well each one packs.
        pack_mbs[i] = bench::MegabytesPerSecond(data.size(), r.pack_seconds);
        unpack_mbs[i] = bench::MegabytesPerSecond(data.size(), r.unpack_seconds);
        const double ratio = data.empty() ? 0 : static_cast<double>(r.packed) / static_cast<double>(data.size());
        std::printf("%-8s %12.1f %12.1f %9.2f%%%s\n", codecs[i].name, pack_mbs[i], unpack_mbs[i], 100 * ratio,
                    r.ok ? "" : "  ROUND TRIP FAILED");
    }
    // These are throughput ratios, so a figure above 1 means lzf is the faster.
    std::printf("\nlzf pack / zlib 1 pack:     %.2f\n", pack_mbs[0] / pack_mbs[1]);
    std::printf("lzf unpack / zlib 6 unpack: %.2f\n", unpack_mbs[0] / unpack_mbs[2]);
    return ok ? 0 : 1;
}
