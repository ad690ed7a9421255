#include "vector2d/vector_tessellation.h"

#include "vector2d/vector_clip.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

LONG HoldInRange(int64_t value) noexcept {
    if (value > LONG_MAX) return LONG_MAX;
    if (value < LONG_MIN) return LONG_MIN;
    return static_cast<LONG>(value);
}

POINT Saturated(double x, double y) noexcept { return POINT{SaturateToLong(x), SaturateToLong(y)}; }

// One sincos call, as the samples have always been computed. Not inlined, so that no caller
// gets a separate cos and sin, whose last bits need not agree with sincos'.
[[gnu::noinline]] CosSin CosSinOf(double angle) noexcept { return CosSin{std::cos(angle), std::sin(angle)}; }

// Where the samples of an ellipse or arc go: centre, radii and rotation.
struct Placement {
    LONG cx, cy, rx, ry;
    bool rotate;
    double cos_r, sin_r;

    // The sample with cosine c and sine s, before truncation.
    void Offset(CosSin a, double* x, double* y) const noexcept {
        double px = rx * a.c;
        double py = ry * a.s;
        if (rotate) {
            const double xr = px * cos_r - py * sin_r;
            const double yr = px * sin_r + py * cos_r;
            px = xr;
            py = yr;
        }
        *x = cx + px;
        *y = cy + py;
    }
    POINT At(CosSin a) const noexcept {
        double x, y;
        Offset(a, &x, &y);
        return Saturated(x, y);
    }
};

Placement PlacementOf(LONG cx, LONG cy, LONG rx, LONG ry, float rotation) noexcept {
    return Placement{cx, cy, rx, ry, rotation != 0, std::cos(static_cast<double>(rotation)),
                     std::sin(static_cast<double>(rotation))};
}

// Arc samples between two sincos calls: the others rotate the previous cosine and sine by the
// step.
constexpr size_t kArcResync = 32;
// Beyond this angle (in radians, about 167,000 turns) every arc sample calls sincos: the bound
// on the rotation's error below assumes angles whose last bit is well below a radian.
constexpr double kArcRecurrenceReach = 1048576;

// The cosines and sines of an arc's samples 0 .. n - 1 at the angles start, start + step, ...
// (the angle advancing by repeated addition in double) without a sincos per sample: every
// kArcResync-th sample is the library's, the others rotate the previous one by the step. Each
// goes to take(i, cosine and sine, error), error bounding how far either may stray from the
// library's at that angle (the rounding of the rotation, the angle's own rounding at each
// addition, and the library's error, with a wide margin; 0 for the library's own). When take
// cannot be sure of its sample within that error it returns false and gets the library's.
template <class Take>
void ArcCosSines(double start, double step, size_t n, Take&& take) noexcept {
    const double reach = std::fabs(start) + static_cast<double>(n) * std::fabs(step);
    if (!(reach <= kArcRecurrenceReach)) {
        double angle = start;
        for (size_t i = 0; i < n; ++i, angle += step) take(i, CosSinOf(angle), 0.0);
        return;
    }
    const double angle_ulp = std::nextafter(reach, INFINITY) - reach;
    const double unit_error =
        static_cast<double>(kArcResync) * (0x1p-48 + angle_ulp) + reach * 0x1p-58 + 0x1p-48;
    const CosSin turn = CosSinOf(step);
    double angle = start;
    CosSin a{};
    for (size_t i = 0; i < n; ++i, angle += step) {
        if (i % kArcResync == 0) {
            a = CosSinOf(angle);
            take(i, a, 0.0);
            continue;
        }
        a = CosSin{a.c * turn.c - a.s * turn.s, a.s * turn.c + a.c * turn.s};
        if (!take(i, a, unit_error)) take(i, CosSinOf(angle), 0.0);
    }
}

// How far a sample's coordinates, centre plus (rotated) radii times cosine and sine, may lie
// from the library's when the cosine and sine are within error of it: the error itself and the
// rounding of the products and the sum.
double SampleTolerance(double radii, double centre, double error) noexcept {
    return radii * (2 * error + 0x1p-49) + (centre + radii) * 0x1p-49;
}

// Points 0 .. n - 1 of an arc, each exactly place.At(CosSinOf(angle)): a rotated sample is kept
// only when each coordinate truncates to the same long everywhere within its tolerance.
// SaturateToLong never decreases, so equal ends of the interval mean an equal value inside.
void ArcSamples(const Placement& place, double start, double step, POINT* out, size_t n) noexcept {
    const double radii = std::fabs(static_cast<double>(place.rx)) + std::fabs(static_cast<double>(place.ry));
    const double centre =
        std::max(std::fabs(static_cast<double>(place.cx)), std::fabs(static_cast<double>(place.cy)));
    ArcCosSines(start, step, n, [&](size_t i, CosSin a, double error) {
        if (error == 0) {
            out[i] = place.At(a);
            return true;
        }
        const double tolerance = SampleTolerance(radii, centre, error);
        double x, y;
        place.Offset(a, &x, &y);
        const LONG x0 = SaturateToLong(x - tolerance);
        const LONG y0 = SaturateToLong(y - tolerance);
        if (x0 != SaturateToLong(x + tolerance) || y0 != SaturateToLong(y + tolerance)) return false;
        out[i] = POINT{x0, y0};
        return true;
    });
}

constexpr size_t kCornerSamples = 18;

// The sample angles of one corner of a rounded rectangle: from `from` degrees downward while
// the angle stays above `to` degrees, at most kCornerSamples.
struct CornerAngles {
    size_t count = 0;
    std::array<CosSin, kCornerSamples> angles{};
};

// The four corners' angles in the order RoundedRectOutline walks them, computed once as the
// samples have always been taken (the step read through a volatile, as for the ellipse).
const std::array<CornerAngles, 4>& RoundedCornerAngles() noexcept {
    static const std::array<CornerAngles, 4> table = [] {
        static constexpr double kFromTo[4][2] = {{85, 0}, {-5, -90}, {-95, -180}, {175, 90}};
        std::array<CornerAngles, 4> t{};
        volatile double step = kTessellationStep;
        for (size_t i = 0; i < t.size(); ++i) {
            double angle = kFromTo[i][0] * kRadiansPerDegree;
            const double end = kFromTo[i][1] * kRadiansPerDegree;
            size_t samples = 0;
            do {
                t[i].angles[t[i].count++] = CosSinOf(angle);
                angle -= step;
            } while (angle > end && ++samples < kCornerSamples);
        }
        return t;
    }();
    return table;
}

// One corner of a rounded rectangle around (cx, cy). Returns the next free slot.
POINT* Corner(POINT* out, int64_t cx, int64_t cy, LONG rx, LONG ry, const CornerAngles& corner) noexcept {
    for (size_t i = 0; i < corner.count; ++i) {
        *out++ = Saturated(static_cast<double>(cx) + rx * corner.angles[i].c,
                           static_cast<double>(cy) + ry * corner.angles[i].s);
    }
    return out;
}

}  // namespace

const CosSin* EllipseAngles() noexcept {
    static const std::array<CosSin, kEllipsePoints - 1> table = [] {
        std::array<CosSin, kEllipsePoints - 1> t{};
        volatile double step = kTessellationStep;
        double angle = 0;
        for (CosSin& a : t) {
            a = CosSinOf(angle);
            angle += step;
        }
        return t;
    }();
    return table.data();
}

size_t ArcPointCount(float start, float span, float rotation) noexcept {
    if (!std::isfinite(start) || !std::isfinite(span) || !std::isfinite(rotation)) return 0;
    const double k = std::trunc(std::fabs(static_cast<double>(span)) / kTessellationStep);
    if (k > static_cast<double>(kMaxArcSteps)) return 0;
    return (k == 0 ? 2 : static_cast<size_t>(k)) + 1;
}

void ArcPoints(LONG cx, LONG cy, LONG rx, LONG ry, float start, float span, float rotation, POINT* out,
               size_t count) noexcept {
    if (out == nullptr || count < 2) return;
    const size_t k = count - 1;
    const float step = span / static_cast<float>(k);
    ArcSamples(PlacementOf(cx, cy, rx, ry, rotation), start, step, out, k);
    const float end = start + span;
    float x = static_cast<float>(rx) * std::cos(end);
    float y = static_cast<float>(ry) * std::sin(end);
    if (rotation != 0) {
        const float cos_rf = std::cos(rotation);
        const float sin_rf = std::sin(rotation);
        const float xr = x * cos_rf - y * sin_rf;
        const float yr = x * sin_rf + y * cos_rf;
        x = xr;
        y = yr;
    }
    out[k] = Saturated(static_cast<float>(cx) + x, static_cast<float>(cy) + y);
}

POINT DeviceMap::At(double x, double y) const noexcept {
    double dx, dy;
    Apply(x, y, &dx, &dy);
    return POINT{SaturateToLong(dx), SaturateToLong(dy)};
}

size_t ArcPointCountD(double start, double span, double rotation) noexcept {
    if (!std::isfinite(start) || !std::isfinite(span) || !std::isfinite(rotation)) return 0;
    const double steps = std::trunc(std::fabs(span) / kTessellationStep);
    if (steps > static_cast<double>(kMaxArcSteps)) return 0;
    return (steps == 0 ? 2 : static_cast<size_t>(steps)) + 1;
}

void ArcPointsD(double cx, double cy, double rx, double ry, double start, double span, double rotation,
                const DeviceMap& map, POINT* out, size_t count) noexcept {
    if (out == nullptr || count < 2) return;
    const size_t k = count - 1;
    const double step = span / static_cast<double>(k);
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    const auto model = [&](CosSin a, double* x, double* y) {
        double px = rx * a.c, py = ry * a.s;
        if (rotation != 0) {
            const double xr = px * cr - py * sr;
            py = px * sr + py * cr;
            px = xr;
        }
        *x = cx + px;
        *y = cy + py;
    };
    const double radii = std::fabs(rx) + std::fabs(ry);
    const double centre = std::max(std::fabs(cx), std::fabs(cy));
    const double gain_x = std::fabs(map.M0) + std::fabs(map.M1);
    const double gain_y = std::fabs(map.M4) + std::fabs(map.M5);
    // A rotated sample is kept only when its device point truncates to the same long everywhere
    // within the model tolerance carried through the map, plus the map's own rounding at both
    // the library's sample and this one.
    ArcCosSines(start, step, k, [&](size_t i, CosSin a, double error) {
        double x, y;
        model(a, &x, &y);
        if (error != 0) {
            const double tolerance = SampleTolerance(radii, centre, error);
            double dx, dy;
            map.Apply(x, y, &dx, &dy);
            const double tx = gain_x * tolerance + 4 * (std::fabs(map.M0 * x) + std::fabs(map.M1 * y) +
                                                        std::fabs(map.M3)) * 0x1p-51;
            const double ty = gain_y * tolerance + 4 * (std::fabs(map.M4 * x) + std::fabs(map.M5 * y) +
                                                        std::fabs(map.M7)) * 0x1p-51;
            if (!std::isfinite(tx) || !std::isfinite(ty) || !std::isfinite(dx) || !std::isfinite(dy) ||
                SaturateToLong(dx - tx) != SaturateToLong(dx + tx) ||
                SaturateToLong(dy - ty) != SaturateToLong(dy + ty)) {
                return false;
            }
        }
        out[i] = map.At(x, y);
        return true;
    });
    double x, y;
    model(CosSinOf(start + span), &x, &y);
    out[k] = map.At(x, y);
}

bool EllipsePoints(LONG cx, LONG cy, LONG rx, LONG ry, float rotation, POINT* out) noexcept {
    if (out == nullptr || !std::isfinite(rotation)) return false;
    const Placement place = PlacementOf(cx, cy, rx, ry, rotation);
    const CosSin* angles = EllipseAngles();
    for (size_t i = 0; i + 1 < kEllipsePoints; ++i) out[i] = place.At(angles[i]);
    out[kEllipsePoints - 1] = out[0];
    return true;
}

void CirclePoints(LONG cx, LONG cy, LONG r, POINT* out) noexcept {
    if (out == nullptr) return;
    const CosSin* angles = EllipseAngles();
    for (size_t i = 0; i + 1 < kEllipsePoints; ++i) {
        out[i] = POINT{HoldInRange(int64_t{cx} + SaturateToLong(r * angles[i].c)),
                       HoldInRange(int64_t{cy} + SaturateToLong(r * angles[i].s))};
    }
    out[kEllipsePoints - 1] = out[0];
}

void RoundedRectOutline(LONG left, LONG top, LONG right, LONG bottom, LONG rx, LONG ry, POINT* out) noexcept {
    if (out == nullptr) return;
    const int64_t l = left, t = top, r = right, b = bottom;
    const POINT* const first = out;
    const auto at = [](int64_t x, int64_t y) { return POINT{HoldInRange(x), HoldInRange(y)}; };
    *out++ = at(l + rx, t);
    *out++ = at(r - rx, t);
    const auto& corners = RoundedCornerAngles();
    out = Corner(out, r - rx, t - ry, rx, ry, corners[0]);
    *out++ = at(r, t - ry);
    *out++ = at(r, b + ry);
    out = Corner(out, r - rx, b + ry, rx, ry, corners[1]);
    *out++ = at(r - rx, b);
    *out++ = at(l + rx, b);
    out = Corner(out, l + rx, b + ry, rx, ry, corners[2]);
    *out++ = at(l, b + ry);
    *out++ = at(l, t - ry);
    out = Corner(out, l + rx, t - ry, rx, ry, corners[3]);
    *out = *first;
}
