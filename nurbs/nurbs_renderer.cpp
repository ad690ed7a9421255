/*
 * Collects curves, surfaces and trims between begin and end calls and sends the finished geometry
 * to the sink. state_ decides which calls count: curves and surfaces open from idle, trims open
 * within a surface, and a call that does not fit the state returns without effect. Nothing reaches
 * the sink before EndCurve or EndSurface, because the sampling length may depend on the control
 * box and the trims are sampled against the surface's grid. In outline mode an adapter stands
 * between the tessellation and the sink and turns triangles into lines.
 */
#include "nurbs/nurbs_renderer.h"

#include <algorithm>
#include <cmath>

namespace nurbs {

namespace {

// Outlines: every triangle of the fill as its three edges, handed on as lines.
class OutlineSink final : public NurbsSink {
public:
    explicit OutlineSink(NurbsSink* next) : next_(next) {}

    // Lines pass through unchanged; other primitives are announced as separate lines. Restarting
    // count_ keeps edges from joining vertices of two primitives.
    void Begin(NurbsPrimitive primitive) override {
        primitive_ = primitive;
        count_ = 0;
        if (primitive == NurbsPrimitive::kLineStrip || primitive == NurbsPrimitive::kLines) {
            next_->Begin(primitive);
        } else {
            next_->Begin(NurbsPrimitive::kLines);
        }
    }

    void Vertex(const Point3& position, const Point3* normal) override {
        if (primitive_ == NurbsPrimitive::kLineStrip || primitive_ == NurbsPrimitive::kLines) {
            next_->Vertex(position, normal);
            return;
        }
        Keep(position, normal);
        if (primitive_ == NurbsPrimitive::kTriangles) {
            // Keep has already counted this vertex, so a multiple of 3 means the triangle is
            // complete. A trailing incomplete triangle yields no lines.
            if (count_ % 3 == 0) {
                Line(0, 1);
                Line(1, 2);
                Line(2, 0);
            }
            return;
        }
        // Strip: each vertex closes the edges to the two before it, which covers every triangle.
        const int newest = std::min(count_ - 1, 2);
        // A strip of four vertices gives 0-1, then 1-2 and 0-2, then 2-3 and 1-3: five edges for
        // two triangles, with the shared edge 1-2 sent once.
        if (count_ >= 2) Line(newest - 1, newest);
        if (count_ >= 3) Line(newest - 2, newest);
    }

    void End() override { next_->End(); }

private:
    // The last three vertices, oldest first (a triangle's own three for triangles).
    void Keep(const Point3& position, const Point3* normal) {
        int slot = count_ < 3 ? count_ : 2;
        if (primitive_ == NurbsPrimitive::kTriangles) {
            slot = count_ % 3;
        } else if (count_ >= 3) {
            // From the fourth strip vertex on, the oldest is shifted out and the new one takes
            // slot 2.
            last_[0] = last_[1];
            last_[1] = last_[2];
        }
        // The normal is copied, not its pointer, because a kept vertex is sent again during later
        // Vertex calls.
        last_[slot] = {position, normal != nullptr ? *normal : Point3{}, normal != nullptr};
        ++count_;
    }

    void Line(int a, int b) {
        next_->Vertex(last_[a].position, last_[a].has_normal ? &last_[a].normal : nullptr);
        next_->Vertex(last_[b].position, last_[b].has_normal ? &last_[b].normal : nullptr);
    }

    struct Kept {
        Point3 position;
        Point3 normal;
        bool has_normal;
    };
    NurbsSink* next_;
    NurbsPrimitive primitive_ = NurbsPrimitive::kLines;
    int count_ = 0;
    Kept last_[3] = {};
};

void Join(const std::vector<Point3>& points, std::vector<Point2>* loop) {
    for (const Point3& p : points) {
        const Point2 q{p.x, p.y};
        if (!loop->empty() && loop->back().u == q.u && loop->back().v == q.v) continue;
        loop->push_back(q);
    }
}

}  // namespace

// A positive edge_ is an absolute length; otherwise the length follows the box diagonal, so a box
// of 3 by 4 by 0 gives 5 * kRelativeEdge. A box shrunk to one point gives 0, for which
// NurbsSpanSegments falls back to its minimum.
double NurbsRenderer::EdgeFor(const Point3& low, const Point3& high) const noexcept {
    if (edge_ > 0.0) return edge_;
    const double dx = high.x - low.x, dy = high.y - low.y, dz = high.z - low.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) * kRelativeEdge;
}

void NurbsRenderer::BeginCurve() {
    if (state_ != State::kIdle) return;
    state_ = State::kCurve;
    curves_.clear();
}

void NurbsRenderer::EndCurve() {
    if (state_ != State::kCurve) return;
    state_ = State::kIdle;
    std::vector<Point3> points;
    // Each curve gets its own line strip, so consecutive curves are not connected.
    for (const NurbsCurve& curve : curves_) {
        Point3 low, high;
        curve.ControlBox(&low, &high);
        points.clear();
        curve.Sample({1.0, 1.0, 1.0}, EdgeFor(low, high), &points);
        if (sink_ == nullptr || points.size() < 2) continue;
        sink_->Begin(NurbsPrimitive::kLineStrip);
        for (const Point3& p : points) sink_->Vertex(p, nullptr);
        sink_->End();
    }
    curves_.clear();
}

void NurbsRenderer::BeginSurface() {
    if (state_ != State::kIdle) return;
    state_ = State::kSurface;
    // Forgets the previous surface, so a pair of begin and end calls without an accepted Surface
    // draws nothing.
    have_surface_ = false;
    trims_.clear();
}

void NurbsRenderer::BeginTrim() {
    if (state_ != State::kSurface) return;
    state_ = State::kTrim;
    trims_.emplace_back();
}

void NurbsRenderer::EndTrim() {
    if (state_ != State::kTrim) return;
    state_ = State::kSurface;
}

void NurbsRenderer::Curve(int knot_count, const float* knots, int stride, const float* controls,
                          size_t float_count, int order, NurbsCurveKind kind) {
    const bool trim = kind == NurbsCurveKind::kTrim2 || kind == NurbsCurveKind::kTrim3;
    // Trimming kinds need an open trim and the others an open curve. In the trim state
    // trims_.back() exists, since BeginTrim added it.
    if (state_ != (trim ? State::kTrim : State::kCurve)) return;
    NurbsCurve curve;
    if (!curve.Set(knot_count, knots, stride, controls, float_count, order, kind)) return;
    if (trim) {
        TrimPiece piece;
        piece.curve = std::move(curve);
        trims_.back().push_back(std::move(piece));
    } else {
        curves_.push_back(std::move(curve));
    }
}

void NurbsRenderer::PwlCurve(int count, const float* points, int stride, size_t float_count,
                             NurbsCurveKind kind) {
    if (state_ != State::kTrim || points == nullptr || count < 1) return;
    const int dimension = NurbsCurveDimension(kind);
    if (!(kind == NurbsCurveKind::kTrim2 || kind == NurbsCurveKind::kTrim3) || stride < dimension) return;
    if ((static_cast<size_t>(count) - 1) * static_cast<size_t>(stride) + dimension > float_count) return;
    TrimPiece piece;
    piece.linear = true;
    for (int i = 0; i < count; ++i) {
        const float* p = points + static_cast<size_t>(i) * stride;
        const double w = dimension == 3 ? p[2] : 1.0;
        const Point2 q{p[0] / w, p[1] / w};
        // The weight is tested after the division, but a point with a bad weight is never stored.
        // One bad point drops the whole piece, while the trim's other pieces stay.
        if (!(w > 0.0) || !std::isfinite(q.u) || !std::isfinite(q.v)) return;
        piece.points.push_back(q);
    }
    trims_.back().push_back(std::move(piece));
}

void NurbsRenderer::Surface(int u_knot_count, const float* u_knots, int v_knot_count, const float* v_knots,
                            int u_stride, int v_stride, const float* controls, size_t float_count,
                            int u_order, int v_order, bool rational) {
    if (state_ != State::kSurface) return;
    // The last call decides: a refused surface also cancels one accepted earlier in the same
    // block.
    have_surface_ = surface_.Set(u_knot_count, u_knots, v_knot_count, v_knots, u_stride, v_stride, controls,
                                 float_count, u_order, v_order, rational);
}

void NurbsRenderer::EndSurface() {
    if (state_ != State::kSurface) return;  // also inside an open trim: the surface is dropped
    state_ = State::kIdle;
    if (!have_surface_ || sink_ == nullptr) {
        trims_.clear();
        return;
    }
    Point3 low, high;
    surface_.ControlBox(&low, &high);
    std::vector<double> us, vs;
    surface_.SampleGrid(EdgeFor(low, high), &us, &vs);

    // Trimming curves are sampled about as finely as the grid: their parameter lengths are
    // counted in grid cells, one segment a cell.
    const double cell_u = (us.back() - us.front()) / static_cast<double>(us.size() - 1);
    // These are average cell sizes. For u from 0 to 1 with 11 grid values cell_u is 0.1, so a
    // straight trim 0.5 long in u measures 5 cells and gets 5 segments.
    const double cell_v = (vs.back() - vs.front()) / static_cast<double>(vs.size() - 1);
    std::vector<std::vector<Point2>> loops;
    std::vector<Point3> points;
    for (const std::vector<TrimPiece>& trim : trims_) {
        std::vector<Point2> loop;
        for (const TrimPiece& piece : trim) {
            if (piece.linear) {
                for (const Point2& p : piece.points) {
                    // Pieces usually meet in a common point, which is kept once. The comparison is
                    // exact, so ends that differ slightly both stay and are joined by a short
                    // edge.
                    if (loop.empty() || loop.back().u != p.u || loop.back().v != p.v) loop.push_back(p);
                }
                continue;
            }
            points.clear();
            // Scaling by the inverse cell sizes makes a max_edge of 1 mean one cell. Curved pieces
            // still get at least kMinCurvedSegments a span, unless the cap scales them down.
            piece.curve.Sample({1.0 / cell_u, 1.0 / cell_v, 0.0}, 1.0, &points);
            Join(points, &loop);
        }
        while (loop.size() > 1 && loop.back().u == loop.front().u && loop.back().v == loop.front().v) loop.pop_back();
        // The closing point was removed above because a loop joins its last point to its first.
        // Fewer than three remaining points enclose no area.
        if (loop.size() >= 3) loops.push_back(std::move(loop));
    }
    // Loops were given but none encloses anything: nothing is kept.
    const bool trimmed = !trims_.empty();
    trims_.clear();
    // This return is needed because NurbsTessellateDomain takes an empty loop list as the whole
    // rectangle, so a surface whose trims all collapsed would appear untrimmed.
    if (trimmed && loops.empty()) return;

    if (mode_ == NurbsDisplayMode::kOutlinePolygon) {
        OutlineSink outline(sink_);
        surface_.Tessellate(us, vs, loops, &outline);
    } else {
        surface_.Tessellate(us, vs, loops, sink_);
    }
}

}  // namespace nurbs
