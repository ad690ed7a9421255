/*
 * Checks the framing of EMF and WMF bytes and reads EMF text records, using offsets and copies
 * instead of platform structures. The checkers walk record by record and stop at the first size
 * that does not fit.
 */
#include "textblocks/metafile_records.h"

#include <cstring>

namespace {

// Byte offsets in EMREXTTEXTOUTA/W: the record header (type, size), rclBounds, the graphics
// mode and the two scales, then the EMRTEXT (reference point, nChars, offString, options, rcl,
// offDx).
constexpr size_t kBounds = 8;
// 8 bytes of header, 16 of bounds, 4 of mode, 8 of scales and 8 of reference point come before
// nChars: 44.
constexpr size_t kChars = 44;
constexpr size_t kOffString = 48;
constexpr size_t kFixedSize = 76;

// Copied with memcpy because the bytes may be unaligned.
uint32_t U32(const uint8_t* p) noexcept {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint16_t U16(const uint8_t* p) noexcept {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

int32_t I32(const uint8_t* p) noexcept {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// Writes to out only after every check has passed.
bool ReadEmfTextRecord(const uint8_t* record, size_t size, EmfTextRecord* out) noexcept {
    if (record == nullptr || size < kFixedSize) return false;
    const uint32_t type = U32(record);
    if (type != kEmrExtTextOutA && type != kEmrExtTextOutW) return false;
    const uint32_t chars = U32(record + kChars);
    const uint32_t offset = U32(record + kOffString);
    if (chars == 0) return false;
    // Bytes per character: a 100-byte record with its text at 76 has room for 12 wide or 24 ANSI
    // characters.
    const size_t unit = type == kEmrExtTextOutW ? 2 : 1;
    // Written as differences so that no sum can wrap.
    if (offset > size || (size - offset) / unit < chars) return false;
    out->Left = I32(record + kBounds);
    out->Top = I32(record + kBounds + 4);
    out->Right = I32(record + kBounds + 8);
    out->Bottom = I32(record + kBounds + 12);
    out->Wide = unit == 2;
    out->Text = record + offset;
    out->Chars = chars;
    return true;
}

bool CheckEmfRecords(const uint8_t* bytes, size_t size) noexcept {
    constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
    constexpr size_t kHeaderMin = 88;            // ENHMETAHEADER up to nPalEntries
    if (bytes == nullptr || size < kHeaderMin) return false;
    if (U32(bytes) != kEmrHeader || U32(bytes + 40) != kSignature) return false;
    // Bytes behind the announced total are allowed; the walk ends at total, not at size.
    const size_t total = U32(bytes + 48);
    if (total > size || total < kHeaderMin) return false;
    size_t at = 0;
    uint32_t last = 0;
    while (at < total) {
        if (total - at < 8) return false;
        const uint32_t record = U32(bytes + at + 4);
        // The minimum of 8 makes each step advance, and the upper limit keeps at from passing
        // total, so the subtractions cannot wrap.
        if (record < 8 || record % 4 != 0 || record > total - at) return false;
        if (at == 0 && record < kHeaderMin) return false;
        last = U32(bytes + at);
        at += record;
    }
    return last == kEmrEof;
}

bool CheckWmfRecords(const uint8_t* bytes, size_t size) noexcept {
    constexpr size_t kHeader = 18;  // METAHEADER: 9 words
    if (bytes == nullptr || size < kHeader) return false;
    const uint16_t type = U16(bytes);
    if ((type != 1 && type != 2) || U16(bytes + 2) != 9) return false;
    size_t at = kHeader;
    while (size - at >= 6) {
        // Record sizes count 16-bit words; dividing the remaining bytes by 2 avoids an overflow in
        // words * 2.
        const size_t words = U32(bytes + at);
        if (words < 3 || words > (size - at) / 2) return false;
        // The end record, 6 bytes with function 0, settles the result; what follows it is not
        // looked at.
        if (words == 3 && U16(bytes + at + 4) == 0) return true;
        at += words * 2;
    }
    return false;
}
