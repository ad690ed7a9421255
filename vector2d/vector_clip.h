// Clipping of device lines and polygons against the destination clip rectangle, and the
// saturating conversion that every coordinate computed in floating point goes through.
//
// Pure arithmetic: nothing here calls a device. The rectangle's edges count as inside; y grows
// downwards (top < bottom), as device coordinates do.
#pragma once

#include <windows.h>

#include <cstddef>

// Truncates toward zero and holds a value beyond the long range at LONG_MIN or LONG_MAX, on
// either axis. NaN gives 0.
LONG SaturateToLong(double value) noexcept;

// Results of ClipLine.
enum ClipLineResult : int {
    kClipLineInside = 0,    // both ends inside: the points are unchanged
    kClipLineRejected = 1,  // nothing of the segment is inside: the points are unspecified
    kClipLineClipped = 2,   // the points were moved onto the rectangle's edges
};

// Cohen–Sutherland clipping of the segment a–b. Each move onto an edge is computed in doubles
// and truncated toward zero. The segment keeps its direction: a stays the end nearer to the
// original a, so that a dash pattern starts where it would have started unclipped.
int ClipLine(POINT& a, POINT& b, const RECT& clip) noexcept;

// Room that ClipPolygon needs for a polygon of n points: three points per edge.
constexpr size_t ClipPolygonCapacity(size_t n) noexcept { return 3 * n; }

// Liang–Barsky clipping of the closed polygon of n points (the edge from the last point back
// to the first included) in single precision, with 1e6 standing for infinity. Writes at most
// ClipPolygonCapacity(n) points to out, truncated toward zero, and returns their number; 0
// when fewer than 3 came out (then out holds nothing useful). points is not changed.
size_t ClipPolygon(const POINT* points, size_t n, const RECT& clip, POINT* out) noexcept;
