#include "textblocks/metafile_records.h"

#include <cstdint>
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
    const size_t total = U32(bytes + 48);
    if (total > size || total < kHeaderMin) return false;
    // The handle table holds the metafile itself at index 0.
    if (U16(bytes + 56) == 0) return false;
    size_t at = 0;
    uint32_t last = 0;
    while (at < total) {
        if (total - at < 8) return false;
        const uint32_t record = U32(bytes + at + 4);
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

namespace {

// A record under check: its bytes, and reads that fail (as false) rather than leave it.
class Record {
public:
    Record(const uint8_t* bytes, size_t size) noexcept : bytes_(bytes), size_(size) {}

    size_t Size() const noexcept { return size_; }
    // Whether n bytes at offset at lie within the record, in 64-bit arithmetic.
    bool Holds(uint64_t at, uint64_t n) const noexcept { return at <= size_ && n <= size_ - at; }
    uint32_t U32At(size_t at) const noexcept { return Holds(at, 4) ? U32(bytes_ + at) : 0; }
    int32_t I32At(size_t at) const noexcept { return Holds(at, 4) ? I32(bytes_ + at) : 0; }
    uint16_t U16At(size_t at) const noexcept { return Holds(at, 2) ? U16(bytes_ + at) : 0; }
    const uint8_t* At(size_t at) const noexcept { return bytes_ + at; }

private:
    const uint8_t* bytes_;
    size_t size_;
};

// What a DIB whose header starts at info (info_room bytes of room) needs: the bytes of its
// header, masks and colour table (entries of entry bytes, or of the header's own size where
// entry is 0 and the table is read), and the bytes of its bits, scans rows of them (0: all
// rows; run lengths: the size the header states). False for headers GDI cannot read safely:
// other sizes than the core header and the info headers, more than one plane, bit counts GDI
// does not know, and compressions but run lengths and bit fields.
struct DibNeeds {
    uint64_t Table = 0;
    uint64_t Bits = 0;
};

bool ReadDib(const Record& r, uint64_t info, uint64_t info_room, uint32_t usage, uint64_t scans, bool widest,
             DibNeeds* out) noexcept {
    if (!r.Holds(info, info_room) || info_room < 12 || usage > 2) return false;
    const size_t i = static_cast<size_t>(info);
    const uint32_t header = r.U32At(i);
    uint64_t width, height, planes, bpp, compression = 0, used = 0, image = 0;
    if (header == 12) {
        width = r.U16At(i + 4);
        height = r.U16At(i + 6);
        planes = r.U16At(i + 8);
        bpp = r.U16At(i + 10);
    } else {
        if (header < 40 || header > info_room) return false;
        const int32_t w = r.I32At(i + 4), h = r.I32At(i + 8);
        if (w <= 0 || h == 0 || h == INT32_MIN) return false;
        width = static_cast<uint64_t>(w);
        height = static_cast<uint64_t>(h < 0 ? -static_cast<int64_t>(h) : h);
        planes = r.U16At(i + 12);
        bpp = r.U16At(i + 14);
        compression = r.U32At(i + 16);
        image = r.U32At(i + 20);
        used = r.U32At(i + 32);
        // Run lengths are only bottom-up.
        if ((compression == 1 || compression == 2) && h < 0) return false;
    }
    if (planes != 1 || width == 0 || height == 0 || scans > height) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    const uint64_t colors = used != 0 ? used : bpp <= 8 ? uint64_t{1} << bpp : 0;
    if (colors > 0x10000) return false;
    uint64_t masks = 0;
    if (compression == 3 && header == 40) masks = 12;  // BI_BITFIELDS
    if (compression == 6 && header == 40) masks = 16;  // BI_ALPHABITFIELDS
    // DIB_RGB_COLORS: RGBQUADs (RGBTRIPLEs after a core header); DIB_PAL_COLORS: 16-bit indices;
    // DIB_PAL_INDICES: no table. The widest reading takes the larger of the first two.
    uint64_t entry = header == 12 ? 3 : 4;
    if (usage == 1 && !widest) entry = 2;
    if (usage == 2 && !widest) entry = 0;
    out->Table = header + masks + colors * entry;
    const uint64_t rows = scans != 0 ? scans : height;
    switch (compression) {
        case 0:
        case 3:
        case 6:
            if (compression != 0 && bpp != 16 && bpp != 32) return false;
            out->Bits = (width * bpp + 31) / 32 * 4 * rows;
            return true;
        case 1:
            out->Bits = image;
            return bpp == 8 && image != 0;
        case 2:
            out->Bits = image;
            return bpp == 4 && image != 0;
        default: return false;
    }
}

// A DIB whose header and bits lie apart: info_size bytes at info, bits_size bytes at bits.
bool CheckDib(const Record& r, uint64_t info, uint64_t info_size, uint64_t bits, uint64_t bits_size,
              uint32_t usage, uint64_t scans = 0) noexcept {
    DibNeeds needs;
    return r.Holds(bits, bits_size) && ReadDib(r, info, info_size, usage, scans, false, &needs) &&
           needs.Table <= info_size && needs.Bits <= bits_size;
}

// A packed DIB at at (header, table and bits in a row) taking the rest of the record. Its
// table is taken at its widest: a player may size it by another usage than the one it reads.
bool CheckPackedDib(const Record& r, uint64_t at, uint32_t usage, uint64_t scans = 0) noexcept {
    if (at > r.Size()) return false;
    const uint64_t room = r.Size() - at;
    DibNeeds needs;
    return ReadDib(r, at, room, usage, scans, true, &needs) && needs.Table <= room && needs.Bits <= room - needs.Table;
}

// A DIB given by four fields of the record: the offsets and sizes of its header and its bits.
// No header (both of its fields 0) is no bitmap, which is accepted where allowed.
bool CheckDibFields(const Record& r, size_t off_bmi, size_t off_bits, uint32_t usage, bool optional,
                    uint64_t scans = 0) noexcept {
    const uint32_t bmi = r.U32At(off_bmi), cb_bmi = r.U32At(off_bmi + 4);
    const uint32_t bits = r.U32At(off_bits), cb_bits = r.U32At(off_bits + 4);
    if (cb_bmi == 0 && optional) return true;
    return CheckDib(r, bmi, cb_bmi, bits, cb_bits, usage, scans);
}

// An EMRTEXT at at: nChars characters of unit bytes at offString and, when offDx is not 0,
// nChars spacings (twice as many with ETO_PDY) at offDx.
bool CheckEmrText(const Record& r, size_t at, uint64_t unit) noexcept {
    if (!r.Holds(at, 40)) return false;
    const uint64_t chars = r.U32At(at + 8), string = r.U32At(at + 12), options = r.U32At(at + 16);
    const uint64_t dx = r.U32At(at + 36);
    if (chars != 0 && !r.Holds(string, chars * unit)) return false;
    constexpr uint64_t kPdy = 0x2000;
    return dx == 0 || r.Holds(dx, chars * ((options & kPdy) ? 8 : 4));
}

// A region's data at at of cb bytes: an RGNDATAHEADER of rectangles and its nCount rectangles.
bool CheckRegionData(const Record& r, uint64_t at, uint64_t cb) noexcept {
    if (!r.Holds(at, cb) || cb < 32) return false;
    const size_t a = static_cast<size_t>(at);
    const uint64_t header = r.U32At(a), type = r.U32At(a + 4), count = r.U32At(a + 8);
    return header == 32 && type == 1 && count * 16 <= cb - 32;
}

// How a record's variable part is laid out; each kind is checked by one case below.
enum class Kind : uint8_t {
    kUnplayed,     // not played here: skipped
    kFixed,        // nothing past the fixed part
    kHeader,       // EMR_HEADER, framed already
    kBox,          // a shape's box (and its corner or radials) within the coordinate space
    kPoly,         // cptl at 24, points of 8 (or 4) bytes after it
    kPoly16,
    kPolyPoly,     // nPolys at 24, cptl at 28, counts, then points
    kPolyPoly16,
    kPolyDraw,     // cptl at 24, points, then one type byte a point
    kPolyDraw16,
    kText,         // EMRTEXT at 36, ANSI or wide
    kTextW,
    kPolyText,     // cStrings at 36, EMRTEXTs from 40
    kPolyTextW,
    kSmallText,
    kData8,        // a count at 8, that many bytes after 12
    kData24,       // a count at 24, that many bytes after 28
    kEscape,       // cjIn at 12, bytes after 16
    kNamedEscape,  // cjDriver at 12, cjIn at 16, bytes after 20
    kIcmProfile,   // cbName at 12, cbData at 16, bytes after 20
    kColorMatch,   // cbName at 16, cbData at 20, bytes after 24
    kEof,          // nPalEntries at 8, offPalEntries at 12
    kCreate,       // creates handle table entry at 8
    kSelect,       // selects the entry at 8, or a stock object
    kUse,          // uses the entry at 8 (not a stock object)
    kCreatePalette,
    kSetPalette,
    kColorSpaceW,
    kFillRegion,   // cbRgnData at 24, ihBrush at 28, data at 32
    kFrameRegion,  // cbRgnData at 24, ihBrush at 28, data at 40
    kRegion,       // cbRgnData at 24, data at 28
    kClipRegion,   // cbRgnData at 8, data at 16
    kBitBlt,       // source bitmap fields at 84
    kMaskBlt,      // source at 84, mask at 112
    kPlgBlt,       // source at 96, mask at 124
    kSetDIBits,
    kStretchDIBits,
    kCreateBrushDib,
    kExtCreatePen,
    kGradientFill,
    kLinkedUfis,
};

struct EmfRule {
    uint32_t Fixed;  // the bytes of the fixed part, the 8-byte record header included
    Kind Layout;
};

// By record type, EMR_HEADER (1) to EMR_CREATECOLORSPACEW (122); other types are not played.
constexpr EmfRule kEmfRules[] = {
    {0, Kind::kUnplayed},         // 0
    {88, Kind::kHeader},          // EMR_HEADER
    {28, Kind::kPoly},            // EMR_POLYBEZIER
    {28, Kind::kPoly},            // EMR_POLYGON
    {28, Kind::kPoly},            // EMR_POLYLINE
    {28, Kind::kPoly},            // EMR_POLYBEZIERTO
    {28, Kind::kPoly},            // EMR_POLYLINETO
    {32, Kind::kPolyPoly},        // EMR_POLYPOLYLINE
    {32, Kind::kPolyPoly},        // EMR_POLYPOLYGON
    {16, Kind::kFixed},           // EMR_SETWINDOWEXTEX
    {16, Kind::kFixed},           // EMR_SETWINDOWORGEX
    {16, Kind::kFixed},           // EMR_SETVIEWPORTEXTEX
    {16, Kind::kFixed},           // EMR_SETVIEWPORTORGEX
    {16, Kind::kFixed},           // EMR_SETBRUSHORGEX
    {20, Kind::kEof},             // EMR_EOF
    {20, Kind::kFixed},           // EMR_SETPIXELV
    {12, Kind::kFixed},           // EMR_SETMAPPERFLAGS
    {12, Kind::kFixed},           // EMR_SETMAPMODE
    {12, Kind::kFixed},           // EMR_SETBKMODE
    {12, Kind::kFixed},           // EMR_SETPOLYFILLMODE
    {12, Kind::kFixed},           // EMR_SETROP2
    {12, Kind::kFixed},           // EMR_SETSTRETCHBLTMODE
    {12, Kind::kFixed},           // EMR_SETTEXTALIGN
    {32, Kind::kFixed},           // EMR_SETCOLORADJUSTMENT
    {12, Kind::kFixed},           // EMR_SETTEXTCOLOR
    {12, Kind::kFixed},           // EMR_SETBKCOLOR
    {16, Kind::kFixed},           // EMR_OFFSETCLIPRGN
    {16, Kind::kFixed},           // EMR_MOVETOEX
    {8, Kind::kFixed},            // EMR_SETMETARGN
    {24, Kind::kFixed},           // EMR_EXCLUDECLIPRECT
    {24, Kind::kFixed},           // EMR_INTERSECTCLIPRECT
    {24, Kind::kFixed},           // EMR_SCALEVIEWPORTEXTEX
    {24, Kind::kFixed},           // EMR_SCALEWINDOWEXTEX
    {8, Kind::kFixed},            // EMR_SAVEDC
    {12, Kind::kFixed},           // EMR_RESTOREDC
    {32, Kind::kFixed},           // EMR_SETWORLDTRANSFORM
    {36, Kind::kFixed},           // EMR_MODIFYWORLDTRANSFORM
    {12, Kind::kSelect},          // EMR_SELECTOBJECT
    {28, Kind::kCreate},          // EMR_CREATEPEN
    {24, Kind::kCreate},          // EMR_CREATEBRUSHINDIRECT
    {12, Kind::kUse},             // EMR_DELETEOBJECT
    {28, Kind::kFixed},           // EMR_ANGLEARC (its angles are floats)
    {24, Kind::kBox},             // EMR_ELLIPSE
    {24, Kind::kBox},             // EMR_RECTANGLE
    {32, Kind::kBox},             // EMR_ROUNDRECT
    {40, Kind::kBox},             // EMR_ARC
    {40, Kind::kBox},             // EMR_CHORD
    {40, Kind::kBox},             // EMR_PIE
    {12, Kind::kSelect},          // EMR_SELECTPALETTE
    {16, Kind::kCreatePalette},   // EMR_CREATEPALETTE
    {20, Kind::kSetPalette},      // EMR_SETPALETTEENTRIES
    {16, Kind::kUse},             // EMR_RESIZEPALETTE
    {8, Kind::kFixed},            // EMR_REALIZEPALETTE
    {24, Kind::kFixed},           // EMR_EXTFLOODFILL
    {16, Kind::kFixed},           // EMR_LINETO
    {40, Kind::kBox},             // EMR_ARCTO
    {28, Kind::kPolyDraw},        // EMR_POLYDRAW
    {12, Kind::kFixed},           // EMR_SETARCDIRECTION
    {12, Kind::kFixed},           // EMR_SETMITERLIMIT
    {8, Kind::kFixed},            // EMR_BEGINPATH
    {8, Kind::kFixed},            // EMR_ENDPATH
    {8, Kind::kFixed},            // EMR_CLOSEFIGURE
    {24, Kind::kFixed},           // EMR_FILLPATH
    {24, Kind::kFixed},           // EMR_STROKEANDFILLPATH
    {24, Kind::kFixed},           // EMR_STROKEPATH
    {8, Kind::kFixed},            // EMR_FLATTENPATH
    {8, Kind::kFixed},            // EMR_WIDENPATH
    {12, Kind::kFixed},           // EMR_SELECTCLIPPATH
    {8, Kind::kFixed},            // EMR_ABORTPATH
    {0, Kind::kUnplayed},         // 69
    {12, Kind::kData8},           // EMR_GDICOMMENT
    {32, Kind::kFillRegion},      // EMR_FILLRGN
    {40, Kind::kFrameRegion},     // EMR_FRAMERGN
    {28, Kind::kRegion},          // EMR_INVERTRGN
    {28, Kind::kRegion},          // EMR_PAINTRGN
    {16, Kind::kClipRegion},      // EMR_EXTSELECTCLIPRGN
    {100, Kind::kBitBlt},         // EMR_BITBLT
    {108, Kind::kBitBlt},         // EMR_STRETCHBLT
    {128, Kind::kMaskBlt},        // EMR_MASKBLT
    {140, Kind::kPlgBlt},         // EMR_PLGBLT
    {76, Kind::kSetDIBits},       // EMR_SETDIBITSTODEVICE
    {80, Kind::kStretchDIBits},   // EMR_STRETCHDIBITS
    {104, Kind::kCreate},         // EMR_EXTCREATEFONTINDIRECTW
    {76, Kind::kText},            // EMR_EXTTEXTOUTA
    {76, Kind::kTextW},           // EMR_EXTTEXTOUTW
    {28, Kind::kPoly16},          // EMR_POLYBEZIER16
    {28, Kind::kPoly16},          // EMR_POLYGON16
    {28, Kind::kPoly16},          // EMR_POLYLINE16
    {28, Kind::kPoly16},          // EMR_POLYBEZIERTO16
    {28, Kind::kPoly16},          // EMR_POLYLINETO16
    {32, Kind::kPolyPoly16},      // EMR_POLYPOLYLINE16
    {32, Kind::kPolyPoly16},      // EMR_POLYPOLYGON16
    {28, Kind::kPolyDraw16},      // EMR_POLYDRAW16
    {32, Kind::kCreateBrushDib},  // EMR_CREATEMONOBRUSH
    {32, Kind::kCreateBrushDib},  // EMR_CREATEDIBPATTERNBRUSHPT
    {52, Kind::kExtCreatePen},    // EMR_EXTCREATEPEN
    {40, Kind::kPolyText},        // EMR_POLYTEXTOUTA
    {40, Kind::kPolyTextW},       // EMR_POLYTEXTOUTW
    {12, Kind::kFixed},           // EMR_SETICMMODE
    {340, Kind::kCreate},         // EMR_CREATECOLORSPACE
    {12, Kind::kUse},             // EMR_SETCOLORSPACE
    {12, Kind::kUse},             // EMR_DELETECOLORSPACE
    {12, Kind::kData8},           // EMR_GLSRECORD
    {28, Kind::kData24},          // EMR_GLSBOUNDEDRECORD
    {48, Kind::kFixed},           // EMR_PIXELFORMAT
    {16, Kind::kEscape},          // EMR_DRAWESCAPE
    {16, Kind::kEscape},          // EMR_EXTESCAPE
    {0, Kind::kUnplayed},         // 107
    {36, Kind::kSmallText},       // EMR_SMALLTEXTOUT
    {16, Kind::kFixed},           // EMR_FORCEUFIMAPPING
    {20, Kind::kNamedEscape},     // EMR_NAMEDESCAPE
    {24, Kind::kFixed},           // EMR_COLORCORRECTPALETTE
    {20, Kind::kIcmProfile},      // EMR_SETICMPROFILEA
    {20, Kind::kIcmProfile},      // EMR_SETICMPROFILEW
    {108, Kind::kBitBlt},         // EMR_ALPHABLEND
    {12, Kind::kFixed},           // EMR_SETLAYOUT
    {108, Kind::kBitBlt},         // EMR_TRANSPARENTBLT
    {0, Kind::kUnplayed},         // 117
    {36, Kind::kGradientFill},    // EMR_GRADIENTFILL
    {20, Kind::kLinkedUfis},      // EMR_SETLINKEDUFIS
    {16, Kind::kFixed},           // EMR_SETTEXTJUSTIFICATION
    {24, Kind::kColorMatch},      // EMR_COLORMATCHTOTARGETW
    {608, Kind::kColorSpaceW},    // EMR_CREATECOLORSPACEW
};
static_assert(sizeof kEmfRules / sizeof kEmfRules[0] == 123, "one rule a record type");

// The coordinate space GDI documents: 27 bits.
constexpr int64_t kCoordinateLimit = int64_t{1} << 27;

bool InSpace(int32_t v) noexcept { return v >= -kCoordinateLimit && v <= kCoordinateLimit; }

// A handle-table entry that a record creates or uses: never the metafile's own (0).
bool Entry(uint32_t index, uint32_t handles) noexcept { return index >= 1 && index < handles; }

// Poly records: count at at, then count points of point bytes from first.
bool CheckPoints(const Record& r, size_t count_at, uint64_t first, uint64_t point) noexcept {
    return r.Holds(first, uint64_t{r.U32At(count_at)} * point);
}

bool CheckPolyPoly(const Record& r, uint64_t point) noexcept {
    const uint64_t polys = r.U32At(24), points = r.U32At(28);
    if (!r.Holds(32, polys * 4) || !r.Holds(32 + polys * 4, points * point)) return false;
    uint64_t sum = 0;
    for (uint64_t i = 0; i < polys; ++i) sum += r.U32At(static_cast<size_t>(32 + 4 * i));
    return sum <= points;
}

}  // namespace

bool CheckEmfRecord(const uint8_t* bytes, size_t size, uint32_t handles) noexcept {
    if (bytes == nullptr || size < 8) return false;
    const Record r(bytes, size);
    const uint32_t type = r.U32At(0);
    if (type >= sizeof kEmfRules / sizeof kEmfRules[0]) return false;
    const EmfRule& rule = kEmfRules[type];
    if (rule.Layout == Kind::kUnplayed || size < rule.Fixed) return false;
    switch (rule.Layout) {
        case Kind::kUnplayed: return false;
        case Kind::kFixed:
        case Kind::kHeader: return true;
        case Kind::kBox:
            for (size_t at = 8; at < rule.Fixed; at += 4)
                if (!InSpace(r.I32At(at))) return false;
            return true;
        case Kind::kPoly: return CheckPoints(r, 24, 28, 8);
        case Kind::kPoly16: return CheckPoints(r, 24, 28, 4);
        case Kind::kPolyPoly: return CheckPolyPoly(r, 8);
        case Kind::kPolyPoly16: return CheckPolyPoly(r, 4);
        case Kind::kPolyDraw: return CheckPoints(r, 24, 28, 9);
        case Kind::kPolyDraw16: return CheckPoints(r, 24, 28, 5);
        case Kind::kText: return CheckEmrText(r, 36, 1);
        case Kind::kTextW: return CheckEmrText(r, 36, 2);
        case Kind::kPolyText:
        case Kind::kPolyTextW: {
            const uint64_t strings = r.U32At(36);
            if (!r.Holds(40, strings * 40)) return false;
            for (uint64_t i = 0; i < strings; ++i) {
                if (!CheckEmrText(r, static_cast<size_t>(40 + 40 * i), rule.Layout == Kind::kPolyTextW ? 2 : 1))
                    return false;
            }
            return true;
        }
        case Kind::kSmallText: {
            constexpr uint32_t kNoRect = 0x100, kSmallChars = 0x200;
            const uint32_t options = r.U32At(20);
            const uint64_t text = (options & kNoRect) ? 36 : 52;
            return r.Holds(text, uint64_t{r.U32At(16)} * ((options & kSmallChars) ? 1 : 2));
        }
        case Kind::kData8: return r.Holds(12, r.U32At(8));
        case Kind::kData24: return r.Holds(28, r.U32At(24));
        case Kind::kEscape: return r.Holds(16, r.U32At(12));
        case Kind::kNamedEscape: return r.Holds(20, uint64_t{r.U32At(12)} + r.U32At(16));
        case Kind::kIcmProfile: return r.Holds(20, uint64_t{r.U32At(12)} + r.U32At(16));
        case Kind::kColorMatch: return r.Holds(24, uint64_t{r.U32At(16)} + r.U32At(20));
        case Kind::kEof: {
            const uint64_t entries = r.U32At(8);
            return entries == 0 || r.Holds(r.U32At(12), entries * 4);
        }
        case Kind::kCreate: return Entry(r.U32At(8), handles);
        case Kind::kSelect: {
            const uint32_t index = r.U32At(8);
            return (index & 0x80000000u) != 0 || Entry(index, handles);
        }
        case Kind::kUse: return Entry(r.U32At(8), handles);
        case Kind::kCreatePalette: return Entry(r.U32At(8), handles) && r.Holds(16, uint64_t{r.U16At(14)} * 4);
        case Kind::kSetPalette: return Entry(r.U32At(8), handles) && r.Holds(20, uint64_t{r.U32At(16)} * 4);
        case Kind::kColorSpaceW: return Entry(r.U32At(8), handles) && r.Holds(608, r.U32At(604));
        case Kind::kFillRegion:
        case Kind::kFrameRegion:
            return Entry(r.U32At(28), handles) &&
                   CheckRegionData(r, rule.Layout == Kind::kFillRegion ? 32 : 40, r.U32At(24));
        case Kind::kRegion: return CheckRegionData(r, 28, r.U32At(24));
        case Kind::kClipRegion: {
            // No data resets the clip region.
            const uint32_t cb = r.U32At(8);
            return cb == 0 || CheckRegionData(r, 16, cb);
        }
        case Kind::kBitBlt: return CheckDibFields(r, 84, 92, r.U32At(80), true);
        case Kind::kMaskBlt:
            return CheckDibFields(r, 84, 92, r.U32At(80), true) && CheckDibFields(r, 112, 120, r.U32At(108), true);
        case Kind::kPlgBlt:
            return CheckDibFields(r, 96, 104, r.U32At(92), true) && CheckDibFields(r, 124, 132, r.U32At(120), true);
        case Kind::kSetDIBits: {
            const uint32_t scans = r.U32At(72);
            return scans != 0 && CheckDibFields(r, 48, 56, r.U32At(64), false, scans);
        }
        case Kind::kStretchDIBits: return CheckDibFields(r, 48, 56, r.U32At(64), false);
        case Kind::kCreateBrushDib: return Entry(r.U32At(8), handles) && CheckDibFields(r, 16, 24, r.U32At(12), false);
        case Kind::kExtCreatePen: {
            // A pattern pen takes its bitmap from the record, and so does any pen that has one.
            constexpr uint32_t kDibPattern = 5, kDibPatternPt = 6;
            if (!Entry(r.U32At(8), handles) || !r.Holds(52, uint64_t{r.U32At(48)} * 4)) return false;
            const uint32_t brush = r.U32At(36);
            const bool pattern = brush == kDibPattern || brush == kDibPatternPt;
            return CheckDibFields(r, 12, 20, pattern ? r.U32At(40) : 0, !pattern);
        }
        case Kind::kGradientFill: {
            const uint64_t vertices = r.U32At(24), meshes = r.U32At(28), mode = r.U32At(32);
            if (mode > 2) return false;
            const uint64_t corners = mode == 2 ? 3 : 2;
            const uint64_t mesh = 36 + vertices * 16;
            if (!r.Holds(36, vertices * 16) || !r.Holds(mesh, meshes * corners * 4)) return false;
            for (uint64_t i = 0; i < meshes * corners; ++i) {
                if (r.U32At(static_cast<size_t>(mesh + 4 * i)) >= vertices) return false;
            }
            return true;
        }
        case Kind::kLinkedUfis: return r.Holds(12, uint64_t{r.U32At(8)} * 8 + 8);
    }
    return false;
}

namespace {

// WMF records: rdSize (32 bits, in words) and rdFunction, then the parameter words.
struct WmfRule {
    uint16_t Function;
    uint16_t Params;  // the parameter words read in any case
};

// The records whose parameters are a fixed number of words.
constexpr WmfRule kWmfFixed[] = {
    {0x0000, 0},  // META_EOF
    {0x001E, 0},  // META_SAVEDC
    {0x0035, 0},  // META_REALIZEPALETTE
    {0x0102, 1},  // META_SETBKMODE
    {0x0103, 1},  // META_SETMAPMODE
    {0x0104, 1},  // META_SETROP2
    {0x0105, 1},  // META_SETRELABS
    {0x0106, 1},  // META_SETPOLYFILLMODE
    {0x0107, 1},  // META_SETSTRETCHBLTMODE
    {0x0108, 1},  // META_SETTEXTCHAREXTRA
    {0x0127, 1},  // META_RESTOREDC
    {0x012E, 1},  // META_SETTEXTALIGN
    {0x0149, 2},  // META_SETLAYOUT
    {0x0201, 2},  // META_SETBKCOLOR
    {0x0209, 2},  // META_SETTEXTCOLOR
    {0x020A, 2},  // META_SETTEXTJUSTIFICATION
    {0x020B, 2},  // META_SETWINDOWORG
    {0x020C, 2},  // META_SETWINDOWEXT
    {0x020D, 2},  // META_SETVIEWPORTORG
    {0x020E, 2},  // META_SETVIEWPORTEXT
    {0x020F, 2},  // META_OFFSETWINDOWORG
    {0x0211, 2},  // META_OFFSETVIEWPORTORG
    {0x0213, 2},  // META_LINETO
    {0x0214, 2},  // META_MOVETO
    {0x0220, 2},  // META_OFFSETCLIPRGN
    {0x0231, 2},  // META_SETMAPPERFLAGS
    {0x02FA, 5},  // META_CREATEPENINDIRECT
    {0x02FC, 4},  // META_CREATEBRUSHINDIRECT
    {0x0410, 4},  // META_SCALEWINDOWEXT
    {0x0412, 4},  // META_SCALEVIEWPORTEXT
    {0x0415, 4},  // META_EXCLUDECLIPRECT
    {0x0416, 4},  // META_INTERSECTCLIPRECT
    {0x0418, 4},  // META_ELLIPSE
    {0x0419, 4},  // META_FLOODFILL
    {0x041B, 4},  // META_RECTANGLE
    {0x041F, 4},  // META_SETPIXEL
    {0x0548, 5},  // META_EXTFLOODFILL
    {0x061C, 6},  // META_ROUNDRECT
    {0x061D, 6},  // META_PATBLT
    {0x0817, 8},  // META_ARC
    {0x081A, 8},  // META_PIE
    {0x0830, 8},  // META_CHORD
};

// kWmfFixed by the low byte of the function, which tells the records apart: a record's rule is
// found in one step.
struct WmfFixedTable {
    WmfRule Rules[256];
    bool Known[256];
};

constexpr WmfFixedTable MakeWmfFixedTable() noexcept {
    WmfFixedTable t{};
    for (const WmfRule& rule : kWmfFixed) {
        t.Rules[rule.Function & 0xFF] = rule;
        t.Known[rule.Function & 0xFF] = true;
    }
    return t;
}

constexpr WmfFixedTable kWmfFixedTable = MakeWmfFixedTable();

constexpr bool LowBytesApart() noexcept {
    size_t known = 0;
    for (const bool k : kWmfFixedTable.Known) known += k;
    return known == sizeof kWmfFixed / sizeof kWmfFixed[0];
}
static_assert(LowBytesApart(), "the fixed-size WMF records have low bytes apart");

// The bytes CreateBitmap reads for width × height at bpp bits: rows padded to 16 bits.
bool CheckDdb(uint64_t width, uint64_t height, uint64_t planes, uint64_t bpp, uint64_t room) noexcept {
    if (planes != 1 || width == 0 || height == 0) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    return (width * bpp + 15) / 16 * 2 * height <= room;
}

}  // namespace

bool CheckWmfRecord(const uint8_t* bytes, size_t size, size_t available, uint32_t objects) noexcept {
    if (bytes == nullptr || size < 6 || size > available) return false;
    const Record r(bytes, size);
    const uint16_t function = r.U16At(4);
    const uint64_t params = (size - 6) / 2;
    const auto p = [&](uint64_t i) -> uint64_t { return i < params ? r.U16At(static_cast<size_t>(6 + 2 * i)) : 0; };
    // Byte offset of parameter word i.
    const auto at = [](uint64_t i) { return 6 + 2 * i; };
    const auto object = [&](uint64_t i) { return i < params && p(i) < objects; };
    const size_t slot = function & 0xFF;
    if (kWmfFixedTable.Known[slot] && kWmfFixedTable.Rules[slot].Function == function)
        return params >= kWmfFixedTable.Rules[slot].Params;
    switch (function) {
        case 0x012D:  // META_SELECTOBJECT
        case 0x01F0:  // META_DELETEOBJECT
        case 0x012A:  // META_INVERTREGION
        case 0x012B:  // META_PAINTREGION
            return object(0);
        case 0x012C:  // META_SELECTCLIPREGION: 0 is no region
            return params >= 1 && (p(0) == 0 || object(0));
        case 0x0228:  // META_FILLREGION
            return object(0) && object(1);
        case 0x0429:  // META_FRAMEREGION
            return object(2) && object(3);
        case 0x0234: {  // META_SELECTPALETTE
            // Wine: the palette is read from the second word, which for the one-word record
            // written by the recorders is the first word after the record.
            if (!object(0)) return false;
            if (params >= 2) return object(1);
            return available - size >= 2 && U16(bytes + size) < objects;
        }
        case 0x0324:  // META_POLYGON
        case 0x0325:  // META_POLYLINE
            return params >= 1 && 1 + 2 * p(0) <= params;
        case 0x0538: {  // META_POLYPOLYGON
            if (params < 1 || 1 + p(0) > params) return false;
            uint64_t points = 0;
            for (uint64_t i = 0; i < p(0); ++i) points += p(1 + i);
            return 1 + p(0) + 2 * points <= params;
        }
        case 0x0521:  // META_TEXTOUT: count, the string, y, x
            return params >= 1 && 1 + (p(0) + 1) / 2 + 2 <= params;
        case 0x0A32: {  // META_EXTTEXTOUT: y, x, count, options, [rectangle], the string
            constexpr uint64_t kOpaque = 2, kClipped = 4;
            if (params < 4) return false;
            const uint64_t rect = (p(3) & (kOpaque | kClipped)) ? 4 : 0;
            return 4 + rect + (p(2) + 1) / 2 <= params;
        }
        case 0x0626:  // META_ESCAPE: function, count, data
            return params >= 2 && 2 + (p(1) + 1) / 2 <= params;
        case 0x00F7:  // META_CREATEPALETTE: version, count, entries
            return params >= 2 && 2 + 2 * p(1) <= params;
        case 0x0037:  // META_SETPALENTRIES
        case 0x0436:  // META_ANIMATEPALETTE
            return params >= 2 && 2 + 2 * p(1) <= params;
        case 0x0139:  // META_RESIZEPALETTE
            return params >= 1;
        case 0x02FB:  // META_CREATEFONTINDIRECT: the face name is read as 32 bytes
            return params >= 9 && at(9) + 32 <= available;
        case 0x0142:  // META_DIBCREATEPATTERNBRUSH: style, usage, the DIB
            return params >= 2 && p(1) <= 1 && CheckPackedDib(r, at(2), static_cast<uint32_t>(p(1)));
        case 0x0F43: {  // META_STRETCHDIB: the DIB from word 11
            if (params < 11 || p(2) > 1) return false;
            return CheckPackedDib(r, at(11), static_cast<uint32_t>(p(2)));
        }
        case 0x0B41:  // META_DIBSTRETCHBLT: the DIB from word 10, always read
            return params >= 10 && CheckPackedDib(r, at(10), 0);
        case 0x0940:  // META_DIBBITBLT: with a DIB from word 8, or without one, 9 words
            if (size / 2 <= 12) return params >= 9;
            return CheckPackedDib(r, at(8), 0);
        case 0x0D33: {  // META_SETDIBTODEV: usage, scans, start, ..., the DIB from word 9
            if (params < 9 || p(0) > 1 || p(1) == 0) return false;
            return CheckPackedDib(r, at(9), static_cast<uint32_t>(p(0)), p(1));
        }
        case 0x0B23:  // META_STRETCHBLT: a device bitmap of width 10, height 11, planes 13, bits 14
            return params >= 15 && CheckDdb(p(10), p(11), p(13), p(14), size - at(15));
        case 0x0922:  // META_BITBLT: width 7, height 8, planes 10, bits 11, from word 12
            return params >= 12 && CheckDdb(p(7), p(8), p(10), p(11), size - at(12));
        case 0x06FF: {  // META_CREATEREGION: p(5) scans from word 11, each count + 4 words
            if (params < 11) return false;
            uint64_t word = 11;
            for (uint64_t scan = 0; scan < p(5); ++scan) {
                if (word >= params) return false;
                const uint64_t length = p(word) + 4;
                if (length > params - word) return false;
                word += length;
            }
            return true;
        }
        default: return false;
    }
}
