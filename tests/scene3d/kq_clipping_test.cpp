// KqClipping: its property set with the numbers its planes check, and what Process and
// Visualize put into OpenGL.
#include "scene3d/kq_clipping.h"

#include "gl/recording_table.h"
#include "tests/scene3d/scene3d_objects.h"
#include "tests/support/draw_info.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

// Checks a set of six clipping planes from two sides: the values its COM properties store and
// return, and the OpenGL calls it makes from them. The property tests need no OpenGL. The others
// put a RecordingTable in place for the length of a scope and compare the logged calls as text, so
// both the order of calls and the number format count. Process and Visualize sit on a second
// interface of the same object, which the tests reach through As.
ComPtr<IKqClipping> MakeClipping() { return test::MakeLocal<CKqClipping, IKqClipping>(); }

TEST(KqClippingTest, ANewObjectHasSixDefaultPlanesAndClipping) {
    ComPtr<IKqClipping> clipping = MakeClipping();
    VARIANT_BOOL on = VARIANT_FALSE;
    EXPECT_EQ(S_OK, clipping->get_ClippingEnabled(&on));
    EXPECT_EQ(VARIANT_TRUE, on);
    long count = 0;
    EXPECT_EQ(S_OK, clipping->get_MaxPlanes(&count));
    EXPECT_EQ(6, count);
    for (long n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        long color = 0;
        double t = 0;
        // Each out variable starts at something other than the expected default, so a getter that
        // returned S_OK without writing would be caught.
        VARIANT_BOOL enabled = VARIANT_TRUE, visible = VARIANT_TRUE;
        KQ_COORDINATE_SPACE space = KQ_COORDINATE_DEVICE;
        EXPECT_EQ(S_OK, clipping->get_Color(n, &color));
        EXPECT_EQ(0x1F808080, color) << "the default carries its contrast amount";
        EXPECT_EQ(S_OK, clipping->get_Transparency(n, &t));
        EXPECT_EQ(0.75, t);
        EXPECT_EQ(S_OK, clipping->get_Enabled(n, &enabled));
        EXPECT_EQ(VARIANT_FALSE, enabled);
        EXPECT_EQ(S_OK, clipping->get_Visible(n, &visible));
        EXPECT_EQ(VARIANT_FALSE, visible);
        EXPECT_EQ(S_OK, clipping->get_CoordinateSpace(n, &space));
        EXPECT_EQ(KQ_COORDINATE_MODEL, space);
    }
}

TEST(KqClippingTest, GettersWithAnInvalidNumberWriteTheirValueAndNullOutsComeFirst) {
    ComPtr<IKqClipping> clipping = MakeClipping();
    // The setters read -1 as all planes, but a getter has to name one, so -1 is refused here like
    // 6, the first number past the end. The call fails and still overwrites the out value: colour
    // 0, transparency 1, model space, and false for both flags.
    for (long plane : {-1L, 6L, 7L}) {
        SCOPED_TRACE(plane);
        long color = 0xDEADBEEF;
        EXPECT_EQ(E_INVALIDARG, clipping->get_Color(plane, &color));
        EXPECT_EQ(0, color);
        double t = 0;
        EXPECT_EQ(E_INVALIDARG, clipping->get_Transparency(plane, &t));
        EXPECT_EQ(1.0, t);
        KQ_COORDINATE_SPACE space = KQ_COORDINATE_DEVICE;
        EXPECT_EQ(E_INVALIDARG, clipping->get_CoordinateSpace(plane, &space));
        EXPECT_EQ(KQ_COORDINATE_MODEL, space);
        VARIANT_BOOL b = VARIANT_TRUE;
        EXPECT_EQ(E_INVALIDARG, clipping->get_Enabled(plane, &b));
        EXPECT_EQ(VARIANT_FALSE, b);
        b = VARIANT_TRUE;
        EXPECT_EQ(E_INVALIDARG, clipping->get_Visible(plane, &b));
        EXPECT_EQ(VARIANT_FALSE, b);
        double a = 9, bb = 9, c = 9;
        // A null out pointer is allowed in GetPlane: the result is the error for the plane number,
        // not E_POINTER.
        EXPECT_EQ(E_INVALIDARG, clipping->GetPlane(plane, &a, &bb, &c, nullptr));
        EXPECT_EQ(0, a + bb + c);
        // With both the number and the pointer bad, the pointer's error wins.
        EXPECT_EQ(E_POINTER, clipping->get_Color(plane, nullptr));
    }
    EXPECT_EQ(E_POINTER, clipping->get_Transparency(0, nullptr));
    EXPECT_EQ(E_POINTER, clipping->get_ClippingEnabled(nullptr));
    EXPECT_EQ(E_POINTER, clipping->GetPlaneVB(0, nullptr));
}

TEST(KqClippingTest, SettersTakeOnePlaneAllForANegativeNumberAndRefuseSixOrMore) {
    ComPtr<IKqClipping> clipping = MakeClipping();
    // SetPlane also switches a plane on when its normal is not zero, so this one call enables all
    // six.
    EXPECT_EQ(S_OK, clipping->SetPlane(-1, 1, 0, 0, 0));
    for (long n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        VARIANT_BOOL enabled = VARIANT_FALSE;
        EXPECT_EQ(S_OK, clipping->get_Enabled(n, &enabled));
        EXPECT_EQ(VARIANT_TRUE, enabled);
        double a = 0;
        EXPECT_EQ(S_OK, clipping->GetPlane(n, &a, nullptr, nullptr, nullptr));
        EXPECT_EQ(1, a);
    }
    // Plane 0 was enabled by the call above. A normal of 0, 0, 0 describes no plane, so setting it
    // switches the plane off again, whatever D is.
    EXPECT_EQ(S_OK, clipping->SetPlane(0, 0, 0, 0, 5));
    VARIANT_BOOL enabled = VARIANT_TRUE;
    clipping->get_Enabled(0, &enabled);
    EXPECT_EQ(VARIANT_FALSE, enabled) << "D alone does not enable a plane";
    // The range check is one-sided for setters: negative numbers mean all planes, and 6 or more is
    // an error.
    EXPECT_EQ(E_INVALIDARG, clipping->SetPlane(6, 1, 0, 0, 0));
    EXPECT_EQ(E_INVALIDARG, clipping->put_Visible(6, VARIANT_TRUE));
    EXPECT_EQ(E_INVALIDARG, clipping->ResetPlane(9));

    struct Case {
        double given;
        HRESULT hr;
        double stored;
    };
    // Values outside 0 to 1 are moved to the nearer end and reported with S_FALSE, while the end
    // value 1 itself gives S_OK. The 0.3 row expects the float nearest to 0.3 widened back to
    // double, which is not equal to the double 0.3.
    const Case cases[] = {{1.5, S_FALSE, 1.0}, {-0.5, S_FALSE, 0.0}, {0.3, S_OK, static_cast<float>(0.3)}, {1, S_OK, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(c.hr, clipping->put_Transparency(2, c.given));
        double t = -1;
        clipping->get_Transparency(2, &t);
        EXPECT_EQ(c.stored, t) << "stored in single precision";
    }
    EXPECT_EQ(E_INVALIDARG, clipping->put_Transparency(6, 0.5));

    // The same number that a new plane returns as its default goes in, but the top byte is dropped
    // on the way: 0x1F808080 is read back as 0x808080.
    EXPECT_EQ(S_OK, clipping->put_Color(0, 0x1F808080));
    long color = 0;
    clipping->get_Color(0, &color);
    EXPECT_EQ(0x808080, color) << "a colour set never carries a contrast amount";

    EXPECT_EQ(S_OK, clipping->put_CoordinateSpace(1, KQ_COORDINATE_DEVICE));
    // An unknown space is accepted with S_OK and stored as model space, not refused.
    EXPECT_EQ(S_OK, clipping->put_CoordinateSpace(2, static_cast<KQ_COORDINATE_SPACE>(7)));
    KQ_COORDINATE_SPACE space = KQ_COORDINATE_MODEL;
    clipping->get_CoordinateSpace(1, &space);
    EXPECT_EQ(KQ_COORDINATE_DEVICE, space);
    // The variable still holds the device space read from plane 1, so the model value must come
    // from this call.
    clipping->get_CoordinateSpace(2, &space);
    EXPECT_EQ(KQ_COORDINATE_MODEL, space);

    // Resetting is what brings the top byte of the default colour back, as put_Color cannot store
    // it.
    EXPECT_EQ(S_OK, clipping->ResetClipping());
    clipping->get_Color(0, &color);
    EXPECT_EQ(0x1F808080, color);
}

TEST(KqClippingTest, GetPlaneVBFormsItsArrayByTheTargetAndGivesZerosForAnInvalidNumber) {
    ComPtr<IKqClipping> clipping = MakeClipping();
    clipping->SetPlane(3, 1, 2, 3, 4);
    VARIANT target;
    VariantInit(&target);
    // The type already in the target chooses the array's element type: VT_R8 asks for plain
    // doubles. After the VariantClear below the target is empty, and the next call answers with an
    // array of VARIANTs.
    target.vt = VT_R8;
    ASSERT_EQ(S_OK, clipping->GetPlaneVB(3, &target));
    ASSERT_EQ(VT_ARRAY | VT_R8, target.vt);
    double* data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(target.parray, reinterpret_cast<void**>(&data)));
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), std::vector<double>(data, data + 4));
    // The array has to be unlocked before VariantClear, because a locked SAFEARRAY cannot be
    // destroyed.
    SafeArrayUnaccessData(target.parray);
    EXPECT_EQ(S_OK, VariantClear(&target));
    // Even on failure the target receives an array, so the caller has to clear it in that case
    // too.
    ASSERT_EQ(E_INVALIDARG, clipping->GetPlaneVB(8, &target));
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, target.vt);
    LONG i = 2;
    VARIANT element;
    VariantInit(&element);
    ASSERT_EQ(S_OK, SafeArrayGetElement(target.parray, &i, &element));
    EXPECT_EQ(VT_R8, element.vt);
    EXPECT_EQ(0, element.dblVal);
    EXPECT_EQ(S_OK, VariantClear(&target));
}

TEST(KqClippingTest, ProcessPutsThePlanesIntoOpenGl) {
    ComPtr<IKqClipping> clipping = MakeClipping();
    ComPtr<IKqClippingNative> native;
    ASSERT_EQ(S_OK, clipping.As(&native));
    // Keeps the half space x >= 2, since a point stays when 1 * x - 2 is not negative.
    clipping->SetPlane(0, 1, 0, 0, -2);
    clipping->SetPlane(4, 0, 0, 1, 0);
    clipping->put_CoordinateSpace(4, KQ_COORDINATE_DEVICE);
    {
        gl::RecordingTable recording;
        EXPECT_EQ(S_OK, native->Process());
        // Model planes and disabled ones go first, under the current matrix. OpenGL transforms a
        // plane by the modelview matrix in force at glClipPlane, so the device plane 4 is left to
        // the end and sent under an identity matrix, with a push and pop around it to keep the
        // caller's matrix.
        EXPECT_GL_LOG((Lines{"glClipPlane CLIP_PLANE0 1 0 0 -2", "glEnable CLIP_PLANE0", "glDisable CLIP_PLANE1",
                             "glDisable CLIP_PLANE2", "glDisable CLIP_PLANE3", "glDisable CLIP_PLANE5",
                             "glMatrixMode MODELVIEW", "glPushMatrix", "glLoadIdentity",
                             "glClipPlane CLIP_PLANE4 0 0 1 0", "glEnable CLIP_PLANE4", "glPopMatrix"}),
                      recording.Log());
    }
    // Planes 0 and 4 remain enabled in the object, yet with the main switch off Process disables
    // all six in OpenGL and sends no equation.
    clipping->put_ClippingEnabled(VARIANT_FALSE);
    gl::RecordingTable recording;
    EXPECT_EQ(S_OK, native->Process());
    EXPECT_GL_LOG((Lines{"glDisable CLIP_PLANE0", "glDisable CLIP_PLANE1", "glDisable CLIP_PLANE2",
                         "glDisable CLIP_PLANE3", "glDisable CLIP_PLANE4", "glDisable CLIP_PLANE5"}),
                  recording.Log());
}

class KqClippingVisualizeTest : public ServerTest {};

TEST_F(KqClippingVisualizeTest, VisualizeDrawsTheVisiblePlanesInTheirCubesAndPutsTheStateBack) {
    ComPtr<IKqClipping> clipping = MakeClipping();
    ComPtr<IKqClippingNative> native;
    ASSERT_EQ(S_OK, clipping.As(&native));
    EXPECT_EQ(E_POINTER, native->Visualize(nullptr));
    test::DescriptorDrawInfo info;
    ComPtr<IKqDescriptorNative> descriptor;
    ASSERT_EQ(S_OK, info.descriptor.As(&descriptor));
    // The two cubes differ on every axis, so the vertices tell which one a plane was cut against:
    // the source cube for model space, the destination cube for device space.
    CUBE source{-1, 1, -1, 1, -1, 1}, dest{0, 100, 0, 50, -10, 10};
    descriptor->SetClipCube(KQ_CUBE_SOURCE, &source);
    descriptor->SetClipCube(KQ_CUBE_DEST, &dest);
    clipping->SetPlane(0, 1, 0, 0, 0);
    clipping->put_Visible(0, VARIANT_TRUE);
    // In device space x - 50 = 0 is the plane x = 50, halfway through the destination cube's 0 to
    // 100.
    clipping->SetPlane(1, 1, 0, 0, -50);
    clipping->put_Visible(1, VARIANT_TRUE);
    clipping->put_CoordinateSpace(1, KQ_COORDINATE_DEVICE);
    clipping->SetPlane(2, 0, 1, 0, 0);  // enabled but not visible
    Lines log;
    {
        gl::RecordingTable recording;
        EXPECT_EQ(S_OK, native->Visualize(descriptor.Get()));
        log = recording.Log();
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("glPushAttrib 0x6148", log.front());
    EXPECT_EQ("glPopAttrib", log.back()) << "the blend function and depth mask come back with the rest";
    // Keeps the vertices and the switch to the identity matrix, so the comparison below does not
    // depend on the material and blending calls in between. The rfind with position 0 is a prefix
    // test.
    const Lines quads = [&] {
        Lines kept;
        for (const std::string& line : log) {
            if (line.rfind("glVertex3d", 0) == 0 || line == "glPushMatrix" || line == "glLoadIdentity") kept.push_back(line);
        }
        return kept;
    }();
    // Plane 0 spans y and z from -1 to 1 at x = 0. Plane 1 comes after the identity matrix and
    // spans y 0 to 50 and z -10 to 10 at x = 50. Plane 2 adds no vertex.
    EXPECT_GL_LOG((Lines{"glVertex3d 0 -1 -1", "glVertex3d 0 1 -1", "glVertex3d 0 1 1", "glVertex3d 0 -1 1",
                         "glPushMatrix", "glLoadIdentity", "glVertex3d 50 0 -10", "glVertex3d 50 50 -10",
                         "glVertex3d 50 50 10", "glVertex3d 50 0 10"}),
                  quads);
    // Two is one material for each visible plane.
    EXPECT_EQ(2, std::count(log.begin(), log.end(), "glMaterialfv FRONT_AND_BACK EMISSION 0.555742 0.555742 0.555742 0.4375"))
        << "the default colour on the descriptor's black";

    // Switching clipping off hides visible planes as well: the call succeeds without touching
    // OpenGL, not even to save its state.
    clipping->put_ClippingEnabled(VARIANT_FALSE);
    gl::RecordingTable off;
    EXPECT_EQ(S_OK, native->Visualize(descriptor.Get()));
    EXPECT_TRUE(off.Log().empty());
}

}  // namespace
