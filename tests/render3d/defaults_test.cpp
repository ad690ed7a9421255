// The records of materials, lights and clip planes: the process-wide defaults, how each is put
// into OpenGL, the clip-plane tracer and the contrast rule.
#include "gl/recording_table.h"
#include "render3d/clip_plane.h"
#include "render3d/face_material.h"
#include "render3d/light_source.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Lines = std::vector<std::string>;

// The colour-material mode is set before COLOR_MATERIAL is enabled. Enabling makes the tracked
// parameters take the current colour at once, so the other order would first write that colour
// into whatever an earlier mode had named.
TEST(FaceMaterialTest, TheDefaultMaterialTracksTheColourOnBothFaces) {
    gl::RecordingTable recording;
    ApplyDefaultMaterial();
    EXPECT_GL_LOG((Lines{"glColorMaterial FRONT_AND_BACK AMBIENT_AND_DIFFUSE", "glEnable COLOR_MATERIAL",
                         "glMaterialfv FRONT_AND_BACK SPECULAR 0.5 0.5 0.5 1", "glMaterialf FRONT_AND_BACK SHININESS 64",
                         "glMaterialfv FRONT_AND_BACK EMISSION 0 0 0 1"}),
                  recording.Log());
}

// The front face keeps the defaults and tracks the colour, while the back has fixed colours.
// Tracking is switched off, narrowed to FRONT and switched on again before the BACK colours are
// sent, because OpenGL ignores glMaterial for a parameter that is being tracked. A leftover
// FRONT_AND_BACK mode would swallow the back's ambient and diffuse.
TEST(FaceMaterialTest, AMaterialTracksPerFaceOrGivesItsFixedColours) {
    FaceMaterial front, back;
    back.ColorTracking = false;
    back.Shininess = 10;
    {
        gl::RecordingTable recording;
        ApplyMaterial(true, front, back);
        EXPECT_GL_LOG((Lines{"glDisable COLOR_MATERIAL", "glColorMaterial FRONT AMBIENT_AND_DIFFUSE",
                             "glEnable COLOR_MATERIAL", "glMaterialfv BACK AMBIENT 0.2 0.2 0.2 1",
                             "glMaterialfv BACK DIFFUSE 0.8 0.8 0.8 1", "glMaterialfv FRONT SPECULAR 0.5 0.5 0.5 1",
                             "glMaterialfv BACK SPECULAR 0.5 0.5 0.5 1", "glMaterialf FRONT SHININESS 64",
                             "glMaterialf BACK SHININESS 10", "glMaterialfv FRONT EMISSION 0 0 0 1",
                             "glMaterialfv BACK EMISSION 0 0 0 1"}),
                      recording.Log());
    }
    {
        gl::RecordingTable recording;
        // The same two materials are passed with the flag false. Had they been used, the fixed
        // back would have needed tracking narrowed to FRONT, so a first line naming FRONT_AND_BACK
        // shows they are ignored.
        ApplyMaterial(false, front, back);
        EXPECT_EQ("glColorMaterial FRONT_AND_BACK AMBIENT_AND_DIFFUSE", recording.Log().front())
            << "a disabled material is the default one";
    }
    {
        // In the transparent pass fixed colours take the entry's alpha: the pass blends with
        // (1 - alpha, alpha), and the material's own alpha of 1 would draw it invisible.
        gl::RecordingTable recording;
        // With these blend factors an alpha of 0.25 gives the entry's colour a weight of 0.75 and
        // leaves 0.25 to what is already drawn. An alpha of 1 would give the colour a weight of 0.
        PassAlphaScope alpha(0.25f);
        ApplyMaterial(true, back, back);
        EXPECT_EQ("glMaterialfv FRONT AMBIENT 0.2 0.2 0.2 0.25", recording.Log()[1]);
        EXPECT_EQ("glMaterialfv FRONT DIFFUSE 0.8 0.8 0.8 0.25", recording.Log()[2]);
    }
    // The scope ended with the block above, so no pass alpha may remain. One left behind would
    // alter the fixed colours of later materials.
    EXPECT_FALSE(PassAlphaScope::Current());
}

TEST(FaceMaterialTest, ColoursCrossAsColorRefs) {
    GlColor color{0.1f, 0.8f, 1.0f, 0.5f};
    // Channels are cut off, not rounded: 0.1 * 255 = 25.5 gives 25, where rounding would give 26.
    // 0.8 * 255 gives 204 and 1.0 gives 255.
    EXPECT_EQ(RGB(25, 204, 255), ColorRefOf(color));
    SetRgb(color, RGB(255, 0, 51));
    EXPECT_EQ(1.0f, color[0]);
    EXPECT_EQ(0.0f, color[1]);
    EXPECT_EQ(0.2f, color[2]);
    EXPECT_EQ(0.5f, color[3]) << "alpha untouched";
}

// The four lines that open the log of an enabled light whose colours and position are left at
// their defaults. A fourth position value of 0 makes (0.5, 0, 1) a direction and not a point.
Lines DefaultLightLines(const char* light) {
    const std::string l = light;
    return {"glLightfv " + l + " AMBIENT 0.1 0.1 0.1 1", "glLightfv " + l + " DIFFUSE 1 1 1 1",
            "glLightfv " + l + " SPECULAR 0.5 0.5 0.5 1", "glLightfv " + l + " POSITION 0.5 0 1 0"};
}

// OpenGL transforms a light's position by the modelview matrix current at the glLightfv call. The
// identity loaded before POSITION therefore fixes the light relative to the eye, and the pop gives
// the caller's matrix back.
TEST(LightSourceTest, TheDefaultLightingIsLightZeroInEyeCoordinates) {
    gl::RecordingTable recording;
    ApplyDefaultLighting();
    Lines expected{"glEnable LIGHTING", "glEnable NORMALIZE", "glLightModeli LIGHT_MODEL_LOCAL_VIEWER 0",
                   "glLightModeli LIGHT_MODEL_TWO_SIDE 1", "glLightModelfv LIGHT_MODEL_AMBIENT 0.1 0.1 0.1 1",
                   "glMatrixMode MODELVIEW", "glPushMatrix", "glLoadIdentity"};
    for (const std::string& line : DefaultLightLines("LIGHT0")) expected.push_back(line);
    // The seven other lights are switched off one by one, since a light enabled by an earlier
    // scene stays on in the context until it is disabled.
    for (const char* line : {"glLightf LIGHT0 CONSTANT_ATTENUATION 1", "glLightf LIGHT0 LINEAR_ATTENUATION 0",
                             "glLightf LIGHT0 QUADRATIC_ATTENUATION 0", "glLightf LIGHT0 SPOT_CUTOFF 180",
                             "glEnable LIGHT0", "glPopMatrix", "glDisable LIGHT1", "glDisable LIGHT2", "glDisable LIGHT3",
                             "glDisable LIGHT4", "glDisable LIGHT5", "glDisable LIGHT6", "glDisable LIGHT7"}) {
        expected.push_back(line);
    }
    EXPECT_GL_LOG(expected, recording.Log());
}

// OpenGL keeps a light's attenuation and cone until they are overwritten, so a light number reused
// for another type must have them written again. That is why the types without a cone still send a
// cutoff.
TEST(LightSourceTest, EachTypeSetsItsConeAndADirectionalLightLeavesNoStaleCone) {
    struct Case {
        const char* label;
        uint32_t type;
        Lines tail;
    };
    // Each tail is what follows the four common lines. All cases get the same attenuation and
    // cone: the spotlight sends both, the positional light keeps the attenuation 2, 0.5, 0 but
    // replaces the cutoff 30 by 180, which means no cone, and the directional light also falls
    // back to attenuation 1, 0, 0.
    const Case cases[] = {
        {"spotlight", KQ_LIGHT_SPOTLIGHT,
         {"glLightf LIGHT2 CONSTANT_ATTENUATION 2", "glLightf LIGHT2 LINEAR_ATTENUATION 0.5",
          "glLightf LIGHT2 QUADRATIC_ATTENUATION 0", "glLightfv LIGHT2 SPOT_DIRECTION 0 0 -1",
          "glLightf LIGHT2 SPOT_CUTOFF 30", "glLightf LIGHT2 SPOT_EXPONENT 4", "glEnable LIGHT2"}},
        {"positional", KQ_LIGHT_POSITIONAL,
         {"glLightf LIGHT2 CONSTANT_ATTENUATION 2", "glLightf LIGHT2 LINEAR_ATTENUATION 0.5",
          "glLightf LIGHT2 QUADRATIC_ATTENUATION 0", "glLightf LIGHT2 SPOT_CUTOFF 180", "glEnable LIGHT2"}},
        {"directional after either", KQ_LIGHT_DIRECTIONAL,
         {"glLightf LIGHT2 CONSTANT_ATTENUATION 1", "glLightf LIGHT2 LINEAR_ATTENUATION 0",
          "glLightf LIGHT2 QUADRATIC_ATTENUATION 0", "glLightf LIGHT2 SPOT_CUTOFF 180", "glEnable LIGHT2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LightSource light;
        light.Enabled = true;
        light.Type = c.type;
        light.Attenuation = {2, 0.5f, 0};
        light.SpotCutoff = 30;
        light.SpotExponent = 4;
        gl::RecordingTable recording;
        light.Apply(GL_LIGHT2);
        Lines expected = DefaultLightLines("LIGHT2");
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_GL_LOG(expected, recording.Log());
    }
    // A LightSource starts disabled, and a disabled one sends its glDisable and nothing else.
    LightSource off;
    gl::RecordingTable recording;
    off.Apply(GL_LIGHT5);
    EXPECT_GL_LOG(Lines{"glDisable LIGHT5"}, recording.Log());
}

// Light 0 stays in the default device space and light 1 moves to model space. The order matters
// because a model light has to be placed by the caller's modelview matrix, which is back only
// after the pop.
TEST(LightSourceTest, ProcessAppliesDeviceLightsUnderIdentityThenModelLights) {
    LightingState state;
    state.TwoSided = false;
    state.Lights[0].Enabled = true;
    state.Lights[1].Enabled = true;
    state.Lights[1].CoordinateSpace = KQ_COORDINATE_MODEL;
    gl::RecordingTable recording;
    ApplyLighting(state);
    const Lines& log = recording.Log();
    // The iterator range and the index below need these entries, so a shorter log must end the
    // test here.
    ASSERT_GE(log.size(), 10u);
    EXPECT_EQ("glLightModeli LIGHT_MODEL_TWO_SIDE 0", log[3]);
    // Entries 0 to 4 are the two enables and the three light-model calls, which puts the matrix
    // calls at 5 to 7 and the first light at 8.
    EXPECT_EQ((Lines{"glMatrixMode MODELVIEW", "glPushMatrix", "glLoadIdentity", "glLightfv LIGHT0 AMBIENT 0.1 0.1 0.1 1"}),
              Lines(log.begin() + 5, log.begin() + 9));
    const auto pop = std::find(log.begin(), log.end(), "glPopMatrix");
    ASSERT_NE(log.end(), pop);
    EXPECT_EQ("glDisable LIGHT7", *(pop - 1)) << "the other device lights, disabled, inside";
    EXPECT_EQ("glLightfv LIGHT1 AMBIENT 0.1 0.1 0.1 1", *(pop + 1)) << "the model light after the pop";

    // The lights stay enabled in the record. With lighting off as a whole, neither they nor the
    // matrix are touched.
    state.LightingEnabled = false;
    // The first table is still alive here. The exact two-line log shows that the newer table
    // receives the calls.
    gl::RecordingTable off;
    ApplyLighting(state);
    EXPECT_GL_LOG((Lines{"glDisable LIGHTING", "glDisable NORMALIZE"}), off.Log());
}

TEST(LightSourceTest, MarkersShowOnlyVisiblePositionalLightsAndThePassStateComesBack) {
    LightingState state;
    state.Lights[0].Enabled = true;
    state.Lights[0].Visible = true;  // directional: no marker
    state.Lights[3].Enabled = true;
    state.Lights[3].Visible = true;
    state.Lights[3].Type = KQ_LIGHT_POSITIONAL;
    state.Lights[3].Position = {5, 6, 7, 1};
    state.Lights[3].Size = 2;
    gl::RecordingTable recording;
    DrawLightMarkers(state);
    const Lines& log = recording.Log();
    // 0x6148 is 0x4000 colour buffer + 0x2000 enable + 0x100 depth buffer + 0x40 lighting + 0x8
    // polygon. The blend function is saved with the colour buffer bit and the depth mask with the
    // depth buffer bit, so dropping either would let marker state leak into the pass.
    EXPECT_EQ("glPushAttrib 0x6148", log.front()) << "enable, lighting, polygon, colour and depth buffer bits";
    EXPECT_EQ("glPopAttrib", log.back());
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "gluSphere quadric#1 2 25 25"));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "glTranslated 5 6 7"));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "glMaterialfv FRONT_AND_BACK EMISSION 0.533333 0.533333 0.533333 1"));
    // An explicit TRUE would be wrong for a caller that had depth writes off, so the attribute
    // stack has to do the restoring.
    EXPECT_EQ(0, std::count(log.begin(), log.end(), "glDepthMask TRUE")) << "the pop puts the mask back";
}

// The plane is a*x + b*y + c*z + d = 0. The order of the points is part of the result: they are
// sent to OpenGL as one polygon, and a wrong order would make its edges cross.
TEST(ClipPlaneTest, TheTracerCutsTheCubeInBoundaryOrder) {
    const CUBE cube{-1, 1, -1, 1, -1, 1};
    struct Case {
        const char* label;
        double a, b, c, d;
        std::vector<std::array<double, 3>> points;
    };
    // The corner case solves x + y + z = 2.5, so each point has two coordinates at 1 and one at
    // 0.5. The plane through the centre meets all six faces and gives a hexagon. The plane x = 5
    // misses the cube, and a zero normal describes no plane, so both give no points.
    const Case cases[] = {
        {"x = 0", 1, 0, 0, 0, {{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}}},
        {"a corner", 1, 1, 1, -2.5, {{1, 1, 0.5}, {0.5, 1, 1}, {1, 0.5, 1}}},
        {"x + y + z = 0", 1, 1, 1, 0, {{-1, 1, 0}, {0, 1, -1}, {1, 0, -1}, {1, -1, 0}, {0, -1, 1}, {-1, 0, 1}}},
        {"y = 0.5, from x = minX", 0, 1, 0, -0.5, {{-1, 0.5, -1}, {1, 0.5, -1}, {1, 0.5, 1}, {-1, 0.5, 1}}},
        {"outside", 1, 0, 0, -5, {}},
        {"no plane", 0, 0, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Six points are enough, because a plane crosses each of the cube's six faces in at most
        // one edge of the polygon.
        double points[6][3] = {};
        const int count = TraceClipPolygon(c.a, c.b, c.c, c.d, cube, points);
        // The count must match before the loop, which indexes the expected points by it.
        ASSERT_EQ(static_cast<int>(c.points.size()), count);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(c.points[i][k], points[i][k]);
        }
    }
}

TEST(ClipPlaneTest, TheContrastRuleLiftsTheDefaultPlaneOnBlack) {
    // The top byte is the contrast amount, 0x1F / 255 = 0.1216, and the rest is the colour. On
    // black the transparency drops from 0.75 to 0.75 * 0.75 = 0.5625, and the shade is 2 * 0.1216
    // / 0.4375 = 0.5557.
    const PlaneShade shade = ContrastShade(0x1F808080, 0.75, RGB(0, 0, 0));
    EXPECT_NEAR(0.5557, shade.Red, 5e-5);
    EXPECT_EQ(shade.Red, shade.Green);
    EXPECT_EQ(shade.Red, shade.Blue);
    EXPECT_DOUBLE_EQ(0.5625, shade.Transparency);
    EXPECT_DOUBLE_EQ(0.4375, 1 - shade.Transparency);

    const PlaneShade plain = ContrastShade(0x808080, 0.75, RGB(0, 0, 0));
    EXPECT_FLOAT_EQ(128 / 255.0f, plain.Red) << "no contrast amount: the colour as it is";
    EXPECT_DOUBLE_EQ(0.75, plain.Transparency);

    // On white the shade is 1 - 0.1216 / 0.25 = 0.5137. It fits the range, so the transparency
    // stays at 0.75.
    const PlaneShade on_white = ContrastShade(0x1F808080, 0.75, RGB(255, 255, 255));
    EXPECT_NEAR(1 - 31 / 255.0 / 0.25, on_white.Red, 1e-6) << "v = L - a / (1 - t) is not below 0";
    EXPECT_DOUBLE_EQ(0.75, on_white.Transparency);

    // Scaling a black colour up to a brightness would divide zero by zero. The result must be the
    // same grey that the mid-grey plane gets.
    const PlaneShade black = ContrastShade(0x1F000000, 0.75, RGB(0, 0, 0));
    EXPECT_FALSE(std::isnan(black.Red)) << "a black plane has no hue to scale";
    EXPECT_NEAR(0.5557, black.Red, 5e-5);
}

// OpenGL transforms a plane's equation by the modelview matrix current at glClipPlane. Model
// planes therefore go out under the caller's matrix, and plane 2 waits for the identity although
// its number is lower than that of planes 3 to 5.
TEST(ClipPlaneTest, ProcessPutsModelPlanesFirstThenDevicePlanesUnderIdentity) {
    ClippingState state;
    state.Planes[0] = ClipPlane{};
    state.Planes[0].Enabled = true;
    state.Planes[0].A = 1;
    state.Planes[2].Enabled = true;
    state.Planes[2].CoordinateSpace = KQ_COORDINATE_DEVICE;
    state.Planes[2].B = -1;
    state.Planes[2].D = 3;
    gl::RecordingTable recording;
    ApplyClipPlanes(state);
    EXPECT_GL_LOG((Lines{"glClipPlane CLIP_PLANE0 1 0 0 0", "glEnable CLIP_PLANE0", "glDisable CLIP_PLANE1",
                         "glDisable CLIP_PLANE3", "glDisable CLIP_PLANE4", "glDisable CLIP_PLANE5",
                         "glMatrixMode MODELVIEW", "glPushMatrix", "glLoadIdentity", "glClipPlane CLIP_PLANE2 0 -1 0 3",
                         "glEnable CLIP_PLANE2", "glPopMatrix"}),
                  recording.Log());
    // Planes 0 and 2 are still enabled in the record, yet all six are disabled, with no equations
    // and no matrix calls.
    state.ClippingEnabled = false;
    gl::RecordingTable off;
    ApplyClipPlanes(state);
    EXPECT_EQ(6u, off.Log().size());
    EXPECT_EQ("glDisable CLIP_PLANE5", off.Log().back());
}

TEST(ClipPlaneTest, APlanesPolygonIsDrawnWithItsOwnPlaneOffAndTheOthersAsTheyWere) {
    ClipPlane plane;
    plane.Visible = true;
    plane.Enabled = true;
    plane.A = 1;
    gl::RecordingTable recording;
    // The polygon lies exactly in its own plane, where rounding would clip parts of it at random,
    // so that plane is off while drawing. The shade goes out as emission with the other colours
    // black, so lights cannot change it, and the alpha is 1 - 0.5625 = 0.4375.
    plane.DrawPolygon(GL_CLIP_PLANE1, CUBE{-1, 1, -1, 1, -1, 1}, RGB(0, 0, 0));
    EXPECT_GL_LOG((Lines{"glMaterialfv FRONT_AND_BACK AMBIENT 0 0 0 0.4375", "glMaterialfv FRONT_AND_BACK DIFFUSE 0 0 0 0.4375",
                         "glMaterialfv FRONT_AND_BACK SPECULAR 0 0 0 0.4375",
                         "glMaterialfv FRONT_AND_BACK EMISSION 0.555742 0.555742 0.555742 0.4375",
                         "glDisable CLIP_PLANE1", "glBegin QUADS", "glVertex3d 0 -1 -1", "glVertex3d 0 1 -1",
                         "glVertex3d 0 1 1", "glVertex3d 0 -1 1", "glEnd", "glEnable CLIP_PLANE1"}),
                  recording.Log());
}

}  // namespace

namespace {

TEST(OverlayStateTest, ARealContextGetsItsBlendFunctionAndDepthMaskBack) {
    test::GlDibContext target(8, 8);
    ASSERT_TRUE(target.Ok()) << target.Failure();
    // Declared after the target, so it is destroyed first and the context is released before it is
    // deleted.
    gl::CurrentContextScope current(target.Dc(), target.Context());
    // As the transparent pass leaves them for its entries.
    gl::glEnable(GL_BLEND);
    // These factors differ from OpenGL's initial ONE and ZERO, so reading them back proves a
    // restore and not a reset.
    gl::glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    gl::glDepthMask(GL_TRUE);
    LightingState state;
    state.Lights[0].Enabled = state.Lights[0].Visible = true;
    state.Lights[0].Type = KQ_LIGHT_POSITIONAL;
    DrawLightMarkers(state);
    GLint source = 0, destination = 0;
    GLboolean depth_mask = GL_FALSE;
    gl::glGetIntegerv(GL_BLEND_SRC, &source);
    gl::glGetIntegerv(GL_BLEND_DST, &destination);
    GLint mask = 0;
    // The mask is read as an integer, which OpenGL gives as 0 or 1, and then narrowed for the
    // comparison with GL_TRUE.
    gl::glGetIntegerv(GL_DEPTH_WRITEMASK, &mask);
    depth_mask = static_cast<GLboolean>(mask);
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, source);
    EXPECT_EQ(GL_SRC_ALPHA, destination);
    EXPECT_EQ(GL_TRUE, depth_mask);
    EXPECT_EQ(GL_TRUE, gl::glIsEnabled(GL_BLEND));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl::glGetError());
}

}  // namespace
