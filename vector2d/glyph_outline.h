// The contours of one TrueType glyph from its native outline (GetGlyphOutlineW with
// GGO_NATIVE: TTPOLYGONHEADER contours each followed by TTPOLYCURVE records, points in 16.16
// fixed point), as integer font-unit rings: lines as their points rounded half up, quadratic
// splines subdivided three times into 8 pieces of which each gives its start and end point,
// and each ring closed by the contour's start point (its integer parts) and a copy of its
// first point. Plain C++: the outline is read byte by byte, and it is outside data: nothing
// is read past its end and no table grows past its bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kGlyphMaxPoints = 16000;
inline constexpr size_t kGlyphMaxContours = 1000;

struct GlyphPoint {
    int32_t X;
    int32_t Y;
};

struct GlyphContours {
    std::vector<GlyphPoint> Points;  // every ring, one after the other
    std::vector<int32_t> Counts;     // the points of each ring
};

enum class GlyphOutlineResult {
    Ok,        // *out holds the glyph's rings (none for an outline of no contour)
    Skipped,   // the glyph would overflow the point or contour table: *out is empty
    Truncated  // a contour or record reached past the outline: *out holds the rings before it
};

// Contours of another type than TT_POLYGON_TYPE are stepped over; records of another kind than
// lines and quadratic splines by their point count. *out's capacity is kept between calls.
GlyphOutlineResult ConvertGlyphOutline(const uint8_t* data, size_t size, GlyphContours* out);
