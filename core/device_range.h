// The range of device coordinates that GDI is handed. GDI documents 27 bits of coordinate space,
// and its region and fill code walks every scanline a shape spans: a saturated coordinate
// (±2^31, from a model value far outside the page) costs seconds per shape or faults inside the
// region code. Shapes are therefore held to the clip box widened by kDeviceMargin: what lies
// further out cannot show, and a shape that misses the widened box is not drawn at all.
//
// Pure arithmetic: nothing here calls a device.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

// How far beyond the clip box a shape may reach and still be drawn as it is: more than any pen
// is wide.
inline constexpr LONG kDeviceMargin = 1 << 16;
// The documented limit of the coordinate space.
inline constexpr LONG kDeviceLimit = 1 << 27;

// The clip box widened by kDeviceMargin on every side and held to ±kDeviceLimit; edges inside.
RECT DeviceRange(const RECT& clip) noexcept;

// The normalised bounding box of n points (n > 0).
RECT PointsBox(const POINT* points, size_t n) noexcept;

bool BoxMeets(const RECT& box, const RECT& range) noexcept;
bool BoxInside(const RECT& box, const RECT& range) noexcept;

// Sutherland–Hodgman clipping of the closed polygon of n points to range, in doubles, the new
// points on range's edges rounded to the nearest pixel. Inside range the polygon covers the same
// pixels under both fill modes. Fewer than 3 points in *out: nothing of it lies inside. False
// when the room for the points cannot be had.
bool ClipPolygonToRange(const POINT* points, size_t n, const RECT& range, std::vector<POINT>* out) noexcept;
