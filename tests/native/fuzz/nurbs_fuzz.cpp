// libFuzzer harness for the NURBS tessellation: curves and surfaces of random orders, knots
// (repeated and uneven), weights and control points, trimmed by random piecewise-linear and
// NURBS loops, with random brackets, display modes and sampling lengths, through the renderer.
// Nothing may crash, every vertex and normal must be finite, normals of unit length, and every
// point of a curve or surface that is not rational must lie in its control points' box.
#include "nurbs/nurbs_renderer.h"
#include "tests/native/fuzz/fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace nurbs;

namespace {

class CheckingSink final : public NurbsSink {
public:
    void Begin(NurbsPrimitive) override {
        FUZZ_CHECK(!open_, "a primitive begun inside another");
        open_ = true;
    }
    void Vertex(const Point3& p, const Point3* n) override {
        FUZZ_CHECK(open_, "a vertex outside a primitive");
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "a vertex not finite");
        if (n != nullptr) {
            FUZZ_CHECK(std::isfinite(n->x) && std::isfinite(n->y) && std::isfinite(n->z), "a normal not finite");
            const double length = std::sqrt(n->x * n->x + n->y * n->y + n->z * n->z);
            FUZZ_CHECK(std::fabs(length - 1) < 1e-9, "a normal not of unit length");
        }
        if (box_) {
            // The box of float control points, widened by the rounding of the sums.
            const double slack = 1e-9 * (1 + std::max({std::fabs(low_.x), std::fabs(high_.x), std::fabs(low_.y),
                                                       std::fabs(high_.y), std::fabs(low_.z), std::fabs(high_.z)}));
            FUZZ_CHECK(p.x >= low_.x - slack && p.x <= high_.x + slack, "x outside the control box");
            FUZZ_CHECK(p.y >= low_.y - slack && p.y <= high_.y + slack, "y outside the control box");
            FUZZ_CHECK(p.z >= low_.z - slack && p.z <= high_.z + slack, "z outside the control box");
        }
        ++vertices;
    }
    void End() override {
        FUZZ_CHECK(open_, "an end without a begin");
        open_ = false;
    }
    // Geometry given since the last end of a bracket: what that end draws must keep to the box
    // of all of it, unless some of it was rational.
    void Expect(bool box, const std::vector<float>& controls, int stride, int count) {
        rational_ |= !box;
        box_ = !rational_;
        for (int i = 0; i < count; ++i) {
            const float* c = controls.data() + static_cast<size_t>(i) * stride;
            low_ = {std::min(low_.x, double{c[0]}), std::min(low_.y, double{c[1]}), std::min(low_.z, double{c[2]})};
            high_ = {std::max(high_.x, double{c[0]}), std::max(high_.y, double{c[1]}), std::max(high_.z, double{c[2]})};
        }
    }
    void Drawn() {
        box_ = rational_ = false;
        low_ = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
        high_ = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    }
    size_t vertices = 0;

private:
    bool open_ = false;
    bool box_ = false;
    bool rational_ = false;
    Point3 low_{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high_{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

// A value of one byte pair: mostly moderate, now and then huge, tiny or not finite.
float Value(FuzzInput& in) {
    const uint8_t kind = in.Byte();
    const int16_t raw = static_cast<int16_t>(in.U16());
    switch (kind % 32) {
    case 0: return raw * 1e30f;
    case 1: return raw * 1e-30f;
    case 2: return kind & 32 ? NAN : INFINITY;
    default: return raw / 256.0f;
    }
}

std::vector<float> Knots(FuzzInput& in, int count) {
    std::vector<float> k(count);
    float at = Value(in) / 16;
    for (int i = 0; i < count; ++i) {
        const uint8_t step = in.Byte();
        // Mostly rising, often repeated, now and then falling.
        if (step >= 250) {
            at -= 1;
        } else if (step % 3 != 0) {
            at += (step % 16) / 8.0f;
        }
        k[i] = at;
    }
    return k;
}

// Control points: x, y, z (and w), positive weights now and then zero or negative.
std::vector<float> Controls(FuzzInput& in, int points, int dimension, int stride) {
    std::vector<float> c(static_cast<size_t>(points) * stride);
    for (int i = 0; i < points; ++i) {
        for (int d = 0; d < dimension; ++d) {
            float v = Value(in);
            if (d == dimension - 1 && dimension != 3) {
                const uint8_t w = in.Byte();
                v = w == 0 ? 0.0f : w == 1 ? -1.0f : w / 64.0f;
            }
            c[static_cast<size_t>(i) * stride + d] = v;
        }
    }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    CheckingSink sink;
    NurbsRenderer renderer;
    renderer.SetSink(&sink);
    const uint8_t setup = in.Byte();
    renderer.SetDisplayMode(setup & 1 ? NurbsDisplayMode::kOutlinePolygon : NurbsDisplayMode::kFill);
    if (setup & 2) renderer.SetSamplingEdge(std::fabs(Value(in)));

    for (int step = 0; step < 8 && !in.Empty(); ++step) {
        const uint8_t what = in.Byte();
        if (what % 4 == 0) {
            // A curve, drawn or used as a trim where one is open.
            const int order = 2 + in.Byte() % 6;
            const int points = order + in.Byte() % 10;
            const bool rational = in.Byte() & 1;
            const int dimension = rational ? 4 : 3;
            const int stride = dimension + in.Byte() % 2;
            const std::vector<float> knots = Knots(in, points + order);
            const std::vector<float> controls = Controls(in, points, dimension, stride);
            sink.Expect(!rational, controls, stride, points);
            if (what & 4) renderer.BeginCurve();
            renderer.Curve(points + order, knots.data(), stride, controls.data(), controls.size(), order,
                           rational ? NurbsCurveKind::kVertex4 : NurbsCurveKind::kVertex3);
            if (what & 8) {
                renderer.EndCurve();
                sink.Drawn();
            }
            continue;
        }
        // A surface with up to three trimming loops.
        const int u_order = 2 + in.Byte() % 4, v_order = 2 + in.Byte() % 4;
        const int nu = u_order + in.Byte() % 5, nv = v_order + in.Byte() % 5;
        const bool rational = in.Byte() & 1;
        const int dimension = rational ? 4 : 3;
        const std::vector<float> u_knots = Knots(in, nu + u_order);
        const std::vector<float> v_knots = Knots(in, nv + v_order);
        const std::vector<float> controls = Controls(in, nu * nv, dimension, dimension);
        sink.Expect(!rational, controls, dimension, nu * nv);
        if (what & 4) renderer.BeginSurface();
        renderer.Surface(nu + u_order, u_knots.data(), nv + v_order, v_knots.data(), nv * dimension, dimension,
                         controls.data(), controls.size(), u_order, v_order, rational);
        const int loops = in.Byte() % 4;
        for (int l = 0; l < loops; ++l) {
            renderer.BeginTrim();
            const int pieces = 1 + in.Byte() % 3;
            for (int p = 0; p < pieces; ++p) {
                const uint8_t kind = in.Byte();
                if (kind & 1) {
                    const int count = 1 + in.Byte() % 12;
                    std::vector<float> pts(2 * static_cast<size_t>(count));
                    for (float& v : pts) v = Value(in);
                    renderer.PwlCurve(count, pts.data(), 2, pts.size(), NurbsCurveKind::kTrim2);
                } else {
                    const int order = 2 + in.Byte() % 4;
                    const int points = order + in.Byte() % 6;
                    const bool trim_rational = kind & 2;
                    const int trim_dimension = trim_rational ? 3 : 2;
                    const std::vector<float> knots = Knots(in, points + order);
                    std::vector<float> pts(static_cast<size_t>(points) * trim_dimension);
                    for (size_t i = 0; i < pts.size(); ++i) {
                        pts[i] = (trim_rational && i % 3 == 2) ? in.Byte() / 64.0f : Value(in);
                    }
                    renderer.Curve(points + order, knots.data(), trim_dimension, pts.data(), pts.size(), order,
                                   trim_rational ? NurbsCurveKind::kTrim3 : NurbsCurveKind::kTrim2);
                }
            }
            if (!(in.Byte() & 8)) renderer.EndTrim();
        }
        if (what & 8) {
            renderer.EndSurface();
            sink.Drawn();
        }
    }
    renderer.EndCurve();
    renderer.EndTrim();
    renderer.EndSurface();
    return 0;
}
