#include "core/long_rect.h"

#include "core/long_point.h"

#include <algorithm>
#include <utility>

namespace {

int64_t Distance(int32_t a, int32_t b) {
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
    if (left < right && top < bottom) return true;
    SetEmpty();
    return false;
}
