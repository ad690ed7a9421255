/*
 * Measures how far a point lies from segments, circles, ellipses and arcs, and turns a near point
 * into a snap point with the mode bit that gave it. Rotated shapes are tested by turning the point
 * into the ellipse's own axes, taking the curve point on the ray from the centre, and turning that
 * answer back. No state is kept between calls. A caller's answer is written on a hit alone, and
 * within one call a later match may replace an earlier one.
 */
#include "vector2d/vector_hit_geometry.h"

#include <limits>

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Differences below this on both axes give the angle 0.
constexpr double kAngleEpsilon = 1e-6;

double Distance(HitXY a, HitXY b) noexcept { return std::hypot(a.X - b.X, a.Y - b.Y); }

// atan2 of the offset of p from c, 0 when p sits on c.
double AngleFrom(HitXY c, HitXY p) noexcept {
    const double dx = p.X - c.X, dy = p.Y - c.Y;
    // Without the threshold, rounding noise in a tiny offset would pick an arbitrary direction.
    if (std::fabs(dx) < kAngleEpsilon && std::fabs(dy) < kAngleEpsilon) return 0.0;
    return std::atan2(dy, dx);
}

struct Rotation {
    double Cos = 1;
    double Sin = 0;
    // Set for q equal to 0, so that both rotations return the point bit for bit.
    bool None = true;
};

Rotation MakeRotation(double q, Trig trig) noexcept {
    Rotation r;
    if (q == 0.0) return r;
    r.None = false;
    if (trig == Trig::Single) {
        // Narrowing q first selects the float overloads of cos and sin; the results are widened
        // again when stored.
        const float f = static_cast<float>(q);
        r.Cos = std::cos(f);
        r.Sin = std::sin(f);
    } else {
        r.Cos = std::cos(q);
        r.Sin = std::sin(q);
    }
    return r;
}

// p rotated about c by -q (into the ellipse's own axes).
HitXY Unrotate(HitXY p, HitXY c, const Rotation& r) noexcept {
    if (r.None) return p;
    const double dx = p.X - c.X, dy = p.Y - c.Y;
    // With c at the origin and q a quarter turn, Cos is 0 and Sin is 1, so (0, 1) becomes (1, 0).
    return HitXY{c.X + dx * r.Cos + dy * r.Sin, c.Y - dx * r.Sin + dy * r.Cos};
}

// p rotated about c by +q (back into block coordinates).
HitXY Rerotate(HitXY p, HitXY c, const Rotation& r) noexcept {
    if (r.None) return p;
    const double dx = p.X - c.X, dy = p.Y - c.Y;
    return HitXY{c.X + dx * r.Cos - dy * r.Sin, c.Y + dx * r.Sin + dy * r.Cos};
}

// Zero counts as negative, which EllipsePointAt can bear: at f = 0 the y term it multiplies is ab
// divided by infinity, hence 0.
double Sign(double v) noexcept { return v > 0 ? 1.0 : -1.0; }

// Where the ray from c at angle f meets the unrotated ellipse with radii a, b.
HitXY EllipsePointAt(HitXY c, double a, double b, double f) noexcept {
    // Putting y = x * t into the ellipse equation gives the size of both offsets; the signs of cos
    // and sin restore the quadrant that tan loses. For a = 4, b = 2 and t = 1 both offsets are 8 /
    // sqrt(20), about 1.79. Two zero radii give 0 / 0, a NaN that fails the callers' distance
    // tests.
    const double t = std::tan(f);
    const double ab = a * b;
    const double at = a * t, bt = b / t;
    return HitXY{c.X + Sign(std::cos(f)) * ab / std::sqrt(at * at + b * b),
                 c.Y + Sign(std::sin(f)) * ab / std::sqrt(bt * bt + a * a)};
}

}  // namespace

double SegmentDistance(HitXY p, HitXY a, HitXY b) noexcept {
    const double ex = b.X - a.X, ey = b.Y - a.Y;
    const double px = p.X - a.X, py = p.Y - a.Y;
    const double l = ex * ex + ey * ey;
    const double t = px * ex + py * ey;
    // The projection t is compared with the squared length, so nothing is divided before l is
    // known to be nonzero. For A (0, 0), B (10, 0), P (3, 4): l = 100, t = 30, and the distance is
    // 40 / 10 = 4.
    if (l == 0.0 || t < 0.0) return Distance(p, a);
    if (t > l) return Distance(p, b);
    return std::fabs(px * ey - py * ex) / std::sqrt(l);
}

bool SnapSegment(HitXY p, HitXY a, HitXY b, int32_t mask, double dist, SnapAnswer* out) noexcept {
    // Written as a negated comparison so that a NaN distance is a miss too.
    if (!(SegmentDistance(p, a, b) <= dist)) return false;
    bool hit = false;
    double best = std::numeric_limits<double>::max();
    if (mask & kHitSnapEndpoint) {
        const double d1 = Distance(p, a), d2 = Distance(p, b);
        if (d1 < dist || d2 < dist) {
            out->Point = d2 > d1 ? a : b;
            out->Type = kHitSnapEndpoint;
            // The mid point below has to beat this distance; without an end point hit, best stays
            // at the maximum and dist alone decides.
            best = d1 < d2 ? d1 : d2;
            hit = true;
        }
    }
    const double ex = b.X - a.X, ey = b.Y - a.Y;
    if (mask & kHitSnapMidpoint) {
        const double angle =
            (std::fabs(ex) < kAngleEpsilon && std::fabs(ey) < kAngleEpsilon) ? 0.0 : std::atan2(ey, ex);
        const double half = std::hypot(ex, ey) / 2;
        const HitXY m{a.X + half * std::cos(angle), a.Y + half * std::sin(angle)};
        const double dm = Distance(p, m);
        if (dm < dist && dm < best) {
            out->Point = m;
            out->Type = kHitSnapMidpoint;
            hit = true;
        }
    }
    if (mask & kHitSnapNearest) {
        const double l = ex * ex + ey * ey;
        const double px = p.X - a.X, py = p.Y - a.Y;
        // The projection as a fraction of the segment, 0 at A and 1 at B. No distance test is
        // needed here, since the check at the top already holds.
        const double t = l == 0.0 ? 0.0 : (px * ex + py * ey) / l;
        if (l == 0.0 || t <= 0.0) {
            out->Point = a;
        } else if (t >= 1.0) {
            out->Point = b;
        } else if (px * ey - py * ex == 0.0) {
            // P lies on the segment itself and is returned without the rounding of an
            // interpolation.
            out->Point = p;
        } else {
            out->Point = HitXY{a.X + t * ex, a.Y + t * ey};
        }
        out->Type = kHitSnapNearest;
        hit = true;
    }
    return hit;
}

bool SnapCircle(HitXY p, HitXY c, double r, int32_t mask, double dist, SnapAnswer* out) noexcept {
    const double d = Distance(p, c);
    const bool on_circle = std::fabs(d - r) <= dist;
    const bool on_centre = d <= dist;
    if (mask & kHitSnapNearest) {
        if (on_circle) {
            const double f = AngleFrom(c, p);
            out->Point = HitXY{c.X + r * std::cos(f), c.Y + r * std::sin(f)};
            out->Type = kHitSnapNearest;
        }
        // Both tests can pass on a small circle: with r = 2, dist = 3 and P 1 away from the
        // centre, the centre is written last and wins.
        if (on_centre) {
            out->Point = c;
            out->Type = kHitSnapNearest;
        }
        return on_circle || on_centre;
    }
    if ((mask & kHitSnapCenter) && (on_circle || on_centre)) {
        out->Point = c;
        out->Type = kHitSnapCenter;
        return true;
    }
    return false;
}

bool SnapEllipse(HitXY p, HitXY c, double a, double b, double q, Trig trig, int32_t mask, double dist,
                 SnapAnswer* out) noexcept {
    const Rotation rot = MakeRotation(q, trig);
    const HitXY pr = Unrotate(p, c, rot);
    const HitXY e = EllipsePointAt(c, a, b, AngleFrom(c, pr));
    // Rotation about c keeps distances, so this can be measured in the ellipse's axes.
    const bool on_ellipse = Distance(pr, e) <= dist;
    if (mask & kHitSnapNearest) {
        if (on_ellipse) {
            out->Point = Rerotate(e, c, rot);
            out->Type = kHitSnapNearest;
        }
        const bool on_centre = Distance(p, c) <= dist;
        if (on_centre) {
            out->Point = c;
            out->Type = (mask & kHitSnapCenter) ? kHitSnapCenter : kHitSnapNearest;
        }
        return on_ellipse || on_centre;
    }
    if ((mask & kHitSnapCenter) && (on_ellipse || Distance(pr, c) <= dist)) {
        out->Point = c;
        out->Type = kHitSnapCenter;
        return true;
    }
    return false;
}

bool AngleInSpan(double f, double s, double w) noexcept {
    if (std::fabs(w) >= kTwoPi) return true;
    // A negative span runs back from s, so its ends are swapped to make lo the smaller one.
    const double lo = w < 0 ? s + w : s;
    const double hi = w < 0 ? s : s + w;
    // Angles are measured from lo and wrapped into one turn; fmod keeps the sign of its dividend,
    // hence the correction below. For s = 6, w = 1, f = 0.1: at is about 0.38 and end is 1, so f
    // is inside although the span passes 2 pi.
    double at = std::fmod(kTwoPi - lo + f, kTwoPi);
    if (at < 0) at += kTwoPi;
    double end = std::fmod(kTwoPi - lo + hi, kTwoPi);
    if (end < 0) end += kTwoPi;
    return 0 <= at && at <= end;
}

bool SnapArc(HitXY p, HitXY c, double a, double b, double s, double w, double q, Trig trig, int32_t mask,
             double dist, SnapAnswer* out) noexcept {
    const Rotation rot = MakeRotation(q, trig);
    const HitXY pr = Unrotate(p, c, rot);
    const bool near_or_centre = (mask & (kHitSnapNearest | kHitSnapCenter)) != 0;
    bool hit = false;
    bool centre = false;
    // The centre is noted without returning, so a hit on the curve below can still replace it.
    if (near_or_centre && Distance(pr, c) <= dist) {
        out->Point = c;
        out->Type = (mask & kHitSnapCenter) ? kHitSnapCenter : kHitSnapNearest;
        centre = hit = true;
    }
    const double f = AngleFrom(c, pr);
    if (near_or_centre && AngleInSpan(f, s, w)) {
        const HitXY e = EllipsePointAt(c, a, b, f);
        if (Distance(pr, e) <= dist) {
            if (mask & kHitSnapNearest) {
                out->Point = Rerotate(e, c, rot);
                out->Type = kHitSnapNearest;
            } else {
                out->Point = c;
                out->Type = kHitSnapCenter;
            }
            // A curve hit ends the test, so end points are tried just when the curve was missed or
            // not asked for.
            return true;
        }
    }
    if (!centre && (mask & kHitSnapEndpoint)) {
        HitXY ends[2];
        if (trig == Trig::Single) {
            // The offsets in single precision; the centre is added in doubles.
            const float fa = static_cast<float>(a), fb = static_cast<float>(b);
            // The end angle is also summed in single precision, not narrowed from a double sum.
            const float fs = static_cast<float>(s), fe = fs + static_cast<float>(w);
            ends[0] = HitXY{c.X + static_cast<double>(fa * std::cos(fs)), c.Y + static_cast<double>(fb * std::sin(fs))};
            ends[1] = HitXY{c.X + static_cast<double>(fa * std::cos(fe)), c.Y + static_cast<double>(fb * std::sin(fe))};
        } else {
            ends[0] = HitXY{c.X + a * std::cos(s), c.Y + b * std::sin(s)};
            ends[1] = HitXY{c.X + a * std::cos(s + w), c.Y + b * std::sin(s + w)};
        }
        for (const HitXY& end : ends) {
            if (Distance(pr, end) <= dist) {
                out->Point = Rerotate(end, c, rot);
                out->Type = kHitSnapEndpoint;
                hit = true;
            }
        }
    }
    return hit;
}

bool SegmentCrossing(HitXY a1, HitXY a2, HitXY b1, HitXY b2, HitXY* out) noexcept {
    const double ax = a2.X - a1.X, ay = a2.Y - a1.Y;
    const double bx = b2.X - b1.X, by = b2.Y - b1.Y;
    // The cross product of both directions, 0 when they are parallel. For (0, 0)-(4, 0) and (1,
    // -1)-(1, 1) it is 8, giving t = 0.25, u = 0.5 and the point (1, 0).
    const double det = ax * by - ay * bx;
    // An overflowed or NaN determinant would make t and u meaningless.
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double cx = b1.X - a1.X, cy = b1.Y - a1.Y;
    const double t = (cx * by - cy * bx) / det;
    const double u = (cx * ay - cy * ax) / det;
    if (!(t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0)) return false;
    out->X = a1.X + t * ax;
    out->Y = a1.Y + t * ay;
    return true;
}
