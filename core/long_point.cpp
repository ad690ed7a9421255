#include "core/long_point.h"

int32_t ScaleCoordinate(int32_t value, double factor, bool round) {
    return ToCoordinate(static_cast<double>(value) * factor, round);
}

int32_t ToCoordinate(double product, bool round) {
    // Converting an out-of-range double is undefined; the comparisons are false for NaN.
    if (!(product > -4294967296.0 && product < 4294967296.0)) return INT32_MIN;
    int64_t whole = static_cast<int64_t>(product);
    if (round) {
        // Exact, since |product| < 2^32. Rounding by adding 0.5 before truncating would turn
        // 0.49999999999999994 into 1 (and so does mingw's std::round).
        const double fraction = product - static_cast<double>(whole);
        if (fraction >= 0.5) {
            ++whole;
        } else if (fraction <= -0.5) {
            --whole;
        }
    }
    if (whole < INT32_MIN || whole > INT32_MAX) return INT32_MIN;
    return static_cast<int32_t>(whole);
}

void CLongPoint::Offset(int32_t dx, int32_t dy) {
    x = OffsetCoordinate(x, dx);
    y = OffsetCoordinate(y, dy);
}

void CLongPoint::Scale(double sx, double sy, bool round) {
    x = ScaleCoordinate(x, sx, round);
    y = ScaleCoordinate(y, sy, round);
}

void CLongPoint::Rotate(double sin, double cos, bool round) {
    const double px = static_cast<double>(x), py = static_cast<double>(y);
    x = ToCoordinate(px * cos - py * sin, round);
    y = ToCoordinate(px * sin + py * cos, round);
}
