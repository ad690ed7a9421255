#include "scene/clip_cube.h"

namespace {

// The larger of two bounds as the comparison below sees it: a NaN in a loses to b.
inline double Larger(double a, double b) noexcept { return a > b ? a : b; }
inline double Smaller(double a, double b) noexcept { return a < b ? a : b; }

}  // namespace

CUBE IntersectCubes(const CUBE& a, const CUBE& b) noexcept {
    const CUBE r{Larger(a.minX, b.minX), Smaller(a.maxX, b.maxX), Larger(a.minY, b.minY),
                 Smaller(a.maxY, b.maxY), Larger(a.minZ, b.minZ), Smaller(a.maxZ, b.maxZ)};
    return IsEmptyCube(r) ? EmptyCube : r;
}

CUBE IntersectRects(const CUBE& a, const CUBE& b) noexcept {
    CUBE r = a;
    r.minX = Larger(a.minX, b.minX);
    r.maxX = Smaller(a.maxX, b.maxX);
    r.minY = Larger(a.minY, b.minY);
    r.maxY = Smaller(a.maxY, b.maxY);
    if (IsEmptyRect(r)) r.minX = 1, r.maxX = -1, r.minY = 1, r.maxY = -1;
    return r;
}
