/*
 * Turns the caller's float arrays into a checked curve in doubles and computes points on it. Set
 * either fills the knots, homogeneous points and order together or leaves the curve empty, and
 * Evaluate and Sample rely on what it accepted: they index the knots and divide by the weights
 * without checking again. Sample measures the control polygon of each span, has NurbsSpanSegments
 * turn the lengths into segment counts, then steps through each span at even parameter distances.
 */
#include "nurbs/nurbs_curve.h"

#include "nurbs/nurbs_basis.h"

#include <algorithm>
#include <cmath>

namespace nurbs {

int NurbsCurveDimension(NurbsCurveKind kind) noexcept {
    switch (kind) {
    case NurbsCurveKind::kVertex3: return 3;
    case NurbsCurveKind::kVertex4: return 4;
    case NurbsCurveKind::kTrim2: return 2;
    case NurbsCurveKind::kTrim3: return 3;
    }
    return 0;
}

bool NurbsCurve::Set(int knot_count, const float* knots, int stride, const float* controls,
                     size_t float_count, int order, NurbsCurveKind kind) {
    knots_.clear();
    points_.clear();
    order_ = 0;
    const int dimension = NurbsCurveDimension(kind);
    if (knots == nullptr || controls == nullptr || order < 2 || order > kMaxOrder) return false;
    // At least 2 * order knots means count is at least order, hence at least 2, so the unsigned
    // count - 1 in the size check cannot wrap.
    if (knot_count < 2 * order || stride < dimension) return false;
    const int count = knot_count - order;
    // The last point needs only its own floats, not a whole stride: 4 points of dimension 3 at
    // stride 4 take 3 * 4 + 3 = 15 floats, not 16.
    if ((static_cast<size_t>(count) - 1) * static_cast<size_t>(stride) + dimension > float_count) return false;

    std::vector<double> k(knots, knots + knot_count);
    if (!NurbsKnotsUsable(k.data(), count, order)) return false;
    const bool rational = kind == NurbsCurveKind::kVertex4 || kind == NurbsCurveKind::kTrim3;
    std::vector<Point4> p(count);
    for (int i = 0; i < count; ++i) {
        const float* c = controls + static_cast<size_t>(i) * stride;
        Point4& q = p[i];
        switch (kind) {
        case NurbsCurveKind::kVertex3: q = {c[0], c[1], c[2], 1.0}; break;
        case NurbsCurveKind::kVertex4: q = {c[0], c[1], c[2], c[3]}; break;
        case NurbsCurveKind::kTrim2: q = {c[0], c[1], 0.0, 1.0}; break;
        case NurbsCurveKind::kTrim3: q = {c[0], c[1], 0.0, c[2]}; break;
        }
        // The form !(w > 0.0) refuses a NaN weight too. Positive weights also keep the curve
        // within the box of its divided points.
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !(q.w > 0.0) ||
            !std::isfinite(q.w))
            return false;
    }
    // The members are filled only after every point has passed, so a refusal halfway leaves the
    // curve cleared.
    knots_ = std::move(k);
    points_ = std::move(p);
    order_ = order;
    rational_ = rational;
    return true;
}

Point3 NurbsCurve::Evaluate(double u) const noexcept {
    const int count = ControlCount();
    const int span = NurbsFindSpan(knots_.data(), count, order_, u);
    double basis[kMaxOrder];
    NurbsBasis(knots_.data(), span, order_, u, basis);
    Point4 sum;
    for (int k = 0; k < order_; ++k) {
        // Only order_ basis functions can be nonzero on a span: with order 4 and span 5 they
        // belong to points 2 to 5.
        const Point4& c = points_[span - order_ + 1 + k];
        sum.x += basis[k] * c.x;
        sum.y += basis[k] * c.y;
        sum.z += basis[k] * c.z;
        sum.w += basis[k] * c.w;
    }
    // Without weights every w is 1 and the basis functions add up to 1, so the division would
    // change nothing but rounding.
    if (!rational_) return {sum.x, sum.y, sum.z};
    return {sum.x / sum.w, sum.y / sum.w, sum.z / sum.w};
}

void NurbsPointsBox(const std::vector<Point4>& points, Point3* low, Point3* high) noexcept {
    *low = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    *high = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    // An empty list leaves the box inverted, low at plus infinity and high at minus infinity.
    for (const Point4& c : points) {
        const double x = c.x / c.w, y = c.y / c.w, z = c.z / c.w;
        low->x = std::min(low->x, x);
        low->y = std::min(low->y, y);
        low->z = std::min(low->z, z);
        high->x = std::max(high->x, x);
        high->y = std::max(high->y, y);
        high->z = std::max(high->z, z);
    }
}

void NurbsSpanSegments(const std::vector<double>& lengths, double max_edge, int minimum, int cap,
                       std::vector<int>* segments) {
    segments->assign(lengths.size(), 1);
    double total = 0.0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        double n = max_edge > 0.0 ? std::ceil(lengths[i] / max_edge) : 1.0;
        if (!(n >= minimum)) n = minimum;  // also NaN
        // Capped while still a double, because converting an infinite or huge count to int is
        // undefined.
        n = std::min(n, static_cast<double>(cap));
        (*segments)[i] = static_cast<int>(n);
        total += n;
    }
    if (total <= cap) return;
    // With cap 100, counts of 100 and 50 total 150, so the scale is 2/3 and they become 66 and 33.
    // The scaled counts may fall below `minimum`, but not below 1.
    const double scale = cap / total;
    for (int& n : *segments) n = std::max(1, static_cast<int>(n * scale));
}

void NurbsCurve::Sample(const Point3& scale, double max_edge, std::vector<Point3>* out) const {
    const int count = ControlCount();
    const int degree = order_ - 1;
    std::vector<int> spans;
    std::vector<double> lengths;
    for (int i = degree; i < count; ++i) {
        // Repeated knots make spans of no length, which would only add coinciding points.
        if (!(knots_[i] < knots_[i + 1])) continue;
        double length = 0.0;
        for (int k = i - degree; k < i; ++k) {
            const Point4& a = points_[k];
            const Point4& b = points_[k + 1];
            const double dx = (b.x / b.w - a.x / a.w) * scale.x;
            const double dy = (b.y / b.w - a.y / a.w) * scale.y;
            const double dz = (b.z / b.w - a.z / a.w) * scale.z;
            length += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        spans.push_back(i);
        lengths.push_back(length);
    }
    const bool curved = degree >= 2 || rational_;
    std::vector<int> segments;
    NurbsSpanSegments(lengths, max_edge, curved ? kMinCurvedSegments : 1, kMaxCurveSegments, &segments);

    double basis[kMaxOrder];
    for (size_t s = 0; s < spans.size(); ++s) {
        const int span = spans[s];
        const double a = knots_[span];
        const double b = knots_[span + 1];
        const int n = segments[s];
        // The first span starts the polyline; every later one continues from the end of the last.
        for (int j = s == 0 ? 0 : 1; j <= n; ++j) {
            // The end uses b itself, so rounding cannot move the joint between spans. The span is
            // passed on rather than looked up, so u = b is still evaluated with this span's basis.
            const double u = j == n ? b : a + (b - a) * j / n;
            NurbsBasis(knots_.data(), span, order_, u, basis);
            Point4 sum;
            for (int k = 0; k <= degree; ++k) {
                const Point4& c = points_[span - degree + k];
                sum.x += basis[k] * c.x;
                sum.y += basis[k] * c.y;
                sum.z += basis[k] * c.z;
                sum.w += basis[k] * c.w;
            }
            if (rational_) {
                out->push_back({sum.x / sum.w, sum.y / sum.w, sum.z / sum.w});
            } else {
                out->push_back({sum.x, sum.y, sum.z});
            }
        }
    }
}

}  // namespace nurbs
