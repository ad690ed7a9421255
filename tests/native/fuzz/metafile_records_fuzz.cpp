// libFuzzer harness for the metafile framing checks and the EMF text record reader, against
// references written with 64-bit sums over a byte-at-a-time reader. The input is the metafile
// itself, in a buffer of exactly its size, so that any read past it is caught by the address
// sanitizer; the first byte picks EMF or WMF framing, or one text record.
#include "tests/native/fuzz/fuzz_support.h"
#include "textblocks/metafile_records.h"

#include <cstdint>
#include <vector>

namespace {

uint64_t Le(const std::vector<uint8_t>& b, uint64_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= (at + i < b.size() ? static_cast<uint64_t>(b[at + i]) : 0) << (8 * i);
    return v;
}

bool ReferenceEmf(const std::vector<uint8_t>& b) {
    if (b.size() < 88 || Le(b, 0, 4) != 1 || Le(b, 40, 4) != 0x464D4520) return false;
    const uint64_t total = Le(b, 48, 4);
    if (total > b.size() || total < 88) return false;
    uint64_t at = 0, last = 0;
    while (at < total) {
        if (at + 8 > total) return false;
        const uint64_t size = Le(b, at + 4, 4);
        if (size < 8 || size % 4 != 0 || at + size > total || (at == 0 && size < 88)) return false;
        last = Le(b, at, 4);
        at += size;
    }
    return last == 14;
}

bool ReferenceWmf(const std::vector<uint8_t>& b) {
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

void CheckText(const std::vector<uint8_t>& b) {
    EmfTextRecord r;
    const bool read = ReadEmfTextRecord(b.data(), b.size(), &r);
    const uint64_t type = Le(b, 0, 4), chars = Le(b, 44, 4), offset = Le(b, 48, 4);
    const uint64_t unit = type == kEmrExtTextOutW ? 2 : 1;
    const bool want = b.size() >= 76 && (type == kEmrExtTextOutA || type == kEmrExtTextOutW) && chars > 0 &&
                      offset + unit * chars <= b.size();
    FUZZ_CHECK(read == want, "text record readable");
    if (!read) return;
    FUZZ_CHECK(r.Chars == chars && r.Text == b.data() + offset && r.Wide == (unit == 2), "text record fields");
    FUZZ_CHECK(r.Left == static_cast<int32_t>(Le(b, 8, 4)) && r.Bottom == static_cast<int32_t>(Le(b, 20, 4)),
               "text record bounds");
    // Every character may be read.
    unsigned sum = 0;
    for (uint64_t i = 0; i < unit * chars; ++i) sum += r.Text[i];
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 3) {
        case 0: FUZZ_CHECK(CheckEmfRecords(bytes.data(), bytes.size()) == ReferenceEmf(bytes), "EMF framing"); break;
        case 1: FUZZ_CHECK(CheckWmfRecords(bytes.data(), bytes.size()) == ReferenceWmf(bytes), "WMF framing"); break;
        default: CheckText(bytes); break;
    }
    return 0;
}
