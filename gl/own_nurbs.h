// Our NURBS renderer (nurbs/) behind the GLU NURBS entries of a function table, for platforms
// whose gluNewNurbsRenderer gives none.
//
// The entries take the renderers that OwnNurbsNew hands out and draw through the table in use
// (gl::Current()): curves as GL_LINE_STRIP, surfaces as GL_TRIANGLE_STRIP and GL_TRIANGLES with
// a glNormal3f before each vertex, outlines (GLU_OUTLINE_POLYGON and GLU_OUTLINE_PATCH) as
// GL_LINES. They enable, disable and change no other state. Sampling does not depend on the
// view: GLU_SAMPLING_TOLERANCE, GLU_SAMPLING_METHOD, GLU_CULLING, gluLoadSamplingMatrices and
// the callbacks are accepted and change nothing, and nothing is culled. Only the position types
// are drawn (GL_MAP1_VERTEX_3/4, GL_MAP2_VERTEX_3/4, GLU_MAP1_TRIM_2/3); colour, normal and
// texture maps are ignored. A null renderer does nothing.
#pragma once

#include "gl/gl_table.h"

namespace gl {

// Puts our entries for gluNewNurbsRenderer and every NURBS entry into the table.
void UseOwnNurbs(Table& table) noexcept;

// The platform's table takes ours when its gluNewNurbsRenderer is missing or gives null.
// (Called once when the platform's table is loaded.)
void UseOwnNurbsWhereMissing(Table& table) noexcept;

// True when the renderer is one of ours (not the platform's).
bool IsOwnNurbs(GLUnurbs* nurb) noexcept;

// The longest edge in model units for one of our renderers (a share of the drawing block's
// extents); 0 gives each curve and surface a share of its own control points' box. Does nothing
// for the platform's renderers, which sample in pixels.
void SetOwnNurbsSamplingEdge(GLUnurbs* nurb, double edge) noexcept;

}  // namespace gl
