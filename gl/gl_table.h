// The seam to OpenGL, GLU and WGL: one table of function pointers generated from the entry
// list, the table in use, and a call form per entry point.
//
// Code above gl/ calls gl::glBegin(GL_TRIANGLES) and its kin, which go through the table in
// use: the platform's (filled from opengl32, glu32 and gdi32 on first use) unless a test has put
// a recording table in its place with gl::ScopedTable. No library links the platform's import
// libraries, so a direct ::glBegin anywhere fails to link.
#pragma once

#include "gl/gl_entry_points.h"

namespace gl {

struct Table {
#define KQ_GL_TABLE_MEMBER(ret, name, params, args, kinds) ret(APIENTRY* name) params = nullptr;
    KQ_ALL_GL_ENTRY_POINTS(KQ_GL_TABLE_MEMBER)
#undef KQ_GL_TABLE_MEMBER
};

// The platform's table, loaded on the first call and kept for the life of the process. Entries
// the platform lacks stay null; gl::Loaded tells whether OpenGL is there at all. Mutable so that
// an own implementation can stand behind an entry the platform fills poorly (the NURBS ones);
// such a change is made once, before drawing starts.
Table& Platform() noexcept;
bool Loaded() noexcept;

// The table in use: the platform's, or the one a ScopedTable put in place.
const Table& Current() noexcept;

// Puts a table in use for the life of the scope and then the previous one back.
class ScopedTable {
public:
    explicit ScopedTable(const Table& table) noexcept;
    ScopedTable(const ScopedTable&) = delete;
    ScopedTable& operator=(const ScopedTable&) = delete;
    ~ScopedTable();

private:
    const Table* previous_;
};

#define KQ_GL_CALL_FORM(ret, name, params, args, kinds) \
    inline ret name params { return Current().name args; }
KQ_ALL_GL_ENTRY_POINTS(KQ_GL_CALL_FORM)
#undef KQ_GL_CALL_FORM

}  // namespace gl
