// NurbsCurve: one NURBS curve as it is drawn or used as a trimming curve, copied from the
// single-precision arrays of the caller and checked, evaluated at a parameter and sampled into
// a polyline. Plain C++ without platform headers.
//
// Control points come as `stride`-spaced runs of floats: x, y, z (kVertex3), the homogeneous
// w x, w y, w z, w (kVertex4), or in the parameter plane of a surface u, v (kTrim2) and the
// homogeneous w u, w v, w (kTrim3). Points are evaluated in homogeneous coordinates and then
// divided, so a rational curve is exact (a circle from quadratic pieces stays a circle).
#pragma once

#include "nurbs/nurbs_sink.h"

#include <cstddef>
#include <vector>

namespace nurbs {

enum class NurbsCurveKind { kVertex3, kVertex4, kTrim2, kTrim3 };

// Floats a control point of the kind takes.
int NurbsCurveDimension(NurbsCurveKind kind) noexcept;

// Segments of a span whose control polygon is short against the sampling length, when the span
// is curved (degree 2 or more, or rational), so that a small circle is still round.
inline constexpr int kMinCurvedSegments = 8;
// Segments of one curve at most, however long it is against the sampling length.
inline constexpr int kMaxCurveSegments = 1 << 16;

// The box of the divided points (x/w, y/w, z/w): it holds the curve or surface they control.
void NurbsPointsBox(const std::vector<Point4>& points, Point3* low, Point3* high) noexcept;

class NurbsCurve {
public:
    // Copies the curve. False, keeping nothing, when the layout cannot be drawn: an order
    // outside 2..kMaxOrder, fewer control points than the order (knot_count - order of them),
    // a stride below the dimension, an array of `float_count` floats too short for the points,
    // knots that fall or leave an empty domain, a value that is not finite, or a weight that is
    // not above 0.
    bool Set(int knot_count, const float* knots, int stride, const float* controls,
             size_t float_count, int order, NurbsCurveKind kind);

    bool Rational() const noexcept { return rational_; }
    int Order() const noexcept { return order_; }
    int ControlCount() const noexcept { return static_cast<int>(points_.size()); }
    const std::vector<double>& Knots() const noexcept { return knots_; }
    // The homogeneous control point (w = 1 when not rational; z = 0 for trims).
    const Point4& Control(int i) const noexcept { return points_[i]; }
    double DomainBegin() const noexcept { return knots_[order_ - 1]; }
    double DomainEnd() const noexcept { return knots_[points_.size()]; }

    // The curve's point at u, divided by its weight.
    Point3 Evaluate(double u) const noexcept;

    // The extents of the divided control points, which hold the whole curve.
    void ControlBox(Point3* low, Point3* high) const noexcept { NurbsPointsBox(points_, low, high); }

    // The polyline through the samples, appended to `out`: each nonzero knot span is cut into
    // segments of equal parameter length, as many as its control polygon's length (each axis
    // multiplied by its scale) divided by `max_edge`, rounded up, at least 1 (kMinCurvedSegments
    // when the curve is curved), at most kMaxCurveSegments over the whole curve.
    void Sample(const Point3& scale, double max_edge, std::vector<Point3>* out) const;

private:
    std::vector<double> knots_;
    std::vector<Point4> points_;
    int order_ = 0;
    bool rational_ = false;
};

// Segment counts of spans, the span's control polygon length over `max_edge` rounded up, at
// least `minimum`, scaled down together to keep their sum within `cap` (each at least 1).
void NurbsSpanSegments(const std::vector<double>& lengths, double max_edge, int minimum, int cap,
                       std::vector<int>* segments);

}  // namespace nurbs
