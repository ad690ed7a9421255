// libFuzzer harness for the metafile framing checks, the EMF text-record reader and the
// record checks before play, against references written here in 64-bit arithmetic, where no
// sum of sizes can wrap: the records as a list of (type, size) walked from the header, the
// text's byte range inside the record, and the counts of the poly, text, comment and handle
// records. Every record is checked in a heap block of its exact size (a WMF record in one of
// the bytes it may read past itself), so that a read beyond it stops the run.
//
// The first byte can stamp the fields that the checks look at first (the EMF header's type,
// signature and nBytes, the WMF header's type and size, a text record's type) over the rest, so
// that inputs get past them, or have whole metafiles built from a compact record list; every
// call gets a heap block of exactly the size it is told.
#include "tests/native/fuzz/fuzz_support.h"
#include "textblocks/metafile_records.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint64_t Le(const Bytes& b, uint64_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
    return v;
}

void Stamp(Bytes* b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n && at + i < b->size(); ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool ReferenceEmf(const Bytes& b) {
    if (b.size() < 88 || Le(b, 0, 4) != 1 || Le(b, 40, 4) != 0x464D4520) return false;
    const uint64_t total = Le(b, 48, 4);
    if (total > b.size() || total < 88 || Le(b, 56, 2) == 0) return false;
    uint64_t at = 0;
    uint64_t last = 0;
    while (at != total) {
        if (at + 8 > total) return false;
        const uint64_t size = Le(b, at + 4, 4);
        if (size < (at == 0 ? 88 : 8) || size % 4 != 0 || at + size > total) return false;
        last = Le(b, at, 4);
        at += size;
    }
    return last == 14;
}

bool ReferenceWmf(const Bytes& b) {
    if (b.size() < 18) return false;
    const uint64_t type = Le(b, 0, 2);
    if ((type != 1 && type != 2) || Le(b, 2, 2) != 9) return false;
    for (uint64_t at = 18; at + 6 <= b.size();) {
        const uint64_t words = Le(b, at, 4);
        if (words < 3 || at + 2 * words > b.size()) return false;
        if (words == 3 && Le(b, at + 4, 2) == 0) return true;
        at += 2 * words;
    }
    return false;
}

// The text's byte range, or false where the reader must refuse the record.
bool ReferenceText(const Bytes& b, uint64_t* offset, uint64_t* chars, bool* wide) {
    if (b.size() < 76) return false;
    const uint64_t type = Le(b, 0, 4);
    if (type != 83 && type != 84) return false;
    *wide = type == 84;
    *chars = Le(b, 44, 4);
    *offset = Le(b, 48, 4);
    return *chars != 0 && *offset + *chars * (*wide ? 2 : 1) <= b.size();
}

// The bytes in a heap block of their exact size.
std::unique_ptr<uint8_t[]> Exact(const Bytes& b) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[b.size()]);
    if (!b.empty()) std::memcpy(block.get(), b.data(), b.size());
    return block;
}

void CheckText(const Bytes& record) {
    const auto block = Exact(record);
    EmfTextRecord got;
    uint64_t offset = 0;
    uint64_t chars = 0;
    bool wide = false;
    const bool want = ReferenceText(record, &offset, &chars, &wide);
    FUZZ_CHECK(ReadEmfTextRecord(block.get(), record.size(), &got) == want, "ReadEmfTextRecord result");
    if (!want) return;
    FUZZ_CHECK(got.Text == block.get() + offset && got.Chars == chars && got.Wide == wide, "the text's place");
    FUZZ_CHECK(got.Left == static_cast<int32_t>(Le(record, 8, 4)) &&
                   got.Top == static_cast<int32_t>(Le(record, 12, 4)) &&
                   got.Right == static_cast<int32_t>(Le(record, 16, 4)) &&
                   got.Bottom == static_cast<int32_t>(Le(record, 20, 4)),
               "the bounds");
}

// An EMF made from a compact list: the header record, then records of a chosen type (EMR_EOF
// often) and size (mostly in steps of 4), with nBytes set to their sum give or take a few
// bytes, so that records ending just inside, at or just past nBytes are common.
Bytes BuildEmf(FuzzInput& input) {
    Bytes b(88 + 4 * (input.Byte() % 8), 0);
    Stamp(&b, 4, static_cast<uint32_t>(b.size()), 4);
    while (!input.Empty()) {
        const uint8_t kind = input.Byte();
        const uint8_t size = input.Byte();
        const size_t at = b.size();
        const size_t length = 8 + 4 * (size % 16) + ((size & 0xC0) == 0x40 ? 2 : 0);  // now and then unaligned
        b.resize(at + length, 0);
        Stamp(&b, at, (kind & 0x80) ? 14 : kind % 100, 4);
        Stamp(&b, at + 4, static_cast<uint32_t>(b.size() - at), 4);
    }
    Stamp(&b, 0, 1, 4);
    Stamp(&b, 40, 0x464D4520, 4);
    Stamp(&b, 56, 1, 2);
    return b;
}

// A WMF made the same way: the 9-word header, then records of 3 to 10 words (the end
// function often), each size given exactly or a little off.
Bytes BuildWmf(FuzzInput& input) {
    Bytes b(18, 0);
    Stamp(&b, 0, 1 + (input.Byte() & 1), 2);
    Stamp(&b, 2, 9, 2);
    while (!input.Empty()) {
        const uint8_t kind = input.Byte();
        const uint8_t size = input.Byte();
        const size_t at = b.size();
        const uint32_t words = 3 + size % 8;
        b.resize(at + 2 * words, 0);
        uint32_t stated = words;
        if ((size & 0xC0) == 0x40) {
            stated = words - 1;
        } else if ((size & 0xC0) == 0) {
            stated = words + (size >> 3 & 3);
        }
        Stamp(&b, at, stated, 4);
        Stamp(&b, at + 4, (kind & 0x80) ? 0 : kind, 2);
    }
    return b;
}

// The reference for the EMF records whose layout is simplest: poly records of 32- and 16-bit
// points, poly-poly records, wide and ANSI text without spacings, comments and the handle
// records. Other types: no verdict (-1).
int ReferenceEmfRecord(const Bytes& b, uint64_t handles) {
    const uint64_t size = b.size();
    if (size < 8) return 0;
    const uint64_t type = Le(b, 0, 4);
    const auto at = [&](uint64_t offset) { return offset + 4 <= size ? Le(b, offset, 4) : 0; };
    switch (type) {
        case 2: case 3: case 4: case 5: case 6:  // POLYBEZIER .. POLYLINETO
            return size >= 28 && 28 + 8 * at(24) <= size;
        case 85: case 86: case 87: case 88: case 89:  // the same, 16-bit points
            return size >= 28 && 28 + 4 * at(24) <= size;
        case 7: case 8: case 90: case 91: {  // POLYPOLYLINE, POLYPOLYGON and their 16-bit forms
            if (size < 32) return 0;
            const uint64_t polys = at(24), points = at(28), point = type < 90 ? 8 : 4;
            if (32 + 4 * polys + point * points > size) return 0;
            uint64_t sum = 0;
            for (uint64_t i = 0; i < polys; ++i) sum += at(32 + 4 * i);
            return sum <= points;
        }
        case 83: case 84: {  // EXTTEXTOUTA/W
            if (size < 76 || at(72) != 0) return -1;
            const uint64_t chars = at(44), unit = type == 84 ? 2 : 1;
            return chars == 0 || at(48) + chars * unit <= size;
        }
        case 70: return size >= 12 && 12 + at(8) <= size;  // GDICOMMENT
        case 37: return size >= 12 && ((at(8) & 0x80000000u) || (at(8) >= 1 && at(8) < handles));  // SELECTOBJECT
        case 40: return size >= 12 && at(8) >= 1 && at(8) < handles;  // DELETEOBJECT
        default: return -1;
    }
}

// A record of a type the checks know, its counts and offsets mostly small and near the end of
// the record, so that both sides of each limit are met.
Bytes BuildRecord(FuzzInput& input) {
    static const uint32_t kTypes[] = {2,  3,  4,  7,  8,  37, 38, 40, 43, 44, 49, 50, 56, 70, 71, 72, 75,  76, 77,
                                      78, 79, 80, 81, 83, 84, 85, 87, 90, 91, 92, 93, 94, 95, 96, 97, 108, 118};
    const uint32_t type = kTypes[input.Byte() % (sizeof kTypes / sizeof kTypes[0])];
    const size_t size = 8 + 4 * (input.Byte() % 64);
    Bytes b(size, 0);
    Stamp(&b, 0, type, 4);
    Stamp(&b, 4, static_cast<uint32_t>(size), 4);
    for (size_t at = 8; at + 4 <= size && !input.Empty(); at += 4) {
        const uint8_t how = input.Byte();
        uint32_t v;
        switch (how % 4) {
            case 0: v = how / 4; break;                                          // a small count
            case 1: v = static_cast<uint32_t>(size) - 4 * (how / 16); break;     // an offset near the end
            case 2: v = input.U32(); break;                                      // anything
            default: v = static_cast<uint32_t>(40 + 4 * (how / 8)); break;       // a header size or offset
        }
        Stamp(&b, at, v, 4);
    }
    return b;
}

void CheckRecords(FuzzInput& input) {
    const uint32_t handles = input.Byte() % 8;
    const Bytes record = BuildRecord(input);
    const bool got = CheckEmfRecord(Exact(record).get(), record.size(), handles);
    const int want = ReferenceEmfRecord(record, handles);
    if (want >= 0) FUZZ_CHECK(got == (want == 1), "CheckEmfRecord against the reference");

    // A WMF record: words of parameters, the rest of the input, and bytes after it that the
    // check may read.
    size_t n = 0;
    const uint8_t* rest = input.Take(input.Left(), &n);
    Bytes wmf(rest, rest + n);
    if (wmf.size() < 6) return;
    const size_t words = std::min<size_t>(Le(wmf, 0, 4), wmf.size() / 2);
    const size_t size = 2 * words;
    std::unique_ptr<uint8_t[]> block(new uint8_t[wmf.size()]);
    std::memcpy(block.get(), wmf.data(), wmf.size());
    CheckWmfRecord(block.get(), size, wmf.size(), handles);
    FUZZ_CHECK(!CheckWmfRecord(block.get(), wmf.size() + 2, wmf.size(), handles), "a record longer than the bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 0xEC) {
        // The rest builds records for the checks before play.
        FuzzInput records(data + 1, size - 1);
        CheckRecords(records);
        return 0;
    }
    FuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    const uint32_t declared = input.U32();
    size_t n = 0;
    const uint8_t* rest = input.Take(input.Left(), &n);
    Bytes bytes(rest, rest + n);

    if (flags & 32) {
        // The rest is a record list for both builders.
        FuzzInput for_emf(rest, n);
        Bytes emf = BuildEmf(for_emf);
        const int32_t slack = static_cast<int8_t>(declared);
        const int64_t total = static_cast<int64_t>(emf.size()) + (slack % 9);
        Stamp(&emf, 48, static_cast<uint32_t>(total < 0 ? 0 : total), 4);
        if (declared & 0x100) emf.resize(emf.size() + 4 * ((declared >> 9) & 3), 0);
        FUZZ_CHECK(CheckEmfRecords(Exact(emf).get(), emf.size()) == ReferenceEmf(emf), "CheckEmfRecords, built");
        FuzzInput for_wmf(rest, n);
        const Bytes wmf = BuildWmf(for_wmf);
        FUZZ_CHECK(CheckWmfRecords(Exact(wmf).get(), wmf.size()) == ReferenceWmf(wmf), "CheckWmfRecords, built");
        return 0;
    }

    Bytes emf = bytes;
    if (flags & 1) {
        Stamp(&emf, 0, 1, 4);
        Stamp(&emf, 40, 0x464D4520, 4);
        Stamp(&emf, 48, (flags & 2) ? static_cast<uint32_t>(emf.size()) : declared, 4);
        if (flags & 64) Stamp(&emf, 56, 1, 2);
    }
    FUZZ_CHECK(CheckEmfRecords(Exact(emf).get(), emf.size()) == ReferenceEmf(emf), "CheckEmfRecords");

    Bytes wmf = bytes;
    if (flags & 4) {
        Stamp(&wmf, 0, 1 + (flags >> 7), 2);
        Stamp(&wmf, 2, 9, 2);
    }
    FUZZ_CHECK(CheckWmfRecords(Exact(wmf).get(), wmf.size()) == ReferenceWmf(wmf), "CheckWmfRecords");

    Bytes text = bytes;
    if (flags & 8) Stamp(&text, 0, (flags & 16) ? 84 : 83, 4);
    CheckText(text);
    // The record's own size may be less than its buffer holds: a prefix alone is read.
    if (declared < text.size()) CheckText(Bytes(text.begin(), text.begin() + declared));

    FUZZ_CHECK(!CheckEmfRecords(nullptr, 0) && !CheckWmfRecords(nullptr, 0), "null bytes");
    EmfTextRecord unused;
    FUZZ_CHECK(!ReadEmfTextRecord(nullptr, 0, &unused), "null record");
    return 0;
}
