// The GDI+ output of the geometry routines, checked by pixels in a 32-bit DIB section.
#include "vector2d/vector_geometry.h"

#include "com/gdiplus_token.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/pixel_probe.h"
#include "vector2d/vector_tessellation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace flat = Gdiplus::DllExports;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Maps model points unchanged.
class SameMapper final : public PointMapper {
public:
    HRESULT Map(POINT*, size_t) const noexcept override { return S_OK; }
};

// GDI+ is started for each test, since no root object starts it here; a 100 x 100 white probe
// with graphics on it and a red GDI+ pen of width 1.
class GdiplusGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, token_.Startup());
        ASSERT_TRUE(probe_.Ok());
        gdi_objects_ = test::GdiObjectCount();
        ASSERT_EQ(Gdiplus::Ok, flat::GdipCreateFromHDC(probe_.Dc(), &graphics_));
        ASSERT_EQ(Gdiplus::Ok, flat::GdipCreatePen1(0xFFFF0000, 1.0f, Gdiplus::UnitWorld, &pen_));
        target_.Dc = probe_.Dc();
        target_.Graphics = graphics_;
        target_.Pen = pen_;
        target_.Clip = RECT{0, 0, 99, 99};
        target_.FillColor = kBlue;
    }
    void TearDown() override {
        if (pen_) flat::GdipDeletePen(pen_);
        if (graphics_) flat::GdipDeleteGraphics(graphics_);
        EXPECT_EQ(gdi_objects_, test::GdiObjectCount()) << "GDI objects left over";
        token_.Reset();
    }

    com::GdiplusToken token_;
    test::PixelProbe probe_{100, 100};
    Gdiplus::GpGraphics* graphics_ = nullptr;
    Gdiplus::GpPen* pen_ = nullptr;
    GeometryTarget target_;
    long gdi_objects_ = 0;
};

TEST_F(GdiplusGeometryTest, PolylineWithTheCurrentPen) {
    const POINT line[] = {{10, 50}, {90, 50}};
    PolylineOut(target_, line, 2);
    EXPECT_EQ(Gdiplus::Ok, target_.Status);
    EXPECT_EQ(kRed, probe_.Pixel(50, 50));
    EXPECT_LE(79, probe_.Count(kRed, RECT{0, 50, 100, 51}));
    EXPECT_EQ(0, probe_.CountOther(kWhite, RECT{0, 0, 100, 49}));
}

TEST_F(GdiplusGeometryTest, FilledPolygonIsOutlinedInTheFillColour) {
    const POINT square[] = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
    PolygonOut(target_, square, 4);
    EXPECT_EQ(Gdiplus::Ok, target_.Status);
    EXPECT_EQ(kBlue, probe_.Pixel(50, 50));
    EXPECT_EQ(kBlue, probe_.Pixel(20, 50));
    EXPECT_EQ(kBlue, probe_.Pixel(80, 50));
    EXPECT_EQ(0, probe_.Count(kRed, probe_.Bounds()));
    EXPECT_EQ(kWhite, probe_.Pixel(18, 50));
    EXPECT_EQ(kWhite, probe_.Pixel(82, 50));
}

TEST_F(GdiplusGeometryTest, FilledEllipseHasAOnePixelOutlineInTheFillColourWhateverThePen) {
    ASSERT_EQ(Gdiplus::Ok, flat::GdipSetPenWidth(pen_, 9.0f));
    EllipseOut(target_, SameMapper(), 50, 50, 30, 20, 0, true);
    EXPECT_EQ(Gdiplus::Ok, target_.Status);
    EXPECT_EQ(0, probe_.Count(kRed, probe_.Bounds())) << probe_.Picture(probe_.Bounds(), kWhite);
    EXPECT_EQ(kBlue, probe_.Pixel(50, 50));
    EXPECT_EQ(kBlue, probe_.Pixel(80, 50));
    // A 9-pixel pen would reach 4 pixels beyond the rim; the 1.0 outline does not.
    EXPECT_EQ(kWhite, probe_.Pixel(83, 50));
    EXPECT_EQ(kWhite, probe_.Pixel(50, 73));
}

TEST_F(GdiplusGeometryTest, OutlinedShapesUseThePen) {
    EllipseOut(target_, SameMapper(), 50, 50, 30, 20, 0, false);
    EXPECT_EQ(kRed, probe_.Pixel(80, 50));
    EXPECT_EQ(kWhite, probe_.Pixel(50, 50));
}

TEST_F(GdiplusGeometryTest, OutlinePolyPolygonDrawsClosedFiguresInTheFillColour) {
    const std::vector<int32_t> counts{3, 3};
    const std::vector<POINT> points{{10, 10}, {40, 10}, {10, 40}, {60, 60}, {90, 60}, {60, 90}};
    PolyPolygonOut(target_, SameMapper(), counts, points, 10, 10, 90, 90, false);
    EXPECT_EQ(Gdiplus::Ok, target_.Status);
    EXPECT_EQ(kBlue, probe_.Pixel(10, 25));  // the closing edge of the first figure
    EXPECT_EQ(kBlue, probe_.Pixel(60, 75));  // and of the second
    EXPECT_EQ(kWhite, probe_.Pixel(15, 15));  // not filled
    EXPECT_EQ(0, probe_.Count(kRed, probe_.Bounds()));
}

TEST_F(GdiplusGeometryTest, FilledPolyPolygonFillsInTheWindingMode) {
    // Two squares of the same orientation overlapping: the alternate mode would leave the
    // overlap empty, the winding mode fills it.
    const std::vector<int32_t> counts{4, 4};
    const std::vector<POINT> points{{10, 10}, {60, 10}, {60, 60}, {10, 60}, {40, 40}, {90, 40}, {90, 90}, {40, 90}};
    PolyPolygonOut(target_, SameMapper(), counts, points, 10, 10, 90, 90, true);
    EXPECT_EQ(Gdiplus::Ok, target_.Status);
    EXPECT_EQ(kBlue, probe_.Pixel(50, 50));
    EXPECT_EQ(kBlue, probe_.Pixel(20, 20));
    EXPECT_EQ(kBlue, probe_.Pixel(80, 80));
    EXPECT_EQ(kWhite, probe_.Pixel(80, 20));
}

TEST_F(GdiplusGeometryTest, DashesGoThroughGdi) {
    const std::vector<int32_t> runs{4, 2};
    target_.DashMode = true;
    target_.DashRuns = runs;
    const POINT line[] = {{0, 10}, {20, 10}};
    PolylineOut(target_, line, 2);
    // The device context's own black pen; the GDI+ pen is not used.
    std::string row;
    for (int x = 0; x < 21; ++x) row += probe_.Pixel(x, 10) == kBlack ? '#' : '.';
    EXPECT_EQ("####..####..####..##.", row);
}

TEST_F(GdiplusGeometryTest, FailuresAreRecordedAndDrawingGoesOn) {
    target_.Pen = nullptr;
    const POINT line[] = {{10, 50}, {90, 50}};
    PolylineOut(target_, line, 2);
    EXPECT_EQ(Gdiplus::InvalidParameter, target_.Status);
    const POINT square[] = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
    PolygonOut(target_, square, 4);
    EXPECT_EQ(kBlue, probe_.Pixel(50, 30));
}

}  // namespace
