/*
 * Checks and copies a surface, then turns it into points with unit normals, one at a time or as
 * strips and triangles. Set must succeed first, because the other methods index knots and control
 * points without checks. SampleGrid picks the parameter values that Tessellate then takes, with
 * the trimming loops if there are any. Evaluate and Tessellate use the same arithmetic: control
 * points are summed in homogeneous form with basis weights, Finish divides by w, and Nudged
 * supplies a normal where Finish finds none.
 */
#include "nurbs/nurbs_surface.h"

#include "nurbs/nurbs_basis.h"
#include "nurbs/nurbs_curve.h"
#include "nurbs/nurbs_domain.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace nurbs {

namespace {

void Add(Point4* sum, double f, const Point4& p) noexcept {
    sum->x += f * p.x;
    sum->y += f * p.y;
    sum->z += f * p.z;
    sum->w += f * p.w;
}

// Measures between the projected points, so weights do not count as length: (2, 0, 0, 2) and (3,
// 0, 0, 1) lie at x = 1 and x = 3, a distance of 2. Both w must be nonzero, which Set ensures for
// control points.
double Distance(const Point4& a, const Point4& b) noexcept {
    const double dx = b.x / b.w - a.x / a.w;
    const double dy = b.y / b.w - a.y / a.w;
    const double dz = b.z / b.w - a.z / a.w;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The parameters of a direction: each nonzero span cut into its segments, then the end.
void SpanParameters(const std::vector<double>& knots, const std::vector<int>& spans,
                    const std::vector<int>& segments, std::vector<double>* out) {
    out->clear();
    for (size_t s = 0; s < spans.size(); ++s) {
        const double a = knots[spans[s]];
        const double b = knots[spans[s] + 1];
        const int n = segments[s];
        // The span's end is left out because the next span starts with it: 0 to 1 in 4 segments
        // gives 0, 0.25, 0.5 and 0.75.
        for (int j = 0; j < n; ++j) out->push_back(a + (b - a) * j / n);
    }
    // Taken from the knot itself, so the last sample is exactly the domain's end. The list of
    // spans must not be empty here.
    out->push_back(knots[spans.back() + 1]);
    // Samples of a very short span may round onto each other.
    out->erase(std::unique(out->begin(), out->end()), out->end());
}

// The u basis of one grid column, kept for every row.
struct Column {
    // Entry k of n and dn belongs to control point span - order + 1 + k; entries from the order
    // upward are not filled.
    int span;
    double n[kMaxOrder];
    double dn[kMaxOrder];
};

}  // namespace

bool NurbsSurface::Set(int u_knot_count, const float* u_knots, int v_knot_count, const float* v_knots,
                       int u_stride, int v_stride, const float* controls, size_t float_count,
                       int u_order, int v_order, bool rational) {
    // Cleared before the first check, so that every failure leaves the surface without knots or
    // points rather than with the previous ones.
    u_knots_.clear();
    v_knots_.clear();
    points_.clear();
    u_count_ = v_count_ = 0;
    const int dimension = rational ? 4 : 3;
    if (u_knots == nullptr || v_knots == nullptr || controls == nullptr) return false;
    if (u_order < 2 || u_order > kMaxOrder || v_order < 2 || v_order > kMaxOrder) return false;
    // A direction has as many control points as knots less the order, so this asks for at least
    // `order` points: order 4 needs 8 knots, which give 4 points.
    if (u_knot_count < 2 * u_order || v_knot_count < 2 * v_order) return false;
    if (u_stride < 0 || v_stride < 0) return false;
    const int nu = u_knot_count - u_order;
    const int nv = v_knot_count - v_order;
    // Index of the first float of the last control point, computed in size_t so that large strides
    // do not overflow an int. A packed rational 4 x 4 net with strides 16 and 4 gives 3 * 16 + 3 *
    // 4 = 60, so 64 floats are needed.
    const size_t last = (static_cast<size_t>(nu) - 1) * static_cast<size_t>(u_stride) +
                        (static_cast<size_t>(nv) - 1) * static_cast<size_t>(v_stride);
    if (last + dimension > float_count) return false;
    // Distinct points need strides that keep a point's floats apart in one direction at least.
    if (u_stride < dimension && v_stride < dimension) return false;

    // The copies stay local until every check has passed; only then are they moved into the
    // members.
    std::vector<double> ku(u_knots, u_knots + u_knot_count);
    std::vector<double> kv(v_knots, v_knots + v_knot_count);
    if (!NurbsKnotsUsable(ku.data(), nu, u_order) || !NurbsKnotsUsable(kv.data(), nv, v_order)) return false;
    std::vector<Point4> p(static_cast<size_t>(nu) * nv);
    for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
            const float* c = controls + static_cast<size_t>(i) * u_stride + static_cast<size_t>(j) * v_stride;
            Point4 q{c[0], c[1], c[2], rational ? c[3] : 1.0};
            // Weights above 0 keep w above 0 in every weighted sum inside the domain, and Finish
            // divides by that w.
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w) ||
                !(q.w > 0.0))
                return false;
            // Stored with v running fastest, whatever the caller's strides were; P relies on this
            // layout.
            p[static_cast<size_t>(i) * nv + j] = q;
        }
    }
    u_knots_ = std::move(ku);
    v_knots_ = std::move(kv);
    points_ = std::move(p);
    u_count_ = nu;
    v_count_ = nv;
    u_order_ = u_order;
    v_order_ = v_order;
    rational_ = rational;
    return true;
}

void NurbsSurface::ControlBox(Point3* low, Point3* high) const noexcept { NurbsPointsBox(points_, low, high); }

// The position is written before the normal is tried, so it is valid even when the result is
// false. Callers count on this and replace only the normal.
bool NurbsSurface::Finish(const Point4& s, const Point4& su, const Point4& sv, Point3* position,
                          Point3* normal) noexcept {
    // S = A / w; S_u = (A_u - w_u S) / w, and the same in v.
    const double w = s.w;
    const Point3 p{s.x / w, s.y / w, s.z / w};
    *position = p;
    // Without weights w is 1 and its derivatives vanish, so these reduce to the plain derivatives.
    const Point3 du{(su.x - su.w * p.x) / w, (su.y - su.w * p.y) / w, (su.z - su.w * p.z) / w};
    const Point3 dv{(sv.x - sv.w * p.x) / w, (sv.y - sv.w * p.y) / w, (sv.z - sv.w * p.z) / w};
    const Point3 n{du.y * dv.z - du.z * dv.y, du.z * dv.x - du.x * dv.z, du.x * dv.y - du.y * dv.x};
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // The cross product's length is this scale times the sine of the angle between the
    // derivatives, so the test below is relative and does not depend on the model's size. Written
    // as a negation, it also refuses NaN and a zero scale.
    const double scale = std::sqrt(du.x * du.x + du.y * du.y + du.z * du.z) *
                         std::sqrt(dv.x * dv.x + dv.y * dv.y + dv.z * dv.z);
    // Derivatives that are zero or parallel (to within rounding) give no direction.
    if (!(length > 1e-12 * scale) || !std::isfinite(length)) return false;
    *normal = {n.x / length, n.y / length, n.z / length};
    return true;
}

// Contracts in v first, giving for each u index a point q and its v derivative qv, then in u. The
// u derivative therefore pairs dnu with q, and the v derivative pairs nu with qv.
void NurbsSurface::EvaluateRaw(double u, double v, Point4* s, Point4* su, Point4* sv) const noexcept {
    const int span_u = NurbsFindSpan(u_knots_.data(), u_count_, u_order_, u);
    const int span_v = NurbsFindSpan(v_knots_.data(), v_count_, v_order_, v);
    double nu[kMaxOrder], dnu[kMaxOrder], nv[kMaxOrder], dnv[kMaxOrder];
    NurbsBasisDerivatives(u_knots_.data(), span_u, u_order_, u, nu, dnu);
    NurbsBasisDerivatives(v_knots_.data(), span_v, v_order_, v, nv, dnv);
    *s = *su = *sv = Point4{};
    for (int a = 0; a < u_order_; ++a) {
        Point4 q, qv;
        for (int b = 0; b < v_order_; ++b) {
            // Only the `order` control points ending at the span have influence: span 5 with order
            // 4 uses indices 2 to 5.
            const Point4& c = P(span_u - u_order_ + 1 + a, span_v - v_order_ + 1 + b);
            Add(&q, nv[b], c);
            Add(&qv, dnv[b], c);
        }
        Add(s, nu[a], q);
        Add(su, dnu[a], q);
        Add(sv, nu[a], qv);
    }
}

void NurbsSurface::Nudged(double u, double v, Point3* normal) const noexcept {
    // A step toward the middle of the domain, small against it but far above rounding.
    const double step_u = (UEnd() - UBegin()) * 1e-6;
    // Both parameters move, because either of them may be the one on the degenerate edge. On a
    // domain of 0 to 1, u = 0 becomes 0.000001 and u = 1 becomes 0.999999, so the step never
    // leaves the domain.
    const double step_v = (VEnd() - VBegin()) * 1e-6;
    const double mu = 0.5 * (UBegin() + UEnd());
    const double mv = 0.5 * (VBegin() + VEnd());
    Point4 s, su, sv;
    EvaluateRaw(u < mu ? u + step_u : u - step_u, v < mv ? v + step_v : v - step_v, &s, &su, &sv);
    Point3 ignored;
    // If the neighbouring point has no normal either, a fixed one along z keeps the promise that
    // each surface vertex has a unit normal.
    if (!Finish(s, su, sv, &ignored, normal)) *normal = {0.0, 0.0, 1.0};
}

void NurbsSurface::Evaluate(double u, double v, Point3* position, Point3* normal) const noexcept {
    Point4 s, su, sv;
    EvaluateRaw(u, v, &s, &su, &sv);
    if (!Finish(s, su, sv, position, normal)) Nudged(u, v, normal);
}

void NurbsSurface::SampleGrid(double max_edge, std::vector<double>* us, std::vector<double>* vs) const {
    // For each direction, the nonzero spans and the longest control polygon over each.
    for (int direction = 0; direction < 2; ++direction) {
        const bool along_u = direction == 0;
        const std::vector<double>& knots = along_u ? u_knots_ : v_knots_;
        const int count = along_u ? u_count_ : v_count_;
        const int across = along_u ? v_count_ : u_count_;
        const int degree = (along_u ? u_order_ : v_order_) - 1;
        std::vector<int> spans;
        std::vector<double> lengths;
        for (int i = degree; i < count; ++i) {
            // Repeated knots make empty spans, which get no samples. With order 3 and knots 0 0 0
            // 1 2 2 2 the loop visits i = 2 and i = 3, the spans 0 to 1 and 1 to 2.
            if (!(knots[i] < knots[i + 1])) continue;
            double longest = 0.0;
            for (int j = 0; j < across; ++j) {
                double length = 0.0;
                for (int k = i - degree; k < i; ++k) {
                    length += along_u ? Distance(P(k, j), P(k + 1, j)) : Distance(P(j, k), P(j, k + 1));
                }
                // One grid serves the whole surface, so the row or column with the longest polygon
                // decides for all of them.
                longest = std::max(longest, length);
            }
            spans.push_back(i);
            lengths.push_back(longest);
        }
        std::vector<int> segments;
        // A direction of degree 1 without weights may do with one segment per span; a higher
        // degree or weights ask for the larger minimum.
        const bool curved = degree >= 2 || rational_;
        NurbsSpanSegments(lengths, max_edge, curved ? kMinCurvedSegments : 1, kMaxSurfaceSegments, &segments);
        SpanParameters(knots, spans, segments, along_u ? us : vs);
    }
}

void NurbsSurface::Tessellate(const std::vector<double>& us, const std::vector<double>& vs,
                              const std::vector<std::vector<Point2>>& loops, NurbsSink* sink) const {
    if (us.size() < 2 || vs.size() < 2) return;
    // One row of the control net contracted in v: Q_i(v) = sum_j N_j(v) P_ij and its derivative.
    std::vector<Point4> q(u_count_), qv(u_count_);
    double row_v = 0.0;
    bool row_made = false;
    auto make_row = [&](double v) {
        // Exact comparison is enough, since callers pass the same stored v again for vertices of
        // one row. Only the latest row is kept, so rows must come grouped by v to gain from it.
        if (row_made && row_v == v) return;
        const int span = NurbsFindSpan(v_knots_.data(), v_count_, v_order_, v);
        double n[kMaxOrder], dn[kMaxOrder];
        NurbsBasisDerivatives(v_knots_.data(), span, v_order_, v, n, dn);
        for (int i = 0; i < u_count_; ++i) {
            Point4 a, b;
            for (int k = 0; k < v_order_; ++k) {
                const Point4& c = P(i, span - v_order_ + 1 + k);
                Add(&a, n[k], c);
                Add(&b, dn[k], c);
            }
            q[i] = a;
            qv[i] = b;
        }
        row_v = v;
        row_made = true;
    };
    // Reads q and qv as the last make_row left them, so make_row must have run for this same v.
    // The parameters u and v themselves serve only the fallback normal.
    auto on_row = [&](double u, double v, const Column& c, Point3* position, Point3* normal) {
        Point4 s, su, sv;
        for (int k = 0; k < u_order_; ++k) {
            const int i = c.span - u_order_ + 1 + k;
            Add(&s, c.n[k], q[i]);
            Add(&su, c.dn[k], q[i]);
            Add(&sv, c.n[k], qv[i]);
        }
        if (!Finish(s, su, sv, position, normal)) Nudged(u, v, normal);
    };
    auto column = [&](double u, Column* c) {
        c->span = NurbsFindSpan(u_knots_.data(), u_count_, u_order_, u);
        NurbsBasisDerivatives(u_knots_.data(), c->span, u_order_, u, c->n, c->dn);
    };

    if (loops.empty()) {
        std::vector<Column> columns(us.size());
        for (size_t i = 0; i < us.size(); ++i) column(us[i], &columns[i]);
        // Each vertex takes two entries, the position at 2 * i and the normal at 2 * i + 1.
        std::vector<Point3> below(2 * us.size()), above(2 * us.size());
        for (size_t j = 0; j < vs.size(); ++j) {
            make_row(vs[j]);
            for (size_t i = 0; i < us.size(); ++i) on_row(us[i], vs[j], columns[i], &above[2 * i], &above[2 * i + 1]);
            if (j > 0) {
                sink->Begin(NurbsPrimitive::kTriangleStrip);
                for (size_t i = 0; i < us.size(); ++i) {
                    // The upper row goes first to make the strip counter-clockwise in (u, v): (0,
                    // 1), (0, 0), (1, 1) turns left.
                    sink->Vertex(above[2 * i], &above[2 * i + 1]);
                    sink->Vertex(below[2 * i], &below[2 * i + 1]);
                }
                sink->End();
            }
            // The row just evaluated becomes the lower edge of the next strip, so no row is
            // evaluated twice.
            std::swap(below, above);
        }
        return;
    }

    NurbsDomainMesh mesh;
    NurbsTessellateDomain(us, vs, loops, &mesh);
    if (mesh.triangles.empty() && mesh.strip_starts.empty()) return;
    // Evaluated by rows: every vertex of one v shares its contraction.
    std::vector<int> order(mesh.vertices.size());
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted, not the vertices, because the strips and triangles refer to the vertices
    // by their original positions. The results are stored under those positions too.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return mesh.vertices[a].v < mesh.vertices[b].v; });
    std::vector<Point3> evaluated(2 * mesh.vertices.size());
    Column c;
    for (int index : order) {
        const Point2 p = mesh.vertices[index];
        make_row(p.v);
        column(p.u, &c);
        on_row(p.u, p.v, c, &evaluated[2 * index], &evaluated[2 * index + 1]);
    }
    for (size_t k = 0; k < mesh.strip_starts.size(); ++k) {
        // A strip ends where the next begins, and the last one at the end of the list: starts 0
        // and 6 with 10 vertices give 0 to 5 and 6 to 9.
        const size_t end = k + 1 < mesh.strip_starts.size() ? mesh.strip_starts[k + 1] : mesh.strip_vertices.size();
        sink->Begin(NurbsPrimitive::kTriangleStrip);
        for (size_t i = mesh.strip_starts[k]; i < end; ++i) {
            const int index = mesh.strip_vertices[i];
            sink->Vertex(evaluated[2 * index], &evaluated[2 * index + 1]);
        }
        sink->End();
    }
    if (mesh.triangles.empty()) return;
    // All loose triangles share one Begin and End, three vertices to each.
    sink->Begin(NurbsPrimitive::kTriangles);
    for (int index : mesh.triangles) sink->Vertex(evaluated[2 * index], &evaluated[2 * index + 1]);
    sink->End();
}

}  // namespace nurbs
