#include "nurbs/nurbs_basis.h"

#include <cmath>

namespace nurbs {

bool NurbsKnotsUsable(const double* knots, int control_count, int order) noexcept {
    if (order < 1 || order > kMaxOrder || control_count < order) return false;
    const int count = control_count + order;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(knots[i])) return false;
        if (i > 0 && knots[i] < knots[i - 1]) return false;
    }
    return knots[order - 1] < knots[control_count];
}

int NurbsFindSpan(const double* knots, int control_count, int order, double u) noexcept {
    const int low_end = order - 1;
    const int high_end = control_count - 1;
    if (u >= knots[high_end + 1]) {
        int span = high_end;
        while (span > low_end && !(knots[span] < knots[span + 1])) --span;
        return span;
    }
    if (u <= knots[low_end]) {
        int span = low_end;
        while (span < high_end && !(knots[span] < knots[span + 1])) ++span;
        return span;
    }
    // knots[low] <= u < knots[high] throughout.
    int low = low_end;
    int high = high_end + 1;
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        if (u < knots[mid]) {
            high = mid;
        } else {
            low = mid;
        }
    }
    return low;
}

namespace {

// The triangle of the recurrence up to degree `degree`; values receives the last row. Every
// denominator spans the nonzero span [knots[span], knots[span + 1]], so none is zero.
void BasisRows(const double* knots, int span, int degree, double u, double* values,
               double* previous_row) noexcept {
    double left[kMaxOrder];
    double right[kMaxOrder];
    values[0] = 1.0;
    for (int j = 1; j <= degree; ++j) {
        if (j == degree && previous_row != nullptr) {
            for (int r = 0; r < j; ++r) previous_row[r] = values[r];
        }
        left[j] = u - knots[span + 1 - j];
        right[j] = knots[span + j] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double term = values[r] / (right[r + 1] + left[j - r]);
            values[r] = saved + right[r + 1] * term;
            saved = left[j - r] * term;
        }
        values[j] = saved;
    }
}

}  // namespace

void NurbsBasis(const double* knots, int span, int order, double u, double* values) noexcept {
    BasisRows(knots, span, order - 1, u, values, nullptr);
}

void NurbsBasisDerivatives(const double* knots, int span, int order, double u, double* values,
                           double* derivatives) noexcept {
    const int degree = order - 1;
    if (degree == 0) {
        values[0] = 1.0;
        derivatives[0] = 0.0;
        return;
    }
    // N'[j, p] = p N[j, p-1] / (t[j+p] - t[j]) - p N[j+1, p-1] / (t[j+p+1] - t[j+1]), with the
    // degree p - 1 functions N[span - p + 1 .. span] from the row before the last.
    double lower[kMaxOrder];
    BasisRows(knots, span, degree, u, values, lower);
    for (int k = 0; k <= degree; ++k) {
        const int j = span - degree + k;
        double d = 0.0;
        if (k >= 1) d += lower[k - 1] / (knots[j + degree] - knots[j]);
        if (k <= degree - 1) d -= lower[k] / (knots[j + degree + 1] - knots[j + 1]);
        derivatives[k] = degree * d;
    }
}

}  // namespace nurbs
