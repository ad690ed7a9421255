// CTextDrawContext: the measuring set-up on a memory device context of its own, the drawing
// set-up from a DrawInfo descriptor (mapping, clip rectangle, default font height), the
// selections and the restore that puts everything back.
#include "textblocks/text_draw_context.h"

#include "tests/support/com_test.h"
#include "tests/support/gdi_objects.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Checks the drawing context by comparing its public fields with what GDI itself reports for the
// device context. Passing two nulls to Setup makes the context create a device context of its own,
// while passing the fixture's descriptor and memory device context makes it borrow that one. The
// Log structures describe the font, pen and brush. The Select calls turn them into GDI objects,
// Restore undoes the selections, and Reopen builds a device context again from the descriptions.
// Several tests compare the GDI object count before and after to catch leaks, so whatever they
// create must be released before the second count.
class TextDrawContextTest : public ServerTest {
protected:
    void SetUp() override {
        descriptor_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_TRUE(descriptor_);
        dc_ = CreateCompatibleDC(nullptr);
        ASSERT_TRUE(dc_);
    }
    void TearDown() override {
        DeleteDC(dc_);
        descriptor_.Reset();
        ServerTest::TearDown();
    }

    // The translation sits in the fourth column, so x maps to sx * x + tx: with sx 2 and tx 10, x
    // = 5 lands on 20. A failed assertion here only leaves this helper, and the calling test
    // carries on.
    void SetMatrix(double sx, double sy, double tx, double ty) {
        double m[16] = {sx, 0, 0, tx, 0, sy, 0, ty, 0, 0, 1, 0, 0, 0, 0, 1};
        ASSERT_EQ(S_OK, descriptor_->SetMatrix(KQ_MATRIX_NORMAL, m));
    }

    ComPtr<IKqDescriptorNative> descriptor_;
    HDC dc_ = nullptr;
};

TEST_F(TextDrawContextTest, AMeasuringContextMakesItsOwnDeviceContextWithTheDefaultState) {
    const long before = test::GdiObjectCount();
    {
        CTextDrawContext c;
        ASSERT_EQ(S_OK, c.Setup(nullptr, nullptr));
        ASSERT_TRUE(c.Dc);
        EXPECT_EQ(OBJ_MEMDC, GetObjectType(c.Dc));
        EXPECT_TRUE(c.OwnDc);
        EXPECT_EQ(0, c.SavedDc.Get());
        EXPECT_TRUE(c.Simple);
        EXPECT_FALSE(c.Rotated);
        EXPECT_EQ(1.0, c.ScaleX);
        EXPECT_EQ(1.0, c.ScaleY);
        EXPECT_EQ(0.0, c.OffsetX);
        EXPECT_EQ(10, c.LogFont.lfHeight);
        EXPECT_EQ(0, c.LogFont.lfWidth);
        EXPECT_EQ(FW_NORMAL, c.LogFont.lfWeight);
        EXPECT_EQ(OUT_TT_ONLY_PRECIS, c.LogFont.lfOutPrecision);
        EXPECT_EQ(VARIABLE_PITCH | FF_SWISS, c.LogFont.lfPitchAndFamily);
        EXPECT_STREQ(L"Arial", c.LogFont.lfFaceName);
        EXPECT_EQ(static_cast<UINT>(PS_SOLID), c.LogPen.lopnStyle);
        EXPECT_EQ(0, c.LogPen.lopnWidth.x);
        EXPECT_EQ(0u, c.LogPen.lopnColor);
        EXPECT_EQ(static_cast<UINT>(BS_NULL), c.LogBrush.lbStyle);
        EXPECT_EQ(c.Font.Get(), GetCurrentObject(c.Dc, OBJ_FONT));
        EXPECT_EQ(c.Pen.Get(), GetCurrentObject(c.Dc, OBJ_PEN));
        EXPECT_EQ(c.Brush.Get(), GetCurrentObject(c.Dc, OBJ_BRUSH));
        EXPECT_EQ(static_cast<UINT>(TA_BASELINE), GetTextAlign(c.Dc));
        EXPECT_EQ(TRANSPARENT, GetBkMode(c.Dc));
        EXPECT_EQ(0u, GetTextColor(c.Dc));

        HDC own = c.Dc;
        c.Restore();
        EXPECT_EQ(nullptr, c.Dc);
        EXPECT_EQ(nullptr, c.Font.Get());
        EXPECT_EQ(nullptr, c.DcFont.Get());
        EXPECT_EQ(0u, GetObjectType(own)) << "the context's own device context is deleted";
        c.Restore();
        EXPECT_EQ(nullptr, c.Dc) << "a second restore finds nothing to undo";
        EXPECT_EQ(10, c.LogFont.lfHeight) << "the descriptions stay";
    }
    EXPECT_EQ(before, test::GdiObjectCount());
}

TEST_F(TextDrawContextTest, TheDefaultFontIsTheFaceThatArialWithoutAFamilyGives) {
    CTextDrawContext c;
    ASSERT_EQ(S_OK, c.Setup(nullptr, nullptr));
    wchar_t chosen[LF_FACESIZE] = {};
    ASSERT_GT(GetTextFaceW(c.Dc, LF_FACESIZE, chosen), 0);
    // Only height and face are set, so the pitch and family stay 0 and the mapper goes by the
    // name. Comparing the two resolved faces keeps the test independent of whether Arial is
    // installed.
    LOGFONTW plain{};
    plain.lfHeight = 10;
    wcscpy(plain.lfFaceName, L"Arial");
    HFONT font = CreateFontIndirectW(&plain);
    HGDIOBJ previous = SelectObject(dc_, font);
    wchar_t expected[LF_FACESIZE] = {};
    ASSERT_GT(GetTextFaceW(dc_, LF_FACESIZE, expected), 0);
    // The font has to leave the device context before DeleteObject, because a selected object must
    // not be deleted.
    SelectObject(dc_, previous);
    DeleteObject(font);
    EXPECT_STREQ(expected, chosen) << "a Roman family would pick a serif stand-in for Arial";
}

TEST_F(TextDrawContextTest, ADrawingContextTakesTheMappingAndOnlyRestoresTheCallersDeviceContext) {
    SetMatrix(2.0, 3.0, 10.0, 20.0);
    RECT clip{0, 0, 99, 49};
    ASSERT_EQ(S_OK, descriptor_->SetClipRect(KQ_RECT_DEST, &clip));
    HGDIOBJ font = GetCurrentObject(dc_, OBJ_FONT);
    const long before = test::GdiObjectCount();
    {
        CTextDrawContext c;
        ASSERT_EQ(S_OK, c.Setup(descriptor_.Get(), dc_));
        EXPECT_EQ(dc_, c.Dc);
        EXPECT_FALSE(c.OwnDc);
        EXPECT_NE(0, c.SavedDc.Get());
        EXPECT_TRUE(c.Simple);
        EXPECT_EQ(2.0, c.ScaleX);
        EXPECT_EQ(3.0, c.ScaleY);
        EXPECT_EQ(10.0, c.OffsetX);
        EXPECT_EQ(20.0, c.OffsetY);
        EXPECT_EQ(30, c.LogFont.lfHeight) << "10 units scaled by ScaleY";
        RECT box{};
        HRGN clipping = CreateRectRgn(0, 0, 0, 0);
        ASSERT_EQ(1, GetClipRgn(dc_, clipping));
        EXPECT_EQ(SIMPLEREGION, GetRgnBox(clipping, &box));
        DeleteObject(clipping);
        EXPECT_EQ(0, box.left);
        EXPECT_EQ(0, box.top);
        EXPECT_EQ(100, box.right) << "right and bottom of the clip rectangle are inclusive";
        EXPECT_EQ(50, box.bottom);
        EXPECT_EQ(descriptor_.Get(), c.Descriptor.Get());
        c.Restore();
        EXPECT_EQ(OBJ_MEMDC, GetObjectType(dc_)) << "DrawInfo's device context is never deleted";
        EXPECT_EQ(font, GetCurrentObject(dc_, OBJ_FONT));
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(0, GetClipRgn(dc_, region)) << "the clipping is undone";
        DeleteObject(region);
        EXPECT_EQ(descriptor_.Get(), c.Descriptor.Get()) << "the descriptor is held until destruction";
    }
    EXPECT_EQ(before, test::GdiObjectCount());
}

TEST_F(TextDrawContextTest, TheDefaultFontHeightIsTenUnitsScaledAndAtLeastTwo) {
    // The product is truncated toward zero, then its magnitude is raised to 2 with the sign kept:
    // 2.55 gives 25.5 and so 25, while -0.15 gives -1.5, then -1, and ends as -2. A scale of 0
    // yields a positive 2.
    struct Case {
        double scale;
        LONG height;
    } cases[] = {{1.0, 10}, {2.55, 25}, {0.1, 2}, {-0.15, -2}, {0.0, 2}, {-3.0, -30}, {0.25, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        SetMatrix(1.0, c.scale, 0, 0);
        CTextDrawContext context;
        ASSERT_EQ(S_OK, context.Setup(descriptor_.Get(), dc_));
        EXPECT_EQ(c.height, context.LogFont.lfHeight);
    }
}

TEST_F(TextDrawContextTest, ARotatedDescriptorIsNotSimpleAndKeepsTheUnitMapping) {
    ASSERT_EQ(S_OK, descriptor_->Rotate(KQ_POST_MULTIPLY, 30.0, 0, 0, 1));
    // The translation makes the offset checks meaningful: the offsets stay 0 although the matrix
    // does move points.
    ASSERT_EQ(S_OK, descriptor_->Translate(KQ_POST_MULTIPLY, 5, 5, 0));
    CTextDrawContext c;
    ASSERT_EQ(S_OK, c.Setup(descriptor_.Get(), dc_));
    EXPECT_TRUE(c.Rotated);
    EXPECT_FALSE(c.Projected);
    EXPECT_FALSE(c.Simple);
    EXPECT_EQ(1.0, c.ScaleX);
    EXPECT_EQ(1.0, c.ScaleY);
    EXPECT_EQ(0.0, c.OffsetX);
    EXPECT_EQ(0.0, c.OffsetY);
}

// Two nulls ask for a measuring context, but a descriptor alone is an error. Restore must still be
// harmless after the failed Setup.
TEST_F(TextDrawContextTest, ADescriptorWithoutADeviceContextIsRefused) {
    CTextDrawContext c;
    EXPECT_EQ(E_INVALIDARG, c.Setup(descriptor_.Get(), nullptr));
    EXPECT_EQ(nullptr, c.Dc);
    c.Restore();
}

TEST_F(TextDrawContextTest, SelectingTwiceDeletesTheFirstObjectAndKeepsTheDeviceContextsOwn) {
    HGDIOBJ original_pen = GetCurrentObject(dc_, OBJ_PEN);
    const long before = test::GdiObjectCount();
    CTextDrawContext c;
    ASSERT_EQ(S_OK, c.Setup(descriptor_.Get(), dc_));
    HPEN first = c.Pen.Get();
    c.LogPen.lopnColor = RGB(1, 2, 3);
    ASSERT_TRUE(c.SelectPen());
    EXPECT_NE(first, c.Pen.Get());
    EXPECT_EQ(0u, GetObjectType(first)) << "the first pen made is deleted";
    EXPECT_EQ(original_pen, c.DcPen.Get());
    EXPECT_EQ(c.Pen.Get(), GetCurrentObject(dc_, OBJ_PEN));

    c.LogPen.lopnWidth.x = 3;
    ASSERT_TRUE(c.SelectPen());
    EXTLOGPEN ext{};
    ASSERT_NE(0, GetObjectW(c.Pen.Get(), sizeof ext, &ext));
    EXPECT_EQ(static_cast<DWORD>(PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_SOLID), ext.elpPenStyle);
    EXPECT_EQ(3u, ext.elpWidth);
    EXPECT_EQ(RGB(1, 2, 3), ext.elpColor);

    c.Restore();
    EXPECT_EQ(original_pen, GetCurrentObject(dc_, OBJ_PEN));
    EXPECT_EQ(before, test::GdiObjectCount());
    EXPECT_FALSE(c.SelectPen()) << "no device context after the restore";
    EXPECT_FALSE(c.SelectFont());
    EXPECT_FALSE(c.SelectBrush());
}

TEST_F(TextDrawContextTest, ReopenMakesADeviceContextAgainWithTheStateKept) {
    const long before = test::GdiObjectCount();
    CTextDrawContext c;
    ASSERT_EQ(S_OK, c.Setup(nullptr, nullptr));
    // The descriptions are edited without calling SelectFont or SelectPen, so the values read back
    // below can only come from objects that Reopen makes.
    c.LogFont.lfHeight = 40;
    c.LogPen.lopnColor = RGB(9, 8, 7);
    c.Restore();
    ASSERT_EQ(S_OK, c.Reopen());
    ASSERT_TRUE(c.Dc);
    LOGFONTW font{};
    ASSERT_NE(0, GetObjectW(GetCurrentObject(c.Dc, OBJ_FONT), sizeof font, &font));
    EXPECT_EQ(40, font.lfHeight);
    LOGPEN pen{};
    ASSERT_NE(0, GetObjectW(GetCurrentObject(c.Dc, OBJ_PEN), sizeof pen, &pen));
    EXPECT_EQ(RGB(9, 8, 7), pen.lopnColor);
    EXPECT_EQ(TRANSPARENT, GetBkMode(c.Dc));
    HDC dc = c.Dc;
    EXPECT_EQ(S_OK, c.Reopen()) << "a context that has its device context keeps it";
    EXPECT_EQ(dc, c.Dc);
    c.Restore();
    EXPECT_EQ(before, test::GdiObjectCount());
}

}  // namespace
