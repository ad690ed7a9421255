// What the tests of 3D drawings into render targets share: a colour comparison with a
// tolerance for rasterised pixels, and a fixture that checks that a test leaves no target, no
// current OpenGL context and no GDI object behind.
#pragma once

#include "gl/gl_table.h"
#include "render3d/render_target.h"
#include "tests/support/gdi_objects.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace test {

// Each channel of actual within tolerance of expected.
inline ::testing::AssertionResult ColourNear(COLORREF expected, COLORREF actual, int tolerance = 3) {
    const int d[3] = {std::abs(GetRValue(expected) - GetRValue(actual)), std::abs(GetGValue(expected) - GetGValue(actual)),
                      std::abs(GetBValue(expected) - GetBValue(actual))};
    if (d[0] <= tolerance && d[1] <= tolerance && d[2] <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << int(GetRValue(expected)) << ", " << int(GetGValue(expected))
                                         << ", " << int(GetBValue(expected)) << "), got (" << int(GetRValue(actual)) << ", "
                                         << int(GetGValue(actual)) << ", " << int(GetBValue(actual)) << ")";
}

// Frees every target at the end of each test and checks what is left.
class RenderTargetFixture : public ::testing::Test {
protected:
    // The platform's first OpenGL drawing in the process (and its first copy of a device's
    // picture into one) makes GDI objects it keeps.
    static void SetUpTestSuite() {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
        HGDIOBJ old = SelectObject(dc, bitmap);
        if (RenderTarget* target = RenderTarget::Get(dc)) {
            if (CContext* context = target->GetContext()) {
                context->MakeCurrent();
                target->ShareDeviceWithFlatDrawing();
            }
            target->EndDrawing(true);
        }
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        RenderTarget::FreeUnused();
    }
    void SetUp() override { gdi_before_ = GdiObjectCount(); }
    void TearDown() override {
        RenderTarget::FreeUnused();
        EXPECT_EQ(0u, RenderTarget::Count());
        EXPECT_EQ(nullptr, gl::wglGetCurrentContext());
        EXPECT_EQ(gdi_before_, GdiObjectCount());
    }
    long gdi_before_ = 0;
};

}  // namespace test
