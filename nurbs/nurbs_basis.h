// B-spline basis functions over a knot vector: the knot span of a parameter and the values and
// first derivatives of the order nonzero basis functions there, by the Cox-de Boor recurrence.
// Plain C++ without platform headers.
//
// A B-spline of order k (degree p = k - 1) with n control points has n + k knots; its domain
// is [knots[p], knots[n]]. Every function expects knots that never fall and a domain of
// nonzero length (NurbsKnotsUsable checks both).
#pragma once

#include <cstddef>

namespace nurbs {

// The largest order accepted: the work per point grows with its square.
inline constexpr int kMaxOrder = 20;

// True when n + order knots never fall, are finite, and give the domain a nonzero length.
bool NurbsKnotsUsable(const double* knots, int control_count, int order) noexcept;

// The span i (order - 1 <= i <= control_count - 1) with knots[i] <= u < knots[i + 1], and
// knots[i] < knots[i + 1]; the end of the domain belongs to the last nonzero span, and u
// outside the domain to the span at its nearer end.
int NurbsFindSpan(const double* knots, int control_count, int order, double u) noexcept;

// The order basis functions N[span - order + 1 .. span] at u, into values[0 .. order - 1].
void NurbsBasis(const double* knots, int span, int order, double u, double* values) noexcept;

// As NurbsBasis, with their first derivatives into derivatives[0 .. order - 1].
void NurbsBasisDerivatives(const double* knots, int span, int order, double u, double* values,
                           double* derivatives) noexcept;

}  // namespace nurbs
