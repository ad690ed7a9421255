// A scene rendered through the platform's table into a 32-bit DIB section: a lit quad, a quad
// cut by a clipping plane and a transparent quad over both, checked at probe points.
#include "render3d/gl_state_word.h"
#include "render3d/scene_queue.h"
#include "scene3d/kq_clipping.h"
#include "tests/scene3d/scene3d_objects.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/gl_dib_context.h"
#include "tests/support/render_target_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A quad facing the viewer in its own colour.
class QuadDrawable : public DrawAble3D {
public:
    QuadDrawable(double x0, double y0, double x1, double y1, double z, COLORREF color)
        : DrawAble3D(kStateMaskPart), x0_(x0), y0_(y0), x1_(x1), y1_(y1), z_(z), color_(color) {}
    bool Draw(RenderSettings3D& settings, uint32_t) override {
        gl::glColor4ub(GetRValue(color_), GetGValue(color_), GetBValue(color_), TransparencyAlpha(settings.Entry.Transparency));
        gl::glNormal3f(0, 0, 1);
        gl::glBegin(GL_QUADS);
        gl::glVertex3d(x0_, y0_, z_);
        gl::glVertex3d(x1_, y0_, z_);
        gl::glVertex3d(x1_, y1_, z_);
        gl::glVertex3d(x0_, y1_, z_);
        gl::glEnd();
        return true;
    }

private:
    double x0_, y0_, x1_, y1_, z_;
    COLORREF color_;
};

RenderSettings3DPtr Settings(bool lighting, double transparency = 0) {
    auto settings = std::make_shared<RenderSettings3D>();
    settings->Lighting = lighting;
    settings->ComputeFlags();
    settings->Entry.Transparency = transparency;
    return settings;
}

TEST(SceneRenderTest, LitClippedAndTransparentQuadsReachTheDibSection) {
    const long gdi_before = test::GdiObjectCount();
    ComPtr<IKqClipping> clipping = test::MakeLocal<CKqClipping, IKqClipping>();
    ComPtr<IKqClippingNative> clipping_native;
    ASSERT_EQ(S_OK, clipping.As(&clipping_native));
    // -x + 60 >= 0 stays: the green quad is cut at x = 60.
    ASSERT_EQ(S_OK, clipping->SetPlane(0, -1, 0, 0, 60));
    {
        test::GlDibContext target(120, 60);
        ASSERT_TRUE(target.Ok()) << target.Failure();
        gl::CurrentContextScope current(target.Dc(), target.Context());
        ASSERT_TRUE(current.Made());
        gl::glMatrixMode(GL_PROJECTION);
        gl::glLoadIdentity();
        gl::glOrtho(0, 120, 0, 60, -10, 10);
        gl::glClearColor(0, 0, 0, 1);
        gl::glClearDepth(1);
        gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        // Bands symmetric about the middle row, so the probes do not depend on which way up
        // the section is stored.
        QuadDrawable lit(0, 10, 40, 50, 0, RGB(255, 0, 0));
        QuadDrawable cut(40, 10, 80, 50, 0, RGB(0, 255, 0));
        QuadDrawable glass(20, 20, 100, 40, 1, RGB(0, 0, 255));
        SceneQueue queue;
        ASSERT_EQ(S_OK, queue.Enqueue(&lit, Settings(true)));
        RenderSettings3DPtr clipped = Settings(false);
        clipped->ClippingObject = clipping_native;
        ASSERT_EQ(S_OK, queue.Enqueue(&cut, clipped));
        clipped.reset();
        ASSERT_EQ(S_OK, queue.Enqueue(&glass, Settings(false, 0.5)));
        ASSERT_TRUE(queue.RenderScene(0));
        gl::glFinish();

        // Default light along (0.5, 0, 1), colour tracking: full red and a little specular.
        const COLORREF lit_red = target.Pixel(10, 15);
        EXPECT_TRUE(test::ColourNear(RGB(255, 11, 11), lit_red, 3));
        EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), target.Pixel(50, 15), 0));
        EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), target.Pixel(70, 15), 0)) << "cut away by the plane";
        // The transparent pass keeps the fraction alpha = 127 / 255 of what lies behind.
        const double keep = 127 / 255.0;
        EXPECT_TRUE(test::ColourNear(RGB(static_cast<int>(GetRValue(lit_red) * keep), static_cast<int>(GetGValue(lit_red) * keep),
                             static_cast<int>(255 * (1 - keep) + GetBValue(lit_red) * keep)),
                         target.Pixel(30, 30), 2));
        EXPECT_TRUE(test::ColourNear(RGB(0, static_cast<int>(255 * keep), static_cast<int>(255 * (1 - keep))), target.Pixel(50, 30), 2));
        EXPECT_TRUE(test::ColourNear(RGB(0, 0, static_cast<int>(255 * (1 - keep))), target.Pixel(70, 30), 2))
            << "the transparent quad is not clipped: its settings hold no clipping object";
        EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), target.Pixel(110, 30), 0));
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl::glGetError());
    }
    EXPECT_EQ(2u, test::RefCount(clipping.Get())) << "the queue let go of the clipping object";
    clipping_native.Reset();
    EXPECT_EQ(1u, test::RefCount(clipping.Get()));
    EXPECT_EQ(gdi_before, test::GdiObjectCount());
}

}  // namespace
