// Drawing of KqRasterBlock: the output path each setting and depth leads to (metafile traces),
// the pixels of run images, transparency and alpha, turned and mirrored images against a
// resampler written here, the block's clip regions and the caller's clip region, progress and
// abort, the refused DrawInfos, and drawing through a container, bitmap printing included.
// Every draw is checked to leave no GDI object behind.
#include "raster/kq_raster_block.h"

#include "com/object.h"
#include "com/unique_bstr.h"
#include "com/unique_gdi_obj.h"
#include "com/unique_variant.h"
#include "core/device_caps.h"
#include "scene/kq_container.h"
#include "tests/raster/raster_images.h"
#include "tests/support/com_test.h"
#include "tests/support/emf_trace.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/recording_listener.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;
using test::Bitmap;
using Lines = std::vector<std::string>;

// COLORREF keeps red in its low byte, so kRed is 0x0000FF, while the colour images built below
// hold 0x00RRGGBB. An image pixel 0xFF0000 therefore shows up in a probe as kRed, and one of
// 0x0000FF as RGB(0, 0, 255).
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// The DC travels as a 64-bit integer, wide enough for a handle in a 32-bit or 64-bit build. The
// variant holds the bare number and does not own the DC, so the DC must stay alive for as long as
// a DrawInfo carrying it is drawn with.
UniqueVariant HandleValue(HDC dc) {
    UniqueVariant v;
    v.Ptr()->vt = VT_I8;
    v.Ptr()->llVal = reinterpret_cast<LONGLONG>(dc);
    return v;
}

// Works on whatever offers IKqAttribute: the DrawInfo, a block or a container. ASSERT_EQ leaves
// this function alone, not the calling test; it is there so that a failed query never reaches the
// null bag. A refused attribute is reported and the test goes on.
void Put(IUnknown* object, const wchar_t* name, const UniqueVariant& value) {
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(&bag)));
    EXPECT_EQ(S_OK, bag->PutAttribute(UniqueBstr::Copy(name).Get(), value.Get(), 0)) << test::Narrow(name);
}

// A run image: one RLC line call per line with black pixels.
ComPtr<IKqRasterBlockNative> RunBlock(const Bitmap& image) {
    auto block = test::Create<IKqRasterBlockNative>(CLSID_KqRasterBlock);
    EXPECT_EQ(S_OK, block->CreateRasterStorage(static_cast<long>(image.width), static_cast<long>(image.height), 1, 0, 0,
                                               nullptr, 0, nullptr));
    // The second argument picks the width of the runs and has to fit the type given to
    // AddScanline1: false goes with KQ_RASTER_RLC_16 here, true with KQ_RASTER_RLC_32 in the test
    // of wide images.
    const RunTable table = test::RunTableOf(image, false);
    for (size_t y = 0; y < table.lines.size(); ++y) {
        RunLineBytes list = table.lines[y];
        // A line without ink has an empty list and is never handed over. The drawing tests rely on
        // such lines showing as paper.
        if (list.empty()) continue;
        EXPECT_EQ(S_OK, block->AddScanline1(KQ_RASTER_RLC_16, static_cast<long>(y), 1, static_cast<long>(list.size()),
                                            list.data()));
    }
    EXPECT_EQ(S_OK, block->Update());
    return block;
}

// A DIB image of bpp bits; colours (0x00RRGGBB) for the indexed depths.
ComPtr<IKqRasterBlockNative> DibBlock(const Bitmap& image, uint32_t bpp, std::vector<long> colors = {}) {
    // The image's values are table indices up to 8 bits, where colors supplies the table, and
    // colours 0x00RRGGBB above that. With no colors the block gets a count of 0 and a null table.
    auto block = test::Create<IKqRasterBlockNative>(CLSID_KqRasterBlock);
    EXPECT_EQ(S_OK, block->CreateRasterStorage(static_cast<long>(image.width), static_cast<long>(image.height),
                                               static_cast<long>(bpp), 0, 0, nullptr, static_cast<long>(colors.size()),
                                               colors.empty() ? nullptr : colors.data()));
    std::vector<uint8_t> rows = test::DibRowsOf(image, bpp);
    const size_t pitch = test::PitchOf(image.width, bpp);
    const long type = bpp <= 8 ? KQ_RASTER_INDEX_8 : bpp == 32 ? KQ_RASTER_RGBA : KQ_RASTER_RGB;
    for (uint32_t y = 0; y < image.height; ++y) {
        EXPECT_EQ(S_OK, block->AddScanline1(type, static_cast<long>(y), 1, static_cast<long>(pitch),
                                            rows.data() + (image.height - 1 - y) * pitch));
    }
    EXPECT_EQ(S_OK, block->Update());
    return block;
}

// An image of 8 x 8 cells of value a and b, so that a resampled image differs from the exact
// one along cell edges only.
Bitmap Checker(uint32_t width, uint32_t height, uint32_t a, uint32_t b) {
    // The top left cell has index sum 0 and so takes b, not a: Checker(48, 32, 1, 0) starts with
    // paper and has its first ink at x = 8. Equal values for a and b give a solid image, which
    // several tests use.
    Bitmap image = test::NewBitmap(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) image.At(x, y) = ((x / 8 + y / 8) % 2) ? a : b;
    }
    return image;
}

class RasterDrawTest : public ServerTest {
public:
    // Puts a DrawInfo setting (the cases of a table set their own).
    void Set(const wchar_t* name, const UniqueVariant& value) { Put(info_.Get(), name, value); }

protected:
    void SetUp() override {
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_TRUE(info_);
    }
    // info_ and info_dispatch_ are two references to one DrawInfo; both are dropped before the
    // base class tears down, so the object does not outlive that step through this fixture.
    void TearDown() override {
        info_.Reset();
        info_dispatch_.Reset();
        ServerTest::TearDown();
    }
    // Queried anew on each call because tests replace info_ midway, through Place or directly; a
    // kept pointer would go on naming the old DrawInfo. The returned pointer is not counted for
    // the caller: info_dispatch_ holds it until the next call or TearDown.
    IDispatch* Info() {
        info_.As(&info_dispatch_);
        return info_dispatch_.Get();
    }
    // Draws into dc; checks the result and that no GDI object is left.
    void DrawInto(IKqRasterBlockNative* block, HDC dc, HRESULT expected) {
        // The HDC is set for each draw, so one DrawInfo can serve several probes in turn and keep
        // its other settings. The count is taken after this, with the target's own bitmap and DC
        // already made, so that a difference comes from the draw alone. That also covers draws
        // that fail or are aborted.
        Put(info_.Get(), L"HDC", HandleValue(dc));
        const long before = test::GdiObjectCount();
        EXPECT_EQ(expected, block->Draw(Info()));
        EXPECT_EQ(before, test::GdiObjectCount()) << "GDI objects left over";
    }
    Lines Record(IKqRasterBlockNative* block, HRESULT expected = S_OK) {
        test::EmfRecorder recorder;
        DrawInto(block, recorder.Dc(), expected);
        return recorder.Finish();
    }
    // A fresh DrawInfo scaled, turned about the origin and moved so that the image of width x
    // height pixels lands with its box's corner at (2, 2).
    struct Turn {
        // The angle is in degrees; a negative scale mirrors along its axis. An angle of 0 and
        // scales of 1 leave the matrix alone in Place, while 360 does go through Rotate.
        const char* label;
        double angle, sx, sy;
    };
    // Replaces info_, so settings made earlier are lost: call this first, then Set. The turn about
    // the origin can push the image to negative coordinates, and the final move brings it back
    // onto the probe.
    void Place(const Turn& t, double width, double height) {
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        if (t.sx != 1 || t.sy != 1) info_->Scale(KQ_POST_MULTIPLY, t.sx, t.sy, 1);
        if (t.angle != 0) info_->Rotate(KQ_POST_MULTIPLY, t.angle, 0, 0, 1);
        // Bounds here are inclusive, hence width - 1. Mirrored in x, a 48 pixel wide image maps 0
        // .. 47 to 0 .. -47; the smaller bound is -47, the move is 49, and pixel 47 lands on
        // column 2 and pixel 0 on column 49. Taking the minimum matters because a mirrored box may
        // come back with its sides swapped, and floor keeps the move a whole number of pixels.
        RECTD box{0, 0, width - 1, height - 1};
        ASSERT_EQ(S_OK, info_->TransformRectD(KQ_MATRIX_NORMAL, &box));
        // Pre-multiplied: the move comes after the turn, in device units.
        info_->Translate(KQ_PRE_MULTIPLY, 2 - std::floor(std::min(box.left, box.right)),
                         2 - std::floor(std::min(box.top, box.bottom)), 0);
    }
    // The destination the block draws into, right and bottom exclusive: DrawInfo's clip
    // rectangles narrowed to the block as its draw narrows them (and puts them back), each bound
    // truncated, or taken as the whole number it lies within a millionth of.
    RECT DrawnBox(IKqRasterBlockNative* block) {
        ComPtr<IDispatch> target;
        EXPECT_EQ(S_OK, block->QueryInterface(IID_PPV_ARGS(&target)));
        // ReconcileClipRects changes the DrawInfo's rectangles. Push and Pop around it put them
        // back, so measuring the box does not narrow the next draw or alter the DrawInfo a caller
        // goes on to compare with.
        EXPECT_EQ(S_OK, info_->Push(KQ_TARGET_CLIP_RECTS));
        EXPECT_EQ(S_OK, info_->ReconcileClipRects(target.Get()));
        RECTD d{};
        EXPECT_EQ(S_OK, info_->GetClipRectD(KQ_RECT_DEST, &d));
        EXPECT_EQ(S_OK, info_->Pop(KQ_TARGET_CLIP_RECTS));
        // Turns leave tiny errors in the bounds. 48.9999999 counts as 49, where plain truncation
        // would lose a column; 25.7 is a real fraction and becomes 25.
        const auto bound = [](double v) {
            const double whole = std::round(v);
            return static_cast<LONG>(std::fabs(v - whole) < 1e-6 ? whole : std::trunc(v));
        };
        const RECT dest{bound(d.left), bound(d.top), bound(d.right), bound(d.bottom)};
        EXPECT_LE(dest.left, dest.right);
        EXPECT_LE(dest.top, dest.bottom);
        return RECT{dest.left, dest.top, dest.right + 1, dest.bottom + 1};
    }

    ComPtr<IKqDescriptorNative> info_;
    ComPtr<IDispatch> info_dispatch_;
};

// The drawing records of a trace: their kind, and for the bitmap records the depth and raster
// operation or blend.
Lines Outputs(const Lines& trace) {
    // Records of other kinds, such as those that only set state, are dropped. The fields are
    // appended in the order of the key list, not in that of the trace line, and a key the line
    // lacks is skipped, so a plain record comes out as "EMR type=77".
    Lines out;
    for (const std::string& line : trace) {
        const std::string kind = line.substr(0, line.find(' '));
        if (kind == "STRETCHDIBITS" || kind == "ALPHABLEND" || kind == "TRANSPARENTBLT" || kind == "EMR") {
            std::string brief = kind;
            for (const char* key : {"rop=", "blend=", "bpp=", "transparent=", "type="}) {
                const size_t at = line.find(key);
                if (at == std::string::npos) continue;
                const size_t end = line.find(' ', at);
                brief.append(" ").append(line, at, end == std::string::npos ? std::string::npos : end - at);
            }
            out.push_back(brief);
        }
    }
    return out;
}

// Comparing one joined string checks the number and order of the lines at once, and a mismatch is
// printed as text with one record per line.
std::string Joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

TEST_F(RasterDrawTest, EachSettingAndDepthLeadsToItsOutputCall) {
    struct Case {
        const char* label;
        uint32_t bpp;  // 1: run storage
        // A test's class derives from RasterDrawTest, and C++ does not let it reach protected
        // members through a pointer to the base. That is why Set is public and why the DrawInfo
        // comes as an argument of its own instead of being read from info_.
        std::function<void(RasterDrawTest*, IKqDescriptorNative*)> set_up;
        Lines expected;
    };
    const auto none = [](RasterDrawTest*, IKqDescriptorNative*) {};
    // In the blend values, the third byte from the bottom is the constant alpha and the top byte
    // the alpha format: AlphaMask 128 gives 00800000, and per-pixel alpha gives 01ff0000, a
    // constant of 255 with the source's alpha switched on.
    const Case cases[] = {
        {"8-bit DIB 1:1: DrawDib (a StretchBlt from its own bitmap)", 8, none, {"EMR type=77"}},
        {"8-bit DIB at 0.5 with halftone: StretchDIBits", 8,
         [](RasterDrawTest*, IKqDescriptorNative* d) { d->Scale(KQ_POST_MULTIPLY, 0.5, 0.5, 1); },
         {"STRETCHDIBITS rop=00cc0020 bpp=8"}},
        {"24-bit DIB with SRCINVERT: StretchDIBits", 24,
         [](RasterDrawTest* t, IKqDescriptorNative*) { t->Set(L"RasterOperation", UniqueVariant::FromLong(SRCINVERT)); },
         {"STRETCHDIBITS rop=00660046 bpp=24"}},
        {"24-bit DIB with AlphaMask 128", 24,
         [](RasterDrawTest* t, IKqDescriptorNative*) { t->Set(L"AlphaMask", UniqueVariant::FromLong(128)); },
         {"ALPHABLEND blend=00800000 bpp=24"}},
        {"32-bit DIB: per-pixel alpha", 32, none,
         {"ALPHABLEND blend=01ff0000 bpp=32"}},
        {"8-bit DIB with TransparentColor: mask and paint", 8,
         [](RasterDrawTest* t, IKqDescriptorNative*) { t->Set(L"TransparentColor", UniqueVariant::FromLong(0xFF)); },
         {"STRETCHDIBITS rop=008800c6 bpp=8", "STRETCHDIBITS rop=00ee0086 bpp=8"}},
        {"24-bit DIB with TransparentColor: TransparentBlt", 24,
         [](RasterDrawTest* t, IKqDescriptorNative*) { t->Set(L"TransparentColor", UniqueVariant::FromLong(0xFF)); },
         {"TRANSPARENTBLT bpp=24 transparent=ff0000"}},
        {"TransparentColor not allowed", 24,
         [](RasterDrawTest* t, IKqDescriptorNative*) {
             // The colour is set and then forbidden, to show that the permission decides: the
             // trace is that of a plain 1:1 draw, with no TRANSPARENTBLT.
             t->Set(L"TransparentColor", UniqueVariant::FromLong(0xFF));
             t->Set(L"AllowTransparentRaster", UniqueVariant::FromBool(false));
         },
         {"EMR type=77"}},
        {"24-bit DIB turned by 90 degrees: resampled, then DrawDib", 24,
         [](RasterDrawTest*, IKqDescriptorNative* d) {
             // Both calls post-multiply, so the move takes effect before the turn, along the
             // image's own x axis. Place pre-multiplies its move for the opposite order.
             d->Rotate(KQ_POST_MULTIPLY, 90, 0, 0, 1);
             d->Translate(KQ_POST_MULTIPLY, 100, 0, 0);
         },
         {"EMR type=77"}},
        {"runs 1:1: banded 1-bit", 1, none, {"STRETCHDIBITS rop=00cc0020 bpp=1"}},
        {"runs in compare mode: SRCINVERT then DSTINVERT", 1,
         [](RasterDrawTest* t, IKqDescriptorNative*) { t->Set(L"CompareMode", UniqueVariant::FromBool(true)); },
         {"STRETCHDIBITS rop=00660046 bpp=1", "EMR type=76"}},
        {"runs at 0.5 with scale-to-gray: 8-bit gray", 1,
         [](RasterDrawTest* t, IKqDescriptorNative* d) {
             d->Scale(KQ_POST_MULTIPLY, 0.5, 0.5, 1);
             t->Set(L"RasterScaling", UniqueVariant::FromLong(2));
         },
         {"STRETCHDIBITS rop=00cc0020 bpp=8"}},
        {"runs at 0.3 with scale-to-gray switched off: banded", 1,
         [](RasterDrawTest* t, IKqDescriptorNative* d) {
             d->Scale(KQ_POST_MULTIPLY, 0.3, 0.3, 1);
             t->Set(L"RasterScaling", UniqueVariant::FromLong(2));
             // RasterScaling still asks for gray here; the switch overrides it and the output
             // stays at 1 bit.
             t->Set(L"EnableScaleToGray", UniqueVariant::FromBool(false));
         },
         {"STRETCHDIBITS rop=00cc0020 bpp=1"}},
        {"runs with TransparentColor: mask and paint of the 1-bit picture", 1,
         [](RasterDrawTest* t, IKqDescriptorNative*) { t->Set(L"TransparentColor", UniqueVariant::FromLong(0xFFFFFF)); },
         {"STRETCHDIBITS rop=008800c6 bpp=1", "STRETCHDIBITS rop=00ee0086 bpp=1"}},
        {"runs turned by 30 degrees: 8-bit picture through DrawDib", 1,
         [](RasterDrawTest*, IKqDescriptorNative* d) {
             d->Rotate(KQ_POST_MULTIPLY, 30, 0, 0, 1);
             d->Translate(KQ_POST_MULTIPLY, 100, 0, 0);
         },
         {"EMR type=77"}},
        {"runs turned by 30 degrees with SRCINVERT: StretchDIBits of the 8-bit picture", 1,
         [](RasterDrawTest* t, IKqDescriptorNative* d) {
             d->Rotate(KQ_POST_MULTIPLY, 30, 0, 0, 1);
             d->Translate(KQ_POST_MULTIPLY, 100, 0, 0);
             t->Set(L"RasterOperation", UniqueVariant::FromLong(SRCINVERT));
         },
         {"STRETCHDIBITS rop=00660046 bpp=8"}},
        {"24-bit DIB at 2 with halftone: DrawDib", 24,
         [](RasterDrawTest*, IKqDescriptorNative* d) { d->Scale(KQ_POST_MULTIPLY, 2, 2, 1); },
         {"EMR type=77"}},
    };
    // The cells use indices 1 and 2, blue and red in the table below; entry 0, white, is in no
    // pixel. The colour 0xFF in the transparency case is a COLORREF and so means the red entry.
    const Bitmap colors = Checker(32, 24, 1, 2);
    const Bitmap ink = test::RandomBitmap(32, 24, 2, 3, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a new DrawInfo; otherwise a raster operation or matrix of one case
        // would carry over into the next.
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        c.set_up(this, info_.Get());
        ComPtr<IKqRasterBlockNative> block;
        if (c.bpp == 1) {
            block = RunBlock(ink);
        } else {
            block = DibBlock(c.bpp <= 8 ? colors : Checker(32, 24, 0x123456, 0xABCDEF), c.bpp,
                             c.bpp <= 8 ? std::vector<long>{0xFFFFFF, 0x0000FF, 0xFF0000} : std::vector<long>{});
        }
        const Lines trace = Record(block.Get());
        EXPECT_EQ(Joined(c.expected), Joined(Outputs(trace))) << Joined(trace);
    }
}

TEST_F(RasterDrawTest, RunsDrawnOneToOneShowEveryInkPixelInTheForeColour) {
    const Bitmap image = test::RandomBitmap(50, 40, 2, 17, 35);
    auto block = RunBlock(image);
    for (const COLORREF fore : {kBlack, kRed}) {
        SCOPED_TRACE(fore);
        Set(L"ForeColor", UniqueVariant::FromLong(static_cast<LONG>(fore)));
        // Green is neither ink nor paper, so it tells pixels that were never touched from paper
        // painted white. The probe is 10 pixels larger than the image each way to leave room for
        // the check past its edges.
        test::PixelProbe probe(60, 50, kGreen);
        DrawInto(block.Get(), probe.Dc(), S_OK);
        for (uint32_t y = 0; y < 40; ++y) {
            for (uint32_t x = 0; x < 50; ++x) {
                ASSERT_EQ(image.At(x, y) ? fore : kWhite, probe.Pixel(static_cast<int>(x), static_cast<int>(y)))
                    << x << "," << y;
            }
        }
        EXPECT_EQ(kGreen, probe.Pixel(50, 0)) << "nothing beyond the image";
        EXPECT_EQ(kGreen, probe.Pixel(0, 40));
    }
}

TEST_F(RasterDrawTest, ForeEqualToBackDrawsInTheInverseColour) {
    Bitmap image = test::NewBitmap(4, 4);
    image.At(1, 1) = 1;
    auto block = RunBlock(image);
    // 0x00FFFF as a COLORREF is yellow. Ink in the same colour would vanish, so it is expected
    // inverted: 0xFFFFFF less 0x00FFFF is 0xFF0000, which is blue, while the paper stays yellow.
    Set(L"ForeColor", UniqueVariant::FromLong(0x00FFFF));
    Set(L"BackColor", UniqueVariant::FromLong(0x00FFFF));
    test::PixelProbe probe(4, 4);
    DrawInto(block.Get(), probe.Dc(), S_OK);
    EXPECT_EQ(RGB(0, 0, 255), probe.Pixel(1, 1));
    EXPECT_EQ(RGB(255, 255, 0), probe.Pixel(0, 0));
}

TEST_F(RasterDrawTest, TransparentColourLeavesItsPixelsUntouched) {
    // Entries white, blue, red: TransparentColor names red, whatever its place in the table.
    const Bitmap indexed = Checker(24, 16, 1, 2);
    auto block = DibBlock(indexed, 8, {0xFFFFFF, 0x0000FF, 0xFF0000});
    // kRed is 0x0000FF as a number, the same digits the table uses for blue. The match must be
    // made by colour after the byte order is sorted out: red pixels stay green in the probe, blue
    // ones are drawn.
    Set(L"TransparentColor", UniqueVariant::FromLong(static_cast<LONG>(kRed)));
    test::PixelProbe probe(24, 16, kGreen);
    DrawInto(block.Get(), probe.Dc(), S_OK);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 24; ++x) {
            ASSERT_EQ(indexed.At(x, y) == 2 ? kGreen : RGB(0, 0, 255), probe.Pixel(static_cast<int>(x), static_cast<int>(y)))
                << x << "," << y;
        }
    }
    // A deeper image: the pixels of TransparentColor itself.
    auto deep = DibBlock(Checker(24, 16, 0x0000FF, 0xFF0000), 24);
    test::PixelProbe deep_probe(24, 16, kGreen);
    DrawInto(deep.Get(), deep_probe.Dc(), S_OK);
    // 24 x 16 pixels are 3 x 2 cells, three of each colour, so 192 pixels must be left green and
    // 192 painted blue. TransparentColor is still set from the first half of the test.
    EXPECT_EQ(24 * 16 / 2, deep_probe.Count(kGreen, deep_probe.Bounds()));
    EXPECT_EQ(24 * 16 / 2, deep_probe.Count(RGB(0, 0, 255), deep_probe.Bounds()));
}

TEST_F(RasterDrawTest, AlphaMaskBlendsTheImageOverTheDevice) {
    auto block = DibBlock(Checker(16, 16, 0xFFFFFF, 0xFFFFFF), 24);
    Set(L"AlphaMask", UniqueVariant::FromLong(128));
    test::PixelProbe probe(16, 16, kBlack);
    DrawInto(block.Get(), probe.Dc(), S_OK);
    const COLORREF p = probe.Pixel(5, 5);
    // White at 128 of 255 over black gives 128 in each channel; 1 either way allows for rounding
    // in the blend. The image is one solid colour, so any pixel would do.
    EXPECT_NEAR(128, GetRValue(p), 1);
    EXPECT_NEAR(128, GetGValue(p), 1);
    EXPECT_NEAR(128, GetBValue(p), 1);
}

// The image resampled here: every destination pixel's index mapped back through the inverse
// matrix and the image pixel of the nearest index taken, or back outside the image.
std::vector<COLORREF> Resampled(IKqDescriptorNative* d, const Bitmap& image, const RECT& box, COLORREF back) {
    double n[16];
    EXPECT_EQ(S_OK, d->GetMatrix(KQ_MATRIX_INVERSE, n));
    std::vector<COLORREF> out;
    for (LONG y = box.top; y < box.bottom; ++y) {
        for (LONG x = box.left; x < box.right; ++x) {
            // The matrix is stored by rows, with the moves at 3 and 7. Adding 0.5 before the cut
            // picks the nearest index: 46.7 becomes 47.2 and reads column 47, -0.4 becomes 0.1 and
            // reads column 0. For a width of 48, 47.6 becomes 48.1 and is outside.
            const double u = n[0] * x + n[1] * y + n[3] + 0.5, v = n[4] * x + n[5] * y + n[7] + 0.5;
            COLORREF c = back;
            // The test against 0 has to come before the casts, since a negative double has no
            // defined value as an unsigned integer.
            if (u >= 0 && v >= 0 && u < image.width && v < image.height) {
                const uint32_t rgb = image.At(static_cast<uint32_t>(u), static_cast<uint32_t>(v));
                c = RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
            }
            out.push_back(c);
        }
    }
    return out;
}

// The expected picture of a box and what the probe shows there.
struct Compared {
    // Both pictures are stored row by row with coordinates counted from the box's corner, so (0,
    // 0) here is (box.left, box.top) on the device.
    int width = 0, height = 0;
    std::vector<COLORREF> expected, got;

    COLORREF Expected(int x, int y) const { return expected[static_cast<size_t>(y) * width + x]; }
    // Whether every expected pixel within r of (x, y) (inside the box) is c.
    bool AllWithin(int x, int y, int r, COLORREF c) const {
        // The window is cut off at the box, so a pixel at the border is judged by fewer
        // neighbours: with r = 1, the corner (0, 0) looks at 4 pixels instead of 9.
        for (int v = std::max(y - r, 0); v <= std::min(y + r, height - 1); ++v) {
            for (int u = std::max(x - r, 0); u <= std::min(x + r, width - 1); ++u) {
                if (Expected(u, v) != c) return false;
            }
        }
        return true;
    }
};

// Call this after the draw and before the DrawInfo changes: the expected picture is computed from
// the matrix d holds now, and the other half is read from what the probe already shows.
Compared Compare(IKqDescriptorNative* d, const test::PixelProbe& probe, const Bitmap& image, const RECT& box,
                 COLORREF back) {
    Compared c;
    c.width = box.right - box.left;
    c.height = box.bottom - box.top;
    c.expected = Resampled(d, image, box, back);
    for (LONG y = box.top; y < box.bottom; ++y) {
        for (LONG x = box.left; x < box.right; ++x) c.got.push_back(probe.Pixel(x, y));
    }
    return c;
}

TEST_F(RasterDrawTest, TurnedAndMirroredImagesMatchAResamplerWithinTheirEdges) {
    const Turn cases[] = {
        {"90 degrees", 90, 1, 1},      {"180 degrees", 180, 1, 1},   {"270 degrees", 270, 1, 1},
        {"30 degrees", 30, 1, 1},      {"mirrored in x", 0, -1, 1},  {"mirrored in y", 0, 1, -1},
        {"mirrored at scale 2", 0, -2, 2},
    };
    const Bitmap image = Checker(48, 32, 0x0000FF, 0xFFFF00);
    auto block = DibBlock(image, 24);
    for (const Turn& c : cases) {
        SCOPED_TRACE(c.label);
        Place(c, 48, 32);
        // Set after Place, which makes a new DrawInfo. Red is in neither the image nor the probe's
        // fill, so corners of a turned image's box, places outside the box and image pixels can
        // all be told apart.
        Set(L"BackColor", UniqueVariant::FromLong(static_cast<LONG>(kRed)));
        test::PixelProbe probe(100, 100, kGreen);
        DrawInto(block.Get(), probe.Dc(), S_OK);
        const RECT box = DrawnBox(block.Get());
        const Compared p = Compare(info_.Get(), probe, image, box, kRed);
        // Tolerance: each row is stepped from its mapped ends, so rounding may move a sample
        // next to a cell edge across it; every pixel whose expected neighbours within one pixel
        // all have its colour must match, and every pixel is one of the image's colours or the
        // back colour.
        const int reach = 1;
        int wrong = 0;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const COLORREF got = p.got[static_cast<size_t>(y) * p.width + x];
                ASSERT_TRUE(got == RGB(255, 0, 0) || got == RGB(0, 0, 255) || got == RGB(255, 255, 0))
                    << x << "," << y << " " << std::hex << got;
                // A difference counts only where the expected picture is uniform around the pixel.
                // Next to a cell edge either colour passes; inside a cell a different pixel is an
                // error.
                if (got != p.Expected(x, y) && p.AllWithin(x, y, reach, p.Expected(x, y))) ++wrong;
            }
        }
        EXPECT_EQ(0, wrong) << probe.Picture(box, kRed);
        EXPECT_EQ(kGreen, probe.Pixel(box.right, box.bottom)) << "nothing beyond the destination";
    }
}

// Where the unturned road puts every pixel of the image: pixel (i, j) on the device pixel its
// index maps to through the draw's matrix.
std::vector<COLORREF> Unturned(IKqDescriptorNative* d, const Bitmap& image, int width, int height, COLORREF fill) {
    // Maps forward from image to device, which gives a full picture only while each image pixel
    // has a device pixel of its own: scales of 1 or -1 and quarter turns. An enlarged image would
    // be left with holes. Rounding removes the small errors of the turn, so 1.9999999 lands on 2.
    double m[16];
    EXPECT_EQ(S_OK, d->GetMatrix(KQ_MATRIX_NORMAL, m));
    std::vector<COLORREF> out(static_cast<size_t>(width) * height, fill);
    for (uint32_t j = 0; j < image.height; ++j) {
        for (uint32_t i = 0; i < image.width; ++i) {
            const long x = std::lround(m[0] * i + m[1] * j + m[3]), y = std::lround(m[4] * i + m[5] * j + m[7]);
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            const uint32_t rgb = image.At(i, j);
            out[static_cast<size_t>(y) * width + x] = RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
        }
    }
    return out;
}

TEST_F(RasterDrawTest, MirroredAndQuarterTurnedImagesLandPixelForPixelWhereTheirIndicesMap) {
    // The unturned case takes the 1:1 road and checks the reference; a full turn takes the
    // turned road with a turn of 0.
    const Turn cases[] = {
        {"unturned", 0, 1, 1},        {"full turn", 360, 1, 1},      {"mirrored in x", 0, -1, 1},
        {"mirrored in y", 0, 1, -1},  {"mirrored in both", 0, -1, -1}, {"90 degrees", 90, 1, 1},
        {"180 degrees", 180, 1, 1},   {"270 degrees", 270, 1, 1},
    };
    Bitmap image = test::NewBitmap(7, 5);
    for (uint32_t y = 0; y < image.height; ++y) {
        // Red encodes the column (20 to 200) and green the row (10 to 170), with a fixed blue. No
        // two pixels are alike, so a shift by one or a swapped axis shows, and none equals kRed or
        // kGreen.
        for (uint32_t x = 0; x < image.width; ++x) image.At(x, y) = (20 + 30 * x) << 16 | (10 + 40 * y) << 8 | 0x80;
    }
    auto block = DibBlock(image, 24);
    const int size = 12;
    for (const Turn& c : cases) {
        SCOPED_TRACE(c.label);
        Place(c, 7, 5);
        Set(L"BackColor", UniqueVariant::FromLong(static_cast<LONG>(kRed)));
        test::PixelProbe probe(size, size, kGreen);
        DrawInto(block.Get(), probe.Dc(), S_OK);
        const std::vector<COLORREF> expected = Unturned(info_.Get(), image, size, size, kGreen);
        int wrong = 0;
        std::string first;
        // The whole probe is compared, not just the image's box. The image covers 7 x 5 or 5 x 7
        // pixels from (2, 2), and the green margin around it must stay untouched.
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const COLORREF got = probe.Pixel(x, y), want = expected[static_cast<size_t>(y) * size + x];
                if (got == want) continue;
                if (wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
            }
        }
        EXPECT_EQ(0, wrong) << "first at " << first << "\n" << probe.Picture(probe.Bounds(), kGreen);
        // Red is the back colour and occurs in no image pixel, so any red here would mean that the
        // drawn box reaches past the image and was filled.
        EXPECT_EQ(0, probe.Count(kRed, probe.Bounds())) << "no background strip";
    }
}

TEST_F(RasterDrawTest, RunsTurnedByHalfAndQuarterTurnsAndMirroredLeaveNoGaps) {
    const Turn cases[] = {
        {"180 degrees", 180, 1, 1},             {"90 degrees", 90, 1, 1},
        {"270 degrees", 270, 1, 1},             {"mirrored in y at scale 3", 0, 3, -3},
        {"mirrored in x at scale 2", 0, -2, 2}, {"mirrored in both at scale 2", 0, -2, -2},
    };
    // The same cells twice: ink where the picture for comparison is black, paper where it is
    // white. The block draws from the first and the reference is resampled from the second.
    Bitmap ink = Checker(48, 32, 1, 0);
    Bitmap rgb = Checker(48, 32, 0x000000, 0xFFFFFF);
    auto block = RunBlock(ink);
    for (const Turn& c : cases) {
        SCOPED_TRACE(c.label);
        Place(c, 48, 32);
        test::PixelProbe probe(160, 160, kGreen);
        DrawInto(block.Get(), probe.Dc(), S_OK);
        const RECT box = DrawnBox(block.Get());
        const Compared p = Compare(info_.Get(), probe, rgb, box, kWhite);
        // Run ends are mapped forward and joined, each line thickened to trunc(2 x scale) rows
        // or columns past its half: every pixel whose expected neighbours within one pixel are
        // all ink is ink (no gaps, no stripes), and no ink lies farther than that thickening
        // plus one pixel from the expected ink.
        const int bleed = static_cast<int>(2 * std::fabs(c.sx)) + 1;
        int gaps = 0, strays = 0;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const COLORREF got = p.got[static_cast<size_t>(y) * p.width + x];
                ASSERT_TRUE(got == kBlack || got == kWhite) << x << "," << y << " " << std::hex << got;
                if (got == kWhite && p.AllWithin(x, y, 1, kBlack)) ++gaps;
                if (got == kBlack && p.AllWithin(x, y, bleed, kWhite)) ++strays;
            }
        }
        EXPECT_EQ(0, gaps) << probe.Picture(box, kWhite);
        EXPECT_EQ(0, strays) << probe.Picture(box, kWhite);
        // Half of the checker is paper. The thickened lines may take part of it, but more than a
        // quarter of the box must still be white.
        EXPECT_GT(std::count(p.got.begin(), p.got.end(), kWhite), p.width * p.height / 4) << "paper shows";
    }
}

TEST_F(RasterDrawTest, TheCallersClipRegionComesBackAndTheBlockRegionClips) {
    auto block = RunBlock(Checker(40, 40, 1, 1));
    // The block's region: the left half of the image, in the parent's coordinates.
    long region[] = {0, 0, 20, 0, 20, 40, 0, 40};
    long counts[] = {4};
    ASSERT_EQ(S_OK, block->StartPolyClipRegion(4, region, 1, counts, 0));
    auto parent = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    ComPtr<IDispatch> parent_dispatch;
    parent.As(&parent_dispatch);
    Set(L"ParentDescriptor", UniqueVariant::FromDispatch(parent_dispatch.Get()));
    test::PixelProbe probe(50, 50);
    // The caller clips to rows 0 .. 29.
    com::UniqueGdiObj<HRGN> caller(CreateRectRgn(0, 0, 50, 30));
    // SelectClipRgn copies the region into the DC, so caller stays unchanged and can be compared
    // with what the DC holds after the draw.
    ASSERT_NE(ERROR, SelectClipRgn(probe.Dc(), caller.Get()));
    DrawInto(block.Get(), probe.Dc(), S_OK);
    EXPECT_EQ(kBlack, probe.Pixel(10, 10));
    EXPECT_EQ(kWhite, probe.Pixel(30, 10)) << "outside the block's region";
    // GetClipRgn fills an existing region, hence the empty one made first. It returns 1 when the
    // DC has a clip region and 0 when it has none, which is what the last check of this test waits
    // for.
    com::UniqueGdiObj<HRGN> after(CreateRectRgn(0, 0, 0, 0));
    ASSERT_EQ(1, GetClipRgn(probe.Dc(), after.Get()));
    EXPECT_TRUE(EqualRgn(after.Get(), caller.Get()));
    // Without a caller region, none is left behind.
    SelectClipRgn(probe.Dc(), nullptr);
    DrawInto(block.Get(), probe.Dc(), S_OK);
    EXPECT_EQ(0, GetClipRgn(probe.Dc(), after.Get()));
}

TEST_F(RasterDrawTest, ProgressAfterEveryBandAndAnAbortAfterTheFirst) {
    // 1,000 lines of 100 pixels: bands of 200 rows.
    auto block = RunBlock(test::RandomBitmap(100, 1000, 2, 4, 10));
    struct Case {
        bool abort;
        HRESULT hr;
        Lines log;
        size_t bands;
    };
    const Case cases[] = {
        {false, S_OK,
         {"DrawProgress 20 1", "DrawProgress 40 1", "DrawProgress 60 1", "DrawProgress 80 1", "DrawProgress 100 1"},
         5},
        {true, E_ABORT, {"DrawProgress 20 1"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abort ? "abort" : "to the end");
        test::RecordingListener listener;
        ASSERT_EQ(S_OK, listener.Advise(block.Get()));
        listener.set_abort = c.abort;
        const Lines trace = Record(block.Get(), c.hr);
        EXPECT_EQ(c.log, listener.log);
        // Each band leaves one output record, so 1,000 lines give five and an abort during the
        // first notification leaves one: the band is drawn before the listener is asked.
        EXPECT_EQ(c.bands, Outputs(trace).size());
        // The listener lives for one pass of the loop and the block for the whole test, so it has
        // to be detached before it goes out of scope.
        EXPECT_EQ(S_OK, listener.Unadvise());
    }
}

TEST_F(RasterDrawTest, RefusedDrawInfosAndWhatIsNotDrawn) {
    auto block = RunBlock(Checker(8, 8, 1, 1));
    // Draw is called directly in these checks because DrawInto would put a valid HDC in first.
    EXPECT_EQ(E_INVALIDARG, block->Draw(Info())) << "no HDC";
    Set(L"HDC", UniqueVariant::FromString(L"12"));
    EXPECT_EQ(E_INVALIDARG, block->Draw(Info())) << "HDC as a string";
    EXPECT_EQ(E_INVALIDARG, block->Draw(nullptr));
    test::PixelProbe probe(8, 8, kGreen);
    // Visible hides the block only as a boolean. The number 0 is not taken for false, while the
    // false set further down gives S_FALSE and leaves the probe alone.
    Put(block.Get(), L"Visible", UniqueVariant::FromLong(0));
    DrawInto(block.Get(), probe.Dc(), S_OK);
    EXPECT_EQ(kBlack, probe.Pixel(0, 0)) << "Visible of another type: drawn";
    Put(block.Get(), L"Visible", UniqueVariant::FromBool(false));
    // The draw before turned the probe black, so it is filled again; otherwise the next check
    // could not show that nothing was drawn.
    probe.Fill(kGreen);
    DrawInto(block.Get(), probe.Dc(), S_FALSE);
    EXPECT_EQ(kGreen, probe.Pixel(0, 0));
    // A destination clipped away: S_OK, nothing drawn.
    Put(block.Get(), L"Visible", UniqueVariant::FromBool(true));
    // The block covers pixels 0 .. 7 and this rectangle starts at 100, so nothing is left to draw.
    // That counts as success, unlike the hidden block's S_FALSE.
    RECT away{100, 100, 120, 120};
    info_->SetClipRect(KQ_RECT_DEST, &away);
    DrawInto(block.Get(), probe.Dc(), S_OK);
    EXPECT_EQ(kGreen, probe.Pixel(0, 0));
}

TEST_F(RasterDrawTest, AHiddenLayerIsNotDrawnButALayerIndexOfAnotherTypeIsIgnored) {
    auto block = RunBlock(Checker(8, 8, 1, 1));
    auto layers = test::Create<IKqLayers>(CLSID_KqLayers);
    ASSERT_EQ(S_OK, layers->AddLayer(5, UniqueBstr::Copy(L"Scan").Get(), 0, VARIANT_FALSE));
    ComPtr<IDispatch> layers_dispatch;
    layers.As(&layers_dispatch);
    Set(L"Layers", UniqueVariant::FromDispatch(layers_dispatch.Get()));
    test::PixelProbe probe(8, 8, kGreen);
    // Layer 5 was added with VARIANT_FALSE and is the hidden one. The index counts here as a
    // VT_I4; the same 5 as a VT_I2 further down is ignored, and the block is drawn.
    Put(block.Get(), L"LayerIndex", UniqueVariant::FromLong(5));
    DrawInto(block.Get(), probe.Dc(), S_FALSE);
    EXPECT_EQ(kGreen, probe.Pixel(0, 0));
    UniqueVariant small;
    small.Ptr()->vt = VT_I2;
    small.Ptr()->iVal = 5;
    Put(block.Get(), L"LayerIndex", small);
    DrawInto(block.Get(), probe.Dc(), S_OK);
    EXPECT_EQ(kBlack, probe.Pixel(0, 0));
}

TEST_F(RasterDrawTest, RunsTurnedAQuarterAtHalfSizeShrinkToGrayAndTurnWithAWhiteFill) {
    // Black cells of 8 x 8 at half size: 4 x 4 cells of gray level 0 (k = 2, step 64, four
    // pixels of a cell each); turned by 90 degrees, the picture's fill is the paper.
    auto block = RunBlock(Checker(48, 32, 1, 0));
    Place(Turn{"90 degrees at half size", 90, 0.5, 0.5}, 48, 32);
    Set(L"RasterScaling", UniqueVariant::FromLong(2));
    test::PixelProbe probe(40, 40, kGreen);
    DrawInto(block.Get(), probe.Dc(), S_OK);
    const RECT box = DrawnBox(block.Get());
    // 48 x 32 at half size is 24 x 16, and the quarter turn swaps the sides to 16 wide and 24
    // high.
    EXPECT_GE(box.right - box.left, 16);
    EXPECT_GE(box.bottom - box.top, 24);
    // Only black and white: every 2 x 2 cell of the image was all ink or all paper.
    EXPECT_EQ(0, probe.CountOther(kBlack, box) - probe.Count(kWhite, box)) << probe.Picture(box, kWhite);
    // The picture has about 16 x 24 = 384 pixels, half of them ink, so close to 192 of each colour
    // are expected. The limit of 100 leaves room for edges that move by a pixel.
    EXPECT_GT(probe.Count(kBlack, box), 100) << probe.Picture(box, kWhite);
    EXPECT_GT(probe.Count(kWhite, box), 100) << probe.Picture(box, kWhite);
}

TEST_F(RasterDrawTest, WideImagesKeepThirtyTwoBitRunsAndDrawDirectly) {
    // 70,000 pixels wide: 32-bit runs. Ink from 35,000 on, drawn at a thousandth in x.
    Bitmap image = test::NewBitmap(70000, 4);
    for (uint32_t x = 35000; x < 70000; ++x) image.At(x, 1) = image.At(x, 2) = 1;
    auto block = test::Create<IKqRasterBlockNative>(CLSID_KqRasterBlock);
    ASSERT_EQ(S_OK, block->CreateRasterStorage(70000, 4, 1, 0, 0, nullptr, 0, nullptr));
    const RunTable table = test::RunTableOf(image, true);
    for (long y : {1L, 2L}) {
        RunLineBytes list = table.lines[static_cast<size_t>(y)];
        ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_RLC_32, y, 1, static_cast<long>(list.size()), list.data()));
    }
    ASSERT_EQ(S_OK, block->Update());
    info_->Scale(KQ_POST_MULTIPLY, 0.001, 1, 1);
    test::PixelProbe probe(80, 8, kGreen);
    DrawInto(block.Get(), probe.Dc(), S_OK);
    const RECT box = DrawnBox(block.Get());
    // The last column, 69,999, maps to 69.999. That is a thousandth from 70, too far to count as
    // whole, so it is cut to 69 and the exclusive bound makes the width 70.
    EXPECT_EQ(70, box.right - box.left);
    // Each line is t = 2 rows thick from half = 1 row above it: lines 1 and 2 cover rows 0 .. 2.
    EXPECT_EQ(kWhite, probe.Pixel(10, 1));
    EXPECT_EQ(kBlack, probe.Pixel(40, 0));
    EXPECT_EQ(kBlack, probe.Pixel(40, 1));
    EXPECT_EQ(kBlack, probe.Pixel(40, 2));
    EXPECT_EQ(kWhite, probe.Pixel(40, 3));
    // The ink starts at 35,000, which is column 35. Columns 34 and 36 are checked on either side
    // of it, so the result does not depend on how the edge column itself is rounded.
    EXPECT_EQ(kWhite, probe.Pixel(34, 1));
    EXPECT_EQ(kBlack, probe.Pixel(36, 1));
}

// Makes an ordinary DC pass for a raster printer of 200 dots per inch in both directions. Other
// queries get the real DC's answer, so sizes and colour depth still fit the probe.
int PrinterCaps(HDC dc, int index) {
    switch (index) {
    case TECHNOLOGY:
        return DT_RASPRINTER;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 200;
    default:
        return GetDeviceCaps(dc, index);
    }
}

TEST_F(RasterDrawTest, ContainersDrawRasterBlocksAlsoThroughBitmapPrinting) {
    const Bitmap image = test::RandomBitmap(30, 20, 2, 8, 40);
    auto block = RunBlock(image);
    // The second printing pass counts GDI objects after the platform made what it keeps.
    for (const int pass : {0, 1, 2}) {
        const bool printing = pass > 0;
        SCOPED_TRACE(printing ? "bitmap printing" : "screen");
        ComPtr<IKqContainer> container;
        CKqContainer* object = nullptr;
        ASSERT_EQ(S_OK, (com::CreateInternal<CKqContainer, IKqContainer>(container.GetAddressOf(), &object)));
        ComPtr<IDispatch> child;
        block.As(&child);
        UniqueVariant link;
        ASSERT_EQ(S_OK, container->AddChild(UniqueVariant().Get(), child.Get(), VARIANT_FALSE, link.Ptr()));
        ComPtr<IKqDescriptorNative> link_native;
        ASSERT_EQ(VT_DISPATCH, link.Type());
        link.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&link_native));
        // The move sits on the link between container and child, so image pixel (x, y) is expected
        // at (x + 5, y + 4); the green probe of 40 x 30 leaves a margin around the 30 x 20 image.
        link_native->Translate(KQ_POST_MULTIPLY, 5, 4, 0);
        const DeviceCapsFunction previous = printing ? SetDeviceCapsFunction(&PrinterCaps) : nullptr;
        if (printing) Put(container.Get(), L"UseBitmapPrinting", UniqueVariant::FromBool(true));
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        RECT page{0, 0, 39, 29};
        info_->SetClipRect(KQ_RECT_DEST, &page);
        test::PixelProbe probe(40, 30, kGreen);
        Put(info_.Get(), L"HDC", HandleValue(probe.Dc()));
        const long before = test::GdiObjectCount();
        EXPECT_EQ(S_OK, container->Draw(Info()));
        if (pass != 1) {
            EXPECT_EQ(before, test::GdiObjectCount());
        }
        // The replacement holds beyond this test until it is undone, so it is taken back before
        // the pixel checks: a failing ASSERT_EQ there leaves the test at once and would skip
        // anything placed after it.
        if (printing) SetDeviceCapsFunction(previous);
        for (uint32_t y = 0; y < 20; ++y) {
            for (uint32_t x = 0; x < 30; ++x) {
                ASSERT_EQ(image.At(x, y) ? kBlack : kWhite, probe.Pixel(static_cast<int>(x) + 5, static_cast<int>(y) + 4))
                    << x << "," << y;
            }
        }
        // One block serves all three passes, so it is taken out of this container before the next
        // pass adds it to a new one.
        container->RemoveAllChildren();
    }
}

}  // namespace
