/*
 * Walks a glyph's outline buffer contour by contour and record by record, appending integer points
 * to one shared vector. ConvertGlyphOutline prepares the output and handles failed allocations;
 * Convert does the parsing and gives each polygon contour a Ring, which adds its points behind
 * those already there. A ring counts only once its length is pushed to Counts, after its closing
 * points. That order lets ConvertGlyphOutline drop the points of an unfinished ring by summing
 * Counts.
 */
#include "vector2d/glyph_outline.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kPolygonType = 24;  // TT_POLYGON_TYPE
constexpr uint16_t kPrimLine = 1;      // TT_PRIM_LINE
constexpr uint16_t kPrimQSpline = 2;   // TT_PRIM_QSPLINE
constexpr size_t kHeaderSize = 16;     // cb, dwType, pfxStart
constexpr size_t kCurveHeaderSize = 4; // wType, cpfx
constexpr size_t kPointSize = 8;       // POINTFX
// Levels run from 1, so a piece is halved at levels 1, 2 and 3 and emitted at level 4: 8 pieces,
// 16 points.
constexpr int kSplineLevels = 4;

// A 16.16 value as one integer.
struct Fixed {
    int64_t X;
    int64_t Y;
};

// Copied with memcpy rather than read through a cast, so the outline needs no alignment.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t U16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
// A FIXED: fract (WORD), then value (short).
int64_t FixedAt(const uint8_t* p) {
    int16_t value;
    std::memcpy(&value, p + 2, 2);
    // The fraction counts upward for negative values too: value -1 with fract 0x8000 is -65536 +
    // 32768 = -32768, which is -0.5.
    return static_cast<int64_t>(value) * 65536 + U16(p);
}
Fixed PointAt(const uint8_t* p) { return {FixedAt(p), FixedAt(p + 4)}; }

int32_t RoundHalfUp(int64_t v) {
    // The integer part (toward minus infinity), plus 1 for a fraction of one half or more.
    const int64_t whole = v >= 0 ? v / 65536 : -((-v + 65535) / 65536);
    // Taken from the floor, the fraction lies in 0 to 65535 for either sign. -32768 (-0.5) has
    // whole -1 and fraction 32768, giving 0; 98304 (1.5) gives 2.
    const int64_t fraction = v - whole * 65536;
    return static_cast<int32_t>(whole + (fraction >= 0x8000 ? 1 : 0));
}
int32_t WholePart(int64_t v) { return static_cast<int32_t>(v >= 0 ? v / 65536 : -((-v + 65535) / 65536)); }

class Ring {
public:
    Ring(std::vector<GlyphPoint>& points, size_t first) : points_(points), first_(first) {}
    // False when the point table is full.
    bool Add(int32_t x, int32_t y) {
        if (points_.size() >= kGlyphMaxPoints) return false;
        points_.push_back({x, y});
        return true;
    }
    bool AddRounded(Fixed p) { return Add(RoundHalfUp(p.X), RoundHalfUp(p.Y)); }
    size_t Emitted() const { return points_.size() - first_; }
    // Needs Emitted() above 0; before that the index lies past the vector's end.
    GlyphPoint First() const { return points_[first_]; }

    // One quadratic piece, halved at its parameter midpoint down to the last level; each final
    // piece gives its start and end point. The level is the recursion's own.
    bool Spline(Fixed a, Fixed b, Fixed c, int level) {
        if (level >= kSplineLevels) return AddRounded(a) && AddRounded(c);
        const Fixed ab{(a.X + b.X) >> 1, (a.Y + b.Y) >> 1};
        const Fixed bc{(b.X + c.X) >> 1, (b.Y + c.Y) >> 1};
        const Fixed m{(ab.X + bc.X) >> 1, (ab.Y + bc.Y) >> 1};
        return Spline(a, ab, m, level + 1) && Spline(m, bc, c, level + 1);
    }

private:
    std::vector<GlyphPoint>& points_;
    size_t first_;
};

GlyphOutlineResult Convert(const uint8_t* data, size_t size, GlyphContours* out);

}  // namespace

GlyphOutlineResult ConvertGlyphOutline(const uint8_t* data, size_t size, GlyphContours* out) {
    out->Points.clear();
    out->Counts.clear();
    try {
        // Room for the full table, so Add's push_back never reallocates. Counts may still grow
        // past 64, which the second try covers.
        out->Points.reserve(kGlyphMaxPoints);
        out->Counts.reserve(64);
    } catch (const std::bad_alloc&) {
        return GlyphOutlineResult::Skipped;
    }
    try {
        const GlyphOutlineResult result = Convert(data, size, out);
        if (result == GlyphOutlineResult::Truncated) {
            // Only whole rings stay.
            size_t kept = 0;
            for (const int32_t n : out->Counts) kept += static_cast<size_t>(n);
            out->Points.resize(kept);
        }
        return result;
    } catch (const std::bad_alloc&) {
        out->Points.clear();
        out->Counts.clear();
        return GlyphOutlineResult::Skipped;
    }
}

namespace {

GlyphOutlineResult Convert(const uint8_t* data, size_t size, GlyphContours* out) {
    const auto skip = [out] {
        out->Points.clear();
        out->Counts.clear();
        return GlyphOutlineResult::Skipped;
    };
    size_t offset = 0;
    while (offset < size) {
        if (size - offset < kHeaderSize) return GlyphOutlineResult::Truncated;
        const uint8_t* header = data + offset;
        const uint32_t cb = U32(header);
        // Compared by subtraction, so a huge cb cannot wrap the sum; the lower bound makes the
        // offset advance on each pass.
        if (cb < kHeaderSize || cb > size - offset) return GlyphOutlineResult::Truncated;
        const size_t end = offset + cb;
        if (U32(header + 4) != kPolygonType) {
            offset = end;
            continue;
        }
        const Fixed start = PointAt(header + 8);
        const size_t ring_first = out->Points.size();
        Ring ring(out->Points, ring_first);
        Fixed before = start;
        size_t at = offset + kHeaderSize;
        while (at < end) {
            if (end - at < kCurveHeaderSize) return GlyphOutlineResult::Truncated;
            const uint16_t type = U16(data + at);
            const size_t count = U16(data + at + 2);
            const size_t bytes = kCurveHeaderSize + count * kPointSize;
            if (bytes > end - at) return GlyphOutlineResult::Truncated;
            const uint8_t* pts = data + at + kCurveHeaderSize;
            if (type == kPrimLine) {
                for (size_t i = 0; i < count; ++i) {
                    if (!ring.AddRounded(PointAt(pts + i * kPointSize))) return skip();
                }
            } else if (type == kPrimQSpline) {
                // Each point but the last is a control point, and the curve passes through the
                // midpoint of two neighbouring ones. Points A, B, C give two pieces: from, A,
                // mid(A, B) and then mid(A, B), B, C. A record of one point emits nothing.
                Fixed from = before;
                for (size_t i = 0; i + 1 < count;) {
                    const Fixed control = PointAt(pts + i * kPointSize);
                    const Fixed next = PointAt(pts + (i + 1) * kPointSize);
                    Fixed to;
                    if (i + 2 == count) {
                        to = next;
                        i += 2;
                    } else {
                        to = {(control.X + next.X) / 2, (control.Y + next.Y) / 2};
                        i += 1;
                    }
                    if (!ring.Spline(from, control, to, 1)) return skip();
                    from = to;
                }
            }
            // The next record starts at this one's last point, whatever its kind; an empty record
            // leaves the start unchanged.
            if (count > 0) before = PointAt(pts + (count - 1) * kPointSize);
            at += bytes;
        }
        if (ring.Emitted() > 0) {
            if (out->Counts.size() >= kGlyphMaxContours) return skip();
            // Points P1, P2 after start S become P1, P2, S, P1, a count of 4. The start is
            // floored, not rounded: 10.5 closes at 10, while the same coordinate in a line record
            // gives 11.
            const GlyphPoint first = ring.First();
            if (!ring.Add(WholePart(start.X), WholePart(start.Y)) || !ring.Add(first.X, first.Y)) return skip();
            out->Counts.push_back(static_cast<int32_t>(ring.Emitted()));
        }
        offset = end;
    }
    return GlyphOutlineResult::Ok;
}

}  // namespace
