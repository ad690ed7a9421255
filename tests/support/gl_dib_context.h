// An OpenGL context of the test's own on a 32-bit DIB section, for checking what the real
// table draws by its pixels, and the log comparison of the recording table's lines.
#pragma once

#include "gl/gl_owners.h"
#include "tests/support/emf_trace.h"
#include "tests/support/pixel_probe.h"

namespace test {

class GlDibContext {
public:
    // width x height pixels; the pixel format is the first of the memory device context with
    // OpenGL, drawing to a bitmap, red at bit 16, blue at bit 0 and a depth buffer (Wine: the
    // others write the channels in the wrong order or nothing at all).
    GlDibContext(int width, int height);
    GlDibContext(const GlDibContext&) = delete;
    GlDibContext& operator=(const GlDibContext&) = delete;
    ~GlDibContext();

    // False when no format or context could be had; the reason is in Failure().
    bool Ok() const { return context_ && format_ != 0; }
    const std::string& Failure() const { return failure_; }
    HDC Dc() const { return probe_.Dc(); }
    HGLRC Context() const { return context_.Get(); }
    PixelProbe& Probe() { return probe_; }
    // The pixel at (x, y) counted from the top left, after glFinish in the current context.
    COLORREF Pixel(int x, int y) const;

private:
    PixelProbe probe_;
    int format_ = 0;
    gl::UniqueContext context_;
    std::string failure_;
};

}  // namespace test

#define EXPECT_GL_LOG(expected, actual) EXPECT_PRED_FORMAT2(::test::TracesEqual, expected, actual)
#define ASSERT_GL_LOG(expected, actual) ASSERT_PRED_FORMAT2(::test::TracesEqual, expected, actual)
