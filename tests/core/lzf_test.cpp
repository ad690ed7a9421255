// LzfCompress and LzfDecompress: exact streams for small inputs, argument and capacity
// results, round trips on varied data checked by an independent decoder, and truncated and
// corrupted streams that must fail cleanly without touching memory outside the buffers.
#include "core/lzf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSentinel = 0xDEADBEEF;
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardSize = 64;

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Decodes the stream format byte by byte, straight from its definition; nullopt when corrupt.
std::optional<Bytes> ReferenceDecode(const Bytes& in) {
    Bytes out;
    size_t i = 0;
    while (i < in.size()) {
        const unsigned c = in[i++];
        if (c < 0x20) {
            if (in.size() - i < c + 1) return std::nullopt;
            out.insert(out.end(), in.begin() + i, in.begin() + i + c + 1);
            i += c + 1;
            continue;
        }
        size_t len = c >> 5;
        if (len == 7) {
            if (i == in.size()) return std::nullopt;
            len += in[i++];
        }
        if (i == in.size()) return std::nullopt;
        const size_t offset = ((c & 0x1F) << 8) + in[i++];
        if (offset + 1 > out.size()) return std::nullopt;
        size_t from = out.size() - offset - 1;
        for (size_t k = 0; k < len + 2; ++k) out.push_back(out[from++]);
    }
    return out;
}

// A result with the buffer it wrote; the guard bytes after the capacity must stay untouched.
struct Output {
    int result;
    uint32_t length;
    Bytes data;  // the capacity's worth
    bool guard_intact;
};

Output Compress(const Bytes& in, uint32_t capacity) {
    Bytes buffer(capacity + kGuardSize, kGuard);
    Output o{};
    o.length = capacity;
    o.result = LzfCompress(in.data(), static_cast<uint32_t>(in.size()), buffer.data(), &o.length);
    o.guard_intact = std::all_of(buffer.begin() + capacity, buffer.end(), [](uint8_t b) { return b == kGuard; });
    buffer.resize(capacity);
    o.data = buffer;
    return o;
}

Output Decompress(const Bytes& in, uint32_t capacity) {
    Bytes buffer(capacity + kGuardSize, kGuard);
    // Packed bytes in a buffer of their own size, so that a read past them is caught by tools.
    std::unique_ptr<uint8_t[]> packed(new uint8_t[in.size()]);
    if (!in.empty()) std::memcpy(packed.get(), in.data(), in.size());
    Output o{};
    o.length = capacity;
    o.result = LzfDecompress(packed.get(), static_cast<uint32_t>(in.size()), buffer.data(), &o.length);
    o.guard_intact = std::all_of(buffer.begin() + capacity, buffer.end(), [](uint8_t b) { return b == kGuard; });
    buffer.resize(capacity);
    o.data = buffer;
    return o;
}

// The packed form with ample room.
Bytes Pack(const Bytes& in) {
    const uint32_t capacity = static_cast<uint32_t>(in.size() + in.size() / 16 + 16);
    Output o = Compress(in, capacity);
    EXPECT_EQ(LzfOk, o.result);
    EXPECT_TRUE(o.guard_intact);
    o.data.resize(o.result == LzfOk ? o.length : 0);
    return o.data;
}

Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

Bytes Words(size_t n, uint32_t seed) {
    static const char* const words[] = {"the", "box", "line", "of", "a", "pen", "layer", "red", "to", "draw"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % 10];
        s += (rng() % 8 == 0) ? "\r\n" : " ";
    }
    s.resize(n);
    return FromText(s);
}

// A 32-bit white bitmap with a few filled boxes and lines, row after row.
Bytes Drawing(int width, int height) {
    std::vector<uint32_t> px(static_cast<size_t>(width) * height, 0xFFFFFFFFu);
    for (int y = 10; y < height / 2; ++y)
        for (int x = 20; x < width / 3; ++x) px[static_cast<size_t>(y) * width + x] = 0xFF2060C0u;
    for (int x = 0; x < width; ++x) px[static_cast<size_t>(x % height) * width + x] = 0xFFFF0000u;
    for (int y = 0; y < height; ++y) px[static_cast<size_t>(y) * width + width / 2] = 0xFF00A000u;
    Bytes b(px.size() * 4);
    std::memcpy(b.data(), px.data(), b.size());
    return b;
}

TEST(LzfTest, ExactStreams) {
    struct Case {
        const char* label;
        Bytes in;
        Bytes packed;
    };
    const uint8_t x = 'x';
    const Case cases[] = {
        {"one byte", {7}, {0x00, 7}},
        {"two bytes", {1, 2}, {0x01, 1, 2}},
        {"three equal bytes", {5, 5, 5}, {0x02, 5, 5, 5}},
        // No reference to the first byte, so the repeat starts at the second occurrence.
        {"period three", FromText("abcabcabcabc"), {0x03, 'a', 'b', 'c', 'a', 0x80, 0x02, 0x01, 'b', 'c'}},
        // The last two positions of a match enter the table: "bab" at 5, inside the match at 4,
        // is found again at 7.
        {"second to last position of a match",
         FromText("babaabababab"),
         {0x03, 'b', 'a', 'b', 'a', 0x20, 0x02, 0x20, 0x01, 0x01, 'a', 'b'}},
        // Two literals, then references of offset 0 of the longest length (264 = 7 + 255 + 2),
        // one of 204, and the last two bytes as literals.
        {"1000 equal bytes",
         Bytes(1000, x),
         {0x01, x, x, 0xE0, 0xFF, 0x00, 0xE0, 0xFF, 0x00, 0xE0, 0xFF, 0x00, 0xE0, 0xC3, 0x00, 0x01, x, x}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.packed, Pack(c.in));
        const Output o = Decompress(c.packed, static_cast<uint32_t>(c.in.size()));
        EXPECT_EQ(LzfOk, o.result);
        EXPECT_EQ(c.in.size(), o.length);
        EXPECT_EQ(c.in, o.data);
    }
}

TEST(LzfTest, LiteralRunsSplitAtThirtyTwo) {
    const Bytes in = Random(70, 1);
    const Bytes packed = Pack(in);
    ASSERT_EQ(73u, packed.size());
    EXPECT_EQ(31, packed[0]);
    EXPECT_EQ(31, packed[33]);
    EXPECT_EQ(5, packed[66]);
    EXPECT_EQ(in, ReferenceDecode(packed));
}

TEST(LzfTest, Arguments) {
    uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[16] = {};
    using Fn = int (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t*);
    struct Case {
        const char* label;
        const uint8_t* in;
        uint32_t in_len;
        uint8_t* out;
        bool null_length;
        int result;
        uint32_t length;
    };
    const Case cases[] = {
        {"null length", in, 4, out, true, LzfBadArguments, kSentinel},
        {"null input with a length", nullptr, 4, out, false, LzfBadArguments, 0},
        {"null input without a length", nullptr, 0, out, false, LzfOk, 0},
        {"null input and output without a length", nullptr, 0, nullptr, false, LzfOk, 0},
        {"null output", in, 4, nullptr, false, LzfBadArguments, 0},
        {"null output, empty input", in, 0, nullptr, false, LzfBadArguments, 0},
    };
    for (Fn fn : {Fn{LzfCompress}, Fn{LzfDecompress}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (fn == LzfCompress ? "compress: " : "decompress: ") << c.label);
            uint32_t length = sizeof out;
            EXPECT_EQ(c.result, fn(c.in, c.in_len, c.out, c.null_length ? nullptr : &length));
            EXPECT_EQ(c.null_length ? sizeof out : c.length, length);
        }
    }
}

TEST(LzfTest, CompressCapacity) {
    const uint8_t byte = 0;
    struct Case {
        const char* label;
        Bytes in;
        uint32_t capacity;
        int result;
        uint32_t length;
    };
    const Bytes random = Random(1000, 2);
    const Bytes packed_random = Pack(random);
    const Bytes equal(1000, 9);
    const Case cases[] = {
        {"two bytes need four", {1, 2}, 4, LzfOk, 3},
        {"two bytes in three", {1, 2}, 3, LzfOutputTooSmall, 0},
        {"random in its own size", random, 1000, LzfOutputTooSmall, 0},
        {"random in its packed size plus slack", random, static_cast<uint32_t>(packed_random.size() + 3), LzfOk,
         static_cast<uint32_t>(packed_random.size())},
        {"equal bytes in little room", equal, 21, LzfOk, 18},
        {"equal bytes in too little room", equal, 12, LzfOutputTooSmall, 0},
        {"equal bytes in none", equal, 0, LzfOutputTooSmall, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Output o = Compress(c.in, c.capacity);
        EXPECT_EQ(c.result, o.result);
        EXPECT_EQ(c.length, o.length);
        EXPECT_TRUE(o.guard_intact);
    }
    // An empty input that is not null still needs room for the slack.
    uint32_t length = 4;
    uint8_t out[4];
    EXPECT_EQ(LzfOk, LzfCompress(&byte, 0, out, &length));
    EXPECT_EQ(0u, length);
    length = 3;
    EXPECT_EQ(LzfOutputTooSmall, LzfCompress(&byte, 0, out, &length));
}

TEST(LzfTest, RoundTrips) {
    struct Case {
        std::string label;
        Bytes in;
    };
    std::vector<Case> cases;
    for (size_t n : {0, 1, 2, 3, 4, 5, 6, 31, 32, 33, 64, 65, 300})
        cases.push_back({"random " + std::to_string(n), Random(n, static_cast<uint32_t>(n))});
    for (size_t n : {3, 4, 5, 6, 7, 8, 264, 265, 266, 267, 5000})
        cases.push_back({"zeros " + std::to_string(n), Bytes(n, 0)});
    for (size_t period : {2, 3, 5, 7, 8, 9, 16, 31, 100, 8191, 8192, 8193, 9000}) {
        const Bytes unit = Random(period, static_cast<uint32_t>(period) + 100);
        Bytes in;
        while (in.size() < 40000) in.insert(in.end(), unit.begin(), unit.end());
        cases.push_back({"period " + std::to_string(period), in});
    }
    cases.push_back({"words", Words(200000, 3)});
    cases.push_back({"drawing", Drawing(300, 200)});
    Bytes mixed = Drawing(200, 100);
    const Bytes w = Words(50000, 4), r = Random(50000, 5);
    mixed.insert(mixed.end(), w.begin(), w.end());
    mixed.insert(mixed.end(), r.begin(), r.end());
    mixed.insert(mixed.end(), w.begin(), w.end());
    cases.push_back({"mixed", mixed});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes packed = Pack(c.in);
        // Incompressible data grows by one control byte per 32 at most.
        EXPECT_LE(packed.size(), c.in.size() + (c.in.size() + 31) / 32);
        EXPECT_EQ(c.in, ReferenceDecode(packed));
        const Output o = Decompress(packed, static_cast<uint32_t>(c.in.size()));
        EXPECT_EQ(LzfOk, o.result);
        EXPECT_EQ(c.in.size(), o.length);
        EXPECT_EQ(c.in, o.data);
        EXPECT_TRUE(o.guard_intact);
        // Spare capacity is left alone.
        const Output roomy = Decompress(packed, static_cast<uint32_t>(c.in.size() + 10));
        EXPECT_EQ(c.in.size(), roomy.length);
        EXPECT_TRUE(std::all_of(roomy.data.begin() + c.in.size(), roomy.data.end(),
                                [](uint8_t b) { return b == kGuard; }));
    }
}

TEST(LzfTest, CompressionIsDeterministic) {
    const Bytes a = Words(100000, 6);
    const Bytes b = Words(100000, 7);
    const Bytes first = Pack(a);
    Pack(b);  // leaves other positions behind, were the table kept between calls
    EXPECT_EQ(first, Pack(a));
}

// Each input's stream packed first on a thread of its own (whose table nothing used before),
// then again and again after the others and after itself: the table's entries of earlier
// calls must never count, whether the same bytes lie at the same positions or not.
TEST(LzfTest, EarlierCallsLeaveNoTrace) {
    const Bytes inputs[] = {Drawing(200, 120), Words(30000, 3), Bytes(20000, 'x'), Random(3000, 4),
                            Words(12, 5),      Drawing(40, 3),  Random(9000, 4)};
    std::vector<Bytes> fresh;
    for (const Bytes& in : inputs) {
        std::thread packer([&] { fresh.push_back(Pack(in)); });
        packer.join();
    }
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < std::size(inputs); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(fresh[i], Pack(inputs[i]));
        }
    }
}

// Enough calls for the positions the table holds to wrap 32 bits several times over, and a
// larger input after them.
TEST(LzfTest, ManyCallsGiveTheSameStream) {
    const Bytes in = FromText("abcabcabcabc");
    const Bytes large = Words(100000, 6);
    Bytes expected;
    Bytes expected_large;
    std::thread packer([&] {
        expected = Pack(in);
        expected_large = Pack(large);
    });
    packer.join();
    uint8_t out[32];
    int wrong = 0;
    for (int i = 0; i < 2000000; ++i) {
        uint32_t length = sizeof out;
        if (LzfCompress(in.data(), static_cast<uint32_t>(in.size()), out, &length) != LzfOk ||
            length != expected.size() || std::memcmp(out, expected.data(), length) != 0) {
            ++wrong;
        }
    }
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(expected_large, Pack(large));
}

TEST(LzfTest, CompressesRepetitiveData) {
    EXPECT_LT(Pack(Words(200000, 8)).size(), 200000u / 2);
    EXPECT_LT(Pack(Drawing(300, 200)).size(), 300u * 200 * 4 / 20);
}

TEST(LzfTest, TooSmallBufferReportsTheFullSize) {
    const Bytes in = Words(5000, 9);
    const Bytes packed = Pack(in);
    const auto full = static_cast<uint32_t>(in.size());
    for (uint32_t capacity : {full - 1, full - 100, full / 2, 1u, 0u}) {
        SCOPED_TRACE(capacity);
        const Output o = Decompress(packed, capacity);
        EXPECT_EQ(LzfOk, o.result);
        EXPECT_EQ(full, o.length);
        EXPECT_TRUE(o.guard_intact);
        // What was written is the start of the data.
        size_t same = 0;
        while (same < capacity && o.data[same] == in[same]) ++same;
        EXPECT_GE(same + 264, capacity);
    }
}

TEST(LzfTest, Corrupt) {
    struct Case {
        const char* label;
        Bytes in;
        uint32_t capacity;
        int result;
        uint32_t length;
    };
    const Case cases[] = {
        {"reference first", {0x20, 0x00}, 3, LzfCorrupt, 0},
        {"reference first, too small for it", {0x20, 0x00}, 2, LzfOk, 3},
        {"reference before the start", {0x00, 'a', 0x20, 0x01}, 10, LzfCorrupt, 0},
        {"reference to the start", {0x00, 'a', 0x20, 0x00}, 10, LzfOk, 4},
        {"run cut short", {0x05, 1, 2, 3}, 10, LzfCorrupt, 0},
        {"run cut short, too small for it", {0x05, 1, 2, 3}, 2, LzfCorrupt, 0},
        {"run cut short after a run too large", {0x02, 1, 2, 3, 0x05, 1}, 2, LzfCorrupt, 0},
        {"reference without offset", {0x00, 'a', 0x20}, 10, LzfCorrupt, 0},
        {"long reference without length", {0x00, 'a', 0xE0}, 10, LzfCorrupt, 0},
        {"long reference without offset", {0x00, 'a', 0xE0, 0x05}, 10, LzfCorrupt, 0},
        {"reference without offset after a run too large", {0x02, 1, 2, 3, 0x20}, 1, LzfCorrupt, 0},
        {"empty", {}, 10, LzfOk, 0},
        {"long reference, exact fit", {0x00, 'a', 0xE0, 0xFF, 0x00}, 265, LzfOk, 265},
        {"long reference, one short", {0x00, 'a', 0xE0, 0xFF, 0x00}, 264, LzfOk, 265},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Output o = Decompress(c.in, c.capacity);
        EXPECT_EQ(c.result, o.result);
        EXPECT_EQ(c.length, o.length);
        EXPECT_TRUE(o.guard_intact);
    }
}

// Every prefix of a stream: a cut between elements is a shorter valid stream (a prefix of the
// data), a cut inside one is corrupt.
TEST(LzfTest, TruncatedStreams) {
    Bytes in = Words(3000, 10);
    const Bytes r = Random(200, 11);
    in.insert(in.end(), r.begin(), r.end());
    const Bytes packed = Pack(in);
    for (size_t cut = 0; cut < packed.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes prefix(packed.begin(), packed.begin() + cut);
        const auto expected = ReferenceDecode(prefix);
        const Output o = Decompress(prefix, static_cast<uint32_t>(in.size()));
        ASSERT_TRUE(o.guard_intact);
        if (!expected) {
            ASSERT_EQ(LzfCorrupt, o.result);
            ASSERT_EQ(0u, o.length);
        } else {
            ASSERT_EQ(LzfOk, o.result);
            ASSERT_EQ(expected->size(), o.length);
            ASSERT_TRUE(std::equal(expected->begin(), expected->end(), in.begin()));
            ASSERT_TRUE(std::equal(expected->begin(), expected->end(), o.data.begin()));
        }
    }
}

// Random damage: the result agrees with the reference decoder, nothing outside the buffer is
// written, and a reported size is what a buffer of that size then receives.
TEST(LzfTest, CorruptedStreams) {
    std::mt19937 rng(12);
    Bytes in = Drawing(64, 32);
    const Bytes w = Words(4000, 13);
    in.insert(in.end(), w.begin(), w.end());
    const Bytes packed = Pack(in);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        Bytes damaged = packed;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < flips; ++k) damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        if (rng() % 4 == 0) damaged.resize(rng() % damaged.size());
        const uint32_t capacity = static_cast<uint32_t>(rng() % (in.size() + 100));
        const auto expected = ReferenceDecode(damaged);
        const Output o = Decompress(damaged, capacity);
        ASSERT_TRUE(o.guard_intact);
        ASSERT_TRUE(o.result == LzfOk || o.result == LzfCorrupt);
        if (o.result == LzfCorrupt) {
            ASSERT_EQ(0u, o.length);
            continue;
        }
        if (o.length <= capacity) {
            ASSERT_TRUE(expected);
            ASSERT_EQ(expected->size(), o.length);
            ASSERT_TRUE(std::equal(expected->begin(), expected->end(), o.data.begin()));
            continue;
        }
        // A size report; the whole buffer either takes it or finds the stream corrupt.
        const Output again = Decompress(damaged, o.length);
        ASSERT_TRUE(again.guard_intact);
        if (expected) {
            ASSERT_EQ(LzfOk, again.result);
            ASSERT_EQ(o.length, again.length);
            ASSERT_EQ(*expected, again.data);
        } else {
            ASSERT_EQ(LzfCorrupt, again.result);
        }
    }
}

}  // namespace
