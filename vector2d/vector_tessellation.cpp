#include "vector2d/vector_tessellation.h"

#include "vector2d/vector_clip.h"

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

// One sample of an ellipse or arc at angle, in double precision.
POINT Sample(LONG cx, LONG cy, LONG rx, LONG ry, double angle, bool rotate, double cos_r, double sin_r) noexcept {
    double x = rx * std::cos(angle);
    double y = ry * std::sin(angle);
    if (rotate) {
        const double xr = x * cos_r - y * sin_r;
        const double yr = x * sin_r + y * cos_r;
        x = xr;
        y = yr;
    }
    return Saturated(cx + x, cy + y);
}

constexpr int kCornerSamples = 18;

// One corner of a rounded rectangle: samples from `from` degrees downward while the angle
// stays above `to` degrees. Returns the next free slot.
POINT* Corner(POINT* out, int64_t cx, int64_t cy, LONG rx, LONG ry, double from, double to) noexcept {
    double angle = from * kRadiansPerDegree;
    const double end = to * kRadiansPerDegree;
    int samples = 0;
    do {
        *out++ = Saturated(static_cast<double>(cx) + rx * std::cos(angle),
                           static_cast<double>(cy) + ry * std::sin(angle));
        angle -= kTessellationStep;
    } while (angle > end && ++samples < kCornerSamples);
    return out;
}

}  // namespace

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
    const bool rotate = rotation != 0;
    const double cos_r = std::cos(static_cast<double>(rotation));
    const double sin_r = std::sin(static_cast<double>(rotation));
    double angle = start;
    for (size_t i = 0; i < k; ++i) {
        out[i] = Sample(cx, cy, rx, ry, angle, rotate, cos_r, sin_r);
        angle += step;
    }
    const float end = start + span;
    float x = static_cast<float>(rx) * std::cos(end);
    float y = static_cast<float>(ry) * std::sin(end);
    if (rotate) {
        const float cos_rf = std::cos(rotation);
        const float sin_rf = std::sin(rotation);
        const float xr = x * cos_rf - y * sin_rf;
        const float yr = x * sin_rf + y * cos_rf;
        x = xr;
        y = yr;
    }
    out[k] = Saturated(static_cast<float>(cx) + x, static_cast<float>(cy) + y);
}

bool EllipsePoints(LONG cx, LONG cy, LONG rx, LONG ry, float rotation, POINT* out) noexcept {
    if (out == nullptr || !std::isfinite(rotation)) return false;
    const bool rotate = rotation != 0;
    const double cos_r = std::cos(static_cast<double>(rotation));
    const double sin_r = std::sin(static_cast<double>(rotation));
    double angle = 0;
    for (size_t i = 0; i + 1 < kEllipsePoints; ++i) {
        out[i] = Sample(cx, cy, rx, ry, angle, rotate, cos_r, sin_r);
        angle += kTessellationStep;
    }
    out[kEllipsePoints - 1] = out[0];
    return true;
}

void CirclePoints(LONG cx, LONG cy, LONG r, POINT* out) noexcept {
    if (out == nullptr) return;
    double angle = 0;
    for (size_t i = 0; i + 1 < kEllipsePoints; ++i) {
        out[i] = POINT{HoldInRange(int64_t{cx} + SaturateToLong(r * std::cos(angle))),
                       HoldInRange(int64_t{cy} + SaturateToLong(r * std::sin(angle)))};
        angle += kTessellationStep;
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
    out = Corner(out, r - rx, t - ry, rx, ry, 85, 0);
    *out++ = at(r, t - ry);
    *out++ = at(r, b + ry);
    out = Corner(out, r - rx, b + ry, rx, ry, -5, -90);
    *out++ = at(r - rx, b);
    *out++ = at(l + rx, b);
    out = Corner(out, l + rx, b + ry, rx, ry, -95, -180);
    *out++ = at(l, b + ry);
    *out++ = at(l, t - ry);
    out = Corner(out, l + rx, t - ry, rx, ry, 175, 90);
    *out = *first;
}
