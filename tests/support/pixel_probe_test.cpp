// The pixel probe itself: a top-down 32-bit DIB section read back as COLORREF values.
#include "tests/support/pixel_probe.h"

#include "tests/support/gdi_objects.h"

#include <gtest/gtest.h>

namespace {

TEST(PixelProbeTest, ReadsBackWhatGdiDrew) {
    const long before = test::GdiObjectCount();
    {
        test::PixelProbe probe(8, 4, RGB(255, 255, 255));
        ASSERT_TRUE(probe.Ok());
        EXPECT_EQ(RGB(255, 255, 255), probe.Pixel(0, 0));
        EXPECT_EQ(CLR_INVALID, probe.Pixel(8, 0));
        EXPECT_EQ(CLR_INVALID, probe.Pixel(0, -1));
        SetPixelV(probe.Dc(), 2, 1, RGB(10, 20, 30));
        SetPixelV(probe.Dc(), 3, 1, RGB(10, 20, 30));
        // Top-down: row 1 is the second row from the top.
        EXPECT_EQ(RGB(10, 20, 30), probe.Pixel(2, 1));
        EXPECT_EQ(2, probe.Count(RGB(10, 20, 30), probe.Bounds()));
        EXPECT_EQ(1, probe.Count(RGB(10, 20, 30), RECT{0, 0, 3, 4}));
        EXPECT_EQ(2, probe.CountOther(RGB(255, 255, 255), RECT{-5, -5, 50, 50}));
        EXPECT_EQ("....\n..##\n", probe.Picture(RECT{0, 0, 4, 2}, RGB(255, 255, 255)));
        probe.Fill(RGB(0, 0, 0));
        EXPECT_EQ(32, probe.Count(RGB(0, 0, 0), probe.Bounds()));
    }
    EXPECT_EQ(before, test::GdiObjectCount());
}

}  // namespace
