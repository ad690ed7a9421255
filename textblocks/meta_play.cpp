#include "textblocks/meta_play.h"

#include "core/device_range.h"
#include "textblocks/metafile_records.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// A field of a record, unaligned; the record was checked to hold it.
template <class T>
T FieldAt(const BYTE* record, size_t at) noexcept {
    T v;
    std::memcpy(&v, record + at, sizeof v);
    return v;
}

// What a shape record draws, in the record's own coordinates. Curves are reached through their
// box (its four corners); filled shapes through their polygons, counts giving each polygon's
// points; lines through their points.
struct Shape {
    enum Kind { kNone, kLines, kFilled, kCurve } Kind = kNone;
    std::vector<POINT> Points;
    std::vector<uint32_t> Counts;

    void Box(LONG left, LONG top, LONG right, LONG bottom) {
        Points = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        Counts = {4};
    }
};

// The points of a poly record: count of them from first, each 8 bytes (two 32-bit values) or 4
// (two 16-bit values).
void TakePoints(const BYTE* r, size_t first, size_t count, bool small, std::vector<POINT>* out) {
    for (size_t i = 0; i < count; ++i) {
        const size_t at = first + i * (small ? size_t{4} : size_t{8});
        out->push_back(small ? POINT{FieldAt<int16_t>(r, at), FieldAt<int16_t>(r, at + 2)}
                             : POINT{FieldAt<int32_t>(r, at), FieldAt<int32_t>(r, at + 4)});
    }
}

// The shape of a checked EMF record.
Shape EmfShape(const ENHMETARECORD* record) {
    const BYTE* r = reinterpret_cast<const BYTE*>(record);
    const auto i32 = [r](size_t at) { return static_cast<LONG>(FieldAt<int32_t>(r, at)); };
    const auto u32 = [r](size_t at) { return FieldAt<uint32_t>(r, at); };
    Shape s;
    const DWORD type = record->iType;
    switch (type) {
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT:
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
        case EMR_ARCTO:
            s.Kind = type == EMR_RECTANGLE ? Shape::kFilled : Shape::kCurve;
            s.Box(i32(8), i32(12), i32(16), i32(20));
            return s;
        case EMR_POLYGON:
        case EMR_POLYGON16:
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
        case EMR_POLYLINETO:
        case EMR_POLYLINETO16:
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16:
        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16: {
            const bool small = type >= EMR_POLYBEZIER16 && type <= EMR_POLYDRAW16;
            const bool filled = type == EMR_POLYGON || type == EMR_POLYGON16;
            const bool curve = type == EMR_POLYBEZIER || type == EMR_POLYBEZIER16 || type == EMR_POLYBEZIERTO ||
                               type == EMR_POLYBEZIERTO16 || type == EMR_POLYDRAW || type == EMR_POLYDRAW16;
            s.Kind = filled ? Shape::kFilled : curve ? Shape::kCurve : Shape::kLines;
            TakePoints(r, 28, u32(24), small, &s.Points);
            s.Counts = {u32(24)};
            return s;
        }
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYGON16:
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYLINE16: {
            const bool small = type == EMR_POLYPOLYGON16 || type == EMR_POLYPOLYLINE16;
            s.Kind = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16 ? Shape::kFilled : Shape::kLines;
            const uint32_t polys = u32(24);
            for (uint32_t i = 0; i < polys; ++i) s.Counts.push_back(u32(32 + 4 * size_t{i}));
            TakePoints(r, 32 + 4 * size_t{polys}, u32(28), small, &s.Points);
            return s;
        }
        default: return s;
    }
}

// The shape of a checked WMF record; its parameters are 16-bit words, boxes given bottom first.
Shape WmfShape(const BYTE* record, size_t size) {
    const auto p = [record](size_t i) { return static_cast<LONG>(FieldAt<int16_t>(record, 6 + 2 * i)); };
    const auto w = [record](size_t i) { return FieldAt<uint16_t>(record, 6 + 2 * i); };
    Shape s;
    switch (FieldAt<uint16_t>(record, 4)) {
        case 0x041B:  // META_RECTANGLE
            s.Kind = Shape::kFilled;
            s.Box(p(3), p(2), p(1), p(0));
            return s;
        case 0x0418:  // META_ELLIPSE
            s.Kind = Shape::kCurve;
            s.Box(p(3), p(2), p(1), p(0));
            return s;
        case 0x061C:  // META_ROUNDRECT
            s.Kind = Shape::kCurve;
            s.Box(p(5), p(4), p(3), p(2));
            return s;
        case 0x0817:  // META_ARC
        case 0x081A:  // META_PIE
        case 0x0830:  // META_CHORD
            s.Kind = Shape::kCurve;
            s.Box(p(7), p(6), p(5), p(4));
            return s;
        case 0x0324:  // META_POLYGON
        case 0x0325:  // META_POLYLINE
            s.Kind = FieldAt<uint16_t>(record, 4) == 0x0324 ? Shape::kFilled : Shape::kLines;
            TakePoints(record, 8, w(0), true, &s.Points);
            s.Counts = {w(0)};
            return s;
        case 0x0538: {  // META_POLYPOLYGON
            s.Kind = Shape::kFilled;
            for (size_t i = 0; i < w(0); ++i) s.Counts.push_back(w(1 + i));
            size_t points = 0;
            for (const uint32_t c : s.Counts) points += c;
            TakePoints(record, 6 + 2 * (1 + size_t{w(0)}), points, true, &s.Points);
            return s;
        }
        default: (void)size; return s;
    }
}

// The device polygons of a filled shape clipped to range and filled in device coordinates with
// the metafile's pen, brush and fill mode: GDI's fill code walks every scanline a shape spans,
// however little of it shows. The cut edges lie beyond the range, where they cannot show.
void DrawHeld(HDC dc, const Shape& shape, const std::vector<POINT>& device, const RECT& range) {
    std::vector<POINT> held, part;
    std::vector<INT> held_counts;
    size_t at = 0;
    for (const uint32_t count : shape.Counts) {
        if (count > device.size() - at) break;
        if (count >= 3 && ClipPolygonToRange(device.data() + at, count, range, &part) && part.size() >= 3) {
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
}

// Plays a checked record through play, or in its stead: a shape mapped wholly outside range is
// left out, a curve mapped beyond it is left out too (GDI's time for a curve grows with its
// size), and a filled shape mapped beyond it is drawn held to it.
template <class Play>
void PlayWithinRange(HDC dc, const Shape& shape, const RECT& range, Play play) noexcept {
    try {
        if (shape.Kind == Shape::kNone) {
            play();
            return;
        }
        std::vector<POINT> device = shape.Points;
        if (device.empty()) {
            play();
            return;
        }
        if (!LPtoDP(dc, device.data(), static_cast<int>(device.size()))) {
            if (shape.Kind != Shape::kCurve) play();
            return;
        }
        const RECT box = PointsBox(device.data(), device.size());
        if (!BoxMeets(box, range)) return;
        if (BoxInside(box, range)) {
            play();
        } else if (shape.Kind == Shape::kFilled) {
            DrawHeld(dc, shape, device, range);
        } else if (shape.Kind == Shape::kLines) {
            play();
        }
    } catch (...) {
    }
}

struct EmfWalk {
    RECT range;
    int skipped = 0;
};

int CALLBACK OnEmfRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data) {
    EmfWalk& walk = *reinterpret_cast<EmfWalk*>(data);
    // The walk stays inside the bytes the framing check passed: nSize is the record's own.
    if (!CheckEmfRecord(reinterpret_cast<const uint8_t*>(record), record->nSize, static_cast<uint32_t>(handles))) {
        ++walk.skipped;
        return 1;
    }
    try {
        PlayWithinRange(dc, EmfShape(record), walk.range,
                        [&] { PlayEnhMetaFileRecord(dc, table, record, static_cast<UINT>(handles)); });
    } catch (...) {
    }
    return 1;
}

struct WmfWalk {
    const BYTE* bytes;
    size_t size;
    RECT range;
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
    const BYTE* ours = walk.bytes + walk.at;
    walk.at += bytes;
    if (!CheckWmfRecord(ours, bytes, walk.size - (walk.at - bytes), static_cast<uint32_t>(objects))) {
        ++walk.skipped;
        return 1;
    }
    try {
        PlayWithinRange(dc, WmfShape(ours, bytes), walk.range,
                        [&] { PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects)); });
    } catch (...) {
    }
    return 1;
}

}  // namespace

int PlayCheckedEmf(HDC dc, HENHMETAFILE emf, const RECT& rect, const RECT& range) noexcept {
    EmfWalk walk{range};
    if (!EnumEnhMetaFile(dc, emf, &OnEmfRecord, &walk, &rect)) return -1;
    return walk.skipped;
}

int PlayCheckedWmf(HDC dc, HMETAFILE wmf, const BYTE* bytes, size_t size, const RECT& range) noexcept {
    WmfWalk walk{bytes, size, range};
    if (!EnumMetaFile(dc, wmf, &OnWmfRecord, reinterpret_cast<LPARAM>(&walk)) || walk.lost) return -1;
    return walk.skipped;
}
