/*
 * Turns stored primitives into OpenGL and GLU calls. DrawVector3D hands one object to a
 * DrawVisitor, whose overload for its type changes the line or colour state, steers a NURBS
 * renderer or emits geometry. A new visitor is made for each object, so what must carry over, such
 * as the open NURBS renderer and the pen colour in force, lives in RenderSettings3D. The order of
 * the primitives therefore matters: attributes affect what follows them, and curves or surfaces
 * between brackets share the renderer that the opening marker created.
 */
#include "scene3d/vector3d_draw.h"

#include "com/unique_variant.h"
#include "gl/gl_owners.h"
#include "gl/gl_table.h"
#include "gl/own_nurbs.h"
#include "render3d/gl_state_word.h"

#include <vector>

namespace {

constexpr long kSolidPattern = 0xFFFF;

// The stipple, and GL_LINE_STIPPLE on while the pattern is not solid.
void Stipple(long factor, long pattern) {
    gl::glLineStipple(static_cast<GLint>(factor), static_cast<GLushort>(pattern));
    // Only the low 16 bits count, as in the cast above: 0xFFFF and 0x1FFFF are both solid, while
    // 0x00FF turns stippling on.
    if ((pattern & kSolidPattern) == kSolidPattern) {
        gl::glDisable(GL_LINE_STIPPLE);
    } else {
        gl::glEnable(GL_LINE_STIPPLE);
    }
}

void Vertex(const float* v) { gl::glVertex3fv(v); }
void Vertex(const double* v) { gl::glVertex3dv(v); }

// The pointer only selects the overload by its type and is not read.
GLenum GlType(const float*) { return GL_FLOAT; }
GLenum GlType(const double*) { return GL_DOUBLE; }

// Creates the renderer for one bracket and leaves it open in settings. If creation fails,
// settings.Nurbs stays empty, and the handlers that follow test for that and draw nothing.
void OpenCurve(RenderSettings3D& settings) {
    settings.Nurbs = gl::UniqueNurbsRenderer(gl::gluNewNurbsRenderer());
    if (!settings.Nurbs) return;
    gl::SetOwnNurbsSamplingEdge(settings.Nurbs.Get(), settings.Entry.NurbsSamplingEdge);
    gl::gluNurbsProperty(settings.Nurbs.Get(), GLU_SAMPLING_TOLERANCE, 75);
    gl::gluBeginCurve(settings.Nurbs.Get());
}

void OpenSurface(RenderSettings3D& settings) {
    settings.Nurbs = gl::UniqueNurbsRenderer(gl::gluNewNurbsRenderer());
    GLUnurbs* nurbs = settings.Nurbs.Get();
    if (nurbs == nullptr) return;
    gl::SetOwnNurbsSamplingEdge(nurbs, settings.Entry.NurbsSamplingEdge);
    // With path length sampling the tolerance is the longest edge, in pixels, that tessellation
    // may produce.
    gl::gluNurbsProperty(nurbs, GLU_SAMPLING_METHOD, GLU_PATH_LENGTH);
    gl::gluNurbsProperty(nurbs, GLU_SAMPLING_TOLERANCE, 75);
    gl::gluNurbsProperty(nurbs, GLU_CULLING, GL_TRUE);
    // Shading is read when the bracket opens, so one surface is either filled or outlined as a
    // whole.
    gl::gluNurbsProperty(nurbs, GLU_DISPLAY_MODE, settings.Shading ? GLU_FILL : GLU_OUTLINE_POLYGON);
    gl::gluBeginSurface(nurbs);
}

// Ends the open bracket with end (gluEndCurve or gluEndSurface) and frees the renderer.
void Close(RenderSettings3D& settings, void (*end)(GLUnurbs*)) {
    // Does nothing when opening failed. The end call must precede Reset, since it still works on
    // the renderer.
    if (!settings.Nurbs) return;
    end(settings.Nurbs.Get());
    settings.Nurbs.Reset();
}

void CALLBACK TessBegin(GLenum mode) { gl::glBegin(mode); }
// data is the pointer given to gluTessVertex for this corner and must point to three doubles.
void CALLBACK TessVertex(void* data) { gl::glVertex3dv(static_cast<const GLdouble*>(data)); }
void CALLBACK TessEnd() { gl::glEnd(); }

// The corners of face f of a surface kind in drawing order; the count of corners (0 past the
// last face).
size_t FaceCorners(const CVector3D_Primitive& p, size_t f, size_t c[4]) {
    // Vertices left over are ignored: 7 vertices as Triangles give faces 0 and 1, and face 2 would
    // need 9, so it returns 0. A strip of 5 vertices gives three faces.
    const size_t n = static_cast<size_t>(p.Count());
    switch (p.Kind()) {
        case Vector3DKind::Triangles:
            if (3 * f + 3 > n) return 0;
            c[0] = 3 * f, c[1] = 3 * f + 1, c[2] = 3 * f + 2;
            return 3;
        case Vector3DKind::TriangleStrip:
            if (f + 3 > n) return 0;
            c[0] = f, c[1] = f + 1, c[2] = f + 2;
            return 3;
        case Vector3DKind::TriangleFan:
            if (f + 3 > n) return 0;
            c[0] = 0, c[1] = f + 1, c[2] = f + 2;
            return 3;
        case Vector3DKind::Quads:
            if (4 * f + 4 > n) return 0;
            c[0] = 4 * f, c[1] = 4 * f + 1, c[2] = 4 * f + 2, c[3] = 4 * f + 3;
            return 4;
        case Vector3DKind::QuadStrip:
            if (2 * f + 4 > n) return 0;
            // The vertices of a quad strip come in pairs across it, so the last two are swapped to
            // walk round the face: face 1 is 2, 3, 5, 4. Unswapped, the outline would cross
            // itself.
            c[0] = 2 * f, c[1] = 2 * f + 1, c[2] = 2 * f + 3, c[3] = 2 * f + 2;
            return 4;
        default: return 0;
    }
}

// The methods are const because they change only what s_ refers to; the settings must outlive the
// visitor.
class DrawVisitor {
public:
    DrawVisitor(RenderSettings3D& settings, uint32_t word) : s_(settings), word_(word) {}

    void operator()(const CVector3D_Color& c) const {
        // With the override on, each stored colour gives way to the one from the settings.
        const COLORREF color = s_.DrawColorOverride ? s_.DrawColor : c.Color();
        if ((word_ & kStateColorSkip) != 0 || color == s_.Entry.PenColorInForce) return;
        gl::glColor4ub(GetRValue(color), GetGValue(color), GetBValue(color), TransparencyAlpha(s_.Entry.Transparency));
    }

    void operator()(const CVector3D_Pen& p) const {
        // Without a pen table, or if the lookup fails, the state set by earlier primitives stays.
        if (!s_.PenTable) return;
        com::UniqueVariant style, width, color;
        if (FAILED(s_.PenTable->GetCurrentPen(p.Number(), style.Ptr(), width.Ptr(), color.Ptr()))) return;
        // Each value is used only if its variant has the expected type, so a pen that lacks one
        // leaves that part of the line state as it was.
        if (width.Type() == VT_R8 && width.Get().dblVal > 0) gl::glLineWidth(static_cast<GLfloat>(width.Get().dblVal));
        long factor = 0, pattern = 0;
        if (style.Type() == VT_I4 && CVector3D_Stipple::StyleStipple(style.Get().lVal, &factor, &pattern)) {
            Stipple(factor, pattern);
        }
        if (color.Type() != VT_I4) return;
        const COLORREF c = static_cast<COLORREF>(color.Get().lVal);
        // 0xFFFFFFFF marks a pen without a colour of its own.
        if (c == 0xFFFFFFFF || c == s_.Entry.PenColorInForce) return;
        s_.Entry.PenColorInForce = c;
        gl::glColor3ub(GetRValue(c), GetGValue(c), GetBValue(c));
    }

    void operator()(const CVector3D_Stipple& st) const { Stipple(st.Factor(), st.Pattern()); }
    void operator()(const CVector3D_Width& w) const { gl::glLineWidth(static_cast<GLfloat>(w.Width())); }
    void operator()(const CVector3D_Layer&) const {}

    void operator()(const CVector3D_BeginCurve&) const { OpenCurve(s_); }
    void operator()(const CVector3D_BeginSurface&) const { OpenSurface(s_); }
    void operator()(const CVector3D_EndCurve&) const { Close(s_, &gl::gluEndCurve); }
    void operator()(const CVector3D_EndSurface&) const { Close(s_, &gl::gluEndSurface); }
    void operator()(const CVector3D_BeginTrim&) const {
        if (s_.Nurbs) gl::gluBeginTrim(s_.Nurbs.Get());
    }
    void operator()(const CVector3D_EndTrim&) const {
        if (s_.Nurbs) gl::gluEndTrim(s_.Nurbs.Get());
    }

    void operator()(const CVector3D_NurbsCurve& c) const {
        // Recorded before OpenCurve fills the renderer: a curve outside a bracket opens and closes
        // its own, while one inside leaves the closing to the end marker.
        const bool own = !s_.Nurbs;
        if (own) OpenCurve(s_);
        if (s_.Nurbs) {
            // The type fixes the values per control point: 2 for a trimming curve or 3 if
            // rational, and 3 for a curve in space or 4 if rational.
            const GLenum type = c.Trim() ? (c.Rational() ? GLU_MAP1_TRIM_3 : GLU_MAP1_TRIM_2)
                                         : (c.Rational() ? GL_MAP1_VERTEX_4 : GL_MAP1_VERTEX_3);
            gl::gluNurbsCurve(s_.Nurbs.Get(), c.KnotCount(), const_cast<float*>(c.Knots()), c.Stride(),
                              const_cast<float*>(c.Controls()), c.Order(), type);
        }
        if (own) Close(s_, &gl::gluEndCurve);
    }

    void operator()(const CVector3D_NurbsSurface& n) const {
        const bool own = !s_.Nurbs;
        if (own) OpenSurface(s_);
        if (s_.Nurbs) {
            // The surface is passed without normals, so OpenGL has to generate them for lighting.
            gl::glEnable(GL_AUTO_NORMAL);
            gl::gluNurbsSurface(s_.Nurbs.Get(), n.KnotCountU(), const_cast<float*>(n.KnotsU()), n.KnotCountV(),
                                const_cast<float*>(n.KnotsV()), n.StrideU(), n.StrideV(),
                                const_cast<float*>(n.Controls()), n.OrderU(), n.OrderV(),
                                n.Rational() ? GL_MAP2_VERTEX_4 : GL_MAP2_VERTEX_3);
        }
        if (own) Close(s_, &gl::gluEndSurface);
    }

    void operator()(const CVector3D_Linear& l) const {
        if (l.IsDouble()) {
            Strip(static_cast<GLenum>(l.Mode()), l.VerticesD(), l.Count());
        } else {
            Strip(static_cast<GLenum>(l.Mode()), l.VerticesF(), l.Count());
        }
    }

    void operator()(const CVector3D_Surface& s) const {
        if (s.IsDouble()) {
            Arrays(s, s.VerticesD(), s.NormalsD());
        } else {
            Arrays(s, s.VerticesF(), s.NormalsF());
        }
    }

    void operator()(const CVector3D_Polygon& p) const {
        // Without tessellation or shading the outline is enough. Otherwise the polygon is
        // tessellated, because glBegin with GL_POLYGON handles only convex shapes correctly.
        if (!s_.Tesselation && !s_.Shading) {
            if (p.IsDouble()) {
                Strip(GL_LINE_LOOP, p.VerticesD(), p.Count());
            } else {
                Strip(GL_LINE_LOOP, p.VerticesF(), p.Count());
            }
            return;
        }
        const size_t values = 3 * static_cast<size_t>(p.Count());
        // Declared at this level because the tessellator keeps pointers into it until
        // gluTessEndPolygon. It is filled in one go, so the corners don't move afterwards.
        std::vector<double> copy;
        const double* v = p.VerticesD();
        if (v == nullptr) {
            copy.assign(p.VerticesF(), p.VerticesF() + values);
            v = copy.data();
        }
        gl::UniqueTessellator tess(gl::gluNewTess());
        if (!tess) return;
        using Callback = void(CALLBACK*)();
        gl::gluTessCallback(tess.Get(), GLU_TESS_BEGIN, reinterpret_cast<Callback>(&TessBegin));
        gl::gluTessCallback(tess.Get(), GLU_TESS_VERTEX, reinterpret_cast<Callback>(&TessVertex));
        gl::gluTessCallback(tess.Get(), GLU_TESS_END, reinterpret_cast<Callback>(&TessEnd));
        gl::gluTessBeginPolygon(tess.Get(), nullptr);
        gl::gluTessBeginContour(tess.Get());
        for (size_t i = 0; i < values; i += 3) {
            double* corner = const_cast<double*>(v + i);
            // The corner is passed twice: first as the coordinates to tessellate, then as the data
            // handed back to TessVertex.
            gl::gluTessVertex(tess.Get(), corner, corner);
        }
        gl::gluTessEndContour(tess.Get());
        gl::gluTessEndPolygon(tess.Get());
    }

private:
    template <class T>
    static void Strip(GLenum mode, const T* v, long count) {
        gl::glBegin(mode);
        for (long i = 0; i < count; ++i) Vertex(v + 3 * static_cast<size_t>(i));
        gl::glEnd();
    }

    template <class T>
    void Arrays(const CVector3D_Surface& s, const T* v, const T* n) const {
        uint32_t word = word_;
        // A surface without normals drops the bit, so no null pointer is set as the normal array.
        if (n == nullptr) word &= ~kStateNormalArray;
        if ((word & kStateNormalArray) != 0) {
            gl::glEnableClientState(GL_NORMAL_ARRAY);
            // A stride of 0 means tightly packed triples. glDrawArrays reads them at the call,
            // also while compiling a list, so the list does not depend on these buffers later.
            gl::glNormalPointer(GlType(n), 0, n);
        }
        if ((word & kStateVertexArray) != 0) {
            gl::glEnableClientState(GL_VERTEX_ARRAY);
            gl::glVertexPointer(3, GlType(v), 0, v);
        }
        // Fill, points and outline are separate bits, so one call may draw more than one of them.
        if ((word & kStateFilledArrays) != 0) gl::glDrawArrays(static_cast<GLenum>(s.Mode()), 0, s.Count());
        if ((word & kStatePoints) != 0) gl::glDrawArrays(GL_POINTS, 0, s.Count());
        if ((word & kStateOutlineStrip) == 0) return;
        // The outline closes each face on its own.
        size_t c[4];
        // Ends at the first face with 0 corners. An edge shared by two faces is drawn twice.
        for (size_t f = 0;; ++f) {
            const size_t corners = FaceCorners(s, f, c);
            if (corners == 0) break;
            gl::glBegin(GL_LINE_LOOP);
            for (size_t k = 0; k < corners; ++k) Vertex(v + 3 * c[k]);
            gl::glEnd();
        }
    }

    RenderSettings3D& s_;
    uint32_t word_;
};

}  // namespace

void DrawVector3D(const CVector3D_Generic& object, RenderSettings3D& settings, uint32_t state_word) {
    VisitVector3D(object, DrawVisitor(settings, state_word));
}

// Sets the point size and draws in order without a display list of its own; a caller that wants
// one compiles it around this call.
void DrawVector3DList(const std::vector<Vector3DPtr>& primitives, RenderSettings3D& settings, uint32_t state_word) {
    gl::glPointSize(settings.VertexSize);
    for (const Vector3DPtr& p : primitives) DrawVector3D(*p, settings, state_word);
}
