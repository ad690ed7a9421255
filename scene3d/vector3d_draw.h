// The drawing of one primitive through the OpenGL seam, with the settings of its scene entry
// and the state word in force (render3d/gl_state_word.h):
//   colour     its colour (DrawColor under DrawColorOverride) with the entry's alpha, unless
//              the word skips colours or the colour is the pen colour in force;
//   pen        with a pen table: the pen's width, line style (as its stipple) and colour;
//   stipple    glLineStipple, with GL_LINE_STIPPLE on for any pattern but the solid one and off
//              for it, so that line styles take effect; width glLineWidth; layer nothing;
//   markers    open and close a GLU NURBS renderer in the settings (trims inside it); the NURBS
//              calls are made only with a renderer, and a curve or surface outside brackets
//              opens and closes its own;
//   linear     glBegin(mode), one vertex call per vertex, glEnd;
//   surfaces   by the word: the normal and vertex arrays, the filled array in the primitive's
//              mode, its vertices as points, and its outline, each face closed on its own;
//   polygon    tessellated when the settings ask for Tesselation or Shading (three vertices
//              too), else one line loop.
#pragma once

#include "render3d/render_settings.h"
#include "scene3d/vector3d_primitive.h"

#include <cstdint>
#include <vector>

void DrawVector3D(const CVector3D_Generic& object, RenderSettings3D& settings, uint32_t state_word);

// The drawing of a block's or a part's own primitives: glPointSize with the settings'
// VertexSize, then each primitive in order.
void DrawVector3DList(const std::vector<Vector3DPtr>& primitives, RenderSettings3D& settings, uint32_t state_word);
