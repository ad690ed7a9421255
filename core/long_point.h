// CLongPoint: an integer device point that text and 2D code scale and move.
//
// Plain C++ with no platform header, so that it also builds natively. Point32 has the layout of
// the platform's POINT (two signed 32-bit integers, x then y); Windows-side code converts with
// std::bit_cast, and the Windows-side tests assert that the layouts agree.
#pragma once

#include <cstdint>

struct Point32 {
    int32_t x;
    int32_t y;
};

class CLongPoint : public Point32 {
public:
    CLongPoint() : Point32{0, 0} {}
    CLongPoint(int32_t px, int32_t py) : Point32{px, py} {}
    explicit CLongPoint(const Point32& p) : Point32(p) {}

    void SetZero() { x = y = 0; }
    void SetPoint(int32_t px, int32_t py) {
        x = px;
        y = py;
    }
    // Wraps around modulo 2^32 instead of overflowing.
    void Offset(int32_t dx, int32_t dy);
    // Multiplies in double, then rounds half away from zero when round is set and truncates
    // toward zero otherwise. A result outside the 32-bit range (or NaN) becomes INT32_MIN, as
    // every double-to-long conversion of the system does.
    void Scale(double sx, double sy, bool round);
    // Turns the point about the origin: x' = x·cos - y·sin, y' = x·sin + y·cos, each rounded
    // half away from zero when round is set and truncated toward zero otherwise; out of range
    // (or NaN) to INT32_MIN, as Scale does.
    void Rotate(double sin, double cos, bool round);

    friend bool operator==(const CLongPoint& a, const CLongPoint& b) { return a.x == b.x && a.y == b.y; }
};

// A double made a coordinate as Scale makes its products: rounded half away from zero or
// truncated, out of range (or NaN) to INT32_MIN.
int32_t ToCoordinate(double value, bool round);
// One coordinate of Scale: value·factor, rounded or truncated, out of range to INT32_MIN.
int32_t ScaleCoordinate(int32_t value, double factor, bool round);
// Wrapping addition of two coordinates.
inline int32_t OffsetCoordinate(int32_t value, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}
