// NurbsSurface: one tensor-product NURBS surface, copied from the single-precision arrays of
// the caller and checked, evaluated with its unit normal, sampled into a parameter grid and
// tessellated, whole or cut to trimming loops, into a sink. Plain C++ without platform headers.
//
// Control point (i, j), i along u and j along v, starts at controls[i * u_stride + j * v_stride]:
// x, y, z, or the homogeneous w x, w y, w z, w when rational. Normals are the normalised cross
// product of the partial derivatives S_u x S_v (taken by the quotient rule from the homogeneous
// derivatives), so triangles counter-clockwise in (u, v) face along them.
#pragma once

#include "nurbs/nurbs_sink.h"

#include <cstddef>
#include <vector>

namespace nurbs {

// Samples of the grid at most in each direction.
inline constexpr int kMaxSurfaceSegments = 512;

class NurbsSurface {
public:
    // Copies the surface. False, keeping nothing, when it cannot be drawn: an order outside
    // 2..kMaxOrder, fewer control points than the order in a direction, a stride below the
    // point size, an array of `float_count` floats too short, unusable knots, a value that is
    // not finite or a weight that is not above 0.
    bool Set(int u_knot_count, const float* u_knots, int v_knot_count, const float* v_knots,
             int u_stride, int v_stride, const float* controls, size_t float_count, int u_order,
             int v_order, bool rational);

    int UCount() const noexcept { return u_count_; }
    int VCount() const noexcept { return v_count_; }
    double UBegin() const noexcept { return u_knots_[u_order_ - 1]; }
    double UEnd() const noexcept { return u_knots_[u_count_]; }
    double VBegin() const noexcept { return v_knots_[v_order_ - 1]; }
    double VEnd() const noexcept { return v_knots_[v_count_]; }

    // The point at (u, v) and its unit normal. Where the partial derivatives give none (a
    // degenerate edge, such as the pole of a sphere), the normal is taken a little inside.
    void Evaluate(double u, double v, Point3* position, Point3* normal) const noexcept;

    void ControlBox(Point3* low, Point3* high) const noexcept;  // as NurbsPointsBox

    // The grid: for each nonzero knot span in u, segments of equal parameter length as many as
    // the longest control polygon along u over that span, divided by max_edge and rounded up
    // (at least kMinCurvedSegments when curved that way, at most kMaxSurfaceSegments in all),
    // and the same in v. Both lists are ascending and end at the domain's ends.
    void SampleGrid(double max_edge, std::vector<double>* us, std::vector<double>* vs) const;

    // The surface over the grid, cut to the loops when there are any (see nurbs_domain.h), as
    // triangle strips (whole) or triangles (trimmed) with their normals.
    void Tessellate(const std::vector<double>& us, const std::vector<double>& vs,
                    const std::vector<std::vector<Point2>>& loops, NurbsSink* sink) const;

private:
    const Point4& P(int i, int j) const noexcept { return points_[static_cast<size_t>(i) * v_count_ + j]; }
    // The point and normal from the homogeneous point and its partial derivatives; false when
    // they give no normal.
    static bool Finish(const Point4& s, const Point4& su, const Point4& sv, Point3* position,
                       Point3* normal) noexcept;
    void EvaluateRaw(double u, double v, Point4* s, Point4* su, Point4* sv) const noexcept;
    void Nudged(double u, double v, Point3* normal) const noexcept;

    std::vector<double> u_knots_;
    std::vector<double> v_knots_;
    std::vector<Point4> points_;
    int u_count_ = 0;
    int v_count_ = 0;
    int u_order_ = 0;
    int v_order_ = 0;
    bool rational_ = false;
};

}  // namespace nurbs
