// Transparent and alpha drawing of DIBs, read back pixel by pixel from a 32-bit DIB section.
#include "core/dib_draw.h"

#include "core/dib.h"
#include "tests/support/dib_builder.h"
#include "tests/support/gdi_objects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test::DibBuilder;
using test::Quad;

// The three channels differ, so swapped red and blue shows in a comparison. kBg and kBgR, kBgG and
// kBgB repeat this value in other forms and must change together with it.
constexpr COLORREF kBackground = RGB(0x10, 0x20, 0xF0);

// A top-down 32-bit DIB section selected into a memory device context, filled with one colour.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill = kBackground) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, which is what lets Pixel() index by
        // y directly.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(nullptr);
        // GDI allocates the pixel memory and sets bits_ to it. The memory belongs to bitmap_ and
        // goes away with it, so bits_ is not freed separately.
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
        // COLORONCOLOR drops or repeats pixels instead of combining them, so a stretched draw
        // gives exact source colours that can be compared as text.
        SetStretchBltMode(dc_, COLORONCOLOR);
        // A COLORREF keeps red in the low byte while a 32-bit DIB pixel keeps blue there, so the
        // channels are reordered: kBackground is 0x00F02010 as a COLORREF and 0x001020F0 in
        // memory.
        for (int i = 0; i < width * height; ++i) bits_[i] = (GetRValue(fill) << 16) | (GetGValue(fill) << 8) | GetBValue(fill);
    }
    // The destructor releases the device context and the bitmap, so a copy would release both
    // twice.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() {
        // The first bitmap goes back in before the delete, because GDI does not delete a bitmap
        // that is still selected into a device context.
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }

    HDC Dc() const { return dc_; }
    COLORREF Pixel(int x, int y) const {
        // GDI may batch drawing calls. Without the flush, reading the section memory directly
        // could miss a draw that has already returned.
        GdiFlush();
        // Rows of 32-bit pixels need no padding, so a row is exactly width_ DWORDs.
        const DWORD v = bits_[y * width_ + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // "rrggbb" per pixel, rows from the top separated by '/', for readable comparisons.
    std::string Dump() const {
        std::string out;
        // Room for six hex digits and the terminating null.
        char text[8];
        for (int y = 0; y < height_; ++y) {
            if (y) out += " / ";
            for (int x = 0; x < width_; ++x) {
                const COLORREF c = Pixel(x, y);
                std::snprintf(text, sizeof(text), "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
                if (x) out += ' ';
                out += text;
            }
        }
        return out;
    }

private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
    DWORD* bits_ = nullptr;
};

const RGBQUAD kRed = Quad(0xFF, 0, 0);
const RGBQUAD kGreen = Quad(0, 0xFF, 0);
const RGBQUAD kWhite = Quad(0xFF, 0xFF, 0xFF);
const RGBQUAD kBlack = Quad(0, 0, 0);
// kBackground as Dump() prints it.
const char* const kBg = "1020f0";

// One drawing of a whole image onto a fresh canvas. Both index and color are passed on every call;
// the expected text shows index deciding for the images with a colour table and color for the 16,
// 24 and 32-bit ones.
struct TransparentCase {
    const char* label;
    DibBuilder dib;
    UINT index;
    COLORREF color;
    int dest_width, dest_height;
    std::string expected;
};

std::vector<TransparentCase> TransparentCases() {
    std::vector<TransparentCase> cases;
    {
        DibBuilder d(4, 2, 1);
        // 0xA0 starts with the bits 1010 and 0x50 with 0101. Entry 1 is transparent, so the set
        // bits leave the background and the clear bits paint red.
        d.Colors({kRed, kGreen}).Bytes(0, {0xA0}).Bytes(1, {0x50});
        cases.push_back({"1 bit, entry 1 transparent", d, 1, RGB(0, 0, 0), 4, 2,
                         std::string(kBg) + " ff0000 " + kBg + " ff0000 / ff0000 " + kBg + " ff0000 " + kBg});
    }
    {
        // The same Bytes calls and the same expected text as the bottom-up case: the row argument
        // counts from the top of the image, and the storage order must not show in the result.
        DibBuilder d(4, 2, 1, true);
        d.Colors({kRed, kGreen}).Bytes(0, {0xA0}).Bytes(1, {0x50});
        cases.push_back({"1 bit top-down", d, 1, RGB(0, 0, 0), 4, 2,
                         std::string(kBg) + " ff0000 " + kBg + " ff0000 / ff0000 " + kBg + " ff0000 " + kBg});
    }
    {
        DibBuilder d(3, 1, 8);
        // Index 255 lies outside the three entries and resolves to entry 2, so the white pixel is
        // the one that leaves the background.
        d.ClrUsed(3).Colors({kRed, kGreen, kWhite}).Bytes(0, {0, 1, 2});
        cases.push_back({"8 bits, index 255 names the last of 3 entries", d, 255, RGB(0, 0, 0), 3, 1,
                         std::string("ff0000 00ff00 ") + kBg});
    }
    {
        DibBuilder d(3, 1, 4);
        // Two pixels share a byte, high nibble first: 0x01 holds entries 0 and 1, and 0x20 holds
        // entry 2 and an unused nibble.
        d.ClrUsed(3).Colors({kRed, kGreen, kWhite}).Bytes(0, {0x01, 0x20});
        cases.push_back({"4 bits, index 1 of 3 entries is entry 1", d, 1, RGB(0, 0, 0), 3, 1,
                         std::string("ff0000 ") + kBg + " ffffff"});
    }
    {
        DibBuilder d(3, 1, 24);
        // Only an exact match is transparent: the near-black pixel 1, 2, 3 is still drawn. Index
        // 255 has no influence here.
        d.Pixel24(0, 0, 0, 0, 0).Pixel24(0, 1, 255, 255, 255).Pixel24(0, 2, 1, 2, 3);
        cases.push_back({"24 bits, black transparent: white is drawn", d, 255, RGB(0, 0, 0), 3, 1,
                         std::string(kBg) + " ffffff 010203"});
    }
    {
        DibBuilder d(3, 1, 24);
        d.Pixel24(0, 0, 0, 0, 0).Pixel24(0, 1, 255, 255, 255).Pixel24(0, 2, 1, 2, 3);
        cases.push_back({"24 bits, white transparent", d, 0, RGB(255, 255, 255), 3, 1,
                         std::string("000000 ") + kBg + " 010203"});
    }
    {
        DibBuilder d(2, 1, 32);
        // The first pixel matches on red, green and blue although its fourth byte is 0x55, so that
        // byte takes no part in the comparison.
        d.Pixel32(0, 0, 9, 8, 7, 0x55).Pixel32(0, 1, 0x80, 0x40, 0x20, 0xFF);
        cases.push_back({"32 bits", d, 0, RGB(9, 8, 7), 2, 1, std::string(kBg) + " 804020"});
    }
    {
        DibBuilder d(2, 1, 16);
        // 0x7C00 has all five red bits set and matches a full 0xFF red; 0x03E0 is full green and
        // comes out as 00ff00.
        d.Pixel16(0, 0, 0x7C00).Pixel16(0, 1, 0x03E0);
        cases.push_back({"16 bits 5-5-5", d, 0, RGB(0xFF, 0, 0), 2, 1, std::string(kBg) + " 00ff00"});
    }
    {
        DibBuilder d(2, 2, 1);
        // Row 0 begins with the bits 01 and row 1 with 10. Entry 0 is transparent, and doubling
        // both sides turns a source pixel into a 2 x 2 block, which gives a checkerboard of
        // background and green.
        d.Colors({kRed, kGreen}).Bytes(0, {0x40}).Bytes(1, {0x80});
        cases.push_back({"stretched twice", d, 0, RGB(0, 0, 0), 4, 4,
                         std::string(kBg) + " " + kBg + " 00ff00 00ff00 / " + kBg + " " + kBg + " 00ff00 00ff00 / " +
                             "00ff00 00ff00 " + kBg + " " + kBg + " / 00ff00 00ff00 " + kBg + " " + kBg});
    }
    return cases;
}

// Runs each case through both entry points, once as a packed DIB and once with header and rows in
// separate buffers, on a new canvas each time so the second result cannot be left over from the
// first.
TEST(DrawTransparentDib, KeepsTheDestinationUnderTheTransparentColour) {
    for (TransparentCase& c : TransparentCases()) {
        SCOPED_TRACE(c.label);
        const LONG width = c.dib.Header().biWidth;
        // The height is negative for a top-down DIB, while the source rectangle needs a positive
        // extent.
        const LONG height = std::labs(c.dib.Header().biHeight);
        {
            SCOPED_TRACE("packed");
            const std::vector<BYTE> packed = c.dib.Packed();
            const std::vector<BYTE> before = packed;
            Canvas canvas(c.dest_width, c.dest_height);
            // Counted after the canvas exists and compared while it is still alive, so its own
            // objects are in both numbers and only those made by the draw can make a difference.
            const long objects = test::GdiObjectCount();
            EXPECT_EQ(S_OK, DrawTransparentPackedDib(canvas.Dc(), packed.data(), packed.size(), 0, 0, c.dest_width,
                                                     c.dest_height, 0, 0, width, height, c.index, c.color));
            EXPECT_EQ(objects, test::GdiObjectCount()) << "a GDI object was left over";
            EXPECT_EQ(c.expected, canvas.Dump());
            EXPECT_EQ(before, packed) << "the caller's DIB is unchanged";
        }
        {
            SCOPED_TRACE("header and bits apart");
            const std::vector<BYTE> info = c.dib.Info();
            const std::vector<BYTE>& rows = c.dib.Rows();
            Canvas canvas(c.dest_width, c.dest_height);
            EXPECT_EQ(S_OK, DrawTransparentDib(canvas.Dc(), reinterpret_cast<const BITMAPINFO*>(info.data()),
                                               info.size(), rows.data(), rows.size(), 0, 0, c.dest_width,
                                               c.dest_height, 0, 0, width, height, c.index, c.color));
            EXPECT_EQ(c.expected, canvas.Dump());
        }
    }
}

// The error codes differ by argument: a null DIB or header gives E_FAIL, while a null device
// context or a buffer one byte short gives E_INVALIDARG. The final dump proves that none of the
// calls touched the canvas.
TEST(DrawTransparentDib, RefusesNullsAndBadDibsWithoutDrawing) {
    const std::vector<BYTE> packed = DibBuilder(2, 1, 1).Colors({kRed, kGreen}).Packed();
    Canvas canvas(2, 1);
    const std::string untouched = canvas.Dump();
    EXPECT_EQ(E_FAIL, DrawTransparentPackedDib(canvas.Dc(), nullptr, 0, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0));
    EXPECT_EQ(E_FAIL, DrawTransparentDib(canvas.Dc(), nullptr, 0, packed.data(), packed.size(), 0, 0, 2, 1, 0, 0, 2,
                                         1, 0, 0));
    EXPECT_EQ(E_INVALIDARG, DrawTransparentPackedDib(nullptr, packed.data(), packed.size(), 0, 0, 2, 1, 0, 0, 2, 1, 0, 0));
    EXPECT_EQ(E_INVALIDARG, DrawTransparentPackedDib(canvas.Dc(), packed.data(), packed.size() - 1, 0, 0, 2, 1, 0, 0,
                                                     2, 1, 0, 0));
    EXPECT_EQ(untouched, canvas.Dump());
}

// One channel of source over destination: the source weighted by its factor (the constant
// alpha, or 255 for premultiplied pixels) and the destination by 255 - alpha.
double Over(int source, int source_factor, int destination, int alpha) {
    // For full red at alpha 128 over 0x10: (255 * 128 + 16 * 127) / 255, about 135.97. The result
    // stays a double so that only GDI's rounding uses up the tolerance.
    return (source * source_factor + destination * (255.0 - alpha)) / 255.0;
}

// Within 1 of the exact blend, for GDI's rounding.
void ExpectBlend(double red, double green, double blue, COLORREF got) {
    EXPECT_NEAR(red, GetRValue(got), 1.0) << "red";
    EXPECT_NEAR(green, GetGValue(got), 1.0) << "green";
    EXPECT_NEAR(blue, GetBValue(got), 1.0) << "blue";
}

constexpr int kBgR = 0x10, kBgG = 0x20, kBgB = 0xF0;

TEST(AlphaBlendDib, BlendsWithConstantAlphaBelow32Bits) {
    // A 24-bit pixel has no alpha of its own, so the constant 128 serves both as the weight of the
    // source and, as 255 - 128, for the destination.
    DibBuilder d(2, 1, 24);
    d.Pixel24(0, 0, 255, 0, 0).Pixel24(0, 1, 0, 255, 0);
    const std::vector<BYTE> info = d.Info();
    Canvas canvas(2, 1);
    const long objects = test::GdiObjectCount();
    EXPECT_EQ(S_OK, AlphaBlendDib(canvas.Dc(), reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(),
                                  d.Rows().data(), d.Rows().size(), 0, 0, 2, 1, 0, 0, 2, 1, 128));
    EXPECT_EQ(objects, test::GdiObjectCount()) << "a GDI object was left over";
    ExpectBlend(Over(255, 128, kBgR, 128), Over(0, 128, kBgG, 128), Over(0, 128, kBgB, 128), canvas.Pixel(0, 0));
    ExpectBlend(Over(0, 128, kBgR, 128), Over(255, 128, kBgG, 128), Over(0, 128, kBgB, 128), canvas.Pixel(1, 0));
}

// The constant passed is 0. If it had any weight, the canvas would stay at the background, so the
// opaque white pixel shows that the pixel's alpha decides.
TEST(AlphaBlendDib, Uses32BitPixelAlphaWhateverTheConstant) {
    DibBuilder d(3, 1, 32);
    // Premultiplied: red at half coverage, opaque white, fully transparent.
    d.Pixel32(0, 0, 128, 0, 0, 128).Pixel32(0, 1, 255, 255, 255, 255).Pixel32(0, 2, 0, 0, 0, 0);
    const std::vector<BYTE> info = d.Info();
    Canvas canvas(3, 1);
    EXPECT_EQ(S_OK, AlphaBlendDib(canvas.Dc(), reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(),
                                  d.Rows().data(), d.Rows().size(), 0, 0, 3, 1, 0, 0, 3, 1, 0));
    // The colour is already multiplied by its alpha, so the source factor is 255: 128 + 16 * 127 /
    // 255 is about 135.97 for red, the same as full red at a constant alpha of 128.
    ExpectBlend(Over(128, 255, kBgR, 128), Over(0, 255, kBgG, 128), Over(0, 255, kBgB, 128), canvas.Pixel(0, 0));
    ExpectBlend(255, 255, 255, canvas.Pixel(1, 0));
    ExpectBlend(kBgR, kBgG, kBgB, canvas.Pixel(2, 0));
}

TEST(AlphaBlendDib, ReportsAFailedBlendAndRefusesBadArguments) {
    DibBuilder d(2, 2, 24);
    const std::vector<BYTE> info = d.Info();
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    Canvas canvas(2, 2);
    const long objects = test::GdiObjectCount();
    // Starting at 1, 1 with an extent of 2 x 2 needs a third row and column that the 2 x 2 image
    // lacks. This and the negative width below come back as E_FAIL, while a null device context
    // and short rows give E_INVALIDARG and a null header E_POINTER.
    EXPECT_EQ(E_FAIL, AlphaBlendDib(canvas.Dc(), bmi, info.size(), d.Rows().data(), d.Rows().size(), 0, 0, 2, 2, 1,
                                    1, 2, 2, 255))
        << "the source rectangle reaches past the image";
    EXPECT_EQ(E_FAIL, AlphaBlendDib(canvas.Dc(), bmi, info.size(), d.Rows().data(), d.Rows().size(), 0, 0, 2, 2, 0,
                                    0, -2, 2, 255));
    EXPECT_EQ(objects, test::GdiObjectCount()) << "a failed blend leaves no GDI object";
    EXPECT_EQ(E_INVALIDARG,
              AlphaBlendDib(nullptr, bmi, info.size(), d.Rows().data(), d.Rows().size(), 0, 0, 2, 2, 0, 0, 2, 2, 255));
    EXPECT_EQ(E_INVALIDARG, AlphaBlendDib(canvas.Dc(), bmi, info.size(), d.Rows().data(), d.Rows().size() - 1, 0, 0,
                                          2, 2, 0, 0, 2, 2, 255));
    EXPECT_EQ(E_POINTER, AlphaBlendDib(canvas.Dc(), nullptr, 0, d.Rows().data(), d.Rows().size(), 0, 0, 2, 2, 0, 0,
                                       2, 2, 255));
    // All calls above share one canvas, so a single dump at the end shows that none of them drew.
    EXPECT_EQ(std::string(kBg) + " " + kBg + " / " + kBg + " " + kBg, canvas.Dump());
}

}  // namespace
