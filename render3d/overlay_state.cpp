/*
 * Holds the current OpenGL context in the overlay state for the lifetime of an OverlayStateScope:
 * the constructor saves whole attribute groups before changing them, and the destructor pops them.
 */
#include "render3d/overlay_state.h"

#include "gl/gl_table.h"
#include "render3d/clip_plane.h"

OverlayStateScope::OverlayStateScope(bool disable_clip_planes) noexcept {
    gl::glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (disable_clip_planes) DisableClipPlanes();
    // With it on, the current colour would replace the material components it tracks.
    gl::glDisable(GL_COLOR_MATERIAL);
    gl::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl::glShadeModel(GL_SMOOTH);
    gl::glEnable(GL_LIGHTING);
    gl::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    gl::glEnable(GL_BLEND);
    gl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl::glDepthMask(GL_FALSE);
}

OverlayStateScope::~OverlayStateScope() { gl::glPopAttrib(); }
