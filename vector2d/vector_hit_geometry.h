// The per-kind tests of the 2D hit-test engine and of intersection snap: distance to a segment,
// the snap tests of segments, circles, ellipses and arcs, point in polygon, and the crossing of
// two segments. Everything is computed in doubles; the long block's records carry single
// precision angles, whose sines and cosines are then taken in single precision (Trig::Single).
//
// Plain C++ with no platform header, so that it also builds natively (tools/native-check).
//
// Snap masks are the KQ_SNAP_TYPE bits. A test answers whether the point hits and, on a hit,
// the snap point and the bit that produced it; on a miss the answer is left as it was.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

inline constexpr int32_t kHitSnapNearest = 1;
inline constexpr int32_t kHitSnapEndpoint = 2;
inline constexpr int32_t kHitSnapMidpoint = 4;
inline constexpr int32_t kHitSnapCenter = 8;
inline constexpr int32_t kHitSnapIntersection = 16;

struct HitXY {
    double X = 0;
    double Y = 0;
};

struct SnapAnswer {
    HitXY Point;
    int32_t Type = 0;  // the KQ_SNAP_TYPE bit
};

// How the sines and cosines of stored angles are taken.
enum class Trig { Double, Single };

// |P - A| when the segment has no length or P projects before A, |P - B| when it projects past
// B, otherwise the perpendicular distance to the line through A and B.
double SegmentDistance(HitXY p, HitXY a, HitXY b) noexcept;

// Hit when P is within dist of the segment and a mode of the mask gives a point: an end point
// closer than dist (B on a tie), then a mid point closer than dist and than that end point,
// then the nearest point, which overrides both. The nearest point is the foot of the
// perpendicular clamped to the segment, so a point beyond an end snaps to that end.
bool SnapSegment(HitXY p, HitXY a, HitXY b, int32_t mask, double dist, SnapAnswer* out) noexcept;

// NEAREST: the point on the circle when P is within dist of it, the centre when P is within
// dist of that (both reported NEAREST); otherwise CENTER: the centre when P is within dist of
// the circle or the centre.
bool SnapCircle(HitXY p, HitXY c, double r, int32_t mask, double dist, SnapAnswer* out) noexcept;

// An ellipse around c with radii a, b, rotated counter-clockwise by q radians. NEAREST: the
// point where the ray from the centre through P meets the ellipse, when P is within dist of
// it; then the centre (CENTER when the mask has it, else NEAREST) when P is within dist of it.
// Otherwise CENTER: the centre when P is within dist of the ray's point or of the centre.
bool SnapEllipse(HitXY p, HitXY c, double a, double b, double q, Trig trig, int32_t mask, double dist,
                 SnapAnswer* out) noexcept;

// An arc of that ellipse from angle s over span w (radians, negative clockwise; |w| >= 2 pi
// is the whole ellipse). The centre (NEAREST or CENTER), the ray's point when its angle lies in
// the span (NEAREST gives it, CENTER the centre), and, without a centre hit, the end points
// (ENDPOINT; the second replaces the first when both are in reach).
bool SnapArc(HitXY p, HitXY c, double a, double b, double s, double w, double q, Trig trig, int32_t mask,
             double dist, SnapAnswer* out) noexcept;

// Whether the angle f (radians) lies in the span from s over w, as SnapArc decides it.
bool AngleInSpan(double f, double s, double w) noexcept;

// Even-odd crossing count of P against the closed polygon of n points, at(i) giving point i:
// an edge counts when P's y lies in [min, max) of its end y values and it crosses the
// horizontal line through P strictly right of P.
template <class At>
bool PointInPolygon(HitXY p, size_t n, At&& at) noexcept {
    bool inside = false;
    if (n == 0) return false;
    HitXY pj = at(n - 1);
    for (size_t i = 0; i < n; ++i) {
        const HitXY pi = at(i);
        if ((pi.Y <= p.Y && p.Y < pj.Y) || (pj.Y <= p.Y && p.Y < pi.Y)) {
            const double x = pi.X + (pj.X - pi.X) * (p.Y - pi.Y) / (pj.Y - pi.Y);
            if (p.X < x) inside = !inside;
        }
        pj = pi;
    }
    return inside;
}

// The point where segment a1-a2 crosses segment b1-b2, ends included. False for parallel or
// collinear segments (no single crossing) and for segments whose lines cross outside either.
bool SegmentCrossing(HitXY a1, HitXY a2, HitXY b1, HitXY b2, HitXY* out) noexcept;
