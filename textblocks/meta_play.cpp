#include "textblocks/meta_play.h"

#include "core/device_range.h"
#include "textblocks/metafile_records.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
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

// The box of count points from from, each two T values.
template <class T>
RECT BoxOf(const BYTE* from, size_t count) noexcept {
    T min_x = FieldAt<T>(from, 0), max_x = min_x, min_y = FieldAt<T>(from, sizeof(T)), max_y = min_y;
    for (size_t i = 1; i < count; ++i) {
        const T x = FieldAt<T>(from, 2 * sizeof(T) * i), y = FieldAt<T>(from, 2 * sizeof(T) * i + sizeof(T));
        min_x = x < min_x ? x : min_x;
        max_x = x > max_x ? x : max_x;
        min_y = y < min_y ? y : min_y;
        max_y = y > max_y ? y : max_y;
    }
    return RECT{min_x, min_y, max_x, max_y};
}

// What a shape record draws, in the record's own coordinates. Curves are reached through their
// box (its four corners); filled shapes through their polygons, counts giving each polygon's
// points; lines through their points. One is kept for a whole play and refilled for each record,
// so that its room is had once. The points of a poly record stay in the record (From) until a
// placement needs them one by one (Take): most shapes are placed by their box alone.
struct Shape {
    enum Kind { kNone, kLines, kFilled, kCurve } Kind = kNone;
    std::vector<POINT> Points;
    std::vector<uint32_t> Counts;
    // Count points not yet taken from From, each 8 bytes (two 32-bit values) or, Small, 4 (two
    // 16-bit values).
    const BYTE* From = nullptr;
    size_t Count = 0;
    bool Small = false;
    // Every coordinate of the record is a 16-bit value.
    bool Short = false;

    void Clear() noexcept {
        Kind = kNone;
        Points.clear();
        Counts.clear();
        From = nullptr;
        Count = 0;
        Short = false;
    }
    void Box(LONG left, LONG top, LONG right, LONG bottom) {
        Points.assign({{left, top}, {right, top}, {right, bottom}, {left, bottom}});
        Counts.assign(1, 4);
    }
    void Later(const BYTE* from, size_t count, bool small) noexcept {
        From = from;
        Count = count;
        Small = small;
    }
    size_t PointCount() const noexcept { return From ? Count : Points.size(); }
    POINT PointAt(size_t i) const noexcept {
        return Small ? POINT{FieldAt<int16_t>(From, 4 * i), FieldAt<int16_t>(From, 4 * i + 2)}
                     : POINT{FieldAt<int32_t>(From, 8 * i), FieldAt<int32_t>(From, 8 * i + 4)};
    }
    // The box of the points, as PointsBox gives it; at least one point.
    RECT LogicalBox() const noexcept {
        if (!From) return PointsBox(Points.data(), Points.size());
        return Small ? BoxOf<int16_t>(From, Count) : BoxOf<int32_t>(From, Count);
    }
    void Take() {
        if (!From) return;
        Points.resize(Count);
        for (size_t i = 0; i < Count; ++i) Points[i] = PointAt(i);
        From = nullptr;
    }
};

// The shape of a checked EMF record, into *s.
void EmfShape(const ENHMETARECORD* record, Shape* s) {
    const BYTE* r = reinterpret_cast<const BYTE*>(record);
    const auto i32 = [r](size_t at) { return static_cast<LONG>(FieldAt<int32_t>(r, at)); };
    const auto u32 = [r](size_t at) { return FieldAt<uint32_t>(r, at); };
    s->Clear();
    const DWORD type = record->iType;
    switch (type) {
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT:
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
        case EMR_ARCTO:
            s->Kind = type == EMR_RECTANGLE ? Shape::kFilled : Shape::kCurve;
            s->Box(i32(8), i32(12), i32(16), i32(20));
            return;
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
            s->Kind = filled ? Shape::kFilled : curve ? Shape::kCurve : Shape::kLines;
            s->Later(r + 28, u32(24), small);
            s->Short = small;
            s->Counts.assign(1, u32(24));
            return;
        }
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYGON16:
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYLINE16: {
            const bool small = type == EMR_POLYPOLYGON16 || type == EMR_POLYPOLYLINE16;
            s->Kind = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16 ? Shape::kFilled : Shape::kLines;
            const uint32_t polys = u32(24);
            for (uint32_t i = 0; i < polys; ++i) s->Counts.push_back(u32(32 + 4 * size_t{i}));
            s->Later(r + 32 + 4 * size_t{polys}, u32(28), small);
            s->Short = small;
            return;
        }
        default: return;
    }
}

// The shape of a checked WMF record, into *s; its parameters are 16-bit words, boxes given
// bottom first.
void WmfShape(const BYTE* record, Shape* s) {
    const auto p = [record](size_t i) { return static_cast<LONG>(FieldAt<int16_t>(record, 6 + 2 * i)); };
    const auto w = [record](size_t i) { return FieldAt<uint16_t>(record, 6 + 2 * i); };
    s->Clear();
    s->Short = true;
    switch (FieldAt<uint16_t>(record, 4)) {
        case 0x041B:  // META_RECTANGLE
            s->Kind = Shape::kFilled;
            s->Box(p(3), p(2), p(1), p(0));
            return;
        case 0x0418:  // META_ELLIPSE
            s->Kind = Shape::kCurve;
            s->Box(p(3), p(2), p(1), p(0));
            return;
        case 0x061C:  // META_ROUNDRECT
            s->Kind = Shape::kCurve;
            s->Box(p(5), p(4), p(3), p(2));
            return;
        case 0x0817:  // META_ARC
        case 0x081A:  // META_PIE
        case 0x0830:  // META_CHORD
            s->Kind = Shape::kCurve;
            s->Box(p(7), p(6), p(5), p(4));
            return;
        case 0x0324:  // META_POLYGON
        case 0x0325:  // META_POLYLINE
            s->Kind = FieldAt<uint16_t>(record, 4) == 0x0324 ? Shape::kFilled : Shape::kLines;
            s->Later(record + 8, w(0), true);
            s->Counts.assign(1, w(0));
            return;
        case 0x0538: {  // META_POLYPOLYGON
            s->Kind = Shape::kFilled;
            size_t points = 0;
            for (size_t i = 0; i < w(0); ++i) {
                s->Counts.push_back(w(1 + i));
                points += w(1 + i);
            }
            s->Later(record + 6 + 2 * (1 + size_t{w(0)}), points, true);
            return;
        }
        default: return;
    }
}

// The records after whose play the mapping of logical to device coordinates is surely what it
// was: shapes, lines, texts, blits, paths, clipping, objects, colours and modes. Any other record
// (the header, window, viewport, map mode, world transform, saving and restoring, layout,
// comments, escapes, kinds not known) may change it.
bool EmfKeepsMapping(DWORD type) noexcept {
    switch (type) {
        case EMR_HEADER:
        case EMR_SETWINDOWEXTEX:
        case EMR_SETWINDOWORGEX:
        case EMR_SETVIEWPORTEXTEX:
        case EMR_SETVIEWPORTORGEX:
        case EMR_EOF:
        case EMR_SETMAPMODE:
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX:
        case EMR_SAVEDC:
        case EMR_RESTOREDC:
        case EMR_SETWORLDTRANSFORM:
        case EMR_MODIFYWORLDTRANSFORM:
        case EMR_GDICOMMENT:
        case EMR_SETLAYOUT: return false;
        default: return type >= EMR_POLYBEZIER && type <= EMR_GRADIENTFILL;
    }
}

bool WmfKeepsMapping(uint16_t function) noexcept {
    switch (function) {
        case 0x041B:  // META_RECTANGLE
        case 0x0418:  // META_ELLIPSE
        case 0x061C:  // META_ROUNDRECT
        case 0x0817:  // META_ARC
        case 0x081A:  // META_PIE
        case 0x0830:  // META_CHORD
        case 0x0324:  // META_POLYGON
        case 0x0325:  // META_POLYLINE
        case 0x0538:  // META_POLYPOLYGON
        case 0x0213:  // META_LINETO
        case 0x0214:  // META_MOVETO
        case 0x041F:  // META_SETPIXEL
        case 0x0521:  // META_TEXTOUT
        case 0x0A32:  // META_EXTTEXTOUT
        case 0x012D:  // META_SELECTOBJECT
        case 0x01F0:  // META_DELETEOBJECT
        case 0x02FA:  // META_CREATEPENINDIRECT
        case 0x02FC:  // META_CREATEBRUSHINDIRECT
        case 0x02FB:  // META_CREATEFONTINDIRECT
        case 0x0142:  // META_DIBCREATEPATTERNBRUSH
        case 0x00F7:  // META_CREATEPALETTE
        case 0x0234:  // META_SELECTPALETTE
        case 0x0035:  // META_REALIZEPALETTE
        case 0x06FF:  // META_CREATEREGION
        case 0x0102:  // META_SETBKMODE
        case 0x0104:  // META_SETROP2
        case 0x0106:  // META_SETPOLYFILLMODE
        case 0x0107:  // META_SETSTRETCHBLTMODE
        case 0x0108:  // META_SETTEXTCHAREXTRA
        case 0x012E:  // META_SETTEXTALIGN
        case 0x0201:  // META_SETBKCOLOR
        case 0x0209:  // META_SETTEXTCOLOR
        case 0x0415:  // META_EXCLUDECLIPRECT
        case 0x0416:  // META_INTERSECTCLIPRECT
        case 0x012C:  // META_SELECTCLIPREGION
        case 0x0228:  // META_FILLREGION
        case 0x0429:  // META_FRAMEREGION
        case 0x012B:  // META_PAINTREGION
        case 0x012A:  // META_INVERTREGION
        case 0x061D:  // META_PATBLT
        case 0x0940:  // META_DIBBITBLT
        case 0x0B41:  // META_DIBSTRETCHBLT
        case 0x0F43:  // META_STRETCHDIB
            return true;
        default: return false;
    }
}

// The device context's mapping of logical to device coordinates as a play stands, read once
// through LPtoDP of probe points and read again only after a record that may change it, so that
// a shape known to map well inside the device range is played without mapping its points. GDI
// maps affinely and rounds each coordinate to the nearest, so the map read from probes kProbe
// apart is off by at most half a pixel plus (|x| + |y|) / kProbe at (x, y); the margin holds
// that twice over, and a shape that comes nearer the edge than it is mapped point by point.
class Mapping {
public:
    void Forget() noexcept { read_ = false; }

    // True when every 16-bit point surely maps inside range: the common case of a picture
    // mapped onto the page, where no shape of 16-bit coordinates needs placing at all.
    bool ShortInside(HDC dc, const RECT& range) noexcept {
        Ready(dc, range);
        return short_inside_;
    }

    // True when every point of the box from (left, top) to (right, bottom) surely maps inside
    // range.
    bool SurelyInside(HDC dc, LONG left, LONG top, LONG right, LONG bottom, const RECT& range) noexcept {
        Ready(dc, range);
        if (!usable_) return false;
        const double xs[2] = {static_cast<double>(left), static_cast<double>(right)};
        const double ys[2] = {static_cast<double>(top), static_cast<double>(bottom)};
        double min_x = HUGE_VAL, max_x = -HUGE_VAL, min_y = HUGE_VAL, max_y = -HUGE_VAL;
        for (const double x : xs) {
            for (const double y : ys) {
                const double dx = m11_ * x + m21_ * y + dx_, dy = m12_ * x + m22_ * y + dy_;
                min_x = std::min(min_x, dx);
                max_x = std::max(max_x, dx);
                min_y = std::min(min_y, dy);
                max_y = std::max(max_y, dy);
            }
        }
        const double reach = std::max(std::fabs(xs[0]), std::fabs(xs[1])) + std::max(std::fabs(ys[0]), std::fabs(ys[1]));
        const double margin = 2 + 2 * reach / kProbe;
        return min_x - margin >= range.left && max_x + margin <= range.right && min_y - margin >= range.top &&
               max_y + margin <= range.bottom;
    }

private:
    static constexpr LONG kProbe = LONG{1} << 20;
    // Probe results at or beyond this may have overflowed.
    static constexpr LONG kLimit = LONG{1} << 30;

    void Ready(HDC dc, const RECT& range) noexcept {
        if (read_) return;
        Read(dc);
        short_inside_ = SurelyInside(dc, SHRT_MIN, SHRT_MIN, SHRT_MAX, SHRT_MAX, range);
    }

    void Read(HDC dc) noexcept {
        read_ = true;
        usable_ = false;
        POINT p[4] = {{0, 0}, {kProbe, 0}, {0, kProbe}, {kProbe, kProbe}};
        if (!LPtoDP(dc, p, 4)) return;
        for (const POINT& q : p)
            if (q.x <= -kLimit || q.x >= kLimit || q.y <= -kLimit || q.y >= kLimit) return;
        // An affine map takes the fourth corner where the other three put it.
        if (std::labs(p[3].x - (p[1].x + p[2].x - p[0].x)) > 2 || std::labs(p[3].y - (p[1].y + p[2].y - p[0].y)) > 2)
            return;
        m11_ = static_cast<double>(p[1].x - p[0].x) / kProbe;
        m12_ = static_cast<double>(p[1].y - p[0].y) / kProbe;
        m21_ = static_cast<double>(p[2].x - p[0].x) / kProbe;
        m22_ = static_cast<double>(p[2].y - p[0].y) / kProbe;
        dx_ = p[0].x;
        dy_ = p[0].y;
        usable_ = true;
    }

    bool read_ = false;
    bool usable_ = false;
    bool short_inside_ = false;
    double m11_ = 0, m12_ = 0, m21_ = 0, m22_ = 0, dx_ = 0, dy_ = 0;
};

// What a walk keeps from record to record.
struct Placement {
    RECT range{};
    Mapping mapping;
    Shape shape;
    std::vector<POINT> device;
};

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

// Plays the checked record whose shape is in place.shape through play, or in its stead: a shape
// mapped wholly outside the range is left out, a curve mapped beyond it is left out too (GDI's
// time for a curve grows with its size), and a filled shape mapped beyond it is drawn held to it.
template <class Play>
void PlayWithinRange(HDC dc, Placement& place, Play play) noexcept {
    try {
        Shape& shape = place.shape;
        if (shape.Kind == Shape::kNone || shape.PointCount() == 0) {
            play();
            return;
        }
        if (shape.Short && place.mapping.ShortInside(dc, place.range)) {
            play();
            return;
        }
        const RECT logical = shape.LogicalBox();
        if (place.mapping.SurelyInside(dc, logical.left, logical.top, logical.right, logical.bottom, place.range)) {
            play();
            return;
        }
        shape.Take();
        std::vector<POINT>& device = place.device;
        device.assign(shape.Points.begin(), shape.Points.end());
        if (!LPtoDP(dc, device.data(), static_cast<int>(device.size()))) {
            if (shape.Kind != Shape::kCurve) play();
            return;
        }
        const RECT box = PointsBox(device.data(), device.size());
        if (!BoxMeets(box, place.range)) return;
        if (BoxInside(box, place.range)) {
            play();
        } else if (shape.Kind == Shape::kFilled) {
            DrawHeld(dc, shape, device, place.range);
        } else if (shape.Kind == Shape::kLines) {
            play();
        }
    } catch (...) {
    }
}

struct EmfWalk {
    explicit EmfWalk(const RECT& range) { place.range = range; }
    Placement place;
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
        EmfShape(record, &walk.place.shape);
        PlayWithinRange(dc, walk.place,
                        [&] { PlayEnhMetaFileRecord(dc, table, record, static_cast<UINT>(handles)); });
    } catch (...) {
    }
    if (!EmfKeepsMapping(record->iType)) walk.place.mapping.Forget();
    return 1;
}

struct WmfWalk {
    WmfWalk(const BYTE* b, size_t s, const RECT& range) : bytes(b), size(s) { place.range = range; }
    const BYTE* bytes;
    size_t size;
    Placement place;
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
        WmfShape(ours, &walk.place.shape);
        PlayWithinRange(dc, walk.place, [&] { PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects)); });
    } catch (...) {
    }
    if (!WmfKeepsMapping(FieldAt<uint16_t>(ours, 4))) walk.place.mapping.Forget();
    return 1;
}

}  // namespace

int PlayCheckedEmf(HDC dc, HENHMETAFILE emf, const RECT& rect, const RECT& range) noexcept {
    EmfWalk walk(range);
    if (!EnumEnhMetaFile(dc, emf, &OnEmfRecord, &walk, &rect)) return -1;
    return walk.skipped;
}

int PlayCheckedWmf(HDC dc, HMETAFILE wmf, const BYTE* bytes, size_t size, const RECT& range) noexcept {
    WmfWalk walk(bytes, size, range);
    if (!EnumMetaFile(dc, wmf, &OnWmfRecord, reinterpret_cast<LPARAM>(&walk)) || walk.lost) return -1;
    return walk.skipped;
}
