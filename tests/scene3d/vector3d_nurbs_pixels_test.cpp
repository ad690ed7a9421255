// NURBS primitives drawn through the platform's table onto a DIB section: under Wine the seam's
// own NURBS renderer draws them (the platform's glu32 has none), checked by their pixels.
#include "scene3d/vector3d_draw.h"

#include "tests/support/gdi_objects.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kSize = 100;
const float kLinear[4] = {0, 0, 1, 1};
// The unit square in z = 0, x = u, y = v.
const float kPatch[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};

class Vector3DNurbsPixels : public ::testing::Test {
protected:
    void SetUp() override {
        gdi_before_ = test::GdiObjectCount();
        target_ = std::make_unique<test::GlDibContext>(kSize, kSize);
        ASSERT_TRUE(target_->Ok()) << target_->Failure();
        current_ = std::make_unique<gl::CurrentContextScope>(target_->Dc(), target_->Context());
        ASSERT_TRUE(current_->Made());
        gl::glViewport(0, 0, kSize, kSize);
        gl::glMatrixMode(GL_PROJECTION);
        gl::glLoadIdentity();
        gl::glOrtho(0, 1, 0, 1, -1, 1);
        gl::glMatrixMode(GL_MODELVIEW);
        gl::glLoadIdentity();
        gl::glClearColor(0, 0, 0, 1);
        gl::glClear(GL_COLOR_BUFFER_BIT);
        gl::glColor3ub(255, 255, 255);
    }
    void TearDown() override {
        current_.reset();
        target_.reset();
        EXPECT_EQ(gdi_before_, test::GdiObjectCount());
    }

    Vector3DPtr Marker(Vector3DKind kind) {
        Vector3DPtr p;
        EXPECT_EQ(S_OK, CreateVector3DMarker(kind, &p));
        return p;
    }
    // A closed trimming polyline as a linear NURBS curve (u, v pairs).
    Vector3DPtr TrimLoop(const std::vector<float>& points) {
        const long n = static_cast<long>(points.size() / 2);
        std::vector<float> knots = {0};
        for (long i = 0; i < n; ++i) knots.push_back(static_cast<float>(i));
        knots.push_back(static_cast<float>(n - 1));
        Vector3DPtr p;
        EXPECT_EQ(S_OK, CVector3D_NurbsCurve::Create(static_cast<long>(knots.size()), knots.data(), 2,
                                                     static_cast<long>(points.size()), points.data(), 2, VARIANT_FALSE,
                                                     true, attributes_, &p));
        return p;
    }
    Vector3DPtr Patch() {
        Vector3DPtr p;
        EXPECT_EQ(S_OK, CVector3D_NurbsSurface::Create(4, kLinear, 4, kLinear, 3, 6, 12, kPatch, 2, 2, VARIANT_FALSE,
                                                       attributes_, &p));
        return p;
    }
    // The patch with a square hole, in the order a block stores it.
    void DrawHoledPatch(RenderSettings3D& settings) {
        std::vector<Vector3DPtr> objects;
        objects.push_back(Marker(Vector3DKind::BeginSurface));
        objects.push_back(Patch());
        objects.push_back(Marker(Vector3DKind::BeginTrim));
        objects.push_back(TrimLoop({0, 0, 1, 0, 1, 1, 0, 1, 0, 0}));
        objects.push_back(Marker(Vector3DKind::EndTrim));
        objects.push_back(Marker(Vector3DKind::BeginTrim));
        objects.push_back(TrimLoop({0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f, 0.25f}));
        objects.push_back(Marker(Vector3DKind::EndTrim));
        objects.push_back(Marker(Vector3DKind::EndSurface));
        for (const Vector3DPtr& o : objects) DrawVector3D(*o, settings, 0);
    }
    int Covered() {
        int n = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) n += GetRValue(target_->Pixel(x, y)) > 127;
        }
        return n;
    }

    CurrentAttributes3D attributes_;
    long gdi_before_ = 0;
    std::unique_ptr<test::GlDibContext> target_;
    std::unique_ptr<gl::CurrentContextScope> current_;
};

TEST_F(Vector3DNurbsPixels, ATrimmedSurfaceFillsItsExactArea) {
    RenderSettings3D settings;
    DrawHoledPatch(settings);
    EXPECT_FALSE(settings.Nurbs);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl::glGetError());
    EXPECT_NEAR(0.75 * kSize * kSize, Covered(), 0.01 * 0.75 * kSize * kSize);
    EXPECT_EQ(0u, GetRValue(target_->Pixel(kSize / 2, kSize / 2)));
    EXPECT_EQ(255u, GetRValue(target_->Pixel(10, kSize / 2)));
    EXPECT_FALSE(gl::glIsEnabled(GL_MAP2_VERTEX_3));
}

TEST_F(Vector3DNurbsPixels, WithoutShadingOnlyTheOutlinesAreDrawn) {
    // Close up on a kept corner, where the fill would cover every pixel: the outlines of the
    // tessellation's triangles cover a few.
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    gl::glOrtho(0.05, 0.15, 0.05, 0.15, -1, 1);
    gl::glMatrixMode(GL_MODELVIEW);
    RenderSettings3D settings;
    settings.Shading = false;
    DrawHoledPatch(settings);
    const int covered = Covered();
    EXPECT_GT(covered, kSize * kSize / 20);
    EXPECT_LT(covered, kSize * kSize * 3 / 10);
}

TEST_F(Vector3DNurbsPixels, ALitSurfaceIsShadedByItsNormals) {
    // A light from +z on a patch whose normals point to +z: full diffuse white.
    const GLfloat position[] = {0, 0, 1, 0};
    const GLfloat white[] = {1, 1, 1, 1};
    const GLfloat black[] = {0, 0, 0, 1};
    gl::glLightfv(GL_LIGHT0, GL_POSITION, position);
    gl::glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    gl::glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    gl::glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    gl::glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    gl::glEnable(GL_LIGHTING);
    gl::glEnable(GL_LIGHT0);
    RenderSettings3D settings;
    const Vector3DPtr patch = Patch();
    DrawVector3D(*patch, settings, 0);  // opens and closes its own renderer
    EXPECT_GT(GetRValue(target_->Pixel(kSize / 2, kSize / 2)), 247u);
    EXPECT_TRUE(gl::glIsEnabled(GL_AUTO_NORMAL));
    gl::glDisable(GL_AUTO_NORMAL);
    gl::glDisable(GL_LIGHT0);
    gl::glDisable(GL_LIGHTING);
}

}  // namespace
