// Render targets and contexts: memory bitmaps drawn through the platform's table and read back
// by their pixels, nesting and EndDrawing, the projection's numbers through the recording
// table, the context current before a drawing, and targets that do not pile up.
#include "render3d/render_target.h"

#include "render3d/gl_state_word.h"
#include "gl/recording_table.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/gl_dib_context.h"
#include "tests/support/render_target_fixture.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <cstdlib>
#include <limits>

namespace {

using Lines = std::vector<std::string>;

// A quad in device pixels (y down) at depth z in its own colour.
class QuadDrawable : public DrawAble3D {
public:
    // Takes two opposite corners. With a clip cube as View() makes it, one unit is one pixel, x to
    // the right and y down.
    QuadDrawable(double x0, double y0, double x1, double y1, double z, COLORREF color)
        : DrawAble3D(kStateMaskBox), x0_(x0), y0_(y0), x1_(x1), y1_(y1), z_(z), color_(color) {}
    // Answering true lets the rendering go on to the next entry; a false would stop it.
    bool Draw(RenderSettings3D& settings, uint32_t) override {
        // The colour comes from the quad itself, so the settings' colour plays no part. Only the
        // entry's transparency reaches the call, where 0 gives alpha 0, which this renderer blends
        // as opaque.
        gl::glColor4ub(GetRValue(color_), GetGValue(color_), GetBValue(color_), TransparencyAlpha(settings.Entry.Transparency));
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

// The clip cube equals the bitmap's size in x and y, which makes a drawable's units pixels. Depth
// runs from -10 to 10 and so holds the z values of -5 to 5 used here. A test with another bitmap
// size passes that size, or its picture would be scaled.
ViewSettings3DPtr View(COLORREF back, bool end_drawing = true, long width = 300, long height = 200) {
    auto view = std::make_shared<ViewSettings3D>();
    view->BackColor = back;
    view->EndDrawing = end_drawing;
    view->ClipCube = {0, double(width), 0, double(height), -10, 10};
    return view;
}

// With lighting off a quad's colour reaches the bitmap as it was set, which the pixel comparisons
// rely on. ComputeFlags comes after the change because the flags are derived from the switches.
RenderSettings3DPtr Unlit() {
    auto settings = std::make_shared<RenderSettings3D>();
    settings->Lighting = false;
    settings->ComputeFlags();
    return settings;
}

// One host drawing: target, context, view, current, the drawables queued, end.
HRESULT DrawInto(HDC dc, const ViewSettings3DPtr& view, std::initializer_list<DrawAble3D*> drawables,
                 CContext** used = nullptr) {
    // Get opens a drawing that EndDrawing closes. If one is already open on the same bitmap, this
    // one nests inside it and the rendering waits for the outer end.
    RenderTarget* target = RenderTarget::Get(dc);
    if (target == nullptr) return E_FAIL;
    CContext* context = target->GetContext();
    if (context == nullptr) {
        // Closes the drawing that Get opened, without rendering, as there is no context to render
        // with.
        target->EndDrawing(false);
        return E_FAIL;
    }
    if (used) *used = context;
    context->AttachView(view);
    if (!context->MakeCurrent()) return E_FAIL;
    RenderSettings3DPtr settings = Unlit();
    // EXPECT lets the loop go on after a failed Enqueue, so that EndDrawing is still reached.
    // ASSERT would not compile here, because it needs a function returning void.
    for (DrawAble3D* d : drawables) EXPECT_EQ(S_OK, context->Enqueue(d, settings));
    // The view's flag decides whether the outermost end renders into the device or keeps the scene
    // for the next drawing.
    target->EndDrawing(view->EndDrawing);
    return S_OK;
}

using RenderTargetTest = test::RenderTargetFixture;

TEST_F(RenderTargetTest, ARedFaceOnBlueComesOutRedInTheCallersBitmap) {
    // No test draws in RGB(1, 2, 3), so a pixel that still has this colour was never written.
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    ASSERT_TRUE(probe.Ok());
    QuadDrawable red(100, 50, 200, 150, 0, RGB(255, 0, 0));
    ASSERT_EQ(S_OK, DrawInto(probe.Dc(), View(RGB(0, 0, 255)), {&red}));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(150, 100)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 255), probe.Pixel(10, 10)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 255), probe.Pixel(150, 190)));
    // Device pixels one to one, y down: the quad's top edge is row 50.
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 255), probe.Pixel(150, 48)));
    // Rows 48 and 52 stand two away from the edge, which leaves room for the rounding of an edge
    // that lies on a pixel boundary.
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(150, 52)));
}

TEST_F(RenderTargetTest, DepthOrderAndNestedDrawingsRenderOnceAtTheOutermostEnd) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    // The quads overlap in x 100 to 200 and y 80 to 120. The greater z is nearer to the viewer, so
    // red at 5 has to hide green at -5.
    QuadDrawable back(50, 50, 250, 150, -5, RGB(0, 255, 0));
    QuadDrawable front(100, 80, 200, 120, 5, RGB(255, 0, 0));
    RenderTarget* outer = RenderTarget::Get(probe.Dc());
    ASSERT_NE(nullptr, outer);
    CContext* context = outer->GetContext();
    ASSERT_NE(nullptr, context);
    context->AttachView(View(RGB(0, 0, 0)));
    ASSERT_TRUE(context->MakeCurrent());
    // The front quad queued first: depth, not order, decides.
    ASSERT_EQ(S_OK, context->Enqueue(&front, Unlit()));
    // The same bitmap leads to the same target, so this quad joins the scene already open, and the
    // white background of the inner view goes unused.
    ASSERT_EQ(S_OK, DrawInto(probe.Dc(), View(RGB(255, 255, 255)), {&back}));
    // The inner Get took the nesting to 2 and the inner end brought it back to 1.
    EXPECT_EQ(1, outer->Nesting());
    EXPECT_EQ(RGB(1, 2, 3), probe.Pixel(150, 100)) << "the inner end rendered";
    outer->EndDrawing(true);
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(150, 100)));
    // (60, 60) is covered by the green quad alone, (10, 10) below by neither.
    EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), probe.Pixel(60, 60)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(10, 10))) << "the first view attached is the drawing's";
}

TEST_F(RenderTargetTest, EndDrawingFalseLeavesTheDeviceAndTheNextDrawingShowsBothScenes) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    QuadDrawable left(10, 10, 100, 100, 0, RGB(255, 0, 0));
    QuadDrawable right(200, 10, 290, 100, 0, RGB(0, 255, 0));
    ASSERT_EQ(S_OK, DrawInto(probe.Dc(), View(RGB(0, 0, 255), false), {&left}));
    EXPECT_EQ(RGB(1, 2, 3), probe.Pixel(50, 50));
    EXPECT_EQ(RGB(1, 2, 3), probe.Pixel(150, 150));
    // Renders the kept scene together with its own quad. The background stays that of the first
    // view, so white must not appear.
    ASSERT_EQ(S_OK, DrawInto(probe.Dc(), View(RGB(255, 255, 255), true), {&right}));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(50, 50)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), probe.Pixel(250, 50)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 255), probe.Pixel(150, 150))) << "cleared once, by the first drawing";
}

TEST_F(RenderTargetTest, StartDrawingFalseDoesNotClear) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    QuadDrawable red(100, 50, 200, 150, 0, RGB(255, 0, 0));
    // Without drawables this only clears, which leaves a blue picture for the next drawing to be
    // laid over.
    ASSERT_EQ(S_OK, DrawInto(probe.Dc(), View(RGB(0, 0, 255)), {}));
    auto view = View(RGB(0, 255, 0));
    // Green is then the colour that would show up at (10, 10) if a clear did take place.
    view->StartDrawing = false;
    ASSERT_EQ(S_OK, DrawInto(probe.Dc(), view, {&red}));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(150, 100)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 255), probe.Pixel(10, 10))) << "the earlier picture stays";
}

TEST_F(RenderTargetTest, GradientBackgroundRunsFromTwiceTheColourAtTheTopToHalfAtTheBottom) {
    test::PixelProbe probe(300, 200);
    auto view = View(RGB(100, 60, 200));
    view->GradientBackground = true;
    ASSERT_EQ(S_OK, DrawInto(probe.Dc(), view, {}));
    // Twice 100, 60 and 200 is 200, 120 and 400, and the last is held to 255.
    EXPECT_TRUE(test::ColourNear(RGB(200, 120, 255), probe.Pixel(150, 0), 4));
    EXPECT_TRUE(test::ColourNear(RGB(50, 30, 100), probe.Pixel(150, 199), 4));
    // Half way down each channel is the mean of the two ends: (200 + 50) / 2 = 125, (120 + 30) / 2
    // = 75, (255 + 100) / 2 = 177. Blue therefore starts from the held 255; from 400 it would be
    // 250.
    EXPECT_TRUE(test::ColourNear(RGB(125, 75, 177), probe.Pixel(150, 100), 6));
}

TEST_F(RenderTargetTest, TwoBitmapsAndASizeChangeGetTargetsOfTheirOwn) {
    test::PixelProbe a(300, 200, RGB(1, 2, 3));
    test::PixelProbe b(120, 80, RGB(1, 2, 3));
    // A quad in the top left corner also tells up from down: turned over in 200 rows it would
    // cover rows 160 to 200 and miss (30, 20).
    QuadDrawable red(0, 0, 60, 40, 0, RGB(255, 0, 0));
    QuadDrawable green(0, 0, 60, 40, 0, RGB(0, 255, 0));
    CContext* first = nullptr;
    CContext* second = nullptr;
    ASSERT_EQ(S_OK, DrawInto(a.Dc(), View(RGB(0, 0, 0)), {&red}, &first));
    ASSERT_EQ(S_OK, DrawInto(b.Dc(), View(RGB(0, 0, 0), true, 120, 80), {&green}, &second));
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, RenderTarget::Count());
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), a.Pixel(30, 20)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), b.Pixel(30, 20)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), b.Pixel(100, 70)));

    // A 400 x 200 bitmap selected into the first device context: a target of its own.
    HBITMAP wide = CreateCompatibleBitmap(a.Dc(), 400, 200);
    ASSERT_NE(nullptr, wide);
    // The device context stays the same and only its bitmap changes, so a target looked up by the
    // device context alone would come back with the old size.
    HGDIOBJ old = SelectObject(a.Dc(), wide);
    CContext* third = nullptr;
    ASSERT_EQ(S_OK, DrawInto(a.Dc(), View(RGB(0, 0, 0), true, 400, 200), {&green}, &third));
    EXPECT_EQ(3u, RenderTarget::Count());
    EXPECT_EQ(400, third->Viewport().right);
    EXPECT_EQ(200, third->Viewport().bottom);
    // The wide bitmap has to leave the device context first, since GDI does not delete a bitmap
    // that is still selected.
    SelectObject(a.Dc(), old);
    DeleteObject(wide);
    // Drawing again into the first bitmap finds its target again.
    CContext* again = nullptr;
    ASSERT_EQ(S_OK, DrawInto(a.Dc(), View(RGB(0, 0, 0)), {&green}, &again));
    EXPECT_EQ(first, again);
    EXPECT_EQ(2u, RenderTarget::Count()) << "the deleted bitmap's target was freed";
}

TEST_F(RenderTargetTest, TheContextCurrentBeforeADrawingIsCurrentAfterIt) {
    test::GlDibContext host(40, 40);
    ASSERT_TRUE(host.Ok()) << host.Failure();
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    QuadDrawable red(100, 50, 200, 150, 0, RGB(255, 0, 0));
    {
        // The host's context is current for the length of this block, as in a program that draws
        // with OpenGL itself.
        gl::CurrentContextScope current(host.Dc(), host.Context());
        ASSERT_TRUE(current.Made());
        ASSERT_EQ(S_OK, DrawInto(probe.Dc(), View(RGB(0, 0, 255)), {&red}));
        EXPECT_EQ(host.Context(), gl::wglGetCurrentContext());
        EXPECT_EQ(host.Dc(), gl::wglGetCurrentDC());
        // OpenGL has a current context here, but it is the host's, so the renderer must not report
        // one of its own.
        EXPECT_EQ(nullptr, CContext::Current());
        // With EndDrawing FALSE too.
        ASSERT_EQ(S_OK, DrawInto(probe.Dc(), View(RGB(0, 0, 255), false), {&red}));
        EXPECT_EQ(host.Context(), gl::wglGetCurrentContext());
        // Completes the drawing left pending above and adds nothing to it, so the pixel read after
        // the block comes from a finished picture.
        ASSERT_EQ(S_OK, DrawInto(probe.Dc(), View(RGB(0, 0, 255)), {}));
    }
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(150, 100)));
}

TEST_F(RenderTargetTest, ProjectionFollowsTheClipCubeAndTheWalkthroughNumbers) {
    struct Case {
        const char* label;
        double min_z, max_z;
        Lines expected;
    };
    // Depths this large are held to the int range: the depth becomes about 2 * 2147483647, printed
    // as 4.29497e+09.
    const double huge = std::numeric_limits<double>::max();
    // The expected near and far planes fit -centre - (depth + 2) and -centre + (depth + 2). For 0
    // to 5 the centre is 2.5 and the depth 5, which gives -9.5 and 4.5; for the flat cube at 3 it
    // gives -5 and -1. The 2 keeps a flat cube visible, and an empty cube counts as depth 0.
    const Case cases[] = {
        {"cube -10..10", -10, 10, {"glOrtho 0 300 200 0 -22 22"}},
        {"cube 0..5", 0, 5, {"glOrtho 0 300 200 0 -9.5 4.5"}},
        {"flat cube", 3, 3, {"glOrtho 0 300 200 0 -5 -1"}},
        {"empty cube", 1, -1, {"glOrtho 0 300 200 0 -2 2"}},
        {"beyond the int range", -huge, huge, {"glOrtho 0 300 200 0 -4.29497e+09 4.29497e+09"}},
    };
    const RECT viewport = {0, 0, 300, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new table for each case keeps the calls of one case out of the log of the next.
        gl::RecordingTable recording;
        ViewSettings3D view;
        view.ClipCube = {0, 300, 0, 200, c.min_z, c.max_z};
        CContext::SetProjection(view, viewport);
        Lines log = recording.TakeLog();
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ("glViewport 0 0 300 200", log[log.size() - 2]);
        EXPECT_GL_LOG(c.expected, Lines(log.end() - 1, log.end()));
    }
    gl::RecordingTable recording;
    ViewSettings3D view;
    view.WalkthroughMode = true;
    view.RotationX = 30;
    view.RotationY = -20;
    view.TranslationX = 1;
    view.TranslationY = 2;
    view.TranslationZ = -50;
    CContext::SetProjection(view, viewport);
    Lines log = recording.TakeLog();
    ASSERT_GE(log.size(), 5u);
    // The aspect 1.49751 is 301 / 201, one more than the viewport's width and height, where 300 /
    // 200 would print 1.5. OpenGL applies the last call to a vertex first: translation, then the
    // turn about y, then the one about x. The scale by -1 turns y over after the perspective.
    const Lines expected = {"glViewport 0 0 300 200",     "glScalef 1 -1 1",       "gluPerspective 45 1.49751 1 1000",
                            "glRotatef 30 1 0 0",         "glRotatef -20 0 1 0",  "glTranslatef 1 2 -50"};
    EXPECT_GL_LOG(expected, Lines(log.end() - 6, log.end()));
}

TEST_F(RenderTargetTest, AThousandDrawsIntoFreshBitmapsKeepGdiObjectsAndMemoryFlat) {
    QuadDrawable red(10, 10, 50, 50, 0, RGB(255, 0, 0));
    // Widths of 64, 65 and 66 take turns, so bitmaps following each other differ in size. The view
    // stays at 64, a stretch too small to move (30, 30) out of the quad.
    auto draw_fresh = [&](int i) {
        test::PixelProbe probe(64 + i % 3, 48, RGB(1, 2, 3));
        ASSERT_EQ(S_OK, DrawInto(probe.Dc(), View(RGB(0, 0, 255), true, 64, 48), {&red}));
        ASSERT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(30, 30)));
    };
    // Twenty draws first, so that whatever is allocated once is already there when the baseline is
    // taken.
    for (int i = 0; i < 20; ++i) draw_fresh(i);
    const long gdi = test::GdiObjectCount();
    PROCESS_MEMORY_COUNTERS before{};
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    for (int i = 0; i < 1000; ++i) {
        draw_fresh(i);
        // An ASSERT inside the lambda leaves only the lambda, so the loop has to look for the
        // failure itself.
        if (HasFatalFailure()) return;
    }
    PROCESS_MEMORY_COUNTERS after{};
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    EXPECT_LE(RenderTarget::Count(), 2u);
    // One object left behind per draw would add 1000, far beyond the 4 allowed.
    EXPECT_LE(test::GdiObjectCount(), gdi + 4);
    // 16 MB over 1000 draws allows about 16 KB for each. The sum is done in double because of the
    // factor 16.0.
    EXPECT_LT(static_cast<double>(after.PagefileUsage), before.PagefileUsage + 16.0 * 1024 * 1024)
        << before.PagefileUsage << " -> " << after.PagefileUsage;
}

TEST_F(RenderTargetTest, NoTargetForANullDeviceWithoutARectangleOrForAnObjectThatIsNoDc) {
    EXPECT_EQ(nullptr, RenderTarget::Get(nullptr));
    // A valid GDI handle of the wrong kind: it is not null, so a null check alone would let it
    // through.
    HBRUSH brush = CreateSolidBrush(0);
    EXPECT_EQ(nullptr, RenderTarget::Get(reinterpret_cast<HDC>(brush)));
    DeleteObject(brush);
    const RECT rect = {0, 0, 30, 20};
    // With a rectangle a null device context does get a target, which renders to a bitmap of its
    // own in the rectangle's size.
    RenderTarget* shared = RenderTarget::Get(nullptr, &rect);
    ASSERT_NE(nullptr, shared);
    EXPECT_TRUE(shared->RendersToDib());
    EXPECT_EQ(30, shared->Width());
    ASSERT_NE(nullptr, shared->GetContext());
    // Closes the drawing that the successful Get opened; the two calls above that answered null
    // opened none.
    shared->EndDrawing(true);
}

}  // namespace
