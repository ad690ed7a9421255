/*
 * Cuts lines and closed polygons down to a rectangle in integer coordinates, counting points on
 * any of the four edges as inside. Lines are shortened in place by moving whichever end lies
 * outside, guided by outcodes. Polygons go edge by edge through parametric entry and exit values
 * and come out in a separate array, with rectangle corners added where the outline turns around
 * them. Both paths round through the same saturating conversion.
 */
#include "vector2d/vector_clip.h"

#include <climits>
#include <cmath>
#include <utility>

// NaN and out-of-range values are dealt with before the cast, which would be undefined for them.
// The fraction is cut toward zero, so -3.7 gives -3.
LONG SaturateToLong(double value) noexcept {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return LONG_MAX;
    if (value <= -2147483648.0) return LONG_MIN;
    return static_cast<LONG>(value);
}

namespace {

// Outcode bits: 1 left of, 2 above, 4 right of, 8 below the rectangle.
int OutCode(const POINT& p, const RECT& clip) noexcept {
    int code = 0;
    if (p.x < clip.left) code |= 1;
    if (p.y < clip.top) code |= 2;
    if (p.x > clip.right) code |= 4;
    if (p.y > clip.bottom) code |= 8;
    return code;
}

// The infinity of the polygon clipper. Only comparisons of parameters with 0 and 1 decide what
// is emitted, so a finite stand-in changes nothing for parameters beyond it.
constexpr float kInfinity = 1e6f;

}  // namespace

int ClipLine(POINT& a, POINT& b, const RECT& clip) noexcept {
    POINT p = a;
    POINT q = b;
    int cp = OutCode(p, clip);
    int cq = OutCode(q, clip);
    // A shared bit puts both ends beyond the same edge. Past this test the two ends lie on
    // different sides of the edge being cut, so the divisors below are never zero.
    if (cp & cq) return kClipLineRejected;
    if ((cp | cq) == 0) return kClipLineInside;
    bool swapped = false;
    // Each pass puts one end onto one more edge and never takes it off again, so four passes
    // settle every segment; the bound only guards against a rounding surprise.
    for (int pass = 0; pass < 8; ++pass) {
        if (cp == 0) {
            std::swap(p, q);
            std::swap(cp, cq);
            swapped = !swapped;
        }
        // Isolates the lowest set bit: code 6 (above and right) gives 2, so the top edge is cut
        // first.
        const int bit = cp & -cp;
        const double x1 = p.x, y1 = p.y, x2 = q.x, y2 = q.y;
        if (bit == 1 || bit == 4) {
            const LONG edge = bit == 1 ? clip.left : clip.right;
            // With left = 0, the line (-10,0) to (10,10) gives y = 0 + 10 * 10 / 20 = 5.
            p.y = SaturateToLong(y1 + (edge - x1) * (y2 - y1) / (x2 - x1));
            p.x = edge;
        } else {
            const LONG edge = bit == 2 ? clip.top : clip.bottom;
            p.x = SaturateToLong(x1 + (edge - y1) * (x2 - x1) / (y2 - y1));
            p.y = edge;
        }
        cp = OutCode(p, clip);
        if (cp & cq) return kClipLineRejected;
        if ((cp | cq) == 0) {
            // Undoes the swaps so that a and b keep their direction.
            a = swapped ? q : p;
            b = swapped ? p : q;
            return kClipLineClipped;
        }
    }
    return kClipLineRejected;
}

// An edge emits its end but not its start, which the previous edge supplied. One edge can write
// three points (entry, exit, corner), so out needs room for 3 * n and must not overlap points.
size_t ClipPolygon(const POINT* points, size_t n, const RECT& clip, POINT* out) noexcept {
    if (points == nullptr || out == nullptr || n == 0) return 0;
    const float left = static_cast<float>(clip.left);
    const float top = static_cast<float>(clip.top);
    const float right = static_cast<float>(clip.right);
    const float bottom = static_cast<float>(clip.bottom);
    size_t count = 0;
    const auto emit = [&](float x, float y) { out[count++] = POINT{SaturateToLong(x), SaturateToLong(y)}; };

    for (size_t i = 0; i < n; ++i) {
        const POINT& end = points[i + 1 == n ? 0 : i + 1];
        const float x = static_cast<float>(points[i].x);
        const float y = static_cast<float>(points[i].y);
        const float dx = static_cast<float>(end.x) - x;
        const float dy = static_cast<float>(end.y) - y;

        float x_in, x_out, y_in, y_out;
        if (dx > 0 || (dx == 0 && x > right)) {
            x_in = left;
            x_out = right;
        } else {
            x_in = right;
            x_out = left;
        }
        if (dy > 0 || (dy == 0 && y > bottom)) {
            y_in = top;
            y_out = bottom;
        } else {
            y_in = bottom;
            y_out = top;
        }

        // An edge parallel to an axis has no crossing there: it counts as never leaving the band
        // it lies in, or as having left before its start.
        const float t_out_x = dx != 0 ? (x_out - x) / dx : (left <= x && x <= right ? kInfinity : -kInfinity);
        const float t_out_y = dy != 0 ? (y_out - y) / dy : (top <= y && y <= bottom ? kInfinity : -kInfinity);
        const float t_out1 = t_out_x < t_out_y ? t_out_x : t_out_y;
        const float t_out2 = t_out_x < t_out_y ? t_out_y : t_out_x;
        if (!(t_out2 > 0)) continue;

        const float t_in_x = dx != 0 ? (x_in - x) / dx : -kInfinity;
        const float t_in_y = dy != 0 ? (y_in - y) / dy : -kInfinity;
        const float t_in2 = t_in_x < t_in_y ? t_in_y : t_in_x;

        if (t_out1 < t_in2) {
            // The edge passes a corner region without entering: only the turning vertex.
            if (0 < t_out1 && t_out1 <= 1) {
                // The band entered last decides the corner: entering y last means x was already
                // left, so the turn is at x_out.
                if (t_in_x < t_in_y) {
                    emit(x_out, y_in);
                } else {
                    emit(x_in, y_out);
                }
            }
        } else if (0 < t_out1 && t_in2 <= 1) {
            if (0 < t_in2) {
                if (t_in_x > t_in_y) {
                    emit(x_in, y + t_in_x * dy);
                } else {
                    emit(x + t_in_y * dx, y_in);
                }
            }
            if (t_out1 < 1) {
                if (t_out_x < t_out_y) {
                    emit(x_out, y + t_out_x * dy);
                } else {
                    emit(x + t_out_y * dx, y_out);
                }
            } else {
                emit(static_cast<float>(end.x), static_cast<float>(end.y));
            }
        }
        // In a 0..10 square, (5,5) to (15,20) leaves at y = 10 (t = 1/3), emitting (8,10), then
        // passes x = 10 at t = 0.5, adding corner (10,10).
        if (0 < t_out2 && t_out2 <= 1) emit(x_out, y_out);
    }
    return count >= 3 ? count : 0;
}
