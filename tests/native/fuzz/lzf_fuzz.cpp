// libFuzzer harness for LzfCompress and LzfDecompress, against references written here from
// the stream format: a byte-at-a-time decoder and a plain compressor that takes the same
// decisions as the packer's single pass.
//
// Each input is used twice: as a packed stream (decoded into outputs of several capacities) and
// as data to pack (as it is, or twice around a gap; at an ample and at a chosen capacity, then
// unpacked again). Every buffer is a heap block of exactly the length the code under test is
// told.
#include "core/lzf.h"
#include "tests/native/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
    int result = LzfOk;
    uint64_t length = 0;  // the out length: written bytes, or the full size when it did not fit
    Bytes written;        // the whole elements that fitted
};

// The stream decoded one byte at a time. Once an element does not fit the capacity, nothing
// more is written, but the rest is still measured: a cut-off element is still corrupt, a
// reference before the start of the output no longer is (nothing is copied from it).
Decoded ReferenceDecode(const uint8_t* in, size_t in_len, uint64_t capacity) {
    Decoded d;
    bool fits = true;
    uint64_t total = 0;
    size_t i = 0;
    while (i < in_len) {
        const unsigned c = in[i++];
        if (c < 0x20) {
            const size_t len = c + 1;
            if (in_len - i < len) return {LzfCorrupt, 0, {}};
            if (fits && d.written.size() + len <= capacity) {
                for (size_t k = 0; k < len; ++k) d.written.push_back(in[i + k]);
            } else {
                fits = false;
            }
            i += len;
            total += len;
            continue;
        }
        size_t len = c >> 5;
        if (len == 7) {
            if (i == in_len) return {LzfCorrupt, 0, {}};
            len += in[i++];
        }
        if (i == in_len) return {LzfCorrupt, 0, {}};
        const size_t offset = (static_cast<size_t>(c & 0x1F) << 8) + in[i++];
        len += 2;
        if (fits && d.written.size() + len <= capacity) {
            if (offset + 1 > d.written.size()) return {LzfCorrupt, 0, {}};
            for (size_t k = 0; k < len; ++k) d.written.push_back(d.written[d.written.size() - offset - 1]);
        } else {
            fits = false;
        }
        total += len;
    }
    if (total > UINT32_MAX) return {LzfCorrupt, 0, {}};
    d.length = total;
    return d;
}

uint32_t ReferenceSlot(const uint8_t* p) {
    const uint32_t h = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    return ((h >> 8) - h) & 0xFFFF;
}

// The packer's pass written plainly: one candidate per slot, a reference when the three bytes
// agree and the candidate is neither the first byte nor more than 8192 back, the same
// capacity checks at the same points; after a reference the last two positions of the match
// enter the table. LzfOutputTooSmall or LzfOk with the stream.
int ReferenceCompress(const uint8_t* in, uint32_t in_len, uint64_t capacity, Bytes* stream) {
    // Kept between calls: a fresh 256 KiB table per call would be most of the harness's time.
    static std::vector<uint32_t> table(65536);
    std::memset(table.data(), 0, table.size() * sizeof table[0]);
    Bytes out;
    out.reserve(capacity < 65536 ? capacity : 65536);
    auto put = [&](uint64_t at, unsigned v) {
        if (out.size() <= at) out.resize(at + 1);
        out[at] = static_cast<uint8_t>(v);
    };
    uint64_t control = 0;  // the open run's control byte
    uint64_t op = 1;       // the next byte of the open run
    uint32_t lit = 0;
    uint32_t ip = 0;
    auto append = [&]() {
        put(op++, in[ip++]);
        if (++lit == 32) {
            put(control, 31);
            control = op++;
            lit = 0;
        }
    };
    while (in_len - ip >= 3 && in_len >= 3) {
        const uint32_t slot = ReferenceSlot(in + ip);
        const uint32_t ref = table[slot];
        table[slot] = ip;
        if (ref < ip && ip - ref - 1 < 8192 && static_cast<uint64_t>(ip) + 4 < in_len && ref != 0 &&
            std::equal(in + ref, in + ref + 3, in + ip)) {
            const uint32_t limit = std::min<uint32_t>(in_len - ip - 2, 264);
            uint32_t n = 3;
            while (n < limit && in[ref + n] == in[ip + n]) ++n;
            if ((lit == 0 ? control : op) + 4 > capacity) return LzfOutputTooSmall;
            if (lit != 0) {
                put(control, lit - 1);
            } else {
                op = control;
            }
            const uint32_t offset = ip - ref - 1;
            if (n <= 8) {
                put(op++, (offset >> 8) + ((n - 2) << 5));
            } else {
                put(op++, (offset >> 8) + 0xE0);
                put(op++, n - 9);
            }
            put(op++, offset & 0xFF);
            control = op++;
            lit = 0;
            const uint32_t last = ip + n - 1;
            ip += n;
            if (in_len - last < 4) break;
            table[ReferenceSlot(in + last - 1)] = last - 1;
            table[ReferenceSlot(in + last)] = last;
        } else {
            if (op >= capacity) return LzfOutputTooSmall;
            append();
        }
    }
    if (op + 3 > capacity) return LzfOutputTooSmall;
    while (ip < in_len) append();
    if (lit != 0) {
        put(control, lit - 1);
    } else {
        --op;
    }
    out.resize(op);
    *stream = out;
    return LzfOk;
}

// A heap block of exactly n bytes, so that any access past it is reported.
struct Block {
    explicit Block(size_t n) : data(new uint8_t[n]), size(n) {}
    Block(const uint8_t* from, size_t n) : Block(n) { std::copy(from, from + n, data.get()); }
    std::unique_ptr<uint8_t[]> data;
    size_t size;
};

void CheckDecode(const uint8_t* in, size_t in_len, uint32_t capacity) {
    const Decoded want = ReferenceDecode(in, in_len, capacity);
    Block out(capacity);
    uint32_t length = capacity;
    const int result = LzfDecompress(in, static_cast<uint32_t>(in_len), out.data.get(), &length);
    FUZZ_CHECK(result == want.result, "decompress result");
    if (result != LzfOk) {
        FUZZ_CHECK(length == 0, "decompress out length after a corrupt stream");
        return;
    }
    FUZZ_CHECK(length == want.length, "decompress out length");
    FUZZ_CHECK(std::equal(want.written.begin(), want.written.end(), out.data.get()), "decompressed bytes");
}

void CheckStreams(const uint8_t* in, size_t in_len, uint16_t pick) {
    const Decoded full = ReferenceDecode(in, in_len, UINT32_MAX);
    if (full.result != LzfOk) {
        CheckDecode(in, in_len, static_cast<uint32_t>(pick % (in_len * 8 + 1)));
        return;
    }
    const uint32_t size = static_cast<uint32_t>(full.length);
    CheckDecode(in, in_len, size);
    if (size > 0) CheckDecode(in, in_len, size - 1);
    CheckDecode(in, in_len, 0);
    CheckDecode(in, in_len, static_cast<uint32_t>(pick % (static_cast<uint64_t>(size) + 2)));
}

void CheckPacking(const uint8_t* in, uint32_t in_len, uint16_t pick) {
    // Literal runs of 32 cost 33 bytes; references never cost more than the bytes they replace.
    const uint32_t ample = in_len + in_len / 32 + 4;
    Bytes want;
    FUZZ_CHECK(ReferenceCompress(in, in_len, ample, &want) == LzfOk, "reference failed with ample room");

    Block packed(ample);
    uint32_t length = ample;
    FUZZ_CHECK(LzfCompress(in, in_len, packed.data.get(), &length) == LzfOk, "compress failed with ample room");
    FUZZ_CHECK(length == want.size() && std::equal(want.begin(), want.end(), packed.data.get()),
               "compressed stream differs from the reference");

    Block again(ample);
    uint32_t again_length = ample;
    FUZZ_CHECK(LzfCompress(in, in_len, again.data.get(), &again_length) == LzfOk, "second compress");
    FUZZ_CHECK(again_length == length && std::equal(packed.data.get(), packed.data.get() + length, again.data.get()),
               "compress is not deterministic");

    const uint32_t capacity = pick % (ample + 1);
    Bytes reference_tight;
    const int want_tight = ReferenceCompress(in, in_len, capacity, &reference_tight);
    Block tight(capacity);
    uint32_t tight_length = capacity;
    const int tight_result = LzfCompress(in, in_len, tight.data.get(), &tight_length);
    FUZZ_CHECK(tight_result == want_tight, "compress result at a chosen capacity");
    if (tight_result == LzfOk) {
        FUZZ_CHECK(tight_length == length && std::equal(want.begin(), want.end(), tight.data.get()),
                   "a tight capacity changed the stream");
    } else {
        FUZZ_CHECK(tight_length == 0, "compress out length after a failure");
    }

    const Decoded back = ReferenceDecode(packed.data.get(), length, UINT32_MAX);
    FUZZ_CHECK(
        back.result == LzfOk && back.written.size() == in_len && std::equal(in, in + in_len, back.written.begin()),
        "the reference does not unpack the stream to the input");
    const Block stream(packed.data.get(), length);
    Block out(in_len);
    uint32_t out_length = in_len;
    FUZZ_CHECK(LzfDecompress(stream.data.get(), length, out.data.get(), &out_length) == LzfOk && out_length == in_len &&
                   std::equal(in, in + in_len, out.data.get()),
               "round trip");
    if (in_len > 0) {
        Block short_out(in_len - 1);
        uint32_t short_length = in_len - 1;
        FUZZ_CHECK(LzfDecompress(stream.data.get(), length, short_out.data.get(), &short_length) == LzfOk &&
                       short_length == in_len,
                   "size report one byte short");
    }
}

void CheckArguments() {
    uint8_t byte = 0;
    uint32_t length = 7;
    FUZZ_CHECK(LzfCompress(&byte, 1, &byte, nullptr) == LzfBadArguments, "compress without out length");
    FUZZ_CHECK(LzfCompress(nullptr, 1, &byte, &length) == LzfBadArguments && length == 0, "compress null input");
    length = 7;
    FUZZ_CHECK(LzfCompress(nullptr, 0, nullptr, &length) == LzfOk && length == 0, "compress null empty input");
    length = 7;
    FUZZ_CHECK(LzfCompress(&byte, 1, nullptr, &length) == LzfBadArguments && length == 0, "compress null output");
    FUZZ_CHECK(LzfDecompress(&byte, 1, &byte, nullptr) == LzfBadArguments, "decompress without out length");
    length = 7;
    FUZZ_CHECK(LzfDecompress(nullptr, 1, &byte, &length) == LzfBadArguments && length == 0, "decompress null input");
    length = 7;
    FUZZ_CHECK(LzfDecompress(nullptr, 0, nullptr, &length) == LzfOk && length == 0, "decompress null empty input");
    length = 7;
    FUZZ_CHECK(LzfDecompress(&byte, 1, nullptr, &length) == LzfBadArguments && length == 0, "decompress null output");
}

// The data twice, with `gap` bytes that match nothing between the copies, so that references
// reach back across the gap: distances around the 8192-byte limit come from short inputs.
Bytes Doubled(const uint8_t* data, size_t size, uint32_t gap) {
    Bytes out(data, data + size);
    uint32_t state = 0x9E3779B9u;
    for (uint32_t i = 0; i < gap; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out.push_back(static_cast<uint8_t>(state));
    }
    out.insert(out.end(), data, data + size);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) CheckArguments();
    FuzzInput input(data, size);
    const uint16_t pick = input.U16();
    const uint16_t gap = input.U16();
    size_t length = 0;
    const uint8_t* rest = input.Take(input.Left(), &length);
    const Block bytes(rest, length);
    CheckStreams(bytes.data.get(), bytes.size, pick);
    // The top bits ask for the data twice: 10 with a gap of up to 8 KiB, 11 with the copies
    // 8190 to 8197 bytes apart, around the farthest a reference reaches.
    if (gap & 0x8000) {
        const uint32_t apart = 8190 + (gap & 7);
        const uint32_t between = (gap & 0x4000) ? (apart > length ? apart - static_cast<uint32_t>(length) : 0)
                                                : gap & 0x1FFF;
        const Bytes doubled = Doubled(rest, length, between);
        const Block plain(doubled.data(), doubled.size());
        CheckPacking(plain.data.get(), static_cast<uint32_t>(plain.size), pick);
    } else {
        CheckPacking(bytes.data.get(), static_cast<uint32_t>(bytes.size), pick);
    }
    return 0;
}
