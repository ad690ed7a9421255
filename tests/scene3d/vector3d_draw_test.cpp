// Each primitive's drawing, as the calls that reach the OpenGL seam's recording table.
#include "scene3d/vector3d_draw.h"

#include "scene3d/vector3d_content.h"

#include "gl/recording_table.h"
#include "render3d/gl_state_word.h"
#include "tests/support/com_test.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The calls one primitive makes.
Lines Drawn(const CVector3D_Generic& object, RenderSettings3D& settings, uint32_t word) {
    // A fresh table for each call keeps the log to this one primitive and restarts the numbering
    // of handles, so a second tessellated polygon is tess#1 again.
    gl::RecordingTable recording;
    DrawVector3D(object, settings, word);
    return recording.Log();
}

// Default settings are built anew on each call, so nothing a primitive writes into them reaches
// the next one. Tests that depend on such a carry-over, like the pen colour in force, pass their
// own settings to the other overload.
Lines Drawn(const CVector3D_Generic& object, uint32_t word = 0) {
    RenderSettings3D settings;
    return Drawn(object, settings, word);
}

// Vertices are x, y, z triples, so the count is the size divided by 3: six floats make two
// vertices. Surfaces given null normals compute their own. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value.
template <class T>
Vector3DPtr Array(Vector3DKind kind, const std::vector<T>& v, const T* normals = nullptr) {
    CurrentAttributes3D a;
    Vector3DPtr o;
    EXPECT_EQ(S_OK, CreateVector3DArray<T>(kind, static_cast<long>(v.size() / 3), v.data(), normals, a, &o));
    return o;
}

TEST(Vector3DDraw, ColourUnlessSkippedOrThePenColour) {
    CurrentAttributes3D a;
    Vector3DPtr red;
    ASSERT_EQ(S_OK, CVector3D_Color::Create(255, 0, 0, a, &red));
    RenderSettings3D settings;
    // With no transparency the alpha sent is 0, not 255. At 0.5 below it is 0.5 * 255 = 127.5, cut
    // to 127.
    EXPECT_GL_LOG((Lines{"glColor4ub 255 0 0 0"}), Drawn(*red, settings, 0));
    EXPECT_GL_LOG((Lines{}), Drawn(*red, settings, kStateColorSkip));
    settings.Entry.Transparency = 0.5;
    EXPECT_GL_LOG((Lines{"glColor4ub 255 0 0 127"}), Drawn(*red, settings, 0));
    // Red is now already in force, so no call is made, even though the transparency still set
    // above would have given alpha 127.
    settings.Entry.PenColorInForce = RGB(255, 0, 0);
    EXPECT_GL_LOG((Lines{}), Drawn(*red, settings, 0));
    settings.DrawColorOverride = true;  // DrawColor 0xFFC0C0: red C0, green C0, blue FF
    // The override's colour is sent although the primitive's own red still equals the pen colour
    // in force. Its alpha still comes from the transparency of 0.5.
    EXPECT_GL_LOG((Lines{"glColor4ub 192 192 255 127"}), Drawn(*red, settings, 0));
}

// Line styles take effect: stippling is on for every pattern but the solid one.
TEST(Vector3DDraw, StipplesSwitchStipplingOnAndSolidLinesOff) {
    CurrentAttributes3D a;
    Vector3DPtr dashed, solid, width, layer;
    ASSERT_EQ(S_OK, CVector3D_Stipple::CreateFromStyle(1, a, &dashed));
    ASSERT_EQ(S_OK, CVector3D_Stipple::CreateFromStyle(0, a, &solid));
    ASSERT_EQ(S_OK, CVector3D_Width::Create(2.5, a, &width));
    ASSERT_EQ(S_OK, CVector3D_Layer::Create(3, a, &layer));
    EXPECT_GL_LOG((Lines{"glLineStipple 2 0xFFF", "glEnable LINE_STIPPLE"}), Drawn(*dashed));
    // A solid line must send the disable rather than nothing, because stippling is OpenGL state:
    // without it, lines after a dashed style would stay dashed.
    EXPECT_GL_LOG((Lines{"glLineStipple 2 0xFFFF", "glDisable LINE_STIPPLE"}), Drawn(*solid));
    EXPECT_GL_LOG((Lines{"glLineWidth 2.5"}), Drawn(*width));
    EXPECT_GL_LOG((Lines{}), Drawn(*layer));
}

using Vector3DPenDraw = ServerTest;

TEST_F(Vector3DPenDraw, PenTakesWidthStyleAndColourFromThePenTable) {
    auto pens = test::Create<IKqPenTable>(CLSID_KqPenTable);
    ASSERT_TRUE(pens);
    // Pen 3 has style 2 and width 1.5. The number is the key that CVector3D_Pen looks up, and 9
    // below has no entry.
    ASSERT_EQ(S_OK, pens->AddPen(3, 2, 1.5, RGB(0, 0, 255)));
    CurrentAttributes3D a;
    Vector3DPtr pen, missing;
    ASSERT_EQ(S_OK, CVector3D_Pen::Create(3, a, &pen));
    ASSERT_EQ(S_OK, CVector3D_Pen::Create(9, a, &missing));
    RenderSettings3D settings;
    EXPECT_GL_LOG((Lines{}), Drawn(*pen, settings, 0));  // no pen table
    settings.PenTable = pens;
    EXPECT_GL_LOG((Lines{"glLineWidth 1.5", "glLineStipple 2 0x3333", "glEnable LINE_STIPPLE", "glColor3ub 0 0 255"}),
                  Drawn(*pen, settings, 0));
    // Drawing the pen writes its colour into the settings. That record is what lets the next draw
    // leave out glColor3ub, so both draws must share one settings object.
    EXPECT_EQ(RGB(0, 0, 255), settings.Entry.PenColorInForce);
    // The colour in force is not set again.
    EXPECT_GL_LOG((Lines{"glLineWidth 1.5", "glLineStipple 2 0x3333", "glEnable LINE_STIPPLE"}),
                  Drawn(*pen, settings, 0));
    // A pen number without an entry makes no calls at all, so the width, stipple and colour of the
    // pen before it stay as they were.
    EXPECT_GL_LOG((Lines{}), Drawn(*missing, settings, 0));
    settings.PenTable.Reset();
    // Once the settings let go of the table, the test's own reference must be the last one. A
    // higher count would mean that a draw had kept a reference.
    EXPECT_REF(pens.Get(), 1);
}

// Linear kinds go through glBegin and glEnd whatever the state word says: the first case sets the
// filled and outline bits and still gets plain LINES. Floats go out by glVertex3fv and doubles by
// glVertex3dv, unconverted.
TEST(Vector3DDraw, LinearKindsDrawTheirVerticesInTheirMode) {
    const std::vector<float> f = {0, 0, 0, 1, 2, 3};
    const std::vector<double> d = {0.5, 0, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_GL_LOG((Lines{"glBegin LINES", "glVertex3fv 0 0 0", "glVertex3fv 1 2 3", "glEnd"}),
                  Drawn(*Array(Vector3DKind::Lines, f), kStateFilledArrays | kStateOutlineStrip));
    EXPECT_GL_LOG((Lines{"glBegin LINE_STRIP", "glVertex3dv 0.5 0 0", "glVertex3dv 1 2 3", "glVertex3dv 4 5 6", "glEnd"}),
                  Drawn(*Array(Vector3DKind::LineStrip, d)));
    EXPECT_GL_LOG((Lines{"glBegin POINTS", "glVertex3fv 0 0 0", "glVertex3fv 1 2 3", "glEnd"}),
                  Drawn(*Array(Vector3DKind::Points, f)));
}

// Each state-word bit a surface reads, on its own.
TEST(Vector3DDraw, SurfacesFollowTheStateWord) {
    const std::vector<float> v = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 1, 2, 0};
    // No normals are passed, so the surface computes them. That gives the normal array case below
    // something to point at.
    const Vector3DPtr triangles = Array(Vector3DKind::Triangles, v);
    struct Case {
        const char* name;
        uint32_t word;
        Lines calls;
    };
    // Single bits come first, so a bit that set off another one's calls would show. Filling by
    // itself emits glDrawArrays without setting a vertex pointer, so a caller who wants pixels
    // must pass the vertex array bit too. In the combined case the pointers come before the draws
    // that read them. An asterisk takes the place of an address, which differs between runs.
    const Case cases[] = {
        {"nothing", 0, {}},
        {"normal array", kStateNormalArray, {"glEnableClientState NORMAL_ARRAY", "glNormalPointer FLOAT 0 *"}},
        {"vertex array", kStateVertexArray, {"glEnableClientState VERTEX_ARRAY", "glVertexPointer 3 FLOAT 0 *"}},
        {"filled", kStateFilledArrays, {"glDrawArrays TRIANGLES 0 6"}},
        {"points", kStatePoints, {"glDrawArrays POINTS 0 6"}},
        // Each face closed on its own.
        {"outline", kStateOutlineStrip,
         {"glBegin LINE_LOOP", "glVertex3fv 0 0 0", "glVertex3fv 1 0 0", "glVertex3fv 0 1 0", "glEnd",
          "glBegin LINE_LOOP", "glVertex3fv 1 1 0", "glVertex3fv 2 1 0", "glVertex3fv 1 2 0", "glEnd"}},
        {"all in order", kStateNormalArray | kStateVertexArray | kStateFilledArrays | kStatePoints,
         {"glEnableClientState NORMAL_ARRAY", "glNormalPointer FLOAT 0 *", "glEnableClientState VERTEX_ARRAY",
          "glVertexPointer 3 FLOAT 0 *", "glDrawArrays TRIANGLES 0 6", "glDrawArrays POINTS 0 6"}},
        {"bits a surface does not read", kStateColorSkip | kStateLighting | kStateFillMode, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GL_LOG(c.calls, Drawn(*triangles, c.word));
    }
}

TEST(Vector3DDraw, OutlinesCloseEveryFaceOfStripsFansAndQuads) {
    // Six vertices in zigzag, (0,0) (0,1) (1,0) (1,1) (2,0) (2,1), which is the order strips store
    // their pairs in.
    const std::vector<float> v = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0};
    struct Case {
        Vector3DKind kind;
        std::vector<std::vector<int>> faces;
    };
    // Six vertices give 6 - 2 = 4 triangles for a strip or a fan and (6 - 2) / 2 = 2 faces for a
    // quad strip. A quad strip's face swaps its last two corners, as in 0, 1, 3, 2: taken in
    // stored order the outline would cross itself.
    const Case cases[] = {
        {Vector3DKind::TriangleStrip, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}}},
        {Vector3DKind::TriangleFan, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}}},
        {Vector3DKind::QuadStrip, {{0, 1, 3, 2}, {2, 3, 5, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Lines expected;
        for (const auto& face : c.faces) {
            expected.push_back("glBegin LINE_LOOP");
            for (int k : face) {
                char line[64];
                // The text must match the log's own number format, where a whole value appears as
                // 1 and not as 1.000000, hence %g.
                std::snprintf(line, sizeof line, "glVertex3fv %g %g %g", v[3 * k], v[3 * k + 1], v[3 * k + 2]);
                expected.push_back(line);
            }
            expected.push_back("glEnd");
        }
        EXPECT_GL_LOG(expected, Drawn(*Array(c.kind, v), kStateOutlineStrip));
    }
    const std::vector<double> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // Filling comes before the outline when both bits are set. The double data keeps its type on
    // both paths, as DOUBLE in the pointer call and as glVertex3dv in the loop.
    EXPECT_GL_LOG((Lines{"glEnableClientState VERTEX_ARRAY", "glVertexPointer 3 DOUBLE 0 *", "glDrawArrays QUADS 0 4",
                         "glBegin LINE_LOOP", "glVertex3dv 0 0 0", "glVertex3dv 1 0 0", "glVertex3dv 1 1 0",
                         "glVertex3dv 0 1 0", "glEnd"}),
                  Drawn(*Array(Vector3DKind::Quads, quad), kStateVertexArray | kStateFilledArrays | kStateOutlineStrip));
}

// A polygon is tessellated when shading or tessellation asks for it, three vertices too, and
// outlined otherwise.
TEST(Vector3DDraw, PolygonsAreTessellatedOrOutlined) {
    const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const Vector3DPtr polygon = Array(Vector3DKind::Polygon, tri);
    // The callbacks are only registered here: the recording table does not run them, so no glBegin
    // or glVertex from a tessellated face appears. The polygon test that reads pixels covers that
    // part. The callbacks have to be set before the polygon begins, and the tessellator is deleted
    // once it ends.
    const Lines tessellated = {"gluNewTess -> tess#1",
                               "gluTessCallback tess#1 GLU_TESS_BEGIN *",
                               "gluTessCallback tess#1 GLU_TESS_VERTEX *",
                               "gluTessCallback tess#1 GLU_TESS_END *",
                               "gluTessBeginPolygon tess#1 null",
                               "gluTessBeginContour tess#1",
                               "gluTessVertex tess#1 0 0 0 *",
                               "gluTessVertex tess#1 1 0 0 *",
                               "gluTessVertex tess#1 0 1 0 *",
                               "gluTessEndContour tess#1",
                               "gluTessEndPolygon tess#1",
                               "gluDeleteTess tess#1"};
    RenderSettings3D settings;  // Shading on
    EXPECT_GL_LOG(tessellated, Drawn(*polygon, settings, 0));
    // With shading off and tessellation not asked for, the polygon falls back to a closed outline,
    // although the state word is 0 and has no outline bit.
    settings.Shading = false;
    EXPECT_GL_LOG((Lines{"glBegin LINE_LOOP", "glVertex3fv 0 0 0", "glVertex3fv 1 0 0", "glVertex3fv 0 1 0", "glEnd"}),
                  Drawn(*polygon, settings, 0));
    settings.Tesselation = true;
    EXPECT_GL_LOG(tessellated, Drawn(*polygon, settings, 0));

    // Without a tessellator the polygon stays undrawn.
    gl::RecordingTable recording;
    // The queued answer makes the next gluNewTess return null. It has to be given to the table
    // before the draw, which is why this case does not go through Drawn.
    recording.Answer("gluNewTess", {0});
    DrawVector3D(*polygon, settings, 0);
    EXPECT_GL_LOG((Lines{"gluNewTess -> null"}), recording.Log());
}

// The brackets open and close a renderer in the settings; NURBS calls go only to one.
TEST(Vector3DDraw, NurbsBracketsHoldTheirRenderer) {
    CurrentAttributes3D a;
    Vector3DPtr begin, trim, curve, end_trim, end, surface_curve, surface;
    ASSERT_EQ(S_OK, CreateVector3DMarker(Vector3DKind::BeginSurface, &begin));
    ASSERT_EQ(S_OK, CreateVector3DMarker(Vector3DKind::BeginTrim, &trim));
    // A knot vector holds as many values as control points plus order: here 2 + 2 = 4.
    const float knots[4] = {0, 0, 1, 1};
    const float points[6] = {0, 0, 1, 1, 0, 0};
    // The curve gets 4 of the floats, read with a stride of 2 as the points (0,0) and (1,1). The
    // true argument makes it a trimming curve, which is sent as GLU_MAP1_TRIM_2.
    ASSERT_EQ(S_OK, CVector3D_NurbsCurve::Create(4, knots, 2, 4, points, 2, VARIANT_FALSE, true, a, &curve));
    ASSERT_EQ(S_OK, CreateVector3DMarker(Vector3DKind::EndTrim, &end_trim));
    ASSERT_EQ(S_OK, CreateVector3DMarker(Vector3DKind::EndSurface, &end));
    // Four control points of three floats. The strides 3 and 6 passed below step to the next point
    // in one direction and to the next row of two points in the other.
    const float patch[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
    ASSERT_EQ(S_OK, CVector3D_NurbsSurface::Create(4, knots, 4, knots, 3, 6, 12, patch, 2, 2, VARIANT_FALSE, a, &surface));

    RenderSettings3D settings;
    gl::RecordingTable recording;
    // All six must share one settings object: BeginSurface leaves the renderer there, the
    // primitives after it draw with that renderer, and EndSurface deletes it and clears the field.
    // They are drawn in the order given, so the surface follows its trim here.
    for (const Vector3DPtr* p : {&begin, &trim, &curve, &end_trim, &surface, &end}) DrawVector3D(**p, settings, 0);
    EXPECT_FALSE(settings.Nurbs);
    EXPECT_GL_LOG((Lines{"gluNewNurbsRenderer -> nurbs#1",
                         "gluNurbsProperty nurbs#1 GLU_SAMPLING_METHOD 100215",
                         "gluNurbsProperty nurbs#1 GLU_SAMPLING_TOLERANCE 75",
                         "gluNurbsProperty nurbs#1 GLU_CULLING 1",
                         "gluNurbsProperty nurbs#1 GLU_DISPLAY_MODE 100012",
                         "gluBeginSurface nurbs#1",
                         "gluBeginTrim nurbs#1",
                         "gluNurbsCurve nurbs#1 4 * 2 * 2 GLU_MAP1_TRIM_2",
                         "gluEndTrim nurbs#1",
                         "glEnable AUTO_NORMAL",
                         "gluNurbsSurface nurbs#1 4 * 4 * 3 6 * 2 2 MAP2_VERTEX_3",
                         "gluEndSurface nurbs#1",
                         "gluDeleteNurbsRenderer nurbs#1"}),
                  recording.TakeLog());

    // Outside brackets a curve opens and closes its own renderer; a rational one as VERTEX_4.
    const float knots5[7] = {0, 0, 0, 0.5f, 1, 1, 1};
    const float controls[16] = {};
    Vector3DPtr free_curve;
    // Sixteen floats with a stride of 4 are four points with a weight each, and 4 points plus
    // order 3 make the 7 knots.
    ASSERT_EQ(S_OK, CVector3D_NurbsCurve::Create(7, knots5, 4, 16, controls, 3, 1, false, a, &free_curve));
    DrawVector3D(*free_curve, settings, 0);
    // The same table is still recording, so the handle is now nurbs#2. A curve that opens its own
    // renderer sets the sampling tolerance alone, without the method, culling and display mode
    // that BeginSurface sets.
    EXPECT_GL_LOG((Lines{"gluNewNurbsRenderer -> nurbs#2", "gluNurbsProperty nurbs#2 GLU_SAMPLING_TOLERANCE 75",
                         "gluBeginCurve nurbs#2", "gluNurbsCurve nurbs#2 7 * 4 * 3 MAP1_VERTEX_4",
                         "gluEndCurve nurbs#2", "gluDeleteNurbsRenderer nurbs#2"}),
                  recording.TakeLog());

    // Without a renderer nothing is called on a null one.
    for (int i = 0; i < 3; ++i) recording.Answer("gluNewNurbsRenderer", {0});
    // The six primitives ask for a renderer three times in all and get null each time. The trim
    // and end markers must then pass silently, since the log holds nothing but the requests.
    for (const Vector3DPtr* p : {&begin, &trim, &curve, &end_trim, &end, &free_curve}) DrawVector3D(**p, settings, 0);
    EXPECT_GL_LOG((Lines{"gluNewNurbsRenderer -> null", "gluNewNurbsRenderer -> null", "gluNewNurbsRenderer -> null"}),
                  recording.TakeLog());
}

// The block's and a part's drawables: their state masks, and their primitives in order after
// the point size.
TEST(Vector3DDraw, BlockAndPartDrawTheirOwnPrimitives) {
    CVector3DContent content;
    EXPECT_EQ(0xA0140000u, content.StateMask());
    const float line[6] = {0, 0, 0, 1, 1, 1};
    ASSERT_EQ(S_OK, content.AppendPrimitive<float>(Vector3DKind::Lines, 2, line, nullptr));
    EXPECT_EQ(0xA0140000u, content.StateMask());  // lines are never lit
    // From here on, primitives go into part 0 and no longer into the content's own list.
    ASSERT_EQ(S_OK, content.StartBlock(nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, 0));
    ASSERT_EQ(S_OK, content.AppendDrawColor1(0, 0, 255));
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ASSERT_EQ(S_OK, content.AppendPrimitive<float>(Vector3DKind::Triangles, 3, tri, nullptr));
    // The triangle adds bit 0x08000000 to its part's mask and to the whole content's, although the
    // content's own list still holds lines alone.
    EXPECT_EQ(0xA8140000u, content.StateMask());
    EXPECT_EQ(0xA8140000u, content.Part(0).StateMask());

    RenderSettings3D settings;
    settings.VertexSize = 3;
    gl::RecordingTable recording;
    // The content draws its own list and not its parts: the triangle is missing from this log, and
    // a caller must draw each part separately, as below.
    EXPECT_TRUE(content.Draw(settings, kStateFilledArrays));
    EXPECT_GL_LOG((Lines{"glPointSize 3", "glBegin LINES", "glVertex3fv 0 0 0", "glVertex3fv 1 1 1", "glEnd"}),
                  recording.TakeLog());
    EXPECT_TRUE(content.Part(0).Draw(settings, kStateFilledArrays));
    EXPECT_GL_LOG((Lines{"glPointSize 3", "glColor4ub 0 0 255 0", "glDrawArrays TRIANGLES 0 3"}), recording.TakeLog());
}

// Through the platform's table into a DIB section: a tessellated polygon (the tessellator calls
// back into the seam) and a double-precision triangle array drawn by the state word.
TEST(Vector3DDraw, PolygonsAndDoubleArraysReachThePixels) {
    test::GlDibContext target(40, 40);
    ASSERT_TRUE(target.Ok()) << target.Failure();
    // The context must be current before the first OpenGL call. Declared after the target, the
    // scope is destroyed first and gives up the context while the target still exists.
    gl::CurrentContextScope current(target.Dc(), target.Context());
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    // One unit is one pixel of the 40 by 40 target, so the corner coordinates below can be read as
    // pixel positions.
    gl::glOrtho(0, 40, 0, 40, -10, 10);
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glLoadIdentity();
    gl::glClearColor(0, 0, 0, 0);
    gl::glClear(GL_COLOR_BUFFER_BIT);

    CurrentAttributes3D a;
    Vector3DPtr red, green;
    ASSERT_EQ(S_OK, CVector3D_Color::Create(255, 0, 0, a, &red));
    ASSERT_EQ(S_OK, CVector3D_Color::Create(0, 255, 0, a, &green));
    // An L of six corners, concave, left half of the picture.
    const std::vector<float> l_shape = {4, 4, 0, 18, 4, 0, 18, 12, 0, 12, 12, 0, 12, 36, 0, 4, 36, 0};
    const Vector3DPtr polygon = Array(Vector3DKind::Polygon, l_shape);
    // Two triangles making a square on the right half, in doubles.
    const std::vector<double> square = {22, 4, 0, 36, 4, 0, 36, 36, 0, 22, 4, 0, 36, 36, 0, 22, 36, 0};
    const Vector3DPtr triangles = Array(Vector3DKind::Triangles, square);

    RenderSettings3D settings;
    DrawVector3D(*red, settings, 0);
    // Default settings have shading on, so the polygon is filled through the tessellator even with
    // a state word of 0.
    DrawVector3D(*polygon, settings, 0);
    DrawVector3D(*green, settings, 0);
    DrawVector3D(*triangles, settings, kStateVertexArray | kStateFilledArrays);
    // Drawing a surface enables client arrays and does not disable them again, so the test does it
    // here.
    gl::glDisableClientState(GL_VERTEX_ARRAY);
    gl::glDisableClientState(GL_NORMAL_ARRAY);

    // The rows are checked in mirrored pairs, 8 and 39 - 8 = 31, so the checks hold whichever way
    // up the picture is stored.
    EXPECT_EQ(RGB(255, 0, 0), target.Pixel(8, 8)) << "the L's foot";
    EXPECT_EQ(RGB(255, 0, 0), target.Pixel(8, 31)) << "the L's stem";
    // The far end of the foot lies at the top or the bottom, as the picture is stored.
    EXPECT_TRUE(target.Pixel(15, 8) == RGB(255, 0, 0) || target.Pixel(15, 31) == RGB(255, 0, 0));
    // Inside the L's hull but outside the L: a concave polygon is not filled as its hull.
    EXPECT_EQ(RGB(0, 0, 0), target.Pixel(14, 16));
    // Row 23 mirrors row 16. The hull's edge from (18,12) to (12,36) is at x = 15.25 when y is 23,
    // so x = 14 is inside the hull but beyond the stem, which ends at 12.
    EXPECT_EQ(RGB(0, 0, 0), target.Pixel(14, 23));
    EXPECT_EQ(RGB(0, 255, 0), target.Pixel(29, 8));
    EXPECT_EQ(RGB(0, 255, 0), target.Pixel(29, 31));
    EXPECT_EQ(RGB(0, 0, 0), target.Pixel(20, 20)) << "between the two";
}

}  // namespace
