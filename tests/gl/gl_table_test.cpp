// The platform's table: every entry filled, the NURBS guards, and drawing into a real context.
#include "gl/gl_table.h"
#include "gl/recording_table.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GlTableTest, ThePlatformFillsEveryEntryOfTheList) {
    ASSERT_TRUE(gl::Loaded());
    std::string missing;
#define KQ_GL_CHECK(ret, name, params, args, kinds) \
    if (gl::Platform().name == nullptr) missing += " " #name;
    KQ_ALL_GL_ENTRY_POINTS(KQ_GL_CHECK)
#undef KQ_GL_CHECK
    EXPECT_EQ("", missing);
    EXPECT_EQ(&gl::Platform(), &gl::Current());
}

// Wine: gluNewNurbsRenderer answers null and the platform's NURBS calls abort the process; the
// table's guards keep a null renderer from the platform, and so do our entries that stand
// behind them there.
TEST(GlTableTest, NurbsCallsWithoutARendererDoNothing) {
    GLUnurbs* renderer = gl::gluNewNurbsRenderer();
    GLfloat knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    GLfloat control[12] = {};
    gl::gluNurbsProperty(nullptr, GLU_SAMPLING_TOLERANCE, 75);
    gl::gluBeginCurve(nullptr);
    gl::gluNurbsCurve(nullptr, 8, knots, 3, control, 4, GL_MAP1_VERTEX_3);
    gl::gluEndCurve(nullptr);
    gl::gluBeginSurface(nullptr);
    gl::gluBeginTrim(nullptr);
    gl::gluEndTrim(nullptr);
    gl::gluEndSurface(nullptr);
    gl::gluDeleteNurbsRenderer(nullptr);
    if (renderer) gl::gluDeleteNurbsRenderer(renderer);
    SUCCEED();
}

TEST(GlTableTest, ARealContextOnADibSectionDrawsThroughTheTable) {
    const long gdi_before = test::GdiObjectCount();
    {
        test::GlDibContext target(16, 8);
        ASSERT_TRUE(target.Ok()) << target.Failure();
        gl::CurrentContextScope current(target.Dc(), target.Context());
        ASSERT_TRUE(current.Made());
        gl::glClearColor(1, 0, 0, 1);
        gl::glClear(GL_COLOR_BUFFER_BIT);
        gl::glMatrixMode(GL_PROJECTION);
        gl::glLoadIdentity();
        gl::glOrtho(0, 16, 8, 0, -1, 1);
        gl::glMatrixMode(GL_MODELVIEW);
        gl::glLoadIdentity();
        gl::glColor3ub(0, 0, 255);
        gl::glBegin(GL_QUADS);
        gl::glVertex3d(0, 0, 0);
        gl::glVertex3d(8, 0, 0);
        gl::glVertex3d(8, 8, 0);
        gl::glVertex3d(0, 8, 0);
        gl::glEnd();
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl::glGetError());
        GLint viewport[4] = {-1, -1, -1, -1};
        gl::glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(16, viewport[2]);
        EXPECT_EQ(8, viewport[3]);
        EXPECT_EQ(RGB(0, 0, 255), target.Pixel(2, 4));
        EXPECT_EQ(RGB(255, 0, 0), target.Pixel(12, 4));
    }
    EXPECT_EQ(gdi_before, test::GdiObjectCount());
}

}  // namespace
