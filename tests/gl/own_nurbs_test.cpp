// Our NURBS renderer behind the table's GLU NURBS entries: what it draws through the table in
// use (recording table), and by pixels through the platform's table, where Wine's glu32 has no
// NURBS renderer of its own.
#include "gl/own_nurbs.h"

#include "gl/recording_table.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

GLfloat kLinear[] = {0, 0, 1, 1};
// The unit square in z = 0: control points (u, v) = (0,0) (0,1) (1,0) (1,1).
GLfloat kSquare[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};

// Puts our NURBS entries over the recording table, so that what they draw is recorded.
class OwnNurbsTest : public ::testing::Test {
protected:
    OwnNurbsTest() : own_(gl::Current()) { gl::UseOwnNurbs(own_); }
    gl::RecordingTable recording_;
    gl::Table own_;
    gl::ScopedTable scope_{own_};
};

TEST_F(OwnNurbsTest, ACurveIsOneLineStripThroughItsSamples) {
    GLUnurbs* nurb = gl::gluNewNurbsRenderer();
    ASSERT_NE(nullptr, nurb);
    EXPECT_TRUE(gl::IsOwnNurbs(nurb));
    gl::SetOwnNurbsSamplingEdge(nurb, 10);  // longer than every span: one segment a straight span
    GLfloat knots[] = {0, 0, 1, 2, 2};
    GLfloat control[] = {0, 0, 0, 1, 0, 0, 1, 2, 0};
    gl::gluNurbsProperty(nurb, GLU_SAMPLING_TOLERANCE, 75);
    gl::gluNurbsProperty(nurb, GLU_CULLING, GL_TRUE);
    gl::gluBeginCurve(nurb);
    gl::gluNurbsCurve(nurb, 5, knots, 3, control, 2, GL_MAP1_VERTEX_3);
    gl::gluEndCurve(nurb);
    gl::gluDeleteNurbsRenderer(nurb);
    EXPECT_FALSE(gl::IsOwnNurbs(nurb));
    EXPECT_GL_LOG((std::vector<std::string>{
                      "glBegin LINE_STRIP",
                      "glVertex3d 0 0 0",
                      "glVertex3d 1 0 0",
                      "glVertex3d 1 2 0",
                      "glEnd",
                  }),
                  recording_.Log());
}

TEST_F(OwnNurbsTest, ASurfaceIsStripsWithNormalsAndItsOutlineIsLines) {
    GLUnurbs* nurb = gl::gluNewNurbsRenderer();
    gl::SetOwnNurbsSamplingEdge(nurb, 10);
    for (GLenum mode : {GLU_FILL, GLU_OUTLINE_POLYGON}) {
        gl::gluNurbsProperty(nurb, GLU_DISPLAY_MODE, static_cast<GLfloat>(mode));
        gl::gluBeginSurface(nurb);
        gl::gluNurbsSurface(nurb, 4, kLinear, 4, kLinear, 6, 3, kSquare, 2, 2, GL_MAP2_VERTEX_3);
        gl::gluEndSurface(nurb);
    }
    gl::gluDeleteNurbsRenderer(nurb);
    const std::string up = "glNormal3f 0 0 1";
    EXPECT_GL_LOG((std::vector<std::string>{
                      "glBegin TRIANGLE_STRIP",
                      up, "glVertex3d 0 1 0", up, "glVertex3d 0 0 0",
                      up, "glVertex3d 1 1 0", up, "glVertex3d 1 0 0",
                      "glEnd",
                      // Each vertex of the strip closes the edges to the two before it.
                      "glBegin LINES",
                      up, "glVertex3d 0 1 0", up, "glVertex3d 0 0 0",
                      up, "glVertex3d 0 0 0", up, "glVertex3d 1 1 0",
                      up, "glVertex3d 0 1 0", up, "glVertex3d 1 1 0",
                      up, "glVertex3d 1 1 0", up, "glVertex3d 1 0 0",
                      up, "glVertex3d 0 0 0", up, "glVertex3d 1 0 0",
                      "glEnd",
                  }),
                  recording_.Log());
}

TEST_F(OwnNurbsTest, UnusableLayoutsOtherTypesAndNullRenderersDrawNothing) {
    GLUnurbs* nurb = gl::gluNewNurbsRenderer();
    GLfloat falling[] = {0, 0, 1, 0.5f, 1, 1};
    GLfloat control[] = {0, 0, 0, 1, 0, 0, 1, 2, 0, 3, 3, 3};
    gl::gluBeginCurve(nurb);
    gl::gluNurbsCurve(nurb, 6, falling, 3, control, 3, GL_MAP1_VERTEX_3);
    gl::gluNurbsCurve(nurb, 4, kLinear, 3, control, 2, GL_MAP1_COLOR_4);
    gl::gluNurbsCurve(nurb, 4, kLinear, 2, control, 2, GL_MAP1_VERTEX_3);  // stride below 3
    gl::gluEndCurve(nurb);
    gl::gluBeginSurface(nurb);
    gl::gluNurbsSurface(nurb, 4, falling, 4, kLinear, 6, 3, kSquare, 2, 2, GL_MAP2_VERTEX_3);
    gl::gluEndSurface(nurb);
    gl::gluBeginCurve(nullptr);
    gl::gluNurbsCurve(nullptr, 4, kLinear, 3, control, 2, GL_MAP1_VERTEX_3);
    gl::gluEndCurve(nullptr);
    gl::gluDeleteNurbsRenderer(nullptr);
    gl::gluDeleteNurbsRenderer(nurb);
    EXPECT_GL_LOG((std::vector<std::string>{}), recording_.Log());
}

TEST_F(OwnNurbsTest, WhatIsDrawnDoesNotDependOnTheView) {
    // The same calls under two projections and viewports give the same lines: nothing is read
    // from the view, and nothing is culled.
    std::vector<std::string> logs[2];
    GLfloat view[2][4] = {{0, 0, 100, 100}, {0, 0, 4000, 3000}};
    const std::vector<GLfloat> knots = {0, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1, 1};
    std::vector<GLfloat> circle;
    const double h = std::sqrt(0.5);
    const double xy[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    for (int i = 0; i < 9; ++i) {
        const double w = i % 2 == 0 ? 1.0 : h;
        circle.insert(circle.end(), {static_cast<GLfloat>((10 + xy[i][0]) * w), static_cast<GLfloat>(xy[i][1] * w), 0,
                                     static_cast<GLfloat>(w)});
    }
    for (int k = 0; k < 2; ++k) {
        GLUnurbs* nurb = gl::gluNewNurbsRenderer();
        GLfloat model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        GLint viewport[4] = {0, 0, static_cast<GLint>(view[k][2]), static_cast<GLint>(view[k][3])};
        gl::gluLoadSamplingMatrices(nurb, model, model, viewport);
        gl::gluBeginCurve(nurb);
        gl::gluNurbsCurve(nurb, 12, const_cast<GLfloat*>(knots.data()), 4, circle.data(), 3, GL_MAP1_VERTEX_4);
        gl::gluEndCurve(nurb);
        gl::gluDeleteNurbsRenderer(nurb);
        logs[k] = recording_.TakeLog();
    }
    EXPECT_GL_LOG(logs[0], logs[1]);
    // Every vertex (written to 6 digits) on the circle about (10, 0).
    ASSERT_GT(logs[0].size(), 100u);
    for (const std::string& line : logs[0]) {
        double x, y, z;
        if (std::sscanf(line.c_str(), "glVertex3d %lf %lf %lf", &x, &y, &z) != 3) continue;
        EXPECT_NEAR(1.0, std::hypot(x - 10, y), 1e-4) << line;
    }
}

// Pixels through the platform's table, with our renderer behind its NURBS entries.
class OwnNurbsPixelTest : public ::testing::Test {
protected:
    static constexpr int kSize = 100;

    void SetUp() override {
        gdi_before_ = test::GdiObjectCount();
        target_ = std::make_unique<test::GlDibContext>(kSize, kSize);
        ASSERT_TRUE(target_->Ok()) << target_->Failure();
        current_ = std::make_unique<gl::CurrentContextScope>(target_->Dc(), target_->Context());
        ASSERT_TRUE(current_->Made());
        View(0, 1);
    }
    void TearDown() override {
        current_.reset();
        target_.reset();
        EXPECT_EQ(gdi_before_, test::GdiObjectCount());
    }
    // The square [from, to]^2 fills the picture.
    void View(double from, double to) {
        gl::glViewport(0, 0, kSize, kSize);
        gl::glMatrixMode(GL_PROJECTION);
        gl::glLoadIdentity();
        gl::glOrtho(from, to, from, to, -1, 1);
        gl::glMatrixMode(GL_MODELVIEW);
        gl::glLoadIdentity();
    }
    void Clear() {
        gl::glClearColor(0, 0, 0, 1);
        gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl::glColor3ub(255, 255, 255);
    }
    int Covered() {
        int n = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) n += GetRValue(target_->Pixel(x, y)) > 127;
        }
        return n;
    }
    // The unit square patch with the trims the caller gives between the brackets.
    template <class Trims>
    void Square(GLUnurbs* nurb, Trims trims) {
        gl::gluBeginSurface(nurb);
        gl::gluNurbsSurface(nurb, 4, kLinear, 4, kLinear, 6, 3, kSquare, 2, 2, GL_MAP2_VERTEX_3);
        trims();
        gl::gluEndSurface(nurb);
    }
    static void Pwl(GLUnurbs* nurb, std::vector<GLfloat> points) {
        gl::gluBeginTrim(nurb);
        gl::gluPwlCurve(nurb, static_cast<GLint>(points.size() / 2), points.data(), 2, GLU_MAP1_TRIM_2);
        gl::gluEndTrim(nurb);
    }

    long gdi_before_ = 0;
    std::unique_ptr<test::GlDibContext> target_;
    std::unique_ptr<gl::CurrentContextScope> current_;
};

TEST_F(OwnNurbsPixelTest, ThePlatformTableTakesOursUnderWine) {
    gl::UniqueNurbsRenderer nurb(gl::gluNewNurbsRenderer());
    ASSERT_TRUE(nurb);
    EXPECT_TRUE(gl::IsOwnNurbs(nurb.Get()));
}

TEST_F(OwnNurbsPixelTest, TheCallsOfADrawingReachOpenGLThroughTheSeam) {
    // As a drawing makes them: a renderer with the properties set, a curve, then deleted.
    gl::RecordingTable recording(gl::RecordingTable::Mode::kPassThrough);
    GLUnurbs* nurb = gl::gluNewNurbsRenderer();
    gl::SetOwnNurbsSamplingEdge(nurb, 10);
    gl::gluNurbsProperty(nurb, GLU_SAMPLING_TOLERANCE, 75);
    GLfloat knots[] = {0, 0, 1, 1};
    GLfloat control[] = {0, 0, 0, 1, 1, 0};
    gl::gluBeginCurve(nurb);
    gl::gluNurbsCurve(nurb, 4, knots, 3, control, 2, GL_MAP1_VERTEX_3);
    gl::gluEndCurve(nurb);
    gl::gluDeleteNurbsRenderer(nurb);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl::glGetError());
    EXPECT_GL_LOG((std::vector<std::string>{
                      "gluNewNurbsRenderer -> nurbs#1",
                      "gluNurbsProperty nurbs#1 GLU_SAMPLING_TOLERANCE 75",
                      "gluBeginCurve nurbs#1",
                      "gluNurbsCurve nurbs#1 4 * 3 * 2 MAP1_VERTEX_3",
                      "gluEndCurve nurbs#1",
                      "glBegin LINE_STRIP",
                      "glVertex3d 0 0 0",
                      "glVertex3d 1 1 0",
                      "glEnd",
                      "gluDeleteNurbsRenderer nurbs#1",
                      "glGetError",
                  }),
                  recording.Log());
}

TEST_F(OwnNurbsPixelTest, TrimmedAreasWithinOnePercent) {
    gl::UniqueNurbsRenderer nurb(gl::gluNewNurbsRenderer());
    struct Case {
        const char* name;
        bool circle;
        double area;  // share of the picture
    } cases[] = {{"square hole", false, 1 - 0.5 * 0.5}, {"circular hole", true, 1 - 3.14159265358979 * 0.3 * 0.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Square(nurb.Get(), [&] {
            Pwl(nurb.Get(), {0, 0, 1, 0, 1, 1, 0, 1, 0, 0});
            if (!c.circle) {
                Pwl(nurb.Get(), {0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f, 0.25f});
                return;
            }
            // The circle of radius 0.3 about (0.5, 0.5), clockwise, as a rational trim.
            GLfloat knots[] = {0, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1, 1};
            const double h = std::sqrt(0.5);
            const double xy[9][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}};
            std::vector<GLfloat> points;
            for (int i = 0; i < 9; ++i) {
                const double w = i % 2 == 0 ? 1.0 : h;
                points.insert(points.end(), {static_cast<GLfloat>((0.5 + 0.3 * xy[i][0]) * w),
                                             static_cast<GLfloat>((0.5 + 0.3 * xy[i][1]) * w), static_cast<GLfloat>(w)});
            }
            gl::gluBeginTrim(nurb.Get());
            gl::gluNurbsCurve(nurb.Get(), 12, knots, 3, points.data(), 3, GLU_MAP1_TRIM_3);
            gl::gluEndTrim(nurb.Get());
        });
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl::glGetError());
        const double exact = c.area * kSize * kSize;
        EXPECT_NEAR(exact, Covered(), 0.01 * exact);
        EXPECT_EQ(0u, GetRValue(target_->Pixel(kSize / 2, kSize / 2)));
        EXPECT_EQ(255u, GetRValue(target_->Pixel(5, 5)));
    }
    EXPECT_FALSE(gl::glIsEnabled(GL_MAP2_VERTEX_3));
    EXPECT_FALSE(gl::glIsEnabled(GL_AUTO_NORMAL));
}

TEST_F(OwnNurbsPixelTest, LightingFollowsTheNormals) {
    // A light from +z: the patch facing it is lit, the same patch turned over (its u and v
    // swapped, so its normals point to -z) is not.
    GLfloat position[] = {0, 0, 1, 0};
    GLfloat white[] = {1, 1, 1, 1};
    GLfloat black[] = {0, 0, 0, 1};
    gl::glLightfv(GL_LIGHT0, GL_POSITION, position);
    gl::glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    gl::glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    gl::glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    gl::glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    gl::glEnable(GL_LIGHTING);
    gl::glEnable(GL_LIGHT0);
    gl::UniqueNurbsRenderer nurb(gl::gluNewNurbsRenderer());
    for (int turned = 0; turned < 2; ++turned) {
        SCOPED_TRACE(turned);
        Clear();
        gl::gluBeginSurface(nurb.Get());
        gl::gluNurbsSurface(nurb.Get(), 4, kLinear, 4, kLinear, turned ? 3 : 6, turned ? 6 : 3, kSquare, 2, 2,
                            GL_MAP2_VERTEX_3);
        gl::gluEndSurface(nurb.Get());
        const int red = GetRValue(target_->Pixel(kSize / 2, kSize / 2));
        if (turned) {
            EXPECT_LT(red, 8);
        } else {
            EXPECT_GT(red, 247);
        }
    }
    gl::glDisable(GL_LIGHT0);
    gl::glDisable(GL_LIGHTING);
}

TEST_F(OwnNurbsPixelTest, AListMadeOffScreenShowsAfterAPanAndStaysFineAfterAZoom) {
    gl::UniqueNurbsRenderer nurb(gl::gluNewNurbsRenderer());
    gl::UniqueListRange lists = gl::GenLists(1);
    ASSERT_TRUE(lists);
    // Compiled while the view shows [5, 6]^2, where the patch is not.
    View(5, 6);
    gl::glNewList(lists.Get().first, GL_COMPILE);
    Square(nurb.Get(), [&] {
        Pwl(nurb.Get(), {0, 0, 1, 0, 1, 1, 0, 1, 0, 0});
        Pwl(nurb.Get(), {0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f, 0.25f});
    });
    gl::glEndList();
    // The pan: the whole patch is there.
    View(0, 1);
    Clear();
    gl::glCallList(lists.Get().first);
    EXPECT_NEAR(0.75 * kSize * kSize, Covered(), 0.01 * 0.75 * kSize * kSize);
    // The zoom: 20 times onto the hole's corner at (0.25, 0.25); the hole's edges stay straight
    // and the corner sharp to the pixel.
    View(0.25 - 2.5 / kSize, 0.25 + 2.5 / kSize);
    Clear();
    gl::glCallList(lists.Get().first);
    // The probe's rows come in OpenGL's order here: row 0 is the view's bottom.
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool kept = x < kSize / 2 || y < kSize / 2;
            if (std::abs(x - kSize / 2) <= 1 || std::abs(y - kSize / 2) <= 1) continue;  // the edges' own pixels
            ASSERT_EQ(kept ? 255u : 0u, GetRValue(target_->Pixel(x, y))) << x << "," << y;
        }
    }
}

}  // namespace
