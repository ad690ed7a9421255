// The NURBS renderer of nurbs/ against the platform's native GLU NURBS renderer, both drawn with
// Mesa's off-screen library and compared with an exact picture of the same geometry; the
// exactness of our vertices and normals; the OpenGL state after each drawing; and the time of
// both tessellating 1,000 curves and 100 trimmed surfaces. Built and run natively by
// tools/native-check, never by the Windows build.
//   nurbs_compare [--pictures FOLDER] [--runs N]
#include "nurbs/nurbs_renderer.h"

#include <GL/osmesa.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace nurbs;

namespace {

// Side of the square picture in pixels. The pixel buffer, the viewport, the masks, the
// pixel-centre mapping and the conversion of lengths to pixels for both renderers' sampling all
// use it, so changing it also moves every pixel count printed or compared below.
constexpr int kSize = 512;
// Raised by CHECK alone. It decides the last line printed and the exit code of main.
int g_failures = 0;

// Reports a failure and carries on, so one run shows all of them. The message arguments are
// evaluated only when the condition is false. The do/while makes the macro a single statement,
// usable in an unbraced if.
#define CHECK(cond, ...)                                                    \
    do {                                                                    \
        if (!(cond)) {                                                      \
            std::printf("FAILED %s:%d: ", __FILE__, __LINE__);              \
            std::printf(__VA_ARGS__);                                       \
            std::printf("\n");                                              \
            ++g_failures;                                                   \
        }                                                                   \
    } while (0)

// ---- The geometry, as the calls that give it -------------------------------------------------

struct CurveSpec {
    // Must number the control points plus the order: Cubic() has 6 points of order 4 and so 10
    // knots, and a circle has 9 points of order 3 and so 12.
    std::vector<float> knots;
    // Packed floats, `stride` of them from one point to the next. When `rational` is set, the
    // coordinates are already multiplied by the weight, which comes last in each point.
    std::vector<float> controls;
    int stride = 3;
    int order = 4;
    bool rational = false;
};

// One piece of a trimming loop: a polyline (u, v pairs) or a NURBS curve of stride 2 or 3.
struct TrimPieceSpec {
    // Selects which field Play reads: `points` when true, `curve` when false. The other stays
    // empty.
    bool linear = true;
    std::vector<float> points;
    CurveSpec curve;
};

// Control points run with v fastest. Strides count floats: Cylinder() has 2 points along v of 4
// floats each, so v_stride is 4 and u_stride is 8.
struct SurfaceSpec {
    std::vector<float> u_knots, v_knots, controls;
    int u_stride = 0, v_stride = 0, u_order = 0, v_order = 0;
    bool rational = false;
    // One inner vector is one closed loop, made of pieces joined end to end. The direction
    // matters: the part of the surface to the left of a loop is kept, so an outer boundary runs
    // counterclockwise and a hole clockwise.
    std::vector<std::vector<TrimPieceSpec>> trims;
};

// Filled by position in the case table of main, curves first and then surfaces, so the order of
// the two fields matters there.
struct Scene {
    std::vector<CurveSpec> curves;
    std::vector<SurfaceSpec> surfaces;
};

// The calls of a NURBS interface, made by either renderer.
class NurbsApi {
public:
    virtual ~NurbsApi() = default;
    virtual void BeginCurve() = 0;
    // Serves for both drawn curves and trimming pieces. `trim` says which, because the two need
    // different map types for the same kind of data.
    virtual void Curve(const CurveSpec& c, bool trim) = 0;
    virtual void EndCurve() = 0;
    virtual void BeginSurface() = 0;
    virtual void Surface(const SurfaceSpec& s) = 0;
    virtual void BeginTrim() = 0;
    virtual void Pwl(const std::vector<float>& points) = 0;
    virtual void EndTrim() = 0;
    virtual void EndSurface() = 0;
};

// Sends a scene to either renderer as the identical sequence of calls, so that differences in the
// result come from the renderers. The order is the one the GLU interface requires: the surface
// comes before its trims, each loop has its own begin and end, and everything lies inside the
// surface's begin and end.
void Play(const Scene& scene, NurbsApi* api) {
    for (const CurveSpec& c : scene.curves) {
        api->BeginCurve();
        api->Curve(c, false);
        api->EndCurve();
    }
    for (const SurfaceSpec& s : scene.surfaces) {
        api->BeginSurface();
        api->Surface(s);
        for (const auto& loop : s.trims) {
            api->BeginTrim();
            for (const TrimPieceSpec& piece : loop) {
                if (piece.linear) {
                    api->Pwl(piece.points);
                } else {
                    api->Curve(piece.curve, true);
                }
            }
            api->EndTrim();
        }
        api->EndSurface();
    }
}

// The native GLU renderer, drawing (or, in tessellator mode, calling back).
class GluApi final : public NurbsApi {
public:
    // The path-length method takes the tolerance as the longest allowed edge in pixels, which
    // libGLU works out from the current matrices and viewport. A view must therefore be set by
    // Picture::Start before anything is played, even in tessellator mode, where the vertices go to
    // callbacks and nothing is drawn.
    explicit GluApi(float tolerance, bool tessellator = false) : nurbs_(gluNewNurbsRenderer()) {
        gluNurbsProperty(nurbs_, GLU_SAMPLING_METHOD, GLU_PATH_LENGTH);
        gluNurbsProperty(nurbs_, GLU_SAMPLING_TOLERANCE, tolerance);
        gluNurbsProperty(nurbs_, GLU_CULLING, GL_FALSE);
        gluNurbsProperty(nurbs_, GLU_DISPLAY_MODE, GLU_FILL);
        if (tessellator) gluNurbsProperty(nurbs_, GLU_NURBS_MODE, GLU_NURBS_TESSELLATOR);
    }
    ~GluApi() override { gluDeleteNurbsRenderer(nurbs_); }
    GLUnurbs* Get() { return nurbs_; }

    void BeginCurve() override { gluBeginCurve(nurbs_); }
    void Curve(const CurveSpec& c, bool trim) override {
        const GLenum type = trim ? (c.rational ? GLU_MAP1_TRIM_3 : GLU_MAP1_TRIM_2)
                                 : (c.rational ? GL_MAP1_VERTEX_4 : GL_MAP1_VERTEX_3);
        // The GLU functions take non-const pointers, hence the casts here and in the calls below.
        gluNurbsCurve(nurbs_, static_cast<GLint>(c.knots.size()), const_cast<float*>(c.knots.data()), c.stride,
                      const_cast<float*>(c.controls.data()), c.order, type);
    }
    void EndCurve() override { gluEndCurve(nurbs_); }
    void BeginSurface() override { gluBeginSurface(nurbs_); }
    void Surface(const SurfaceSpec& s) override {
        gluNurbsSurface(nurbs_, static_cast<GLint>(s.u_knots.size()), const_cast<float*>(s.u_knots.data()),
                        static_cast<GLint>(s.v_knots.size()), const_cast<float*>(s.v_knots.data()), s.u_stride,
                        s.v_stride, const_cast<float*>(s.controls.data()), s.u_order, s.v_order,
                        s.rational ? GL_MAP2_VERTEX_4 : GL_MAP2_VERTEX_3);
    }
    void BeginTrim() override { gluBeginTrim(nurbs_); }
    void Pwl(const std::vector<float>& p) override {
        // The vector holds u, v pairs, so the number of points is half its size: the 10 floats of
        // OuterLoop() are 5 points, the last repeating the first to close the loop.
        gluPwlCurve(nurbs_, static_cast<GLint>(p.size() / 2), const_cast<float*>(p.data()), 2, GLU_MAP1_TRIM_2);
    }
    void EndTrim() override { gluEndTrim(nurbs_); }
    void EndSurface() override { gluEndSurface(nurbs_); }

private:
    GLUnurbs* nurbs_;
};

// Ours, into any sink.
class OurApi final : public NurbsApi {
public:
    // The sink is handed over as a pointer and receives the output while the scene plays. Callers
    // declare it before the OurApi, so that it is destroyed after it. `edge` is a length in the
    // units of the geometry, not in pixels; only the dense reference pictures give one, and the
    // others take the default.
    explicit OurApi(NurbsSink* sink, double edge = 0.0) {
        renderer_.SetSink(sink);
        renderer_.SetSamplingEdge(edge);
    }
    void BeginCurve() override { renderer_.BeginCurve(); }
    void Curve(const CurveSpec& c, bool trim) override {
        const NurbsCurveKind kind = trim ? (c.rational ? NurbsCurveKind::kTrim3 : NurbsCurveKind::kTrim2)
                                         : (c.rational ? NurbsCurveKind::kVertex4 : NurbsCurveKind::kVertex3);
        // Unlike the GLU call, this one also passes the total number of control floats beside the
        // pointer.
        renderer_.Curve(static_cast<int>(c.knots.size()), c.knots.data(), c.stride, c.controls.data(),
                        c.controls.size(), c.order, kind);
    }
    void EndCurve() override { renderer_.EndCurve(); }
    void BeginSurface() override { renderer_.BeginSurface(); }
    void Surface(const SurfaceSpec& s) override {
        renderer_.Surface(static_cast<int>(s.u_knots.size()), s.u_knots.data(), static_cast<int>(s.v_knots.size()),
                          s.v_knots.data(), s.u_stride, s.v_stride, s.controls.data(), s.controls.size(),
                          s.u_order, s.v_order, s.rational);
    }
    void BeginTrim() override { renderer_.BeginTrim(); }
    void Pwl(const std::vector<float>& p) override {
        renderer_.PwlCurve(static_cast<int>(p.size() / 2), p.data(), 2, p.size(), NurbsCurveKind::kTrim2);
    }
    void EndTrim() override { renderer_.EndTrim(); }
    void EndSurface() override { renderer_.EndSurface(); }

private:
    NurbsRenderer renderer_;
};

// Our output into immediate-mode OpenGL.
class GlSink final : public NurbsSink {
public:
    void Begin(NurbsPrimitive p) override {
        // Indexed by the value of the enumerator, so the entries must stay in the order in which
        // NurbsPrimitive declares its values.
        static const GLenum modes[] = {GL_LINE_STRIP, GL_LINES, GL_TRIANGLES, GL_TRIANGLE_STRIP};
        glBegin(modes[static_cast<int>(p)]);
    }
    void Vertex(const Point3& p, const Point3* n) override {
        // The normal has to come first: glVertex takes whatever normal is current at that moment.
        if (n != nullptr) glNormal3d(n->x, n->y, n->z);
        glVertex3d(p.x, p.y, p.z);
    }
    void End() override { glEnd(); }
};

// Adds up what it receives, as the timed libGLU callbacks do, so that both sides do the same.
struct Tally {
    size_t vertices = 0;
    double sum = 0;
};
// Global because the vertex and normal callbacks registered in main receive nothing but a float
// pointer. Each timed libGLU run clears it first, so after the runs it holds the count of the last
// one.
Tally g_glu_tally;

// Receives what our renderer makes during the timed runs without drawing it, as the counterpart of
// libGLU's tessellator mode.
class TallySink final : public NurbsSink {
public:
    void Begin(NurbsPrimitive) override {}
    void Vertex(const Point3& p, const Point3* n) override {
        ++tally.vertices;
        tally.sum += p.x + p.y + p.z;
        if (n != nullptr) tally.sum += n->x + n->y + n->z;
    }
    void End() override {}
    Tally tally;
};

// Keeps every vertex and normal.
class CollectSink final : public NurbsSink {
public:
    void Begin(NurbsPrimitive) override { ++primitives; }
    void Vertex(const Point3& p, const Point3* n) override {
        positions.push_back(p);
        // A vertex without a normal still adds an entry, so that positions[i] and normals[i]
        // always belong together. The zero vector also makes the angle checks in main fail, since
        // its dot product of 0 reads as 90 degrees.
        normals.push_back(n != nullptr ? *n : Point3{0, 0, 0});
    }
    void End() override {}
    std::vector<Point3> positions, normals;
    size_t primitives = 0;
};

// ---- The geometry --------------------------------------------------------------------------

std::vector<float> CircleKnots() { return {0, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1, 1}; }

// The circle of radius r about (cx, cy), homogeneous; z (when `with_z`) is 0.
std::vector<float> CircleControls(double cx, double cy, double r, bool with_z, bool clockwise = false) {
    // The nine points go round the square about the circle. Even ones touch the circle and weigh
    // 1; odd ones are the corners and weigh cos 45° = 0.7071, which makes each quarter an exact
    // arc. For centre (0.5, 0.5) and radius 0.3, point 1 is the corner (0.8, 0.8), stored as
    // 0.5657, 0.5657, 0.7071.
    const double h = std::sqrt(0.5);
    const double xy[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    std::vector<float> out;
    for (int i = 0; i < 9; ++i) {
        const double w = i % 2 == 0 ? 1.0 : h;
        // Mirroring y reverses the direction of travel while the start stays at (cx + r, cy).
        const double y = clockwise ? -xy[i][1] : xy[i][1];
        out.push_back(static_cast<float>((cx + r * xy[i][0]) * w));
        out.push_back(static_cast<float>((cy + r * y) * w));
        if (with_z) out.push_back(0.0f);
        out.push_back(static_cast<float>(w));
    }
    return out;
}

CurveSpec Circle() { return {CircleKnots(), CircleControls(0, 0, 1, true), 4, 3, true}; }

CurveSpec Cubic() {
    return {{0, 0, 0, 0, 0.3f, 0.55f, 1, 1, 1, 1},
            {-1, -0.8f, 0, -0.9f, 0.9f, 0, -0.2f, 1.0f, 0, 0.2f, -1.0f, 0, 0.9f, -0.9f, 0, 1, 0.8f, 0},
            3, 4, false};
}

// The planar square [0, 1]^2 in z = 0 as a bilinear patch.
SurfaceSpec UnitSquare() {
    SurfaceSpec s;
    s.u_knots = s.v_knots = {0, 0, 1, 1};
    // The x coordinate grows with u and y with v, so a surface point (u, v) is simply (x, y) and
    // the trims can be checked directly against vertex positions. It also makes the exact normal
    // +z.
    s.controls = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    s.u_stride = 6;
    s.v_stride = 3;
    s.u_order = s.v_order = 2;
    return s;
}

// The points must repeat the first one at the end. Their order gives the direction, which decides
// the side that is kept.
std::vector<TrimPieceSpec> PwlLoop(std::vector<float> points) { return {{true, std::move(points), {}}}; }
std::vector<TrimPieceSpec> OuterLoop() { return PwlLoop({0, 0, 1, 0, 1, 1, 0, 1, 0, 0}); }
// Clockwise cuts a hole inside an outer loop. Counterclockwise, as the only loop, keeps just the
// disc.
std::vector<TrimPieceSpec> CircleLoop(double cx, double cy, double r, bool clockwise) {
    TrimPieceSpec p;
    p.linear = false;
    p.curve = {CircleKnots(), CircleControls(cx, cy, r, false, clockwise), 3, 3, true};
    return {p};
}

// A cylinder of radius 1, height 2 about z.
SurfaceSpec Cylinder() {
    SurfaceSpec s;
    s.u_knots = CircleKnots();
    s.v_knots = {0, 0, 1, 1};
    const std::vector<float> c = CircleControls(0, 0, 1, false);
    for (int i = 0; i < 9; ++i) {
        for (float z : {-1.0f, 1.0f}) {
            // The controls come in threes: x and y already multiplied by the weight, then the
            // weight. The height has to be multiplied too, or the corner points would pull the
            // surface out of the cylinder's straight shape.
            const float w = c[3 * i + 2];
            s.controls.insert(s.controls.end(), {c[3 * i], c[3 * i + 1], z * w, w});
        }
    }
    s.u_stride = 8;
    s.v_stride = 4;
    s.u_order = 3;
    s.v_order = 2;
    s.rational = true;
    return s;
}

// A bicubic wave over [0, 1]^2 (5 x 5 control points), as a view from above shows it.
SurfaceSpec Wave(double phase) {
    SurfaceSpec s;
    s.u_knots = s.v_knots = {0, 0, 0, 0, 0.5f, 1, 1, 1, 1};
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const double x = i / 4.0, y = j / 4.0;
            s.controls.push_back(static_cast<float>(x + 0.06 * std::sin(7 * y + phase)));
            s.controls.push_back(static_cast<float>(y + 0.06 * std::cos(5 * x + phase)));
            s.controls.push_back(static_cast<float>(0.3 * std::sin(3 * x + 2 * y + phase)));
        }
    }
    s.u_stride = 15;
    s.v_stride = 3;
    s.u_order = s.v_order = 4;
    return s;
}

// ---- Pictures ------------------------------------------------------------------------------

struct View {
    double x0, x1, y0, y1;
    double tilt = 0;  // degrees about x, for the cylinder
};

// Owns the off-screen context, which stays current from construction on. Every OpenGL and libGLU
// call in main depends on it, so it is created before them and lives to the end of main. Start
// prepares a cleared view, the caller draws, and Mask reads the result.
class Picture {
public:
    Picture() : pixels_(kSize * kSize * 4) {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        // OpenGL draws straight into this vector's storage, so it must not be resized while the
        // context lives.
        if (context_ == nullptr || !OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, kSize, kSize)) {
            std::printf("FAILED: no off-screen context\n");
            std::exit(1);
        }
    }
    // The destructor's body runs before the members are destroyed, so the context goes while its
    // pixel buffer still exists.
    ~Picture() { OSMesaDestroyContext(context_); }

    // Leaves the matrix mode at GL_MODELVIEW and sets both matrices afresh, so nothing carries
    // over from the previous drawing's view. The enabled capabilities are not touched.
    void Start(const View& v) {
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(v.x0, v.x1, v.y0, v.y1, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotated(v.tilt, 1, 0, 0);
        glColor3ub(255, 255, 255);
    }
    // The covered pixels after drawing.
    std::vector<uint8_t> Mask() {
        // Drawing has to be finished before the buffer is read.
        glFinish();
        std::vector<uint8_t> m(kSize * kSize);
        // Drawing is white on black, so the red byte alone decides. Entries are exactly 0 or 1,
        // which lets Count add them up. Row 0 is the bottom of the picture.
        for (int i = 0; i < kSize * kSize; ++i) m[i] = pixels_[4 * i] > 127;
        return m;
    }

private:
    OSMesaContext context_;
    std::vector<uint8_t> pixels_;
};

// Counts the pixels covered in one mask and not in the other. Both must have the same size, since
// only the first one's is used as the limit.
size_t Differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

size_t Count(const std::vector<uint8_t>& a) {
    size_t n = 0;
    for (uint8_t p : a) n += p;
    return n;
}

// Does nothing without a folder, and quietly skips a file that cannot be opened, so pictures never
// affect the outcome of the checks.
void WritePgm(const std::string& folder, const std::string& name, const std::vector<uint8_t>& m) {
    if (folder.empty()) return;
    FILE* f = std::fopen((folder + "/" + name + ".pgm").c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P5 %d %d 255\n", kSize, kSize);
    // PGM stores the top row first while the masks start at the bottom, so the rows are written in
    // reverse.
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; ++x) std::fputc(m[y * kSize + x] ? 255 : 0, f);
    }
    std::fclose(f);
}

// The OpenGL state a NURBS drawing may not leave changed.
struct GlState {
    GLboolean caps[10];
    GLint polygon_mode[2];
    GLint matrix_mode;
    bool operator==(const GlState& o) const {
        return std::memcmp(caps, o.caps, sizeof caps) == 0 && polygon_mode[0] == o.polygon_mode[0] &&
               polygon_mode[1] == o.polygon_mode[1] && matrix_mode == o.matrix_mode;
    }
};
// Entry i here, in kCapNames and in GlState::caps describe the same capability. A new one needs
// all three arrays and the loops up to 10 extended.
const GLenum kCaps[10] = {GL_MAP1_VERTEX_3, GL_MAP1_VERTEX_4, GL_MAP2_VERTEX_3, GL_MAP2_VERTEX_4, GL_MAP2_NORMAL,
                          GL_AUTO_NORMAL,   GL_NORMALIZE,     GL_CULL_FACE,     GL_LIGHTING,      GL_DEPTH_TEST};
const char* const kCapNames[10] = {"MAP1_VERTEX_3", "MAP1_VERTEX_4", "MAP2_VERTEX_3", "MAP2_VERTEX_4", "MAP2_NORMAL",
                                   "AUTO_NORMAL",   "NORMALIZE",     "CULL_FACE",     "LIGHTING",      "DEPTH_TEST"};
GlState ReadState() {
    GlState s{};
    for (int i = 0; i < 10; ++i) s.caps[i] = glIsEnabled(kCaps[i]);
    glGetIntegerv(GL_POLYGON_MODE, s.polygon_mode);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
    return s;
}
// Gives each change a leading space, with + for switched on and - for switched off, for example "
// +AUTO_NORMAL -LIGHTING", so the text can directly follow a colon.
std::string StateChange(const GlState& before, const GlState& after) {
    std::string out;
    for (int i = 0; i < 10; ++i) {
        if (before.caps[i] != after.caps[i]) out += std::string(after.caps[i] ? " +" : " -") + kCapNames[i];
    }
    if (before.polygon_mode[0] != after.polygon_mode[0]) out += " polygon-mode";
    if (before.matrix_mode != after.matrix_mode) out += " matrix-mode";
    return out.empty() ? " none" : out;
}

struct Case {
    // Heads the row in the table, appears in failure messages and forms the names of the written
    // pictures.
    const char* name;
    Scene scene;
    View view;
    // The exact picture: a test of each pixel centre, or (null) our renderer sampled so densely
    // that its chords lie far below a pixel.
    std::function<bool(double x, double y)> inside;
};

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    int runs = 11;
    // Options come in pairs of name and value. A last name without a value is ignored, and so is
    // an unknown pair.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pictures") == 0) folder = argv[i + 1];
        // At least one run is needed because the median, minimum and maximum below read an element
        // without checking for an empty list. Text that is not a number gives 0 and so 1 run.
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    Picture picture;

    // The vertex checks further down pick the three flat, trimmed cases by index, 2 to 4. Add new
    // cases at the end, or adjust those indices.
    std::vector<Case> cases;
    cases.push_back({"circle curve", {{Circle()}, {}}, {-1.1, 1.1, -1.1, 1.1}, nullptr});
    cases.push_back({"cubic curve", {{Cubic()}, {}}, {-1.1, 1.1, -1.1, 1.1}, nullptr});
    {
        SurfaceSpec s = UnitSquare();
        s.trims = {OuterLoop(), PwlLoop({0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f, 0.25f})};
        cases.push_back({"square hole", {{}, {s}}, {-0.05, 1.05, -0.05, 1.05}, [](double x, double y) {
                             const bool square = x > 0 && x < 1 && y > 0 && y < 1;
                             const bool hole = x > 0.25 && x < 0.75 && y > 0.25 && y < 0.75;
                             return square && !hole;
                         }});
    }
    {
        SurfaceSpec s = UnitSquare();
        s.trims = {OuterLoop(), CircleLoop(0.5, 0.5, 0.3, true)};
        cases.push_back({"circular hole", {{}, {s}}, {-0.05, 1.05, -0.05, 1.05}, [](double x, double y) {
                             return x > 0 && x < 1 && y > 0 && y < 1 && std::hypot(x - 0.5, y - 0.5) > 0.3;
                         }});
    }
    {
        SurfaceSpec s = UnitSquare();
        s.trims = {CircleLoop(0.5, 0.5, 0.45, false)};
        cases.push_back({"circular disc", {{}, {s}}, {-0.05, 1.05, -0.05, 1.05},
                         [](double x, double y) { return std::hypot(x - 0.5, y - 0.5) < 0.45; }});
    }
    cases.push_back({"cylinder", {{}, {Cylinder()}}, {-1.2, 1.2, -1.2, 1.2, 60}, nullptr});
    {
        SurfaceSpec s = Wave(0.3);
        s.trims = {OuterLoop(), CircleLoop(0.45, 0.55, 0.25, true)};
        cases.push_back({"trimmed wave", {{}, {s}}, {-0.1, 1.1, -0.1, 1.1}, nullptr});
    }

    // ---- Pictures: ours, libGLU's at the tolerance the block sets (75 pixels) and at a fine
    // one, each against the exact picture.
    std::printf("picture differences from the exact picture, in pixels of %dx%d:\n", kSize, kSize);
    std::printf("  %-16s %8s %8s %10s %10s %14s\n", "case", "covered", "ours", "libGLU 75", "libGLU 10",
                "libGLU leaves");
    size_t total_ours = 0, total_glu = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> exact;
        picture.Start(c.view);
        if (c.inside) {
            exact.assign(kSize * kSize, 0);
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    // Maps the centre of a pixel into the view. With x from -0.05 to 1.05, pixel
                    // 256 lies at -0.05 + 1.1 * 256.5 / 512 = 0.5011. Row 0 maps to the bottom, as
                    // in Picture::Mask.
                    const double px = c.view.x0 + (c.view.x1 - c.view.x0) * (x + 0.5) / kSize;
                    const double py = c.view.y0 + (c.view.y1 - c.view.y0) * (y + 0.5) / kSize;
                    exact[y * kSize + x] = c.inside(px, py);
                }
            }
        } else {
            GlSink sink;
            // The edge is a twentieth of a pixel in the units of the view: for one 2.2 wide, 2.2 /
            // 512 / 20 = 0.000215.
            OurApi dense(&sink, (c.view.x1 - c.view.x0) / kSize / 20);
            Play(c.scene, &dense);
            exact = picture.Mask();
        }

        picture.Start(c.view);
        // Read after Start, so that only what the drawing itself changes shows up as a difference.
        GlState before = ReadState();
        GlSink sink;
        OurApi ours(&sink);
        Play(c.scene, &ours);
        GlState after = ReadState();
        CHECK(before == after, "%s: our drawing changed the state:%s", c.name, StateChange(before, after).c_str());
        CHECK(glGetError() == GL_NO_ERROR, "%s: an OpenGL error after our drawing", c.name);
        const std::vector<uint8_t> our_mask = picture.Mask();

        size_t glu_diff[2];
        std::string glu_change;
        for (int t = 0; t < 2; ++t) {
            picture.Start(c.view);
            before = ReadState();
            GluApi glu(t == 0 ? 75.0f : 10.0f);
            Play(c.scene, &glu);
            after = ReadState();
            // What libGLU leaves changed is only reported in the table, whereas a change by our
            // renderer fails the check above.
            if (t == 0) glu_change = StateChange(before, after);
            const std::vector<uint8_t> m = picture.Mask();
            glu_diff[t] = Differ(m, exact);
            if (t == 0) WritePgm(folder, std::string(c.name) + "-glu", m);
            // Put back what libGLU left, so that the next drawing starts alike.
            for (int i = 0; i < 10; ++i) {
                // Needed because Start does not reset capabilities: one left switched on would
                // change the starting state of the next drawing, ours included.
                if (before.caps[i]) {
                    glEnable(kCaps[i]);
                } else {
                    glDisable(kCaps[i]);
                }
            }
        }
        WritePgm(folder, std::string(c.name) + "-exact", exact);
        WritePgm(folder, std::string(c.name) + "-ours", our_mask);
        const size_t our_diff = Differ(our_mask, exact);
        total_ours += our_diff;
        total_glu += glu_diff[0];
        std::printf("  %-16s %8zu %8zu %10zu %10zu %14s\n", c.name, Count(exact), our_diff, glu_diff[0], glu_diff[1],
                    glu_change.c_str());
        // Only the coarser libGLU setting is the bar to meet. The finer one is printed for
        // comparison.
        CHECK(our_diff <= glu_diff[0], "%s: ours is farther from the exact picture than libGLU's", c.name);
        if (c.inside) {
            // Filled areas within 1 % of the exact area.
            const double exact_area = static_cast<double>(Count(exact));
            // For the square hole the exact area is 0.75 of a unit square at about 465 pixels a
            // unit, some 162,500 pixels, so about 1,600 may be missing or extra. This catches a
            // hole that is filled or a wrong side that is kept, even if libGLU does no better.
            CHECK(std::fabs(Count(our_mask) - exact_area) <= 0.01 * exact_area, "%s: area %zu against %.0f", c.name,
                  Count(our_mask), exact_area);
        }
    }
    std::printf("  all cases: ours %zu pixels off, libGLU (75) %zu\n", total_ours, total_glu);

    // ---- Vertices and normals against the exact geometry.
    double worst_position = 0, worst_angle = 0, worst_trim = 0;
    {
        CollectSink sink;
        OurApi api(&sink);
        Play({{Circle()}, {}}, &api);
        // Every vertex of a unit circle has to lie at distance 1 from the origin, however coarse
        // the sampling, because only the chords between vertices may leave the curve.
        for (const Point3& p : sink.positions) worst_position = std::max(worst_position, std::fabs(std::hypot(p.x, p.y) - 1));
    }
    {
        CollectSink sink;
        OurApi api(&sink);
        Play({{}, {Cylinder()}}, &api);
        for (size_t i = 0; i < sink.positions.size(); ++i) {
            const Point3& p = sink.positions[i];
            const Point3& n = sink.normals[i];
            const double r = std::hypot(p.x, p.y);
            worst_position = std::max(worst_position, std::fabs(r - 1));
            // The cosine between the normal and the outward radius, given a normal of unit length.
            // A normal pointing inwards gives -1 and so 180 degrees, which means the direction is
            // checked as well as the slope.
            const double c = (n.x * p.x + n.y * p.y) / r;
            // Rounding can lift the cosine slightly above 1, where acos would return NaN and
            // std::max would drop the vertex from the result.
            worst_angle = std::max(worst_angle, std::acos(std::min(1.0, c)) * 180 / std::numbers::pi);
        }
    }
    for (size_t k = 2; k <= 4; ++k) {
        CollectSink sink;
        OurApi api(&sink);
        Play(cases[k].scene, &api);
        for (size_t i = 0; i < sink.positions.size(); ++i) {
            const Point3& p = sink.positions[i];
            const Point3& n = sink.normals[i];
            worst_position = std::max(worst_position, std::fabs(p.z));
            worst_angle = std::max(worst_angle, std::acos(std::min(1.0, n.z)) * 180 / std::numbers::pi);
            // On the kept side of the trims, to within 1e-6.
            if (k == 2) {
                // Distance to the nearest side, positive only within the hole. A vertex at (0.3,
                // 0.5) gives 0.05 and fails; one on the edge at (0.25, 0.5) gives 0 and passes.
                const double inside = std::min({p.x - 0.25, 0.75 - p.x, p.y - 0.25, 0.75 - p.y});
                CHECK(inside < 1e-6, "a vertex inside the square hole");
            }
            // Positive when a vertex has strayed into the hole, and in the next line when it has
            // left the disc. The maximum starts at 0, so vertices on the kept side do not count.
            if (k == 3) worst_trim = std::max(worst_trim, 0.3 - std::hypot(p.x - 0.5, p.y - 0.5));
            if (k == 4) worst_trim = std::max(worst_trim, std::hypot(p.x - 0.5, p.y - 0.5) - 0.45);
        }
    }
    std::printf("our vertices: farthest %.3g from the exact geometry; normals within %.3g degrees\n", worst_position,
                worst_angle);
    // A vertex where a trimming chord crosses a grid line lies off the exact trimming curve by
    // at most the chord's height.
    std::printf("our trimmed vertices: at most %.3g across the exact circular trims\n", worst_trim);
    CHECK(worst_position <= 1e-6, "vertices off by %.3g", worst_position);
    CHECK(worst_trim <= 2e-4, "trimmed vertices %.3g across the trims", worst_trim);
    CHECK(worst_angle <= 0.01, "normals off by %.3g degrees", worst_angle);

    // ---- Speed: 1,000 curves and 100 trimmed surfaces, tessellated into vertex lists by both.
    Scene bench;
    for (int i = 0; i < 1000; ++i) {
        CurveSpec c = i % 2 == 0 ? Circle() : Cubic();
        // Shifts each control value by 0 to 0.012 in a pattern that depends on the curve, so the
        // curves are not all copies of two. For curve 1, value 0 moves by 7 % 13 = 7 thousandths.
        // The circles' weights shift too, so these are no longer exact circles.
        for (size_t k = 0; k < c.controls.size(); ++k) c.controls[k] += 0.001f * static_cast<float>((i * 7 + k) % 13);
        bench.curves.push_back(c);
    }
    for (int i = 0; i < 100; ++i) {
        SurfaceSpec s = Wave(0.1 * i);
        s.trims = {OuterLoop(), CircleLoop(0.3 + 0.004 * i, 0.5, 0.2, true), PwlLoop({0.7f, 0.2f, 0.7f, 0.8f, 0.85f, 0.8f, 0.85f, 0.2f, 0.7f, 0.2f})};
        bench.surfaces.push_back(s);
    }
    // libGLU samples in pixels: a view of [-1.1, 1.1] in 512 pixels, where our edge (1/200 of
    // a unit square's diagonal, 1/200 of a circle's box diagonal) is about 1.7 to 3.3 pixels;
    // libGLU gets the tolerance that gives its edges the same length in the circle's case.
    const float glu_tolerance = static_cast<float>(2 * std::sqrt(8.0) / 200 / 2.2 * kSize / 2);
    View bench_view{-1.1, 1.1, -1.1, 1.1};
    // Nothing is drawn in the timed runs, but libGLU needs the view to measure its edges in
    // pixels.
    picture.Start(bench_view);
    std::vector<double> ours_ms, glu_ms;
    size_t our_vertices = 0;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool ours_first = r % 2 == 0;
            // Swaps the order each round, so that going first or second favours neither side. In
            // round 0 ours runs at side 0; in round 1 libGLU does, and ours follows at side 1.
            const bool run_ours = (side == 0) == ours_first;
            const auto start = std::chrono::steady_clock::now();
            // The objects live inside these branches, so the time taken includes creating and
            // destroying each renderer and not just the tessellation.
            if (run_ours) {
                TallySink sink;
                OurApi api(&sink);
                Play(bench, &api);
                our_vertices = sink.tally.vertices;
            } else {
                g_glu_tally = {};
                GluApi api(glu_tolerance, true);
                // The unary plus turns the lambda, which captures nothing, into a plain function
                // pointer that can be cast to the callback type GLU expects.
                gluNurbsCallback(api.Get(), GLU_NURBS_VERTEX, reinterpret_cast<_GLUfuncptr>(+[](GLfloat* p) {
                                     ++g_glu_tally.vertices;
                                     g_glu_tally.sum += p[0] + p[1] + p[2];
                                 }));
                gluNurbsCallback(api.Get(), GLU_NURBS_NORMAL, reinterpret_cast<_GLUfuncptr>(+[](GLfloat* n) {
                                     g_glu_tally.sum += n[0] + n[1] + n[2];
                                 }));
                Play(bench, &api);
            }
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            (run_ours ? ours_ms : glu_ms).push_back(ms);
        }
    }
    // Accuracy of both at these settings, as pictures of the whole set against the dense one.
    picture.Start(bench_view);
    {
        GlSink sink;
        OurApi dense(&sink, 2.2 / kSize / 20);
        Play(bench, &dense);
    }
    const std::vector<uint8_t> bench_exact = picture.Mask();
    picture.Start(bench_view);
    {
        GlSink sink;
        OurApi api(&sink);
        Play(bench, &api);
    }
    // The whole set shares one picture, so an error counts only where no other shape covers the
    // same pixel.
    const size_t bench_ours = Differ(picture.Mask(), bench_exact);
    picture.Start(bench_view);
    {
        // Without tessellator mode this renderer draws, at the tolerance used in the timed runs,
        // and leaves g_glu_tally as the last timed run set it.
        GluApi api(glu_tolerance);
        Play(bench, &api);
    }
    const size_t bench_glu = Differ(picture.Mask(), bench_exact);
    std::vector<double> ratios;
    // Each round adds one time to either list, so equal indices belong to the same round. Taking
    // the ratio per round cancels slow spells of the machine that hit both sides.
    for (size_t i = 0; i < ours_ms.size(); ++i) ratios.push_back(ours_ms[i] / glu_ms[i]);
    // Takes its argument by value because it sorts, and the original order must survive for
    // pairing the rounds. With 11 values it returns the sixth; with an even number, the upper of
    // the two in the middle.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto low = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    auto high = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("speed, 1000 curves and 100 trimmed surfaces, %d alternating runs (median, min-max):\n", runs);
    std::printf("  ours   %.2f ms (%.2f-%.2f), %zu vertices, %zu pixels off the exact picture\n", median(ours_ms),
                low(ours_ms), high(ours_ms), our_vertices, bench_ours);
    std::printf("  libGLU %.2f ms (%.2f-%.2f), %zu vertices, %zu pixels off (path length %.2f pixels)\n",
                median(glu_ms), low(glu_ms), high(glu_ms), g_glu_tally.vertices, bench_glu, glu_tolerance);
    std::printf("  ratio ours/libGLU %.2f (%.2f-%.2f)\n", median(ratios), low(ratios), high(ratios));
    CHECK(bench_ours <= bench_glu, "ours less accurate than libGLU in the speed set");
    CHECK(median(ratios) <= 1.5, "ours takes %.2f times libGLU's time", median(ratios));

    std::printf(g_failures == 0 ? "nurbs_compare: all checks passed\n" : "nurbs_compare: %d checks failed\n", g_failures);
    // A nonzero exit code tells the calling script that at least one check failed.
    return g_failures == 0 ? 0 : 1;
}
