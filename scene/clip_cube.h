// Box arithmetic of the descriptor's clip boxes: the empty cube, emptiness, intersections and
// the rectangle (X/Y) part of a cube.
#pragma once

#include "morvelane.h"

// The value with which clip boxes start and to which an empty intersection is normalised.
// A descriptor's box with this value means "no clip"; see CKqDescriptor for "clipped to
// nothing".
inline constexpr CUBE EmptyCube = {1, -1, 1, -1, 1, -1};
// The Z range of a box set from a rectangle.
inline constexpr double kFullRange = 1.7976931348623157e308;

// Any minimum above its maximum. A comparison with a NaN is false, so a NaN bound never makes a
// box empty.
inline bool IsEmptyCube(const CUBE& c) noexcept { return c.minX > c.maxX || c.minY > c.maxY || c.minZ > c.maxZ; }
inline bool IsEmptyRect(const CUBE& c) noexcept { return c.minX > c.maxX || c.minY > c.maxY; }

// Per axis the larger minimum and the smaller maximum; an empty result becomes EmptyCube.
CUBE IntersectCubes(const CUBE& a, const CUBE& b) noexcept;
// The same on X and Y; Z is a's. An empty result gets X/Y (1, -1, 1, -1).
CUBE IntersectRects(const CUBE& a, const CUBE& b) noexcept;

// The X/Y part: left = minX, top = minY, right = maxX, bottom = maxY.
inline RECTD RectOf(const CUBE& c) noexcept { return RECTD{c.minX, c.minY, c.maxX, c.maxY}; }
// Puts the rectangle into the X/Y part of c, keeping its Z.
inline void SetRectOf(CUBE& c, const RECTD& r) noexcept {
    c.minX = r.left, c.maxX = r.right, c.minY = r.top, c.maxY = r.bottom;
}
// A cube from a rectangle: the full double range in Z.
inline CUBE CubeOfRect(const RECTD& r) noexcept {
    return CUBE{r.left, r.right, r.top, r.bottom, -kFullRange, kFullRange};
}
