// NurbsRenderer: the NURBS renderer object behind the OpenGL adapter, in plain C++: the
// brackets of curves, surfaces and trimming loops, the curves and surfaces given inside them,
// and the display mode, tessellated into a sink when a curve or surface bracket ends.
//
// Sampling does not depend on the view: the longest edge is a length in model units, so that a
// display list made once stays right after pan and zoom, and nothing is culled. Calls out of
// bracket order, and curves or surfaces that cannot be drawn (see NurbsCurve::Set and
// NurbsSurface::Set), are ignored and draw nothing.
#pragma once

#include "nurbs/nurbs_curve.h"
#include "nurbs/nurbs_sink.h"
#include "nurbs/nurbs_surface.h"

#include <cstddef>
#include <vector>

namespace nurbs {

// Without a sampling edge set, each curve or surface takes this share of its own control
// points' box diagonal.
inline constexpr double kRelativeEdge = 1.0 / 50.0;

enum class NurbsDisplayMode { kFill, kOutlinePolygon };

class NurbsRenderer {
public:
    // The sink receives what every later end of a bracket draws; null draws nothing.
    void SetSink(NurbsSink* sink) noexcept { sink_ = sink; }
    void SetDisplayMode(NurbsDisplayMode mode) noexcept { mode_ = mode; }
    NurbsDisplayMode DisplayMode() const noexcept { return mode_; }
    // The longest edge in model units; 0 or less (the default) chooses kRelativeEdge.
    void SetSamplingEdge(double edge) noexcept { edge_ = edge; }
    double SamplingEdge() const noexcept { return edge_; }

    void BeginCurve();
    void EndCurve();
    void BeginSurface();
    void EndSurface();
    void BeginTrim();
    void EndTrim();

    // A curve: inside a curve bracket of kind kVertex3 or kVertex4 (drawn as a line strip when
    // the bracket ends), inside a trim bracket of kind kTrim2 or kTrim3 (joined to the loop).
    void Curve(int knot_count, const float* knots, int stride, const float* controls,
               size_t float_count, int order, NurbsCurveKind kind);
    // A piecewise-linear trimming curve of `count` points (kTrim2 or kTrim3) inside a trim.
    void PwlCurve(int count, const float* points, int stride, size_t float_count, NurbsCurveKind kind);
    // The surface of the open surface bracket, drawn when it ends; a later one replaces it.
    void Surface(int u_knot_count, const float* u_knots, int v_knot_count, const float* v_knots,
                 int u_stride, int v_stride, const float* controls, size_t float_count,
                 int u_order, int v_order, bool rational);

private:
    enum class State { kIdle, kCurve, kSurface, kTrim };

    double EdgeFor(const Point3& low, const Point3& high) const noexcept;

    NurbsSink* sink_ = nullptr;
    NurbsDisplayMode mode_ = NurbsDisplayMode::kFill;
    double edge_ = 0.0;
    State state_ = State::kIdle;
    std::vector<NurbsCurve> curves_;
    NurbsSurface surface_;
    bool have_surface_ = false;
    // The trimming loops, each a run of pieces joined end to end; a NURBS piece is sampled
    // when the surface's grid is known, a piecewise-linear one keeps its points.
    struct TrimPiece {
        bool linear = false;
        NurbsCurve curve;
        std::vector<Point2> points;
    };
    std::vector<std::vector<TrimPiece>> trims_;
};

}  // namespace nurbs
