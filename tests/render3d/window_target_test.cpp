// Render targets of windows and of a display device context, under a virtual frame buffer of
// the test's own (tools/xvfb-run-test): a framed window draws into its client rectangle, also
// after it changes size; a window and a bitmap each draw their own scene; and a device context
// that takes no context gets the picture through an off-screen DIB section.
#include "render3d/render_target.h"

#include "render3d/gl_state_word.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/render_target_fixture.h"

#include <gtest/gtest.h>

namespace {

// Draws one flat rectangle in a single colour at z = 0. The corners count in device pixels, not in
// fractions of the view's ClipCube: with a quad from (0, 0) to (40, 30) the tests read pixel (5,
// 5) in the quad's colour and (100, 100) in the background's.
class QuadDrawable : public DrawAble3D {
public:
    QuadDrawable(double x0, double y0, double x1, double y1, COLORREF color)
        : DrawAble3D(kStateMaskBox), x0_(x0), y0_(y0), x1_(x1), y1_(y1), color_(color) {}
    bool Draw(RenderSettings3D&, uint32_t) override {
        gl::glColor4ub(GetRValue(color_), GetGValue(color_), GetBValue(color_), 255);
        // The four corners go round the edge in turn. Swapping two neighbours would give a crossed
        // shape that no longer fills the rectangle.
        gl::glBegin(GL_QUADS);
        gl::glVertex3d(x0_, y0_, 0);
        gl::glVertex3d(x1_, y0_, 0);
        gl::glVertex3d(x1_, y1_, 0);
        gl::glVertex3d(x0_, y1_, 0);
        gl::glEnd();
        return true;
    }

private:
    double x0_, y0_, x1_, y1_;
    COLORREF color_;
};

// Draws one drawable as a whole picture on dc, through a Drawing3D that lives for this call only.
// Any failure to open becomes E_FAIL, and *used is then not written. The drawable is passed on as
// a plain pointer, so it has to outlive the call.
HRESULT DrawInto(HDC dc, DrawAble3D* drawable, COLORREF back, RenderTarget** used = nullptr) {
    Drawing3D drawing;
    if (FAILED(drawing.Open(dc))) return E_FAIL;
    // The tests read this pointer after the Drawing3D is gone, so they rely on the target being
    // kept until RenderTarget::FreeUnused.
    if (used) *used = drawing.Target();
    auto view = std::make_shared<ViewSettings3D>();
    view->BackColor = back;
    view->ClipCube = {0, 1, 0, 1, -1, 1};
    drawing.Begin(view);
    auto settings = std::make_shared<RenderSettings3D>();
    // With lighting on, OpenGL would shade the quad and the pixels could differ from the glColor
    // value the tests compare with. ComputeFlags follows so that it works from the changed
    // setting.
    settings->Lighting = false;
    settings->ComputeFlags();
    drawing.Context()->Enqueue(drawable, settings);
    drawing.End();
    return S_OK;
}

// The picture of a device context's area, copied into a probe.
COLORREF DevicePixel(HDC dc, int x, int y) {
    // The probe starts in a colour that none of the tests expects, so a BitBlt that copies nothing
    // shows up as a mismatch.
    test::PixelProbe probe(1, 1, RGB(1, 2, 3));
    BitBlt(probe.Dc(), 0, 0, 1, 1, dc, x, y, SRCCOPY);
    return probe.Pixel(0, 0);
}

// STATIC is a system window class and needs no registration. The 260 by 180 is the outer size with
// frame and caption, so the drawing area is smaller and the tests ask GetClientRect for it.
HWND NewWindow() {
    return CreateWindowExW(0, L"STATIC", L"3D", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 260, 180, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Gives each test its own window and a device context that is held for the whole test, so that
// several draws go through the same context.
class WindowTargetTest : public test::RenderTargetFixture {
protected:
    // The first window and the first window context of the process make GDI objects the
    // platform keeps, and so does the first drawing after such a window changes size.
    static void SetUpTestSuite() {
        RenderTargetFixture::SetUpTestSuite();
        HWND window = NewWindow();
        HDC dc = GetDC(window);
        QuadDrawable red(0, 0, 4, 4, RGB(255, 0, 0));
        DrawInto(dc, &red, 0);
        DevicePixel(dc, 1, 1);
        // The size differs from the 260 by 180 of NewWindow, so this is a real change and the
        // second draw goes through the resize path.
        SetWindowPos(window, nullptr, 0, 0, 300, 220, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        DrawInto(dc, &red, 0);
        DevicePixel(dc, 1, 1);
        ReleaseDC(window, dc);
        DestroyWindow(window);
        // Targets outlive the drawings that made them. The warm-up's own are dropped here, as
        // later tests compare RenderTarget::Count() with exact numbers.
        RenderTarget::FreeUnused();
    }
    void SetUp() override {
        RenderTargetFixture::SetUp();
        window_ = NewWindow();
        // A fatal failure here skips the test body but TearDown still runs, which is why TearDown
        // checks window_.
        ASSERT_NE(nullptr, window_);
        dc_ = GetDC(window_);
    }
    void TearDown() override {
        if (window_) {
            ReleaseDC(window_, dc_);
            DestroyWindow(window_);
        }
        RenderTargetFixture::TearDown();
    }
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
};

TEST_F(WindowTargetTest, AFramedWindowDrawsIntoItsClientRectangle) {
    RECT client{};
    ASSERT_TRUE(GetClientRect(window_, &client));
    QuadDrawable red(0, 0, 40, 30, RGB(255, 0, 0));
    RenderTarget* target = nullptr;
    ASSERT_EQ(S_OK, DrawInto(dc_, &red, RGB(0, 0, 255), &target));
    EXPECT_FALSE(target->RendersToDib());
    EXPECT_EQ(client.right, target->Width());
    EXPECT_EQ(client.bottom, target->Height());
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), DevicePixel(dc_, 2, 2)));
    // The right and bottom of a client rectangle lie just outside it, so minus 3 is the third
    // pixel from the edge, far from the 40 by 30 quad.
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 255), DevicePixel(dc_, client.right - 3, client.bottom - 3)));
    // A second draw into the same window finds the same target.
    RenderTarget* again = nullptr;
    ASSERT_EQ(S_OK, DrawInto(dc_, &red, RGB(0, 0, 255), &again));
    EXPECT_EQ(target, again);
}

TEST_F(WindowTargetTest, AfterTheWindowChangesSizeTheNextDrawUsesTheNewClientRectangle) {
    QuadDrawable red(0, 0, 40, 30, RGB(255, 0, 0));
    RenderTarget* target = nullptr;
    ASSERT_EQ(S_OK, DrawInto(dc_, &red, RGB(0, 0, 255), &target));
    RECT before{};
    ASSERT_TRUE(GetClientRect(window_, &before));
    ASSERT_TRUE(SetWindowPos(window_, nullptr, 0, 0, 420, 320, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT client{};
    ASSERT_TRUE(GetClientRect(window_, &client));
    // The outer size grows by 160 and 140 and the frame stays the same, so the client area should
    // gain well over 100 each way. This stops the test if the resize did not take effect.
    ASSERT_GT(client.right, before.right + 100);
    ASSERT_GT(client.bottom, before.bottom + 100);
    // The background changes from blue to green, so pixels left over from the first draw cannot
    // pass the checks below.
    ASSERT_EQ(S_OK, DrawInto(dc_, &red, RGB(0, 255, 0), &target));
    EXPECT_EQ(client.right, target->Width());
    EXPECT_EQ(client.bottom, target->Height());
    EXPECT_EQ(1u, RenderTarget::Count()) << "the target of the old size is not kept";
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), DevicePixel(dc_, 2, 2)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), DevicePixel(dc_, client.right - 3, client.bottom - 3)))
        << "the new part of the client area is drawn";
    // This pixel was blue after the first draw. Green here shows that the old part of the area is
    // drawn again too.
    EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), DevicePixel(dc_, before.right - 3, before.bottom - 3)));
}

TEST_F(WindowTargetTest, AWindowAndABitmapEachDrawTheirOwnScene) {
    test::PixelProbe probe(100, 80, RGB(1, 2, 3));
    QuadDrawable red(0, 0, 40, 30, RGB(255, 0, 0));
    QuadDrawable green(0, 0, 40, 30, RGB(0, 255, 0));
    ASSERT_EQ(S_OK, DrawInto(dc_, &red, RGB(0, 0, 0)));
    ASSERT_EQ(S_OK, DrawInto(probe.Dc(), &green, RGB(0, 0, 0)));
    EXPECT_EQ(2u, RenderTarget::Count());
    // The window is read only after the bitmap was drawn. Both quads cover the same place in
    // different colours, so a picture sent to the wrong target would show.
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), DevicePixel(dc_, 5, 5)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), probe.Pixel(5, 5)));
}

TEST_F(WindowTargetTest, ADisplayDcWithoutAContextGetsThePictureThroughADibSection) {
    // This context covers the screen and belongs to no window, so the target's width is compared
    // with HORZRES instead of a client rectangle.
    HDC display = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, display);
    QuadDrawable red(0, 0, 40, 30, RGB(255, 0, 0));
    RenderTarget* target = nullptr;
    ASSERT_EQ(S_OK, DrawInto(display, &red, RGB(0, 0, 255), &target));
    EXPECT_EQ(GetDeviceCaps(display, HORZRES), target->Width());
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), DevicePixel(display, 5, 5)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 255), DevicePixel(display, 100, 100)));
    // The target is released while its device context still exists. The target pointer must not be
    // used after this line.
    RenderTarget::FreeUnused();
    DeleteDC(display);
}

}  // namespace
