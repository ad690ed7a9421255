#include "textblocks/meta_play.h"

#include "core/device_range.h"
#include "textblocks/metafile_records.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

struct EmfWalk {
    RECT range;
    int skipped = 0;
};

// A field of a record, unaligned; the record was checked to hold it.
template <class T>
T FieldAt(const BYTE* record, size_t at) noexcept {
    T v;
    std::memcpy(&v, record + at, sizeof v);
    return v;
}

// Where a shape record draws, in its own coordinates: none, a box, or points.
enum class Extent { kNone, kBox, kCurveBox, kPoints, kPoints16, kCurvePoints, kCurvePoints16, kPolyPoints,
                    kPolyPoints16 };

Extent ExtentOf(DWORD type) noexcept {
    switch (type) {
        case EMR_RECTANGLE: return Extent::kBox;
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT:
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
        case EMR_ARCTO: return Extent::kCurveBox;
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYLINETO: return Extent::kPoints;
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYLINETO16: return Extent::kPoints16;
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIERTO:
        case EMR_POLYDRAW: return Extent::kCurvePoints;
        case EMR_POLYBEZIER16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYDRAW16: return Extent::kCurvePoints16;
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE: return Extent::kPolyPoints;
        case EMR_POLYPOLYGON16:
        case EMR_POLYPOLYLINE16: return Extent::kPolyPoints16;
        default: return Extent::kNone;
    }
}

// The device box of a checked shape record as the play maps it; false when it cannot be
// mapped.
bool DeviceBox(HDC dc, const BYTE* record, Extent extent, RECT* box) noexcept {
    const auto i32 = [record](size_t at) { return FieldAt<int32_t>(record, at); };
    const auto i16 = [record](size_t at) { return FieldAt<int16_t>(record, at); };
    // The logical box first: of the record's box, or of its points.
    RECT logical{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    const auto take = [&logical](LONG x, LONG y) {
        logical = RECT{std::min(logical.left, x), std::min(logical.top, y), std::max(logical.right, x),
                       std::max(logical.bottom, y)};
    };
    size_t count = 0, first = 0, point = 8;
    switch (extent) {
        case Extent::kNone: return false;
        case Extent::kBox:
        case Extent::kCurveBox:
            take(i32(8), i32(12));
            take(i32(16), i32(20));
            break;
        case Extent::kPoints:
        case Extent::kCurvePoints: count = static_cast<uint32_t>(i32(24)), first = 28; break;
        case Extent::kPoints16:
        case Extent::kCurvePoints16: count = static_cast<uint32_t>(i32(24)), first = 28, point = 4; break;
        case Extent::kPolyPoints: count = static_cast<uint32_t>(i32(28)), first = 32 + 4 * static_cast<uint32_t>(i32(24)); break;
        case Extent::kPolyPoints16:
            count = static_cast<uint32_t>(i32(28)), first = 32 + 4 * static_cast<uint32_t>(i32(24)), point = 4;
            break;
    }
    for (size_t k = 0; k < count; ++k) {
        const size_t at = first + k * point;
        if (point == 8) {
            take(i32(at), i32(at + 4));
        } else {
            take(i16(at), i16(at + 2));
        }
    }
    if (logical.left > logical.right) return false;
    POINT corners[4] = {{logical.left, logical.top}, {logical.right, logical.top}, {logical.right, logical.bottom},
                        {logical.left, logical.bottom}};
    if (!LPtoDP(dc, corners, 4)) return false;
    *box = RECT{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const POINT& c : corners) {
        box->left = std::min(box->left, c.x);
        box->top = std::min(box->top, c.y);
        box->right = std::max(box->right, c.x);
        box->bottom = std::max(box->bottom, c.y);
    }
    return true;
}

// The filled shapes: a rectangle and polygons.
bool Filled(DWORD type) noexcept {
    return type == EMR_RECTANGLE || type == EMR_POLYGON || type == EMR_POLYGON16 || type == EMR_POLYPOLYGON ||
           type == EMR_POLYPOLYGON16;
}

// A filled shape that reaches beyond the range, drawn as its device polygons clipped to the
// range, in device coordinates, with the metafile's pen, brush and fill mode: GDI's fill code
// walks every scanline a shape spans, however little of it shows. The cut edges lie beyond the
// range, where they cannot show.
void DrawHeld(HDC dc, const ENHMETARECORD* record, const RECT& range) noexcept {
    try {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(record);
        const auto u32 = [bytes](size_t at) { return FieldAt<uint32_t>(bytes, at); };
        const auto i16 = [bytes](size_t at) { return static_cast<LONG>(FieldAt<int16_t>(bytes, at)); };
        std::vector<POINT> points;
        std::vector<uint32_t> counts;
        switch (record->iType) {
            case EMR_RECTANGLE: {
                const LONG l = static_cast<LONG>(u32(8)), t = static_cast<LONG>(u32(12));
                const LONG r = static_cast<LONG>(u32(16)), b = static_cast<LONG>(u32(20));
                points = {{l, t}, {r, t}, {r, b}, {l, b}};
                counts = {4};
                break;
            }
            case EMR_POLYGON:
            case EMR_POLYGON16:
            case EMR_POLYPOLYGON:
            case EMR_POLYPOLYGON16: {
                const bool poly = record->iType == EMR_POLYPOLYGON || record->iType == EMR_POLYPOLYGON16;
                const bool small = record->iType == EMR_POLYGON16 || record->iType == EMR_POLYPOLYGON16;
                const uint32_t n = u32(poly ? 28 : 24);
                const uint32_t polys = poly ? u32(24) : 1;
                const size_t first = poly ? 32 + 4 * size_t{polys} : 28;
                for (uint32_t i = 0; i < polys; ++i) counts.push_back(poly ? u32(32 + 4 * size_t{i}) : n);
                for (uint32_t i = 0; i < n; ++i) {
                    const size_t at = first + i * (small ? size_t{4} : size_t{8});
                    points.push_back(small ? POINT{i16(at), i16(at + 2)}
                                           : POINT{static_cast<LONG>(u32(at)), static_cast<LONG>(u32(at + 4))});
                }
                break;
            }
            default: return;
        }
        if (points.empty() || !LPtoDP(dc, points.data(), static_cast<int>(points.size()))) return;
        std::vector<POINT> held, part;
        std::vector<INT> held_counts;
        size_t at = 0;
        for (const uint32_t count : counts) {
            if (count > points.size() - at) break;
            if (count >= 3 && ClipPolygonToRange(points.data() + at, count, range, &part) && part.size() >= 3) {
                held.insert(held.end(), part.begin(), part.end());
                held_counts.push_back(static_cast<INT>(part.size()));
            }
            at += count;
        }
        if (held.empty()) return;
        const int saved = SaveDC(dc);
        if (saved == 0) return;
        ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
        SetMapMode(dc, MM_TEXT);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        PolyPolygon(dc, held.data(), held_counts.data(), static_cast<int>(held_counts.size()));
        RestoreDC(dc, saved);
    } catch (...) {
    }
}

// Plays a checked record: shapes that cannot show, and curves that reach beyond what can show,
// are left out, and filled shapes that reach beyond it are drawn held to it.
void PlayWithinRange(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, UINT handles,
                     const RECT& range) noexcept {
    const Extent extent = ExtentOf(record->iType);
    RECT box;
    if (extent == Extent::kNone || !DeviceBox(dc, reinterpret_cast<const BYTE*>(record), extent, &box)) {
        const bool curve =
            extent == Extent::kCurveBox || extent == Extent::kCurvePoints || extent == Extent::kCurvePoints16;
        if (!curve) PlayEnhMetaFileRecord(dc, table, record, handles);
        return;
    }
    if (!BoxMeets(box, range)) return;
    if (BoxInside(box, range)) {
        PlayEnhMetaFileRecord(dc, table, record, handles);
        return;
    }
    if (Filled(record->iType)) {
        DrawHeld(dc, record, range);
        return;
    }
    const bool curve = extent == Extent::kCurveBox || extent == Extent::kCurvePoints || extent == Extent::kCurvePoints16;
    if (!curve) PlayEnhMetaFileRecord(dc, table, record, handles);
}

int CALLBACK OnEmfRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data) {
    EmfWalk& walk = *reinterpret_cast<EmfWalk*>(data);
    // The walk stays inside the bytes the framing check passed: nSize is the record's own.
    if (!CheckEmfRecord(reinterpret_cast<const uint8_t*>(record), record->nSize, static_cast<uint32_t>(handles))) {
        ++walk.skipped;
        return 1;
    }
    PlayWithinRange(dc, table, record, static_cast<UINT>(handles), walk.range);
    return 1;
}

struct WmfWalk {
    const BYTE* bytes;
    size_t size;
    // Where the next record starts in bytes: after the 9-word header.
    size_t at = 18;
    int skipped = 0;
    bool lost = false;
};

int CALLBACK OnWmfRecord(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data) {
    WmfWalk& walk = *reinterpret_cast<WmfWalk*>(data);
    const size_t bytes = static_cast<size_t>(record->rdSize) * 2;
    // The platform walks its own copy of the bytes; the record must be the one found here.
    if (walk.at > walk.size || bytes > walk.size - walk.at || bytes < 6 ||
        std::memcmp(walk.bytes + walk.at, record, 6) != 0) {
        walk.lost = true;
        return 0;
    }
    if (CheckWmfRecord(walk.bytes + walk.at, bytes, walk.size - walk.at, static_cast<uint32_t>(objects))) {
        PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects));
    } else {
        ++walk.skipped;
    }
    walk.at += bytes;
    return 1;
}

}  // namespace

int PlayCheckedEmf(HDC dc, HENHMETAFILE emf, const RECT& rect, const RECT& range) noexcept {
    EmfWalk walk{range};
    if (!EnumEnhMetaFile(dc, emf, &OnEmfRecord, &walk, &rect)) return -1;
    return walk.skipped;
}

int PlayCheckedWmf(HDC dc, HMETAFILE wmf, const BYTE* bytes, size_t size) noexcept {
    WmfWalk walk{bytes, size};
    if (!EnumMetaFile(dc, wmf, &OnWmfRecord, reinterpret_cast<LPARAM>(&walk)) || walk.lost) return -1;
    return walk.skipped;
}
