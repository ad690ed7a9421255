#include "core/lzf.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr uint32_t kHashSlots = 1u << 16;
constexpr uint32_t kMaxLiteral = 32;     // bytes in one literal run
constexpr uint32_t kMaxOffset = 1u << 13;  // a reference reaches at most this far back
constexpr uint32_t kMaxMatch = 264;      // bytes one reference copies (7 + 255 + 2)

// The slot of the three bytes (a, b, c) = h; the 16 bits of (h >> 8) - h.
inline uint32_t Slot(uint32_t h) { return ((h >> 8) - h) & (kHashSlots - 1); }

// How many of the bytes at a and b agree, from the first, counting up to limit.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t limit) {
    uint32_t n = start;
    if constexpr (std::endian::native == std::endian::little) {
        while (n + 8 <= limit) {
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (const uint64_t diff = x ^ y) return n + static_cast<uint32_t>(std::countr_zero(diff) >> 3);
            n += 8;
        }
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// Bases of two calls lie this far apart at least, farther than a reference reaches.
constexpr uint32_t kBaseGap = kMaxOffset + 1;

// The calling thread's hash table, allocated on its first call (null slots when that failed),
// and the base of its next call's entries: a slot holds base + position.
struct HashTable {
    std::unique_ptr<uint32_t[]> slots;
    uint64_t next_base = kBaseGap;
};

HashTable& ThreadHashTable() {
    thread_local HashTable table;
    if (!table.slots) table.slots.reset(new (std::nothrow) uint32_t[kHashSlots]());
    return table;
}

// Whether the first three bytes at a and b agree; reads four bytes at each.
inline bool SameThreeBytes(const uint8_t* a, const uint8_t* b) {
    constexpr uint32_t mask = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
    uint32_t x;
    uint32_t y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return ((x ^ y) & mask) == 0;
}

int Fail(uint32_t* out_len, int result) {
    if (out_len) *out_len = 0;
    return result;
}

// The unpacked size of the elements from ip on, added to written; LzfCorrupt when an element is
// cut off by the end of the input or the size needs more than 32 bits.
int ReportSize(const uint8_t* ip, const uint8_t* in_end, uint64_t written, uint32_t* out_len) {
    uint64_t total = written;
    while (ip < in_end) {
        const uint32_t c = *ip++;
        if (c < 32) {
            const uint32_t len = c + 1;
            if (static_cast<size_t>(in_end - ip) < len) return Fail(out_len, LzfCorrupt);
            ip += len;
            total += len;
        } else {
            uint32_t len = c >> 5;
            if (len == 7) {
                if (ip >= in_end) return Fail(out_len, LzfCorrupt);
                len += *ip++;
            }
            if (ip >= in_end) return Fail(out_len, LzfCorrupt);
            ++ip;
            total += len + 2;
        }
    }
    if (total > UINT32_MAX) return Fail(out_len, LzfCorrupt);
    *out_len = static_cast<uint32_t>(total);
    return LzfOk;
}

}  // namespace

int LzfCompress(const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len) {
    if (!out_len) return LzfBadArguments;
    if (!in) {
        if (in_len != 0) return Fail(out_len, LzfBadArguments);
        *out_len = 0;
        return LzfOk;
    }
    if (!out) return Fail(out_len, LzfBadArguments);

    // Input positions by slot. Every call starts with an empty table, so that the stream
    // depends on the input alone, without clearing 256 KiB each time (more than packing
    // 64 KiB costs): a slot holds base + position, and the bases of two calls lie kBaseGap
    // apart at least, so that a slot of an earlier call (or a cleared one, 0) lies farther
    // back than any reference reaches. The table is cleared only when the bases would wrap.
    HashTable& hash = ThreadHashTable();
    uint32_t* const table = hash.slots.get();
    if (!table) return Fail(out_len, LzfOutputTooSmall);
    if (hash.next_base + in_len + kBaseGap > UINT32_MAX) {
        std::memset(table, 0, kHashSlots * sizeof *table);
        // With base 0 a cleared slot is position 0, to which no reference may point anyway.
        hash.next_base = uint64_t{kBaseGap} + in_len <= UINT32_MAX ? kBaseGap : 0;
    }
    const auto base = static_cast<uint32_t>(hash.next_base);
    hash.next_base += uint64_t{in_len} + kBaseGap;

    // Output positions are indices: the reserved control byte of a run may lie one past the
    // capacity, which a pointer must not.
    const size_t capacity = *out_len;
    size_t op = 1;     // the first run's control byte is reserved at 0
    uint32_t lit = 0;  // bytes in the open run, whose control byte is at op - lit - 1
    uint32_t ip = 0;

    // A literal byte into the open run; false when the output is full.
    auto literal = [&]() {
        if (op >= capacity) return false;
        ++lit;
        out[op++] = in[ip++];
        if (lit == kMaxLiteral) {
            out[op - kMaxLiteral - 1] = static_cast<uint8_t>(kMaxLiteral - 1);
            lit = 0;
            ++op;
        }
        return true;
    };

    if (in_len >= 3) {
        uint32_t h = (static_cast<uint32_t>(in[0]) << 8) | in[1];
        // A reference needs more than 4 bytes left from ip. Differences, since ip + 4 could
        // wrap. The 4-byte loads at ip and at ref (which lies before ip) stay inside the input.
        while (in_len - ip > 4) {
            h = (h << 8) | in[ip + 2];  // bits above 24 never reach the slot
            uint32_t& entry = table[Slot(h)];
            // Without wrapping, since base + in_len fits; kMaxOffset or more for an entry of an
            // earlier call.
            const uint32_t distance = base + ip - entry - 1;
            entry = base + ip;
            // Within reach, and not the first input byte: distance below ip - 1. Worked out
            // apart from the entry, so that the test waits on one comparison only.
            const uint32_t reach = ip - 1 < kMaxOffset ? ip - 1 : kMaxOffset;
            const uint32_t ref = ip - 1 - distance;
            if (distance < reach && SameThreeBytes(in + ref, in + ip)) {
                const uint32_t left = in_len - ip - 2;
                const uint32_t limit = left < kMaxMatch ? left : kMaxMatch;
                const uint32_t n = CommonLength(in + ref, in + ip, 3, limit);

                // The reference goes where the open run's control byte is when the run holds
                // nothing; room for it (up to 3 bytes) and the next run's control byte.
                const size_t at = op - (lit == 0);
                if (at + 4 > capacity) return Fail(out_len, LzfOutputTooSmall);
                // Written without branches, which mispredict on text: an empty run's control
                // byte is written and then overwritten, and a short reference's unused third
                // byte lands on the next run's control byte, which is written later.
                out[op - lit - 1] = static_cast<uint8_t>(lit - 1);
                op -= (lit == 0);
                const uint32_t code = n - 2;
                const bool extended = code >= 7;
                out[op] = static_cast<uint8_t>((distance >> 8) + ((extended ? 7 : code) << 5));
                out[op + 1] = static_cast<uint8_t>(extended ? code - 7 : distance);
                out[op + 2] = static_cast<uint8_t>(distance);
                op += 3 + extended;
                lit = 0;

                // The last two positions of the match enter the table, in order; the bytes
                // before them are skipped. Stop when fewer than 4 bytes remain from the last.
                // (The second to last lies after ref, so it is never 0.)
                const uint32_t last = ip + n - 1;
                ip += n;
                if (in_len - last < 4) break;
                h = (static_cast<uint32_t>(in[last - 1]) << 16) | (static_cast<uint32_t>(in[last]) << 8) |
                    in[last + 1];
                table[Slot(h)] = base + last - 1;
                h = (h << 8) | in[last + 2];
                table[Slot(h)] = base + last;
                h &= 0xFFFF;  // the next step shifts in the third byte after ip
            } else if (!literal()) {
                return Fail(out_len, LzfOutputTooSmall);
            }
        }
        // Positions with 3 or 4 bytes left can only be literals; the table no longer matters.
        while (in_len - ip > 2) {
            if (!literal()) return Fail(out_len, LzfOutputTooSmall);
        }
    }

    // At most two input bytes are left, and perhaps one control byte after a full run.
    if (op + 3 > capacity) return Fail(out_len, LzfOutputTooSmall);
    while (ip < in_len) literal();
    if (lit != 0) {
        out[op - lit - 1] = static_cast<uint8_t>(lit - 1);
    } else {
        --op;
    }
    *out_len = static_cast<uint32_t>(op);
    return LzfOk;
}

int LzfDecompress(const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len) {
    if (!out_len) return LzfBadArguments;
    if (!in) {
        if (in_len != 0) return Fail(out_len, LzfBadArguments);
        *out_len = 0;
        return LzfOk;
    }
    if (!out) return Fail(out_len, LzfBadArguments);

    const uint8_t* ip = in;
    const uint8_t* const in_end = in + in_len;
    uint8_t* op = out;
    uint8_t* const out_end = out + *out_len;
    while (ip < in_end) {
        const uint8_t* const element = ip;
        const uint32_t c = *ip++;
        if (c < 32) {
            const size_t len = c + 1;
            if (static_cast<size_t>(in_end - ip) < len) return Fail(out_len, LzfCorrupt);
            if (static_cast<size_t>(out_end - op) < len) return ReportSize(element, in_end, op - out, out_len);
            std::memcpy(op, ip, len);
            op += len;
            ip += len;
            continue;
        }
        size_t len = c >> 5;
        if (len == 7) {
            if (ip >= in_end) return Fail(out_len, LzfCorrupt);
            len += *ip++;
        }
        if (ip >= in_end) return Fail(out_len, LzfCorrupt);
        const size_t offset = (static_cast<size_t>(c & 0x1F) << 8) + *ip++ + 1;
        len += 2;
        if (static_cast<size_t>(out_end - op) < len) return ReportSize(element, in_end, op - out, out_len);
        if (static_cast<size_t>(op - out) < offset) return Fail(out_len, LzfCorrupt);
        const uint8_t* ref = op - offset;
        if (offset >= len) {
            std::memcpy(op, ref, len);
            op += len;
        } else if (offset == 1) {
            std::memset(op, *ref, len);
            op += len;
        } else if (offset >= 8) {
            // Overlapping: copy whole periods; each copy reads only bytes already final.
            while (len != 0) {
                const size_t n = len < offset ? len : offset;
                std::memcpy(op, ref, n);
                op += n;
                ref += n;
                len -= n;
            }
        } else {
            uint8_t* const end = op + len;
            while (op != end) *op++ = *ref++;
        }
    }
    *out_len = static_cast<uint32_t>(op - out);
    return LzfOk;
}
