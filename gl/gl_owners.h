// Owners of what OpenGL, GLU and WGL hand out, freed through the table in use: a rendering
// context, a range of display-list names, a tessellator, a quadric and a NURBS renderer; and a
// scope that makes a context current and puts the previous one back.
#pragma once

#include "com/unique_any.h"
#include "gl/gl_table.h"

namespace gl {

struct DeleteContext {
    void operator()(HGLRC rc) const noexcept { gl::wglDeleteContext(rc); }
};
// Windows: deleting the current context leaves none current; whoever deletes one that may be
// current puts the one it wants back itself.
using UniqueContext = com::UniqueAny<HGLRC, DeleteContext>;

// A range of display-list names from glGenLists: the first name and how many.
struct ListRange {
    GLuint first = 0;
    GLsizei count = 0;
    bool operator==(const ListRange&) const = default;
};
struct DeleteListRange {
    void operator()(ListRange range) const noexcept { gl::glDeleteLists(range.first, range.count); }
};
// The names are deleted in the context current when the owner lets them go: the one they were
// made in or one sharing its lists.
using UniqueListRange = com::UniqueAny<ListRange, DeleteListRange>;

// glGenLists(count) into an owner; empty when no names were given.
inline UniqueListRange GenLists(GLsizei count) noexcept {
    const GLuint first = count > 0 ? gl::glGenLists(count) : 0;
    return first != 0 ? UniqueListRange(ListRange{first, count}) : UniqueListRange();
}

struct DeleteTessellator {
    void operator()(GLUtesselator* tess) const noexcept { gl::gluDeleteTess(tess); }
};
using UniqueTessellator = com::UniqueAny<GLUtesselator*, DeleteTessellator>;

struct DeleteQuadric {
    void operator()(GLUquadric* quadric) const noexcept { gl::gluDeleteQuadric(quadric); }
};
using UniqueQuadric = com::UniqueAny<GLUquadric*, DeleteQuadric>;

struct DeleteNurbsRenderer {
    void operator()(GLUnurbs* nurb) const noexcept { gl::gluDeleteNurbsRenderer(nurb); }
};
using UniqueNurbsRenderer = com::UniqueAny<GLUnurbs*, DeleteNurbsRenderer>;

// Makes rc current on dc for the life of the scope, then makes the context and device context
// that were current before current again (none when none was).
class CurrentContextScope {
public:
    CurrentContextScope(HDC dc, HGLRC rc) noexcept
        : previous_dc_(gl::wglGetCurrentDC()), previous_rc_(gl::wglGetCurrentContext()), made_(gl::wglMakeCurrent(dc, rc) != FALSE) {}
    CurrentContextScope(const CurrentContextScope&) = delete;
    CurrentContextScope& operator=(const CurrentContextScope&) = delete;
    ~CurrentContextScope() { gl::wglMakeCurrent(previous_rc_ ? previous_dc_ : nullptr, previous_rc_); }

    // False when wglMakeCurrent refused the context.
    bool Made() const noexcept { return made_; }

private:
    HDC previous_dc_;
    HGLRC previous_rc_;
    bool made_;
};

}  // namespace gl
