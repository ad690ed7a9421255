/*
 * Holds shapes to a coordinate range around the clip box. DeviceRange makes the range, PointsBox
 * with BoxMeets and BoxInside tells whether a shape misses it, fits or may cross it, and
 * ClipPolygonToRange cuts a polygon at its four edges, one ClipPass per edge. No state is kept
 * between calls.
 */
#include "core/device_range.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The sum is formed in 64 bits because a LONG near its end would overflow before the clamp. A left
// edge of -134217700 widened by -65536 comes out as -134217728, the limit.
LONG Widen(LONG v, LONG by) noexcept {
    return static_cast<LONG>(std::clamp<int64_t>(static_cast<int64_t>(v) + by, -kDeviceLimit, kDeviceLimit));
}

struct DPoint {
    double x, y;
};

// One pass of the clipper: keeps the side of the line axis = edge where inside() holds.
template <class Inside, class Cross>
void ClipPass(const std::vector<DPoint>& in, std::vector<DPoint>& out, Inside inside, Cross cross) {
    // This empties out before in is read, so the two must be different vectors.
    out.clear();
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const DPoint& a = in[i];
        // The modulo joins the last point to the first, so the closing edge is clipped too.
        const DPoint& b = in[(i + 1) % n];
        const bool a_in = inside(a), b_in = inside(b);
        if (a_in) out.push_back(a);
        // cross runs only when the ends lie on different sides of the edge, so the divisors in
        // at_x and at_y are never zero.
        if (a_in != b_in) out.push_back(cross(a, b));
    }
}

}  // namespace

RECT DeviceRange(const RECT& clip) noexcept {
    return RECT{Widen(clip.left, -kDeviceMargin), Widen(clip.top, -kDeviceMargin), Widen(clip.right, kDeviceMargin),
                Widen(clip.bottom, kDeviceMargin)};
}

RECT PointsBox(const POINT* points, size_t n) noexcept {
    RECT box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (size_t i = 1; i < n; ++i) {
        box.left = std::min(box.left, points[i].x);
        box.right = std::max(box.right, points[i].x);
        box.top = std::min(box.top, points[i].y);
        box.bottom = std::max(box.bottom, points[i].y);
    }
    return box;
}

bool BoxMeets(const RECT& box, const RECT& range) noexcept {
    // Boxes that share only an edge or a corner count as meeting, because range edges are inside.
    return box.left <= range.right && box.right >= range.left && box.top <= range.bottom && box.bottom >= range.top;
}

bool BoxInside(const RECT& box, const RECT& range) noexcept {
    return box.left >= range.left && box.right <= range.right && box.top >= range.top && box.bottom <= range.bottom;
}

bool ClipPolygonToRange(const POINT* points, size_t n, const RECT& range, std::vector<POINT>* out) noexcept {
    try {
        out->clear();
        std::vector<DPoint> a, b;
        a.reserve(n + 8);
        b.reserve(n + 8);
        for (size_t i = 0; i < n; ++i) {
            a.push_back(DPoint{static_cast<double>(points[i].x), static_cast<double>(points[i].y)});
        }
        const double left = range.left, top = range.top, right = range.right, bottom = range.bottom;
        // Linear interpolation along the edge: from (-50, 0) to (50, 100) with x = 0 it gives y =
        // 0 + 100 * 50 / 100 = 50.
        const auto at_x = [](const DPoint& p, const DPoint& q, double x) {
            return DPoint{x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x)};
        };
        const auto at_y = [](const DPoint& p, const DPoint& q, double y) {
            return DPoint{p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y};
        };
        ClipPass(a, b, [&](const DPoint& p) { return p.x >= left; },
                 [&](const DPoint& p, const DPoint& q) { return at_x(p, q, left); });
        ClipPass(b, a, [&](const DPoint& p) { return p.x <= right; },
                 [&](const DPoint& p, const DPoint& q) { return at_x(p, q, right); });
        ClipPass(a, b, [&](const DPoint& p) { return p.y >= top; },
                 [&](const DPoint& p, const DPoint& q) { return at_y(p, q, top); });
        // Each pass reads what the previous one wrote, so after four passes the result is back in
        // a.
        ClipPass(b, a, [&](const DPoint& p) { return p.y <= bottom; },
                 [&](const DPoint& p, const DPoint& q) { return at_y(p, q, bottom); });
        out->reserve(a.size());
        for (const DPoint& p : a) {
            // Every point now lies within range, well inside the long range.
            out->push_back(POINT{static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))});
        }
        return true;
    } catch (...) {
        out->clear();
        return false;
    }
}
