/*
 * Does the arithmetic of a rectangle with four 32-bit sides, leaving single coordinates to the
 * long_point functions so that points and rectangles wrap, round and go out of range alike.
 * Reversed sides are handled differently by each method: Intersect orders them first, Width and
 * Height measure absolute distances, and Rotate returns without a change.
 */
#include "core/long_rect.h"

#include "core/long_point.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

int64_t Distance(int32_t a, int32_t b) {
    // Widened before subtracting, since INT32_MIN to INT32_MAX is 4294967295 apart and would
    // overflow 32 bits.
    const int64_t d = static_cast<int64_t>(b) - static_cast<int64_t>(a);
    return d < 0 ? -d : d;
}

}  // namespace

void CLongRect::Offset(int32_t dx, int32_t dy) {
    left = OffsetCoordinate(left, dx);
    right = OffsetCoordinate(right, dx);
    top = OffsetCoordinate(top, dy);
    bottom = OffsetCoordinate(bottom, dy);
}

int64_t CLongRect::Width() const { return Distance(left, right); }

int64_t CLongRect::Height() const { return Distance(top, bottom); }

void CLongRect::Normalize() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

void CLongRect::Scale(double sx, double sy, bool round) {
    if (IsDegenerate()) return;
    left = ScaleCoordinate(left, sx, round);
    right = ScaleCoordinate(right, sx, round);
    top = ScaleCoordinate(top, sy, round);
    bottom = ScaleCoordinate(bottom, sy, round);
}

bool CLongRect::Intersect(const CLongRect& other) {
    Normalize();
    CLongRect o = other;
    o.Normalize();
    if (IsDegenerate() || o.IsDegenerate()) return false;
    left = std::max(left, o.left);
    top = std::max(top, o.top);
    right = std::min(right, o.right);
    bottom = std::min(bottom, o.bottom);
    // The comparison is strict, so (0, 0, 10, 10) and (10, 0, 20, 10) meet at left = right = 10
    // and count as empty.
    if (left < right && top < bottom) return true;
    SetEmpty();
    return false;
}

void CLongRect::Rotate(double degrees, const CLongPoint& centre, bool round) {
    if (left > right || top > bottom) return;
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    const double sin = std::sin(radians), cos = std::cos(radians);
    // Negated modulo 2^32: -INT32_MIN is not an int32_t.
    const int32_t dx = static_cast<int32_t>(0u - static_cast<uint32_t>(centre.x));
    const int32_t dy = static_cast<int32_t>(0u - static_cast<uint32_t>(centre.y));
    // The box starts as the centre itself, now the origin, and only grows: (10, 0, 20, 10) turned
    // by 0 degrees about (0, 0) becomes (0, 0, 20, 10).
    CLongRect box(0, 0, 0, 0);
    const int32_t xs[2] = {OffsetCoordinate(left, dx), OffsetCoordinate(right, dx)};
    const int32_t ys[2] = {OffsetCoordinate(top, dy), OffsetCoordinate(bottom, dy)};
    for (const int32_t cy : ys) {
        for (const int32_t cx : xs) {
            CLongPoint corner(cx, cy);
            corner.Rotate(sin, cos, round);
            if (corner.x < box.left) {
                box.left = corner.x;
            } else if (corner.x >= box.right) {
                box.right = corner.x;
            }
            if (corner.y < box.top) {
                box.top = corner.y;
            } else if (corner.y >= box.bottom) {
                box.bottom = corner.y;
            }
        }
    }
    // Moves the box back from centre-relative coordinates; this wraps as the earlier shift did, so
    // the two cancel.
    box.Offset(centre.x, centre.y);
    *this = box;
}
