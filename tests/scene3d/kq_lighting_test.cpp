// KqLighting: its property set with the numbers its lights check, and what Process and
// Visualize put into OpenGL.
#include "scene3d/kq_lighting.h"

#include "gl/recording_table.h"
#include "tests/scene3d/scene3d_objects.h"
#include "tests/support/draw_info.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

// Covers a set of eight lights: defaults, argument checks and clamping through the COM properties,
// then the OpenGL calls that Process and Visualize make from the stored values. The calls are
// captured by a RecordingTable that lives for one scope, so each step begins with its own log.
// Several checks find a line by its distance from the end of the log or from the first
// glPopMatrix, which makes the order of calls part of what is tested. Visualize also needs a
// descriptor, taken from the draw info helper.
ComPtr<IKqLighting> MakeLighting() { return test::MakeLocal<CKqLighting, IKqLighting>(); }

TEST(KqLightingTest, ANewObjectLightsWithLightZero) {
    ComPtr<IKqLighting> lighting = MakeLighting();
    VARIANT_BOOL b = VARIANT_FALSE;
    EXPECT_EQ(S_OK, lighting->get_LightingEnabled(&b));
    EXPECT_EQ(VARIANT_TRUE, b);
    EXPECT_EQ(S_OK, lighting->get_TwoSided(&b));
    EXPECT_EQ(VARIANT_TRUE, b);
    EXPECT_EQ(S_OK, lighting->get_Enabled(0, &b));
    EXPECT_EQ(VARIANT_TRUE, b);
    // Light 1 stands for the lights that start switched off.
    EXPECT_EQ(S_OK, lighting->get_Enabled(1, &b));
    EXPECT_EQ(VARIANT_FALSE, b);
    long color = 0;
    EXPECT_EQ(S_OK, lighting->get_GlobalAmbient(&color));
    EXPECT_EQ(RGB(25, 25, 25), color) << "0.1 x 255 truncated";
    long count = 0;
    EXPECT_EQ(S_OK, lighting->get_MaxLights(&count));
    EXPECT_EQ(8, count);
    KQ_LIGHT_TYPE type = KQ_LIGHT_SPOTLIGHT;
    EXPECT_EQ(S_OK, lighting->get_Type(4, &type));
    EXPECT_EQ(KQ_LIGHT_DIRECTIONAL, type);
    double size = 0;
    EXPECT_EQ(S_OK, lighting->get_Size(4, &size));
    EXPECT_EQ(10, size);
    struct Component {
        KQ_LIGHT_COMPONENT component;
        long color;
    };
    // Light 2 is off, but its colours are already filled in. The specular 127 is 0.5 x 255 = 127.5
    // cut down, by the same rule as the ambient value.
    for (const Component& c : {Component{KQ_LIGHT_AMBIENT, RGB(25, 25, 25)}, Component{KQ_LIGHT_DIFFUSE, RGB(255, 255, 255)},
                               Component{KQ_LIGHT_SPECULAR, RGB(127, 127, 127)}}) {
        SCOPED_TRACE(c.component);
        EXPECT_EQ(S_OK, lighting->GetColor(2, c.component, &color));
        EXPECT_EQ(c.color, color);
    }
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(S_OK, lighting->GetPosition(1, &x, &y, &z));
    EXPECT_EQ(0.5, x);
    EXPECT_EQ(1, z);
    EXPECT_EQ(S_OK, lighting->GetSpotDirection(1, &x, &y, &z));
    EXPECT_EQ(-1, z);
}

TEST(KqLightingTest, InvalidNumbersWriteTheirValuesInTheirOrderOfChecks) {
    ComPtr<IKqLighting> lighting = MakeLighting();
    KQ_COORDINATE_SPACE space = KQ_COORDINATE_MODEL;
    // The value written for a bad number is device space here, so the variable starts as model
    // space to show the write.
    EXPECT_EQ(E_INVALIDARG, lighting->get_CoordinateSpace(9, &space));
    EXPECT_EQ(KQ_COORDINATE_DEVICE, space);
    double size = 5;
    EXPECT_EQ(E_INVALIDARG, lighting->get_Size(8, &size));
    EXPECT_EQ(0, size);
    KQ_LIGHT_TYPE type = KQ_LIGHT_SPOTLIGHT;
    // A getter refuses -1, though SetSpotExponent takes it below.
    EXPECT_EQ(E_INVALIDARG, lighting->get_Type(-1, &type));
    EXPECT_EQ(KQ_LIGHT_DIRECTIONAL, type);
    EXPECT_EQ(E_POINTER, lighting->get_Size(8, nullptr)) << "the pointer before the number";
    // GetColor, GetSpotCutoff and GetSpotExponent test the number first.
    EXPECT_EQ(E_INVALIDARG, lighting->GetColor(8, KQ_LIGHT_AMBIENT, nullptr));
    EXPECT_EQ(E_INVALIDARG, lighting->GetSpotCutoff(8, nullptr));
    EXPECT_EQ(E_INVALIDARG, lighting->GetSpotExponent(8, nullptr));
    // With a valid number the null pointer is noticed after all.
    EXPECT_EQ(E_POINTER, lighting->GetSpotCutoff(0, nullptr));
    long color = 7;
    // The light is valid and the component is not; the colour is still overwritten with 0.
    EXPECT_EQ(E_INVALIDARG, lighting->GetColor(0, static_cast<KQ_LIGHT_COMPONENT>(3), &color));
    EXPECT_EQ(0, color);
    double c = 9, l = 9, q = 9;
    EXPECT_EQ(E_INVALIDARG, lighting->GetAttenuation(8, &c, &l, &q));
    // Three untouched nines add up to 27.
    EXPECT_EQ(27, c + l + q) << "an invalid number writes nothing";
    // Null outs are skipped, so a caller can ask for just some of the three factors.
    EXPECT_EQ(S_OK, lighting->GetAttenuation(0, &c, nullptr, &q));
    EXPECT_EQ(1, c);
    VARIANT v;
    VariantInit(&v);
    // The VB form differs from the plain one: it fails with the same code but still hands over an
    // array of three elements, which the caller has to clear.
    EXPECT_EQ(E_INVALIDARG, lighting->GetAttenuationVB(8, &v));
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, v.vt);
    EXPECT_EQ(3u, v.parray->rgsabound[0].cElements);
    VariantClear(&v);
}

TEST(KqLightingTest, SettersHoldTheirValuesAndSetColorEnablesTheLight) {
    ComPtr<IKqLighting> lighting = MakeLighting();
    // Light 3 is off in a new object, and nothing but this call can have switched it on.
    EXPECT_EQ(S_OK, lighting->SetColor(3, KQ_LIGHT_DIFFUSE, RGB(255, 0, 0)));
    VARIANT_BOOL enabled = VARIANT_FALSE;
    lighting->get_Enabled(3, &enabled);
    EXPECT_EQ(VARIANT_TRUE, enabled);
    long color = 0;
    lighting->GetColor(3, KQ_LIGHT_DIFFUSE, &color);
    EXPECT_EQ(RGB(255, 0, 0), color);
    // A component mask of 0 selects nothing. That is reported with S_FALSE and not as an error,
    // and the light is not enabled either.
    EXPECT_EQ(S_FALSE, lighting->SetColor(4, 0, RGB(255, 0, 0)));
    lighting->get_Enabled(4, &enabled);
    EXPECT_EQ(VARIANT_FALSE, enabled) << "no component: nothing changes";
    EXPECT_EQ(E_INVALIDARG, lighting->SetColor(8, KQ_LIGHT_DIFFUSE, 0));

    // An unknown type is refused, so the light keeps the type it had.
    EXPECT_EQ(E_INVALIDARG, lighting->put_Type(2, static_cast<KQ_LIGHT_TYPE>(5)));
    EXPECT_EQ(S_OK, lighting->put_Type(2, KQ_LIGHT_POSITIONAL));
    VARIANT position;
    VariantInit(&position);
    position.vt = VT_R8;
    ASSERT_EQ(S_OK, lighting->GetPositionVB(2, &position));
    EXPECT_EQ(VT_ARRAY | VT_R8, position.vt);
    VariantClear(&position);

    struct Case {
        const char* label;
        double given, stored;
        HRESULT hr;
    };
    // A cutoff is held to 0 to 90 degrees, the range OpenGL takes besides its special value 180.
    // S_FALSE tells the caller that the value was changed: 120 is stored as 90 and -5 as 0.
    const Case cutoffs[] = {{"above", 120, 90, S_FALSE}, {"below", -5, 0, S_FALSE}, {"inside", 30, 30, S_OK}};
    for (const Case& c : cutoffs) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.hr, lighting->SetSpotCutoff(1, c.given));
        double cutoff = -1;
        EXPECT_EQ(S_OK, lighting->GetSpotCutoff(1, &cutoff));
        EXPECT_EQ(c.stored, cutoff);
    }
    // A negative exponent is raised to 0, but the result stays S_OK, unlike the cutoff's S_FALSE.
    // Light number -1 is accepted by this setter.
    EXPECT_EQ(S_OK, lighting->SetSpotExponent(-1, -3));
    double exponent = 5;
    lighting->GetSpotExponent(7, &exponent);
    EXPECT_EQ(0, exponent);
    EXPECT_EQ(S_OK, lighting->put_Size(1, -4));
    double size = 5;
    lighting->get_Size(1, &size);
    EXPECT_EQ(0, size);
    // Each factor is held to 0 or more on its own: -1 and -2 become 0 while 0.5 between them is
    // kept.
    EXPECT_EQ(S_OK, lighting->SetAttenuation(1, -1, 0.5, -2));
    double c = 9, l = 9, q = 9;
    lighting->GetAttenuation(1, &c, &l, &q);
    EXPECT_EQ(0, c);
    EXPECT_EQ(0.5, l);
    EXPECT_EQ(0, q);

    EXPECT_EQ(S_OK, lighting->put_GlobalAmbient(RGB(255, 0, 102)));
    lighting->get_GlobalAmbient(&color);
    EXPECT_EQ(RGB(255, 0, 102), color);

    // Undoes the enabling that SetColor did at the top of this test.
    EXPECT_EQ(S_OK, lighting->ResetLight(3));
    lighting->get_Enabled(3, &enabled);
    EXPECT_EQ(VARIANT_FALSE, enabled);
    EXPECT_EQ(S_OK, lighting->ResetLighting());
    lighting->get_Enabled(0, &enabled);
    EXPECT_EQ(VARIANT_TRUE, enabled);
    lighting->get_GlobalAmbient(&color);
    EXPECT_EQ(RGB(25, 25, 25), color);
}

TEST(KqLightingTest, ProcessLightsOrTurnsLightingOffLeavingTheLightsAlone) {
    ComPtr<IKqLighting> lighting = MakeLighting();
    ComPtr<IKqLightingNative> native;
    ASSERT_EQ(S_OK, lighting.As(&native));
    lighting->put_Type(1, KQ_LIGHT_SPOTLIGHT);
    lighting->put_Enabled(1, VARIANT_TRUE);
    // Light 0 keeps its default space and light 1 moves to model space, so the two are sent in
    // different parts of the log.
    lighting->put_CoordinateSpace(1, KQ_COORDINATE_MODEL);
    lighting->SetSpotCutoff(1, 20);
    {
        gl::RecordingTable recording;
        EXPECT_EQ(S_OK, native->Process());
        const Lines& log = recording.Log();
        // The eye lights are sent inside a pushed matrix. Whatever follows the first glPopMatrix
        // therefore belongs to light 1, the one model space light.
        const auto pop = std::find(log.begin(), log.end(), "glPopMatrix");
        ASSERT_NE(log.end(), pop);
        // The fourth position number is 1 because a spotlight has a place. The light is enabled
        // last, after all its values are set.
        EXPECT_EQ((Lines{"glLightfv LIGHT1 AMBIENT 0.1 0.1 0.1 1", "glLightfv LIGHT1 DIFFUSE 1 1 1 1",
                         "glLightfv LIGHT1 SPECULAR 0.5 0.5 0.5 1", "glLightfv LIGHT1 POSITION 0.5 0 1 1",
                         "glLightf LIGHT1 CONSTANT_ATTENUATION 1", "glLightf LIGHT1 LINEAR_ATTENUATION 0",
                         "glLightf LIGHT1 QUADRATIC_ATTENUATION 0", "glLightfv LIGHT1 SPOT_DIRECTION 0 0 -1",
                         "glLightf LIGHT1 SPOT_CUTOFF 20", "glLightf LIGHT1 SPOT_EXPONENT 0", "glEnable LIGHT1"}),
                  Lines(pop + 1, log.end()))
            << "the model light after the eye lights";
    }
    // Set to directional afterwards, the same OpenGL light loses its cone.
    lighting->put_Type(1, KQ_LIGHT_DIRECTIONAL);
    {
        gl::RecordingTable recording;
        native->Process();
        const Lines& log = recording.Log();
        // OpenGL keeps a light's cone until told otherwise, so the object has to send 180, which
        // means no cone, although 20 is still stored. The last line is glEnable and the cutoff
        // stands just before it, so no exponent is sent.
        EXPECT_EQ("glLightf LIGHT1 SPOT_CUTOFF 180", *(log.end() - 2));
        // Counting back from the end: enable, cutoff, three attenuation factors, then the
        // position. Its last number is now 0, which makes OpenGL treat it as a direction.
        EXPECT_EQ("glLightfv LIGHT1 POSITION 0.5 0 1 0", *(log.end() - 6));
    }
    lighting->put_LightingEnabled(VARIANT_FALSE);
    gl::RecordingTable recording;
    native->Process();
    // Two calls are all there is: no single light is disabled, so each keeps its state in OpenGL.
    EXPECT_GL_LOG((Lines{"glDisable LIGHTING", "glDisable NORMALIZE"}), recording.Log());
}

class KqLightingVisualizeTest : public ServerTest {};

TEST_F(KqLightingVisualizeTest, VisualizeShowsNoMarkerForADirectionalLight) {
    ComPtr<IKqLighting> lighting = MakeLighting();
    ComPtr<IKqLightingNative> native;
    ASSERT_EQ(S_OK, lighting.As(&native));
    EXPECT_EQ(E_POINTER, native->Visualize(nullptr));
    // Light 0 is directional by default, so being visible and enabled is not enough for a marker:
    // it has no place to put one.
    lighting->put_Visible(0, VARIANT_TRUE);
    test::DescriptorDrawInfo info;
    ComPtr<IKqDescriptorNative> descriptor;
    ASSERT_EQ(S_OK, info.descriptor.As(&descriptor));
    IKqDescriptorNative* const any = descriptor.Get();
    {
        gl::RecordingTable recording;
        EXPECT_EQ(S_OK, native->Visualize(any));
        const Lines& log = recording.Log();
        EXPECT_EQ(0, std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("gluSphere", 0) == 0; }));
    }
    lighting->put_Type(0, KQ_LIGHT_POSITIONAL);
    gl::RecordingTable recording;
    EXPECT_EQ(S_OK, native->Visualize(any));
    const Lines& log = recording.Log();
    // The radius is the light's default size, 10, and the two 25s are the sphere's slices and
    // stacks. One sphere is expected because no other light was made visible.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "gluSphere quadric#1 10 25 25"));
}

}  // namespace
