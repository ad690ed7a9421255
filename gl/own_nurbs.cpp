/*
 * Implements the GLU NURBS entry points on top of nurbs::NurbsRenderer and installs them in a
 * table when the platform cannot create a renderer. A GLUnurbs handle here is really the address
 * of an OwnRenderer, recorded in a locked set that each call consults before casting it back.
 * Curve and surface calls work out how many control floats the caller's layout covers and pass
 * them on; the resulting primitives come back through TableSink to the GL table in use at that
 * moment.
 */
#include "gl/own_nurbs.h"

#include "nurbs/nurbs_renderer.h"

#include <cstddef>
#include <mutex>
#include <new>
#include <set>

namespace gl {
namespace {

// Our tessellation into the table in use.
class TableSink final : public nurbs::NurbsSink {
public:
    void Begin(nurbs::NurbsPrimitive primitive) override {
        // Indexed by the value of NurbsPrimitive, so the order here must follow that enumeration.
        static const GLenum kModes[] = {GL_LINE_STRIP, GL_LINES, GL_TRIANGLES, GL_TRIANGLE_STRIP};
        glBegin(kModes[static_cast<int>(primitive)]);
    }
    void Vertex(const nurbs::Point3& p, const nurbs::Point3* n) override {
        // The normal goes first because glVertex takes the normal current at that time. Without
        // one, the current normal is left as it was.
        if (n != nullptr) glNormal3f(static_cast<GLfloat>(n->x), static_cast<GLfloat>(n->y), static_cast<GLfloat>(n->z));
        glVertex3d(p.x, p.y, p.z);
    }
    void End() override { glEnd(); }
};

// The sink is declared before the renderer so that it is built first and destroyed last, keeping
// the address given to SetSink good for the renderer's whole life. Moving the object would break
// that address.
struct OwnRenderer {
    OwnRenderer() { renderer.SetSink(&sink); }
    TableSink sink;
    nurbs::NurbsRenderer renderer;
};

// The renderers handed out and not yet deleted, so that a platform renderer is never taken for
// one of ours.
std::mutex g_mutex;
std::set<GLUnurbs*>& Live() {
    static std::set<GLUnurbs*> live;
    return live;
}

// Looks the handle up by address without reading through it, so null, platform and already deleted
// handles all give null. The lock covers the lookup only; the caller must keep the renderer from
// being deleted while using it.
OwnRenderer* Own(GLUnurbs* nurb) noexcept {
    if (nurb == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    return Live().count(nurb) != 0 ? reinterpret_cast<OwnRenderer*>(nurb) : nullptr;
}

GLUnurbs* APIENTRY OwnNew() {
    OwnRenderer* own = new (std::nothrow) OwnRenderer;
    if (own == nullptr) return nullptr;
    GLUnurbs* handle = reinterpret_cast<GLUnurbs*>(own);
    // Inserting into the set can throw, and an exception must not leave through a C entry point,
    // so failure gives null as GLU does.
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        Live().insert(handle);
    } catch (...) {
        delete own;
        return nullptr;
    }
    return handle;
}

void APIENTRY OwnDelete(GLUnurbs* nurb) {
    OwnRenderer* own = Own(nurb);
    if (own == nullptr) return;
    {
        // Own has released this non-recursive mutex by now. The handle leaves the set before the
        // memory is freed; otherwise a new renderer could get the same address and this erase
        // would drop its entry.
        std::lock_guard<std::mutex> lock(g_mutex);
        Live().erase(nurb);
    }
    delete own;
}

// Only the display mode is taken up; other properties are ignored. The mode arrives as a float,
// which holds the GLU constants exactly. Both outline modes map to the same one, and an unknown
// mode changes nothing.
void APIENTRY OwnProperty(GLUnurbs* nurb, GLenum property, GLfloat value) {
    OwnRenderer* own = Own(nurb);
    if (own == nullptr || property != GLU_DISPLAY_MODE) return;
    const GLenum mode = static_cast<GLenum>(value);
    if (mode == GLU_FILL) own->renderer.SetDisplayMode(nurbs::NurbsDisplayMode::kFill);
    if (mode == GLU_OUTLINE_POLYGON || mode == GLU_OUTLINE_PATCH)
        own->renderer.SetDisplayMode(nurbs::NurbsDisplayMode::kOutlinePolygon);
}

// Callbacks and sampling matrices are accepted and dropped; the functions exist so that the table
// has a callable entry for each.
void APIENTRY OwnCallback(GLUnurbs*, GLenum, void(CALLBACK*)()) {}
void APIENTRY OwnSamplingMatrices(GLUnurbs*, const GLfloat*, const GLfloat*, const GLint*) {}

// Runs the body with our renderer, swallowing what the standard library may throw: a curve or
// surface that cannot be copied is not drawn.
template <class Body>
void With(GLUnurbs* nurb, Body body) noexcept {
    // A handle that is not ours ends here, before the body runs.
    OwnRenderer* own = Own(nurb);
    if (own == nullptr) return;
    try {
        body(own->renderer);
    } catch (...) {
    }
}

void APIENTRY OwnBeginCurve(GLUnurbs* nurb) {
    With(nurb, [](nurbs::NurbsRenderer& r) { r.BeginCurve(); });
}
void APIENTRY OwnEndCurve(GLUnurbs* nurb) {
    With(nurb, [](nurbs::NurbsRenderer& r) { r.EndCurve(); });
}
void APIENTRY OwnBeginSurface(GLUnurbs* nurb) {
    With(nurb, [](nurbs::NurbsRenderer& r) { r.BeginSurface(); });
}
void APIENTRY OwnEndSurface(GLUnurbs* nurb) {
    With(nurb, [](nurbs::NurbsRenderer& r) { r.EndSurface(); });
}
void APIENTRY OwnBeginTrim(GLUnurbs* nurb) {
    With(nurb, [](nurbs::NurbsRenderer& r) { r.BeginTrim(); });
}
void APIENTRY OwnEndTrim(GLUnurbs* nurb) {
    With(nurb, [](nurbs::NurbsRenderer& r) { r.EndTrim(); });
}

// The floats a run of `count` points `stride` apart of `dimension` floats each takes: the caller
// gives no length, so the layout is all there is to go by.
size_t Floats(GLint count, GLint stride, int dimension) {
    // The last point counts only its own floats, not the padding after it: 4 points of 3 floats
    // with stride 5 give 3 * 5 + 3 = 18. A layout with no points or overlapping ones gives 0.
    if (count < 1 || stride < dimension) return 0;
    return (static_cast<size_t>(count) - 1) * static_cast<size_t>(stride) + dimension;
}

// Leaves *kind unset when it returns false, so callers must return before reading it.
bool CurveKind(GLenum type, nurbs::NurbsCurveKind* kind) {
    switch (type) {
    case GL_MAP1_VERTEX_3: *kind = nurbs::NurbsCurveKind::kVertex3; return true;
    case GL_MAP1_VERTEX_4: *kind = nurbs::NurbsCurveKind::kVertex4; return true;
    case GLU_MAP1_TRIM_2: *kind = nurbs::NurbsCurveKind::kTrim2; return true;
    case GLU_MAP1_TRIM_3: *kind = nurbs::NurbsCurveKind::kTrim3; return true;
    default: return false;
    }
}

void APIENTRY OwnCurve(GLUnurbs* nurb, GLint knot_count, GLfloat* knots, GLint stride, GLfloat* control,
                       GLint order, GLenum type) {
    nurbs::NurbsCurveKind kind;
    if (!CurveKind(type, &kind)) return;
    // A NURBS curve has as many control points as knots minus order: 8 knots of order 4 make 4
    // points, which is 12 floats at stride 3 and dimension 3.
    const size_t floats = Floats(knot_count - order, stride, nurbs::NurbsCurveDimension(kind));
    With(nurb, [&](nurbs::NurbsRenderer& r) { r.Curve(knot_count, knots, stride, control, floats, order, kind); });
}

void APIENTRY OwnPwlCurve(GLUnurbs* nurb, GLint count, GLfloat* data, GLint stride, GLenum type) {
    nurbs::NurbsCurveKind kind;
    // Piecewise linear curves serve only for trimming, so the vertex kinds are turned away.
    if (!CurveKind(type, &kind) || (kind != nurbs::NurbsCurveKind::kTrim2 && kind != nurbs::NurbsCurveKind::kTrim3))
        return;
    const size_t floats = Floats(count, stride, nurbs::NurbsCurveDimension(kind));
    With(nurb, [&](nurbs::NurbsRenderer& r) { r.PwlCurve(count, data, stride, floats, kind); });
}

void APIENTRY OwnSurface(GLUnurbs* nurb, GLint s_knot_count, GLfloat* s_knots, GLint t_knot_count, GLfloat* t_knots,
                         GLint s_stride, GLint t_stride, GLfloat* control, GLint s_order, GLint t_order, GLenum type) {
    if (type != GL_MAP2_VERTEX_3 && type != GL_MAP2_VERTEX_4) return;
    const int dimension = type == GL_MAP2_VERTEX_4 ? 4 : 3;
    const GLint nu = s_knot_count - s_order, nv = t_knot_count - t_order;
    // Checked before the casts below, where a negative value would wrap to a huge size_t.
    if (nu < 1 || nv < 1 || s_stride < 0 || t_stride < 0) return;
    // The offset of the last control point plus its own floats. A 4 by 4 net with strides 12 and 3
    // and dimension 3 gives 36 + 9 + 3 = 48.
    const size_t floats = (static_cast<size_t>(nu) - 1) * static_cast<size_t>(s_stride) +
                          (static_cast<size_t>(nv) - 1) * static_cast<size_t>(t_stride) + dimension;
    With(nurb, [&](nurbs::NurbsRenderer& r) {
        r.Surface(s_knot_count, s_knots, t_knot_count, t_knots, s_stride, t_stride, control, floats, s_order, t_order,
                  dimension == 4);
    });
}

}  // namespace

// The entries are replaced as a set, because a handle from OwnNew means nothing to the platform's
// functions and a platform handle is ignored by these.
void UseOwnNurbs(Table& table) noexcept {
    table.gluNewNurbsRenderer = &OwnNew;
    table.gluDeleteNurbsRenderer = &OwnDelete;
    table.gluNurbsProperty = &OwnProperty;
    table.gluNurbsCallback = &OwnCallback;
    table.gluLoadSamplingMatrices = &OwnSamplingMatrices;
    table.gluBeginCurve = &OwnBeginCurve;
    table.gluEndCurve = &OwnEndCurve;
    table.gluNurbsCurve = &OwnCurve;
    table.gluBeginSurface = &OwnBeginSurface;
    table.gluEndSurface = &OwnEndSurface;
    table.gluNurbsSurface = &OwnSurface;
    table.gluBeginTrim = &OwnBeginTrim;
    table.gluEndTrim = &OwnEndTrim;
    table.gluPwlCurve = &OwnPwlCurve;
}

void UseOwnNurbsWhereMissing(Table& table) noexcept {
    // Wine: gluNewNurbsRenderer gives null (and the other NURBS entries would abort).
    GLUnurbs* probe = table.gluNewNurbsRenderer != nullptr ? table.gluNewNurbsRenderer() : nullptr;
    // A platform that can make a renderer keeps its own entries; the probe is given back through
    // the same table that made it.
    if (probe != nullptr) {
        table.gluDeleteNurbsRenderer(probe);
        return;
    }
    UseOwnNurbs(table);
}

bool IsOwnNurbs(GLUnurbs* nurb) noexcept { return Own(nurb) != nullptr; }

// Does nothing for a handle that is not a live renderer of ours.
void SetOwnNurbsSamplingEdge(GLUnurbs* nurb, double edge) noexcept {
    if (OwnRenderer* own = Own(nurb)) own->renderer.SetSamplingEdge(edge);
}

}  // namespace gl
