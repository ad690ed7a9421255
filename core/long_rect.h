// CLongRect: an integer device rectangle that text and 2D code scale, normalise, measure and
// intersect.
//
// Plain C++ with no platform header, so that it also builds natively. Rect32 has the layout of
// the platform's RECT (left, top, right, bottom, signed 32-bit); Windows-side code converts with
// std::bit_cast, and the Windows-side tests assert that the layouts agree.
#pragma once

#include <cstdint>

class CLongPoint;

struct Rect32 {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

class CLongRect : public Rect32 {
public:
    CLongRect() : Rect32{0, 0, 0, 0} {}
    CLongRect(int32_t l, int32_t t, int32_t r, int32_t b) : Rect32{l, t, r, b} {}
    explicit CLongRect(const Rect32& r) : Rect32(r) {}

    void SetEmpty() { left = top = right = bottom = 0; }
    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    // Wraps around modulo 2^32 instead of overflowing.
    void Offset(int32_t dx, int32_t dy);

    // |right - left| and |bottom - top|, exact for any sides (up to 2^32 - 1, hence 64 bits).
    int64_t Width() const;
    int64_t Height() const;
    // Degenerate: no area because a pair of opposite sides coincide.
    bool IsDegenerate() const { return left == right || top == bottom; }

    // Swaps left/right and top/bottom where they are the wrong way round.
    void Normalize();
    // Leaves a degenerate rectangle as it is; otherwise scales each side as
    // CLongPoint::Scale scales a coordinate (left/right by sx, top/bottom by sy).
    void Scale(double sx, double sy, bool round);
    // Normalises this rectangle and compares it with a normalised copy of other. Either one
    // degenerate: false, this rectangle stays normalised. Otherwise this rectangle becomes the
    // overlap; an empty overlap (touching edges included) gives false and all sides 0.
    bool Intersect(const CLongRect& other);
    // Turns a normalized rectangle (left <= right, top <= bottom; any other stays as it is)
    // by degrees about centre and keeps the smallest box of the turned corners and the
    // centre: the corners relative to centre are turned by CLongPoint::Rotate with the sine
    // and cosine of degrees·pi/180, and grown into a box that starts as the centre point
    // (x below left sets left, else x at or above right sets right; y likewise).
    void Rotate(double degrees, const CLongPoint& centre, bool round);

    friend bool operator==(const CLongRect& a, const CLongRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};
