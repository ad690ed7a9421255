// A native stress driver for the pure utilities, built with the address and undefined-behaviour
// sanitizers by tools/native-check (not part of the Windows build or of CTest).
//
// Every buffer handed to the code under test is a heap block of exactly the size it is told,
// so that any read or write past it is reported.
//
//   utils_stress [iterations] [seed]
#include "core/long_point.h"
#include "core/long_rect.h"
#include "core/lzf.h"
#include "core/wildcard.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Seeded once in main. Where several draws are arguments of one function call, the compiler
// chooses their order, so a seed is sure to repeat its cases only with the same build.
std::mt19937_64 rng;

uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(rng() % n) : 0; }

[[noreturn]] void Fail(const char* what, long iteration) {
    std::fprintf(stderr, "utils_stress: %s (iteration %ld)\n", what, iteration);
    std::exit(1);
}

// A heap block of exactly n bytes (n may be 0).
struct Block {
    explicit Block(size_t n) : size(n), data(new uint8_t[n]) {}
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

// An empty vector may give a null pointer, which memcpy must not receive even for 0 bytes.
Block Copy(const Bytes& b) {
    Block block(b.size());
    if (!b.empty()) std::memcpy(block.data.get(), b.data(), b.size());
    return block;
}

// Makes input of four kinds, from plain noise to highly repetitive data, so that both literal runs
// and back references are exercised. A quarter of the inputs are shorter than 40 bytes.
Bytes Data() {
    const uint32_t n = Below(4) == 0 ? Below(40) : Below(70000);
    Bytes b(n);
    switch (Below(4)) {
        case 0:
            for (auto& x : b) x = static_cast<uint8_t>(rng());
            break;
        case 1:
            for (auto& x : b) x = static_cast<uint8_t>(Below(3));
            break;
        case 2: {
            // LZF can refer back at most 8192 bytes, so periods up to 10000 fall on both sides of
            // that reach.
            const uint32_t period = 1 + Below(10000);
            for (size_t i = 0; i < n; ++i) b[i] = i < period ? static_cast<uint8_t>(rng()) : b[i - period];
            break;
        }
        default:
            // Seven times in eight the previous byte is repeated, which gives runs of about 8
            // equal bytes. The first byte then copies itself, a 0.
            for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(Below(8) ? b[i ? i - 1 : 0] : rng());
    }
    return b;
}

// Compresses an input, damages the stream in half the cases and decompresses it. Damaged streams
// only have to end with a known result; an intact one with enough room has to give back the input.
void Lzf(long iteration) {
    const Bytes in = Data();
    const Block source = Copy(in);
    // In LZF one control byte covers up to 32 literal bytes, which gives the worst case: 64 bytes
    // need at most 64 + 2 + 4 = 70 here. With that much room compression must not fail.
    const uint32_t need = static_cast<uint32_t>(in.size() + in.size() / 32 + 4);
    const uint32_t capacity = Below(3) == 0 ? Below(need + 1) : need;
    Block packed(capacity);
    uint32_t length = capacity;
    const int r = LzfCompress(source.data.get(), static_cast<uint32_t>(in.size()), packed.data.get(), &length);
    if (r == LzfOutputTooSmall) {
        if (capacity == need) Fail("compress failed with ample room", iteration);
        return;
    }
    if (r != LzfOk || length > capacity) Fail("compress", iteration);

    Bytes stream(packed.data.get(), packed.data.get() + length);
    if (Below(2)) {
        // Each change alters its byte, since the value is never 0, but two changes can hit the
        // same byte and cancel out. That is why the stream is compared with the packed data
        // further down instead of being marked as damaged.
        for (uint32_t k = 1 + Below(4); k-- && !stream.empty();) stream[Below(stream.size())] ^= 1 + Below(255);
        if (Below(3) == 0) stream.resize(Below(stream.size() + 1));
    }
    const Block damaged = Copy(stream);
    const uint32_t out_capacity = Below(3) == 0 ? Below(in.size() + 300) : static_cast<uint32_t>(in.size());
    Block out(out_capacity);
    uint32_t out_length = out_capacity;
    const int d = LzfDecompress(damaged.data.get(), static_cast<uint32_t>(stream.size()), out.data.get(), &out_length);
    if (d != LzfOk && d != LzfCorrupt) Fail("decompress result", iteration);
    // A buffer that is too small still gives LzfOk, with the needed size in out_length. A second
    // try with exactly that much room has to report the same size.
    if (d == LzfOk && out_length > out_capacity) {
        Block again(out_length);
        uint32_t again_length = out_length;
        const int a = LzfDecompress(damaged.data.get(), static_cast<uint32_t>(stream.size()), again.data.get(),
                                    &again_length);
        if (a == LzfOk && again_length != out_length) Fail("size report", iteration);
    }
    if (stream.size() == length && (length == 0 || std::memcmp(stream.data(), packed.data.get(), length) == 0) &&
        out_capacity >= in.size()) {
        // The length is tested before the bytes, so the comparison stays inside both buffers.
        if (d != LzfOk || out_length != in.size() ||
            (!in.empty() && std::memcmp(out.data.get(), in.data(), in.size()) != 0))
            Fail("round trip", iteration);
    }
}

// Raw bytes as a packed stream.
void LzfNoise(long iteration) {
    Bytes noise(Below(600));
    // Three quarters of the bytes are below 32, which LZF reads as the start of a literal run, so
    // the decoder gets further into the stream than with even noise.
    for (auto& x : noise) x = static_cast<uint8_t>(Below(4) ? Below(32) : rng());
    const Block in = Copy(noise);
    Block out(Below(3000));
    uint32_t length = static_cast<uint32_t>(out.size);
    const int d = LzfDecompress(in.data.get(), static_cast<uint32_t>(noise.size()), out.data.get(), &length);
    if (d != LzfOk && d != LzfCorrupt) Fail("noise result", iteration);
}

// The plain matcher that WildcardMatch is compared with: a star takes any number of characters, a
// question mark exactly one. It tries every split by recursion, which stays cheap only for short
// strings.
bool Backtracking(const char16_t* p, const char16_t* t) {
    while (*p) {
        if (*p == u'*') {
            // Stars and question marks in a row are taken together: each question mark uses up one
            // character and the stars add nothing more.
            while (*p == u'*' || *p == u'?') {
                if (*p == u'?') {
                    if (!*t) return false;
                    ++t;
                }
                ++p;
            }
            if (!*p) return true;
            // Here *p is an ordinary character, so only places where it occurs are tried. For
            // "*ab" and "aab" the first a fails at the next character and the second one matches.
            for (; *t; ++t)
                if (*t == *p && Backtracking(p, t)) return true;
            return false;
        }
        if (!*t || (*p != u'?' && *p != *t)) return false;
        ++p;
        ++t;
    }
    return !*t;
}

void Wildcard(long iteration) {
    static const char16_t alphabet[] = u"ab*?";
    std::u16string p(Below(9), u'a');
    std::u16string t(Below(12), u'a');
    for (auto& c : p) c = alphabet[Below(4)];
    // The text can hold a star as an ordinary character but never a question mark.
    for (auto& c : t) c = alphabet[Below(3)];
    if (WildcardMatch(p.c_str(), t.c_str()) != Backtracking(p.c_str(), t.c_str())) Fail("wildcard", iteration);
}

// Half the values lie within 2 of the smallest or largest integer, where a plain addition or
// subtraction would overflow.
int32_t AnyInt() {
    switch (Below(4)) {
        case 0: return std::numeric_limits<int32_t>::min() + static_cast<int32_t>(Below(3));
        case 1: return std::numeric_limits<int32_t>::max() - static_cast<int32_t>(Below(3));
        default: return static_cast<int32_t>(rng());
    }
}

double AnyFactor() {
    switch (Below(6)) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return Below(2) ? HUGE_VAL : -HUGE_VAL;
        // Divides a random 64-bit integer by a power of two up to 2^119, which covers huge factors
        // as well as tiny ones.
        case 2: return std::ldexp(static_cast<double>(static_cast<int64_t>(rng())), -static_cast<int>(Below(120)));
        default: return (static_cast<double>(Below(2000001)) - 1000000.0) / 1000.0;
    }
}

// Most calls here have no result to compare; they are made so that the sanitizers can report a
// signed overflow inside them.
void Values(long iteration) {
    CLongPoint p(AnyInt(), AnyInt());
    p.Offset(AnyInt(), AnyInt());
    p.Scale(AnyFactor(), AnyFactor(), Below(2));
    CLongRect r(AnyInt(), AnyInt(), AnyInt(), AnyInt());
    r.Offset(AnyInt(), AnyInt());
    // The edges are random, so right may be less than left; the sizes must still not be negative.
    if (r.Width() < 0 || r.Height() < 0) Fail("negative size", iteration);
    r.Scale(AnyFactor(), AnyFactor(), Below(2));
    const CLongRect other(AnyInt(), AnyInt(), AnyInt(), AnyInt());
    // Intersect changes r in place, and a true result promises that r is not empty.
    if (r.Intersect(other) && (r.left >= r.right || r.top >= r.bottom)) Fail("intersection", iteration);
}

}  // namespace

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::atol(argv[1]) : 20000;
    rng.seed(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
    for (long i = 0; i < iterations; ++i) {
        // Runs one time in eight, as its inputs reach 70000 bytes while the other tests use small
        // ones.
        if (i % 8 == 0) Lzf(i);
        LzfNoise(i);
        Wildcard(i);
        Values(i);
    }
    std::printf("utils_stress: %ld iterations passed\n", iterations);
    return 0;
}
