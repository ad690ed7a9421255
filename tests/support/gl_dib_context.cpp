/*
 * Sets up bitmap, pixel format and context in that order, stopping at the first failure with its
 * reason in failure_; making the context current is left to the caller.
 */
#include "tests/support/gl_dib_context.h"

namespace test {

GlDibContext::GlDibContext(int width, int height) : probe_(width, height, RGB(0, 0, 0)) {
    if (!probe_.Ok()) {
        failure_ = "no DIB section";
        return;
    }
    PIXELFORMATDESCRIPTOR pfd{};
    // The result is the highest format index, or 0 on failure, which skips the loop and leaves
    // format_ at 0.
    const int count = gl::DescribePixelFormat(probe_.Dc(), 1, sizeof pfd, &pfd);
    for (int i = 1; i <= count; ++i) {
        if (gl::DescribePixelFormat(probe_.Dc(), i, sizeof pfd, &pfd) == 0) continue;
        const DWORD wanted = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_BITMAP;
        if ((pfd.dwFlags & wanted) == wanted && pfd.iPixelType == PFD_TYPE_RGBA && pfd.cRedShift == 16 &&
            pfd.cBlueShift == 0 && pfd.cDepthBits >= 16) {
            format_ = i;
            break;
        }
    }
    if (format_ == 0) {
        failure_ = "no pixel format among " + std::to_string(count);
        return;
    }
    // The break above left pfd describing format_.
    if (!gl::SetPixelFormat(probe_.Dc(), format_, &pfd)) {
        failure_ = "SetPixelFormat failed";
        format_ = 0;
        return;
    }
    context_.Reset(gl::wglCreateContext(probe_.Dc()));
    if (!context_) failure_ = "wglCreateContext failed";
}

GlDibContext::~GlDibContext() {
    // Runs before the members go: context_ is then destroyed ahead of probe_, whose device context
    // it was made on.
    if (context_ && gl::wglGetCurrentContext() == context_.Get()) gl::wglMakeCurrent(nullptr, nullptr);
}

COLORREF GlDibContext::Pixel(int x, int y) const {
    if (gl::wglGetCurrentContext() == context_.Get()) gl::glFinish();
    return probe_.Pixel(x, y);
}

}  // namespace test
