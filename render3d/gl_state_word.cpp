/*
 * Translates a state word into OpenGL calls, writing each setting except the polygon mode whether
 * its bit is set or clear, so that nothing carries over from the previous word.
 */
#include "render3d/gl_state_word.h"

#include "gl/gl_table.h"

void ApplyGlStateWord(uint32_t word) noexcept {
    const struct {
        uint32_t bit;
        GLenum array;
    } arrays[] = {{kStateVertexArray, GL_VERTEX_ARRAY}, {kStateColorArray, GL_COLOR_ARRAY}, {kStateNormalArray, GL_NORMAL_ARRAY}};
    for (const auto& a : arrays) {
        if (word & a.bit) {
            gl::glEnableClientState(a.array);
        } else {
            gl::glDisableClientState(a.array);
        }
    }
    // Line mode wins when both bits are set; kHiddenLineWord, 0x60050210, has only the fill bit
    // and gets GL_FILL.
    if (word & kStateLineMode) {
        gl::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    } else if (word & kStateFillMode) {
        gl::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    if (word & kStateCullBack) {
        gl::glCullFace(GL_BACK);
        gl::glEnable(GL_CULL_FACE);
    } else {
        gl::glDisable(GL_CULL_FACE);
    }
    if (word & kStateDrawBuffer) {
        gl::glDrawBuffer((word & kStateDoubleBuffer) ? GL_BACK : GL_FRONT);
    } else {
        gl::glDrawBuffer(GL_NONE);
    }
    gl::glDepthMask((word & kStateDepthWrite) ? GL_TRUE : GL_FALSE);
    if (word & kStatePolygonOffset) {
        gl::glEnable(GL_POLYGON_OFFSET_FILL);
        gl::glPolygonOffset(1, 1);
    } else {
        gl::glDisable(GL_POLYGON_OFFSET_FILL);
    }
    gl::glShadeModel((word & kStateSmooth) ? GL_SMOOTH : GL_FLAT);
}

void ClearGlErrors() noexcept {
    // Closes a primitive left open, since glGetError is not allowed inside one; a stray glEnd only
    // raises an error that the loop consumes.
    gl::glEnd();
    // Without a current context glGetError can keep answering an error, so the reads are bounded.
    for (int reads = 0; reads < 26; ++reads) {
        if (gl::glGetError() == GL_NO_ERROR) break;
    }
}
