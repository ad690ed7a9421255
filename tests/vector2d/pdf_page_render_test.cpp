// A double block holding a PDF page: the render arithmetic (rotation, rasterizer size,
// position and record) directly, and Draw through the stand-in library beside this program:
// the calls and the whole render record, the pattern where the record puts it, the S_FALSE
// cases, a DrawInfo refused before the library is called, and a "DynaPDF" of another type
// drawing the records.
#include "vector2d/pdf_page_render.h"

#include "com/unique_bstr.h"
#include "com/unique_gdi_obj.h"
#include "com/unique_variant.h"
#include "core/device_caps.h"
#include "vector2d/kq_vector_block_d.h"
#include "tests/support/block_test.h"
#include "tests/support/com_test.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/pdf_stand_in/pdf_stand_in.h"
#include "tests/support/pixel_probe.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using com::UniqueVariant;

// The background that the pixel checks in this file compare against: a pixel that still has this
// colour was not painted.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Sets the VARIANT by hand to VT_I8. The type matters as much as the number:
// HandleOfAnotherTypeDrawsTheRecords shows that the same 0x1234 as VT_I4 is not taken as a PDF
// handle.
UniqueVariant I8(LONGLONG v) {
    UniqueVariant r;
    r.Ptr()->vt = VT_I8;
    r.Ptr()->llVal = v;
    return r;
}
UniqueVariant I4(long v) { return UniqueVariant::FromLong(v); }
UniqueVariant R8(double v) { return UniqueVariant::FromDouble(v); }
UniqueVariant Bool(bool v) { return UniqueVariant::FromBool(v); }

// Builds the whole record a render call should receive. Area[0] and Area[1] stay 0, and one
// resolution serves both axes.
PdfRasterizerParams Record(uint32_t flags, int32_t width, int32_t height, double resolution, double offset_x,
                           double offset_y) {
    PdfRasterizerParams p;
    // Zeroing comes first because FirstDifference compares raw bytes: padding or a field not set
    // below would otherwise hold stack garbage and differ at random.
    std::memset(&p, 0, sizeof p);
    p.StructSize = 240;
    p.Flags = flags;
    p.Mode = 3;
    p.Fit = 1;
    p.Area[2] = width;
    p.Area[3] = height;
    p.ResolutionX = resolution;
    p.ResolutionY = resolution;
    p.OffsetX = offset_x;
    p.OffsetY = offset_y;
    return p;
}

// The first differing byte of two records, or -1.
int FirstDifference(const PdfRasterizerParams& a, const PdfRasterizerParams& b) {
    // Comparing bytes instead of fields also covers members this test does not name, and the
    // returned index is the offset of the wrong field within the record.
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    // 240 is the value Record stores in StructSize, so the loop covers the size the record
    // declares.
    for (int i = 0; i < 240; ++i) {
        if (x[i] != y[i]) return i;
    }
    return -1;
}

// The fraction is cut toward zero before the reduction to 0..359: 89.9 gives 89 and -0.5 gives 0.
// A negative remainder is lifted by 360, so -450 leaves -90 and ends as 270. Values that fit no
// integer, 1e300 and NaN, give 0.
TEST(PdfRotation, TruncatesAndReducesBothWays) {
    const struct {
        double in;
        int32_t out;
    } cases[] = {{0, 0},     {90, 90},   {180, 180}, {270, 270}, {-90, 270}, {450, 90},  {360, 0},
                 {-450, 270}, {89.9, 89}, {-0.5, 0},  {720, 0},   {-360, 0},  {1e300, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.out, NormalizePdfRotation(c.in));
    }
}

TEST(PdfRenderPlan, Cases) {
    // The resolution at scale 1, about 8.333. The expected records multiply it by the scale, so
    // scale 2 gives about 16.667.
    const double k = 600.0 / 72.0;
    struct Case {
        const char* name;
        PdfRenderInputs in;
        int32_t raster_w, raster_h, x, y;
        PdfRasterizerParams params;
    };
    // The page size is fixed at 100.5 by 50.7 so that truncation after scaling shows: scale 2
    // gives 201 by 101 (from 101.4), and scale 1 gives 100 by 50.
    auto in = [](double s, long ox, long oy, RECT clip, int32_t r, double left = 0, double top = 0,
                 bool no_aa = false) {
        PdfRenderInputs i;
        i.Scale = s;
        i.OriginX = ox;
        i.OriginY = oy;
        i.Clip = clip;
        i.PageWidth = 100.5;
        i.PageHeight = 50.7;
        i.FileLeft = left;
        i.FileTop = top;
        i.Rotation = r;
        i.DisableAntialiasing = no_aa;
        return i;
    };
    // This clip measures 200 by 100 and the next one 300 by 200. Both differ from every scaled
    // page size, so an expected raster size tells which source it came from.
    const RECT placed{20, 30, 220, 130};
    const RECT at_zero{0, 0, 300, 200};
    // Rotation moves the position back by the raster size: at 90 degrees y is 30 - 201 = -171, at
    // 180 both axes move, at 270 x is 20 - 101 = -81. The raster size and the record's area can
    // differ: "file offset" rasterizes 200 by 100 but records 100 by 50. With only x negative the
    // raster keeps the page size; with both negative it takes the clip's. In "clip at zero r90"
    // the offsets 3 and 4 are scaled by 2 and negated to -6 and -8.
    const Case cases[] = {
        // Origin inside the device, no file offset: the page size, swapped for 90 and 270.
        {"r0", in(2, 20, 30, placed, 0), 201, 101, 20, 30, Record(0, 201, 101, 2 * k, 0, 0)},
        {"r90", in(2, 20, 30, placed, 90), 101, 201, 20, 30 - 201, Record(0x100, 101, 201, 2 * k, 0, 0)},
        {"r180", in(2, 20, 30, placed, 180), 201, 101, 20 - 201, 30 - 101, Record(0x200, 201, 101, 2 * k, 0, 0)},
        {"r270", in(2, 20, 30, placed, 270), 101, 201, 20 - 101, 30, Record(0x400, 101, 201, 2 * k, 0, 0)},
        {"no antialiasing", in(1, 20, 30, placed, 0, 0, 0, true), 100, 50, 20, 30,
         Record(0xE00000, 100, 50, k, 0, 0)},
        {"r90 no antialiasing", in(1, 20, 30, placed, 90, 0, 0, true), 50, 100, 20, 30 - 100,
         Record(0xE00100, 50, 100, k, 0, 0)},
        // A file offset: the clip rectangle's size.
        {"file offset", in(1, 20, 30, placed, 0, 5, 0), 200, 100, 20, 30, Record(0, 100, 50, k, 0, 0)},
        // Negative origins: rendered from 0 with the position as the offset; clip size.
        {"negative x", in(1, -15, 30, placed, 0), 100, 50, 0, 30, Record(0, 100, 50, k, -15, 0)},
        {"negative both", in(1, -15, -7, placed, 0), 200, 100, 0, 0, Record(0, 100, 50, k, -15, -7)},
        // Clip at (0, 0): the clip's extent, and under rotation the file offset as the offset.
        {"clip at zero", in(1, 0, 0, at_zero, 0), 300, 200, 0, 0, Record(0, 300, 200, k, 0, 0)},
        {"clip at zero r90", in(2, 0, 0, at_zero, 90, 3, 4), 300, 200, 0, 0, Record(0x100, 300, 200, 2 * k, -6, -8)},
        {"clip at zero r0 offset", in(2, 40, 0, at_zero, 0, 3, 4), 300, 200, 40, 0, Record(0, 300, 200, 2 * k, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PdfRenderPlan plan = PlanPdfRender(c.in);
        EXPECT_EQ(c.raster_w, plan.RasterWidth);
        EXPECT_EQ(c.raster_h, plan.RasterHeight);
        EXPECT_EQ(c.x, plan.X);
        EXPECT_EQ(c.y, plan.Y);
        // -1 means that all 240 bytes match; any other value is the offset of the first wrong
        // byte.
        EXPECT_EQ(-1, FirstDifference(c.params, plan.Params));
    }
}

class PdfDrawTest : public ServerTest {
protected:
    void SetUp() override {
        // This reference keeps the module loaded until TearDown, so that the functions in
        // stand_in_ stay callable for the whole test.
        library_ = LoadLibraryW(L"dynapdf.dll");
        ASSERT_TRUE(library_) << "the stand-in library is not beside the test program";
        stand_in_ = test::PdfStandIn::Get();
        ASSERT_TRUE(stand_in_.log && stand_in_.reset && stand_in_.params && stand_in_.render_result);
        // The log and the render result live in the library and not in this fixture, so both are
        // set to a known state before each test.
        stand_in_.reset();
        stand_in_.render_result(0);
        block_ = test::Create<IKqVectorBlockDNative>(CLSID_KqVectorBlockD);
        ASSERT_TRUE(block_);
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_TRUE(info_);
        test::Put(block_.Get(), L"DynaPDF", I8(0x1234));
        // The log shows page=2 for this value, the same as for a plain 2 in
        // OneBitDeviceGivesFormatZero, so the upper 16 bits do not reach the page lookup.
        test::Put(block_.Get(), L"DynaPage", I4(0x10002));
        // The crop box measures 100 by 50, which at scale 1 is the raster size that the tests
        // below expect.
        test::Put(block_.Get(), L"CropMinX", R8(0));
        test::Put(block_.Get(), L"CropMinY", R8(0));
        test::Put(block_.Get(), L"CropMaxX", R8(100));
        test::Put(block_.Get(), L"CropMaxY", R8(50));
    }
    // The objects are released here because the fixture's members are destroyed after TearDown,
    // when the library reference is gone and the base class has already cleaned up.
    void TearDown() override {
        // Undoes the failure that some tests switch on, so that it cannot reach a later test.
        stand_in_.render_result(0);
        block_.Reset();
        info_.Reset();
        FreeLibrary(library_);
        ServerTest::TearDown();
    }
    ComPtr<IDispatch> Info() {
        ComPtr<IDispatch> d;
        EXPECT_EQ(S_OK, info_.As(&d));
        return d;
    }
    // Draws block_ and checks on the way that the count of GDI objects is unchanged. The result is
    // returned unchecked because some callers expect S_FALSE.
    HRESULT DrawInto(HDC dc) {
        test::Put(info_.Get(), L"HDC", test::HandleValue(dc));
        const long before = test::GdiObjectCount();
        const HRESULT hr = block_->Draw(Info().Get());
        EXPECT_EQ(before, test::GdiObjectCount()) << "GDI objects left over";
        return hr;
    }
    // Gives the record of the latest render call, so it has a meaning only after a draw that got
    // as far as rendering.
    PdfRasterizerParams LastParams() const {
        PdfRasterizerParams p;
        stand_in_.params(&p);
        return p;
    }
    // The expected log of one complete draw, in call order: look up the page, create the
    // rasterizer, render, delete the rasterizer. Numbers are checked exactly, while the device
    // context and rasterizer, which change from run to run, are logged just as "set".
    static std::string Calls(int w, int h, int x, int y, int format = 3) {
        return "pdfGetPageObject pdf=1234 page=2\n"
               "rasCreateRasterizerEx pdf=1234 dc=set width=" +
               std::to_string(w) + " height=" + std::to_string(h) + " format=" + std::to_string(format) +
               "\n"
               "pdfRenderPageEx pdf=1234 dc=set x=" +
               std::to_string(x) + " y=" + std::to_string(y) +
               " page=1002 rasterizer=set\n"
               "rasDeleteRasterizer set\n";
    }

    HMODULE library_ = nullptr;
    test::PdfStandIn stand_in_;
    ComPtr<IKqVectorBlockDNative> block_;
    ComPtr<IKqDescriptorNative> info_;
};

TEST_F(PdfDrawTest, RendersThePatternWhereTheRecordSays) {
    test::PixelProbe probe(200, 200);
    ASSERT_TRUE(probe.Ok());
    ASSERT_EQ(S_OK, info_->Translate(KQ_POST_MULTIPLY, 20, 30, 0));
    RECT clip{0, 0, 200, 200};
    ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
    EXPECT_EQ(S_OK, DrawInto(probe.Dc()));
    EXPECT_EQ(Calls(100, 50, 20, 30), stand_in_.Log());
    EXPECT_EQ(-1, FirstDifference(Record(0, 100, 50, 600.0 / 72.0, 0, 0), LastParams()));
    // The page covers x 20 to 119 and y 30 to 79. The mark is checked at its first pixel and the
    // fill at its last, then white is checked one pixel to the left, right and below.
    EXPECT_EQ(kPatternMark, probe.Pixel(20, 30));
    EXPECT_EQ(kPatternFill, probe.Pixel(60, 60));
    EXPECT_EQ(kPatternFill, probe.Pixel(119, 79));
    EXPECT_EQ(kWhite, probe.Pixel(19, 30));
    EXPECT_EQ(kWhite, probe.Pixel(120, 79));
    EXPECT_EQ(kWhite, probe.Pixel(119, 80));
    // 5000 painted pixels in the whole bitmap rule out stray drawing away from the sampled edges.
    EXPECT_EQ(100 * 50, probe.CountOther(kWhite, probe.Bounds())) << probe.Picture(probe.Bounds(), kWhite);
    // The clip rectangles are as they were after the draw.
    RECT after{};
    ASSERT_EQ(S_OK, info_->GetClipRect(KQ_RECT_DEST, &after));
    EXPECT_EQ(0, after.left);
    EXPECT_EQ(200, after.right);
}

// The origin is (20, 130), so 180 degrees draws at (20 - 100, 130 - 50) = (-80, 80). That negative
// position goes to the render call while the record's offset stays 0, since the origin itself is
// not negative. -90 must match 270, and 450 must match 90.
TEST_F(PdfDrawTest, RotationFlags) {
    const struct {
        double rotation;
        uint32_t flag;
        int raster_w, raster_h, x, y;
    } cases[] = {{0, 0, 100, 50, 20, 130},         {90, 0x100, 50, 100, 20, 130 - 100},
                 {180, 0x200, 100, 50, -80, 80},   {270, 0x400, 50, 100, 20 - 50, 130},
                 {-90, 0x400, 50, 100, 20 - 50, 130}, {450, 0x100, 50, 100, 20, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        // The log gathers calls until it is reset, and Calls describes a single draw.
        stand_in_.reset();
        // A new DrawInfo for each case, because Translate multiplies onto the transform already
        // there and the origins would add up.
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_EQ(S_OK, info_->Translate(KQ_POST_MULTIPLY, 20, 130, 0));
        RECT clip{0, 0, 300, 300};
        ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
        test::Put(info_.Get(), L"Rotation", R8(c.rotation));
        test::PixelProbe probe(300, 300);
        EXPECT_EQ(S_OK, DrawInto(probe.Dc()));
        EXPECT_EQ(Calls(c.raster_w, c.raster_h, c.x, c.y), stand_in_.Log());
        EXPECT_EQ(-1, FirstDifference(Record(c.flag, c.raster_w, c.raster_h, 600.0 / 72.0, 0, 0), LastParams()));
    }
}

TEST_F(PdfDrawTest, AntialiasingOffAndNegativeOrigin) {
    test::PixelProbe probe(200, 200);
    ASSERT_EQ(S_OK, info_->Translate(KQ_POST_MULTIPLY, -15, 30, 0));
    RECT clip{0, 0, 200, 200};
    ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
    test::Put(info_.Get(), L"PDFDisableAntialiase", Bool(true));
    EXPECT_EQ(S_OK, DrawInto(probe.Dc()));
    const std::string log = stand_in_.Log();
    // The position is clamped to 0 and the missing -15 moves into OffsetX below. The trailing
    // space in the pattern keeps y=30 from matching a longer number.
    EXPECT_NE(std::string::npos, log.find("pdfRenderPageEx pdf=1234 dc=set x=0 y=30 ")) << log;
    const PdfRasterizerParams p = LastParams();
    EXPECT_EQ(0xE00000u, p.Flags);
    EXPECT_EQ(-15.0, p.OffsetX);
    EXPECT_EQ(0.0, p.OffsetY);
    // Drawn from x -15: the mark lies outside, the fill starts at 0.
    EXPECT_EQ(kPatternFill, probe.Pixel(0, 30));
    // 100 columns starting at -15 end at 84, so 85 is the first white one.
    EXPECT_EQ(kPatternFill, probe.Pixel(84, 79));
    EXPECT_EQ(kWhite, probe.Pixel(85, 30));
}

// Wine answers a memory device context's BITSPIXEL from the screen, so the device is
// presented through DeviceCaps to a block made inside this program.
int OneBitDevice(HDC dc, int index) { return index == BITSPIXEL ? 1 : GetDeviceCaps(dc, index); }

TEST_F(PdfDrawTest, OneBitDeviceGivesFormatZero) {
    auto local = test::LocalBlock<CKqVectorBlockD, IKqVectorBlockDNative>::Make();
    ASSERT_TRUE(local.native);
    test::Put(local.native.Get(), L"DynaPDF", I8(0x1234));
    test::Put(local.native.Get(), L"DynaPage", I4(2));
    test::Put(local.native.Get(), L"CropMinX", R8(0));
    test::Put(local.native.Get(), L"CropMinY", R8(0));
    test::Put(local.native.Get(), L"CropMaxX", R8(100));
    test::Put(local.native.Get(), L"CropMaxY", R8(50));
    test::PixelProbe probe(200, 200);
    ASSERT_EQ(S_OK, info_->Translate(KQ_POST_MULTIPLY, 20, 30, 0));
    RECT clip{0, 0, 200, 200};
    ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
    // Set by hand, since DrawInto would draw block_ and not this local block.
    test::Put(info_.Get(), L"HDC", test::HandleValue(probe.Dc()));
    const DeviceCapsFunction previous = SetDeviceCapsFunction(OneBitDevice);
    // An EXPECT and not an ASSERT, so that the device function is put back even when the draw
    // fails.
    EXPECT_EQ(S_OK, local.native->Draw(Info().Get()));
    SetDeviceCapsFunction(previous);
    EXPECT_EQ(Calls(100, 50, 20, 30, 0), stand_in_.Log());
    stand_in_.reset();
    // The same draw with the real device function gives format 3, so the 0 above came from the
    // reported bit depth alone.
    EXPECT_EQ(S_OK, local.native->Draw(Info().Get()));
    EXPECT_EQ(Calls(100, 50, 20, 30, 3), stand_in_.Log());
}

TEST_F(PdfDrawTest, RenderThatCannotHappenAnswersSFalse) {
    test::PixelProbe probe(200, 200);
    RECT clip{0, 0, 200, 200};
    ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
    ASSERT_EQ(S_OK, info_->Translate(KQ_POST_MULTIPLY, 20, 30, 0));
    // The render call failing.
    stand_in_.render_result(-1);
    EXPECT_EQ(S_FALSE, DrawInto(probe.Dc()));
    // The log still ends with the delete call: the rasterizer is released although rendering
    // failed.
    EXPECT_EQ(Calls(100, 50, 20, 30), stand_in_.Log());
    // No rasterizer: a page of no size.
    stand_in_.render_result(0);
    stand_in_.reset();
    // The crop box now runs from 0 to 0, so the rasterizer is requested with width 0. The log
    // stops there, with neither a render nor a delete call.
    test::Put(block_.Get(), L"CropMaxX", R8(0));
    EXPECT_EQ(S_FALSE, DrawInto(probe.Dc()));
    EXPECT_EQ("pdfGetPageObject pdf=1234 page=2\n"
              "rasCreateRasterizerEx pdf=1234 dc=set width=0 height=50 format=3\n",
              stand_in_.Log());
}

TEST_F(PdfDrawTest, DrawInfoWithoutHdcIsRefusedBeforeTheLibrary) {
    // SetUp creates info_ without an HDC. The block does hold a PDF handle, so the empty log shows
    // that the argument check comes first.
    EXPECT_EQ(E_INVALIDARG, block_->Draw(Info().Get()));
    EXPECT_EQ(E_INVALIDARG, block_->Draw(nullptr));
    EXPECT_EQ("", stand_in_.Log());
}

// A page is drawn only for a VT_I8 that is not zero. The other cases must leave the log empty and
// paint the red rectangle from the block's own records.
TEST_F(PdfDrawTest, HandleOfAnotherTypeDrawsTheRecords) {
    const struct {
        const char* name;
        UniqueVariant value;
    } cases[] = {{"VT_I4", I4(0x1234)}, {"zero", I8(0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stand_in_.reset();
        auto block = test::Create<IKqVectorBlockDNative>(CLSID_KqVectorBlockD);
        test::Put(block.Get(), L"DynaPDF", c.value);
        ASSERT_EQ(S_OK, block->AppendFillColor(255, 0, 0));
        ASSERT_EQ(S_OK, block->AppendRectangle(10, 10, 30, 30, VARIANT_TRUE));
        test::PixelProbe probe(100, 100);
        RECT clip{0, 0, 100, 100};
        ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
        test::Put(info_.Get(), L"HDC", test::HandleValue(probe.Dc()));
        EXPECT_EQ(S_OK, block->Draw(Info().Get()));
        EXPECT_EQ("", stand_in_.Log());
        EXPECT_EQ(RGB(255, 0, 0), probe.Pixel(20, 20));
    }
}

// The first child answers S_FALSE because its render call fails; the container must still draw the
// second child and answer S_OK.
TEST_F(PdfDrawTest, ContainerGoesOnAfterAPageThatCannotRender) {
    auto container = test::Create<IKqContainer>(CLSID_KqContainer);
    ASSERT_TRUE(container);
    ComPtr<IKqVectorBlockDNative> blocks[2];
    for (auto& block : blocks) {
        ComPtr<IDispatch> child;
        UniqueVariant key, type = UniqueVariant::FromLong(KQ_VECTOR_BLOCKD), descriptor;
        ASSERT_EQ(S_OK, container->CreateChild(key.Get(), type.Get(), VARIANT_FALSE, descriptor.Ptr(), &child));
        ASSERT_EQ(S_OK, child.As(&block));
    }
    test::Put(blocks[0].Get(), L"DynaPDF", I8(0x1234));
    test::Put(blocks[0].Get(), L"DynaPage", I4(2));
    test::Put(blocks[0].Get(), L"CropMaxX", R8(100));
    test::Put(blocks[0].Get(), L"CropMaxY", R8(50));
    ASSERT_EQ(S_OK, blocks[1]->AppendFillColor(0, 255, 0));
    ASSERT_EQ(S_OK, blocks[1]->AppendRectangle(150, 150, 170, 170, VARIANT_TRUE));
    ASSERT_EQ(S_OK, blocks[1]->Update());
    stand_in_.render_result(-1);
    test::PixelProbe probe(200, 200);
    RECT clip{0, 0, 200, 200};
    ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
    test::Put(info_.Get(), L"HDC", test::HandleValue(probe.Dc()));
    EXPECT_EQ(S_OK, container->Draw(Info().Get()));
    EXPECT_EQ(RGB(0, 255, 0), probe.Pixel(160, 160));
    // Shows that the page was really attempted, and not passed over before the library call.
    EXPECT_NE(std::string::npos, stand_in_.Log().find("pdfRenderPageEx")) << stand_in_.Log();
    // The test's own references go first, so that RemoveAllChildren works on children that no
    // pointer here still holds.
    blocks[0].Reset();
    blocks[1].Reset();
    EXPECT_EQ(S_OK, container->RemoveAllChildren());
}

}  // namespace
