/*
 * Collects path points and their type flags in two parallel arrays and later turns them into
 * polygons. MoveTo opens a figure, LineTo and CubicTo extend it, and CloseFigure ends it by moving
 * start_ past the last point, after which a new MoveTo is needed. Curves are stored as control
 * points and flattened when Figures walks the arrays.
 */
#include "vector2d/outline_path.h"

#include <cmath>
#include <new>

namespace {

OutlinePoint Mid(OutlinePoint a, OutlinePoint b) { return {(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }

double Distance(OutlinePoint a, OutlinePoint b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// Recursion emits just the end point of a finished piece, left half first, so the points come out
// in curve order and shared joints appear once. From 64 the interval reaches 1 after six halvings,
// which bounds the depth.
void Flatten(OutlinePoint p0, OutlinePoint p1, OutlinePoint p2, OutlinePoint p3, int interval,
             std::vector<OutlinePoint>* out) {
    const OutlinePoint chord_mid = Mid(p0, p3);
    // This measures distance to the chord's midpoint, not to the chord, so long straight curves
    // are split too: with ends (0,0) and (30,0) and a control point at (10,0) the distance is 5.
    if (interval > 1 && (Distance(p1, chord_mid) > 1.0 || Distance(p2, chord_mid) > 1.0)) {
        const OutlinePoint a = Mid(p0, p1), b = Mid(p1, p2), c = Mid(p2, p3);
        const OutlinePoint d = Mid(a, b), e = Mid(b, c);
        const OutlinePoint m = Mid(d, e);
        Flatten(p0, a, d, m, interval / 2, out);
        Flatten(m, e, c, p3, interval / 2, out);
        return;
    }
    out->push_back(p3);
}

}  // namespace

void FlattenCubic(OutlinePoint p0, OutlinePoint p1, OutlinePoint p2, OutlinePoint p3,
                  std::vector<OutlinePoint>* out) {
    Flatten(p0, p1, p2, p3, 64, out);
}

COutlinePath::COutlinePath() {
    points_.reserve(32);
    types_.reserve(32);
}

bool COutlinePath::Append(double x, double y, uint8_t type) noexcept {
    try {
        points_.push_back({x, y});
        types_.push_back(type);
        return true;
    } catch (const std::bad_alloc&) {
        // The two arrays must keep equal length, so a point whose type could not be stored is
        // taken out again.
        if (points_.size() > types_.size()) points_.pop_back();
        return false;
    }
}

int COutlinePath::MoveTo(double x, double y) noexcept {
    // True when the figure holds nothing but its start, whose flags already fit the replacement.
    if (HasCurrentPoint() && start_ == points_.size() - 1) {
        points_[start_] = {x, y};
        return kStartReplaced;
    }
    if (!Append(x, y, kStart | kOpenEnd)) return kNoMemory;
    start_ = points_.size() - 1;
    return kOk;
}

int COutlinePath::LineTo(double x, double y) noexcept {
    if (!HasCurrentPoint()) return kNoCurrentPoint;
    // Taken before Append, which makes the new point the last one. Its open-end flag is cleared
    // after success, so a failed append leaves the figure as it was.
    const size_t previous = points_.size() - 1;
    if (!Append(x, y, kOpenEnd)) return kNoMemory;
    types_[previous] &= static_cast<uint8_t>(~kOpenEnd);
    return kOk;
}

int COutlinePath::CubicTo(double x1, double y1, double x2, double y2, double x3, double y3) noexcept {
    if (!HasCurrentPoint()) return kNoCurrentPoint;
    const size_t previous = points_.size() - 1;
    try {
        // Room for all three points is made first, so the Append calls below need no memory and a
        // curve is never half stored.
        points_.reserve(points_.size() + 3);
        types_.reserve(types_.size() + 3);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    Append(x1, y1, kControl);
    Append(x2, y2, kControl);
    Append(x3, y3, kOpenEnd);
    types_[previous] &= static_cast<uint8_t>(~kOpenEnd);
    return kOk;
}

int COutlinePath::CloseFigure(bool force) noexcept {
    if (!HasCurrentPoint()) return kNoCurrentPoint;
    const size_t first = start_;
    const size_t last = points_.size() - 1;
    // Without last > first a lone point would count as ending on its start; instead it gets a line
    // to itself.
    const bool ends_on_start = last > first && points_[last].X == points_[first].X &&
                               points_[last].Y == points_[first].Y;
    if (force || !ends_on_start) {
        const int hr = LineTo(points_[first].X, points_[first].Y);
        if (hr != kOk) return hr;
    }
    types_[first] |= kClosed;
    types_[points_.size() - 1] |= kClosed;
    start_ = points_.size();
    return kOk;
}

bool COutlinePath::Figures(std::vector<std::vector<OutlinePoint>>* out, size_t min_last) const noexcept {
    try {
        out->clear();
        std::vector<OutlinePoint> figure;
        bool open = false;
        for (size_t i = 0; i < points_.size(); ++i) {
            if (types_[i] & kStart) {
                // A new start ends the figure before it, which is why min_last is not applied
                // here.
                if (open) out->push_back(std::move(figure));
                figure.clear();
                figure.push_back(points_[i]);
                open = true;
                continue;
            }
            if (!open) continue;
            if ((types_[i] & kControl) && i + 2 < points_.size()) {
                // figure.back() is the curve's start. It is passed by value, so growth of the same
                // vector during flattening does not disturb it.
                FlattenCubic(figure.back(), points_[i], points_[i + 1], points_[i + 2], &figure);
                i += 2;
                continue;
            }
            figure.push_back(points_[i]);
        }
        if (open && figure.size() >= min_last) out->push_back(std::move(figure));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
