// KqMaterial: its property set with the numbers its faces check, and what Process puts into
// OpenGL.
#include "scene3d/kq_material.h"

#include "gl/recording_table.h"
#include "tests/scene3d/scene3d_objects.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Tests a material with a front and a back face, first through its COM properties and then through
// the OpenGL calls that Process logs into a RecordingTable. Getters name one face and one
// component, while setters take bit masks of both, and much of the checking is about that
// difference. Colour tracking decides which reflectances show up in the log, so the Process tests
// set it before they record.
ComPtr<IKqMaterial> MakeMaterial() { return test::MakeLocal<CKqMaterial, IKqMaterial>(); }

TEST(KqMaterialTest, ANewObjectHasTheDefaultFaces) {
    ComPtr<IKqMaterial> material = MakeMaterial();
    double shininess = 0;
    EXPECT_EQ(S_OK, material->GetShininess(KQ_MATERIAL_FRONT, &shininess));
    EXPECT_EQ(64, shininess);
    VARIANT_BOOL tracking = VARIANT_FALSE;
    EXPECT_EQ(S_OK, material->GetColorTracking(KQ_MATERIAL_BACK, &tracking));
    EXPECT_EQ(VARIANT_TRUE, tracking);
    long color = 0;
    EXPECT_EQ(S_OK, material->GetReflectance(KQ_MATERIAL_FRONT, KQ_MATERIAL_DIFFUSE, &color));
    // 204 is 0.8 x 255, and the ambient 51 below is 0.2 x 255. The same 0.8 and 0.2 appear in the
    // Process logs.
    EXPECT_EQ(RGB(204, 204, 204), color);
    EXPECT_EQ(S_OK, material->GetReflectance(KQ_MATERIAL_BACK, KQ_MATERIAL_AMBIENT, &color));
    EXPECT_EQ(RGB(51, 51, 51), color);
    EXPECT_EQ(S_OK, material->GetEmission(KQ_MATERIAL_BACK, &color));
    EXPECT_EQ(0, color);
    double t = 1;
    EXPECT_EQ(S_OK, material->get_Transparency(&t));
    EXPECT_EQ(0, t);
    VARIANT_BOOL enabled = VARIANT_FALSE;
    EXPECT_EQ(S_OK, material->get_MaterialEnabled(&enabled));
    EXPECT_EQ(VARIANT_TRUE, enabled);
}

TEST(KqMaterialTest, FacesAreOneFaceForGettersAndAMaskForSetters) {
    ComPtr<IKqMaterial> material = MakeMaterial();
    long color = 7;
    EXPECT_EQ(E_INVALIDARG, material->GetEmission(static_cast<KQ_MATERIAL_FACE>(3), &color)) << "3 is a mask, not a face";
    EXPECT_EQ(0, color);
    color = 7;
    EXPECT_EQ(E_INVALIDARG, material->GetReflectance(KQ_MATERIAL_FRONT, static_cast<KQ_MATERIAL_COMPONENT>(3), &color));
    EXPECT_EQ(0, color);
    // 5 is neither VARIANT_TRUE nor VARIANT_FALSE, so any write would show. This getter leaves its
    // out value alone on a bad face, whereas the colour getters above write 0.
    VARIANT_BOOL tracking = 5;
    EXPECT_EQ(E_INVALIDARG, material->GetColorTracking(static_cast<KQ_MATERIAL_FACE>(0), &tracking));
    EXPECT_EQ(5, tracking) << "nothing written";
    EXPECT_EQ(E_POINTER, material->GetShininess(KQ_MATERIAL_FRONT, nullptr));

    // The mask 3 covers both faces. 200 is cut to 128, the highest shininess OpenGL accepts, and
    // S_FALSE reports the change.
    EXPECT_EQ(S_FALSE, material->SetShininess(3, 200));
    double shininess = 0;
    material->GetShininess(KQ_MATERIAL_BACK, &shininess);
    EXPECT_EQ(128, shininess);
    EXPECT_EQ(S_OK, material->SetShininess(1, 20));
    // S_FALSE has a second meaning in the setters: the mask matched no face or no component, and
    // nothing was stored.
    EXPECT_EQ(S_FALSE, material->SetShininess(4, 20)) << "no face";

    // Face mask 1 is the front, and component mask 6 is diffuse plus specular. The front's ambient
    // and the back's diffuse must therefore keep their defaults.
    EXPECT_EQ(S_OK, material->SetReflectance(1, 6, RGB(255, 0, 0)));
    long front_diffuse = 0, front_specular = 0, front_ambient = 0, back_diffuse = 0;
    material->GetReflectance(KQ_MATERIAL_FRONT, KQ_MATERIAL_DIFFUSE, &front_diffuse);
    material->GetReflectance(KQ_MATERIAL_FRONT, KQ_MATERIAL_SPECULAR, &front_specular);
    material->GetReflectance(KQ_MATERIAL_FRONT, KQ_MATERIAL_AMBIENT, &front_ambient);
    material->GetReflectance(KQ_MATERIAL_BACK, KQ_MATERIAL_DIFFUSE, &back_diffuse);
    EXPECT_EQ(RGB(255, 0, 0), front_diffuse);
    EXPECT_EQ(RGB(255, 0, 0), front_specular);
    EXPECT_EQ(RGB(51, 51, 51), front_ambient);
    EXPECT_EQ(RGB(204, 204, 204), back_diffuse);
    EXPECT_EQ(S_FALSE, material->SetReflectance(3, 8, RGB(0, 255, 0))) << "no component";
    EXPECT_EQ(S_FALSE, material->SetEmission(0, RGB(0, 255, 0)));
    EXPECT_EQ(S_OK, material->SetEmission(2, RGB(0, 255, 0)));
    material->GetEmission(KQ_MATERIAL_BACK, &color);
    EXPECT_EQ(RGB(0, 255, 0), color);
}

TEST(KqMaterialTest, TransparencySetsEveryAlphaAndIsHeldToItsRange) {
    ComPtr<IKqMaterial> material = MakeMaterial();
    ComPtr<IKqMaterialNative> native;
    ASSERT_EQ(S_OK, material.As(&native));
    // With tracking on, OpenGL takes ambient and diffuse from the current colour and they are not
    // sent as material calls. Switching it off for both faces puts every reflectance into the log.
    material->SetColorTracking(3, VARIANT_FALSE);
    EXPECT_EQ(S_OK, material->put_Transparency(0.25));
    {
        gl::RecordingTable recording;
        native->Process();
        for (const std::string& line : recording.Log()) {
            // The v in the prefix leaves out the glMaterialf shininess lines, which carry no
            // alpha.
            if (line.rfind("glMaterialfv", 0) == 0) {
                // Alpha is 1 - 0.25 = 0.75, and the last five characters are a space and that
                // number.
                EXPECT_EQ(" 0.75", line.substr(line.size() - 5)) << line;
            }
        }
    }
    // A value below the range is stored as 0 and does not leave the earlier 0.25 in place, so the
    // next Process sends an alpha of 1.
    EXPECT_EQ(S_FALSE, material->put_Transparency(-1));
    double t = 5;
    material->get_Transparency(&t);
    EXPECT_EQ(0, t);
    gl::RecordingTable recording;
    native->Process();
    // The first material call comes second in the log, behind the line that switches colour
    // tracking off.
    EXPECT_EQ("glMaterialfv FRONT AMBIENT 0.2 0.2 0.2 1", recording.Log()[1]);
    EXPECT_EQ(S_FALSE, material->put_Transparency(3));
}

TEST(KqMaterialTest, ProcessTracksTheFrontAloneOrAppliesTheDefaultWhenDisabled) {
    ComPtr<IKqMaterial> material = MakeMaterial();
    ComPtr<IKqMaterialNative> native;
    ASSERT_EQ(S_OK, material.As(&native));
    material->SetColorTracking(KQ_MATERIAL_BACK, VARIANT_FALSE);
    {
        gl::RecordingTable recording;
        EXPECT_EQ(S_OK, native->Process());
        // The tracked face is chosen before COLOR_MATERIAL is enabled, because enabling copies the
        // current colour into whatever is tracked at that moment. The back's ambient and diffuse
        // are sent explicitly, while the front's are absent as they follow the colour.
        EXPECT_GL_LOG((Lines{"glDisable COLOR_MATERIAL", "glColorMaterial FRONT AMBIENT_AND_DIFFUSE",
                             "glEnable COLOR_MATERIAL", "glMaterialfv BACK AMBIENT 0.2 0.2 0.2 1",
                             "glMaterialfv BACK DIFFUSE 0.8 0.8 0.8 1", "glMaterialfv FRONT SPECULAR 0.5 0.5 0.5 1",
                             "glMaterialfv BACK SPECULAR 0.5 0.5 0.5 1", "glMaterialf FRONT SHININESS 64",
                             "glMaterialf BACK SHININESS 64", "glMaterialfv FRONT EMISSION 0 0 0 1",
                             "glMaterialfv BACK EMISSION 0 0 0 1"}),
                      recording.Log());
    }
    // A disabled material still makes OpenGL calls: it sends the default values to both faces at
    // once, and the back's tracking is on again although it was switched off in the object.
    material->put_MaterialEnabled(VARIANT_FALSE);
    gl::RecordingTable recording;
    native->Process();
    EXPECT_GL_LOG((Lines{"glColorMaterial FRONT_AND_BACK AMBIENT_AND_DIFFUSE", "glEnable COLOR_MATERIAL",
                         "glMaterialfv FRONT_AND_BACK SPECULAR 0.5 0.5 0.5 1", "glMaterialf FRONT_AND_BACK SHININESS 64",
                         "glMaterialfv FRONT_AND_BACK EMISSION 0 0 0 1"}),
                  recording.Log());
}

}  // namespace
