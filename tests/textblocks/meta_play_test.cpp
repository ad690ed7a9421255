// The checked play of metafiles: recorded metafiles draw exactly as the platform's own play
// draws them, with no record skipped; records whose counts, offsets, sizes or handle indices
// reach past what they hold are skipped while the records around them draw; and the meta block
// draws, extracts and searches such metafiles without harm.
#include "textblocks/meta_play.h"

#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/dib_builder.h"
#include "tests/support/metafile_bits.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/time_limit.h"
#include "textblocks/metafile_records.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using com::UniqueBstr;
using com::UniqueVariant;

constexpr int kSide = 120;

Bytes RecordEmf(const std::function<void(HDC)>& draw) {
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    draw(dc);
    return test::EmfBits(CloseEnhMetaFile(dc));
}

Bytes RecordWmf(const std::function<void(HDC)>& draw) {
    HDC dc = CreateMetaFileW(nullptr);
    draw(dc);
    return test::WmfBits(CloseMetaFile(dc));
}

uint32_t U32At(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void PutU32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A record built field by field: its type, then 32-bit words and raw bytes, its size set and
// padded to 4 bytes (EMF) or 2 bytes (WMF).
class Builder {
public:
    Builder& U32(uint32_t v) {
        const size_t at = bytes_.size();
        bytes_.resize(at + 4);
        std::memcpy(bytes_.data() + at, &v, 4);
        return *this;
    }
    Builder& U16(uint16_t v) {
        const size_t at = bytes_.size();
        bytes_.resize(at + 2);
        std::memcpy(bytes_.data() + at, &v, 2);
        return *this;
    }
    Builder& Words(std::initializer_list<uint32_t> words) {
        for (const uint32_t w : words) U32(w);
        return *this;
    }
    Builder& Raw(const Bytes& raw) {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    Builder& Zeros(size_t n) {
        bytes_.resize(bytes_.size() + n, 0);
        return *this;
    }
    Bytes Emf(uint32_t type) const {
        Bytes out((8 + bytes_.size() + 3) / 4 * 4, 0);
        PutU32(out, 0, type);
        PutU32(out, 4, static_cast<uint32_t>(out.size()));
        if (!bytes_.empty()) std::memcpy(out.data() + 8, bytes_.data(), bytes_.size());
        return out;
    }
    Bytes Wmf(uint16_t function) const {
        Bytes out((6 + bytes_.size() + 1) / 2 * 2, 0);
        PutU32(out, 0, static_cast<uint32_t>(out.size() / 2));
        std::memcpy(out.data() + 4, &function, 2);
        if (!bytes_.empty()) std::memcpy(out.data() + 6, bytes_.data(), bytes_.size());
        return out;
    }

private:
    Bytes bytes_;
};

// The EMF with record inserted after the first record of type after; nBytes and nRecords follow.
Bytes SplicedEmf(const Bytes& emf, uint32_t after, const Bytes& record) {
    for (size_t at = 0; at + 8 <= emf.size();) {
        const uint32_t size = U32At(emf, at + 4);
        if (U32At(emf, at) == after) {
            Bytes out(emf.begin(), emf.begin() + static_cast<long>(at + size));
            out.insert(out.end(), record.begin(), record.end());
            out.insert(out.end(), emf.begin() + static_cast<long>(at + size), emf.end());
            PutU32(out, 48, static_cast<uint32_t>(out.size()));
            PutU32(out, 52, U32At(out, 52) + 1);
            return out;
        }
        at += size;
    }
    ADD_FAILURE() << "no record of type " << after;
    return emf;
}

// The WMF with record inserted after the first record of function after; mtSize and
// mtMaxRecord follow.
Bytes SplicedWmf(const Bytes& wmf, uint16_t after, const Bytes& record) {
    for (size_t at = 18; at + 6 <= wmf.size();) {
        const size_t size = U32At(wmf, at) * 2;
        uint16_t function;
        std::memcpy(&function, wmf.data() + at + 4, 2);
        if (function == after) {
            Bytes out(wmf.begin(), wmf.begin() + static_cast<long>(at + size));
            out.insert(out.end(), record.begin(), record.end());
            out.insert(out.end(), wmf.begin() + static_cast<long>(at + size), wmf.end());
            PutU32(out, 6, static_cast<uint32_t>(out.size() / 2));
            const uint32_t longest = std::max<uint32_t>(U32At(out, 12), static_cast<uint32_t>(record.size() / 2));
            PutU32(out, 12, longest);
            return out;
        }
        if (size == 0) break;
        at += size;
    }
    ADD_FAILURE() << "no record of function " << after;
    return wmf;
}

std::vector<COLORREF> PixelsOf(const test::PixelProbe& probe) {
    std::vector<COLORREF> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) pixels.push_back(probe.Pixel(x, y));
    return pixels;
}

// The pixels of an EMF played into (0, 0, kSide, kSide), by the checked play or by the
// platform's; skipped receives the checked play's count.
std::vector<COLORREF> EmfPixels(const Bytes& emf, bool checked, int* skipped = nullptr) {
    test::PixelProbe probe(kSide, kSide);
    HENHMETAFILE handle = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    EXPECT_NE(nullptr, handle);
    const RECT rect{0, 0, kSide, kSide};
    if (checked) {
        const int n = PlayCheckedEmf(probe.Dc(), handle, rect, RECT{-kSide, -kSide, 2 * kSide, 2 * kSide});
        if (skipped) *skipped = n;
    } else {
        PlayEnhMetaFile(probe.Dc(), handle, &rect);
    }
    DeleteEnhMetaFile(handle);
    return PixelsOf(probe);
}

std::vector<COLORREF> WmfPixels(const Bytes& wmf, bool checked, int* skipped = nullptr) {
    test::PixelProbe probe(kSide, kSide);
    HMETAFILE handle = SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data());
    EXPECT_NE(nullptr, handle);
    if (checked) {
        const int n = PlayCheckedWmf(probe.Dc(), handle, wmf.data(), wmf.size(), RECT{-kSide, -kSide, 2 * kSide, 2 * kSide});
        if (skipped) *skipped = n;
    } else {
        PlayMetaFile(probe.Dc(), handle);
    }
    DeleteMetaFile(handle);
    return PixelsOf(probe);
}

Bytes SmallDib() {
    test::DibBuilder dib(4, 3, 24);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 4; ++x) dib.Pixel24(y, x, static_cast<BYTE>(60 * x), static_cast<BYTE>(80 * y), 200);
    // Wine: the metafile recorder takes the bits' size from the header.
    dib.Header().biSizeImage = static_cast<DWORD>(dib.Rows().size());
    return dib.Packed();
}

// Everything the blocks' metafiles hold and more: shapes, paths, texts with spacings, pens and
// brushes of every kind, a bitmap stretched and one as a pattern, a region filled and clipped to,
// a gradient and a palette.
void DrawRich(HDC dc) {
    const Bytes dib = SmallDib();
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    const BYTE* bits = dib.data() + sizeof(BITMAPINFOHEADER);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
    HGDIOBJ old_brush = SelectObject(dc, hatch);
    Rectangle(dc, 5, 5, 40, 30);
    RoundRect(dc, 45, 5, 80, 30, 10, 10);
    Ellipse(dc, 85, 5, 115, 30);
    const POINT poly[] = {{5, 35}, {30, 60}, {5, 60}};
    Polygon(dc, poly, 3);
    const POINT polys[] = {{40, 35}, {60, 35}, {50, 55}, {65, 35}, {85, 35}, {75, 55}};
    const INT counts[] = {3, 3};
    PolyPolygon(dc, polys, counts, 2);
    const LOGBRUSH geometric{BS_SOLID, RGB(0, 150, 0), 0};
    HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_SOLID, 5, &geometric, 0, nullptr);
    SelectObject(dc, wide);
    MoveToEx(dc, 90, 40, nullptr);
    LineTo(dc, 115, 60);
    const POINT bezier[] = {{5, 65}, {20, 90}, {40, 60}, {55, 80}};
    PolyBezier(dc, bezier, 4);
    SelectObject(dc, old_pen);
    HBRUSH pattern = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
    SelectObject(dc, pattern);
    Rectangle(dc, 60, 65, 90, 85);
    SelectObject(dc, old_brush);
    StretchDIBits(dc, 92, 65, 24, 18, 0, 0, 4, 3, bits, info, DIB_RGB_COLORS, SRCCOPY);
    HRGN region = CreateEllipticRgn(5, 92, 35, 115);
    HBRUSH solid = CreateSolidBrush(RGB(250, 200, 0));
    FillRgn(dc, region, solid);
    TRIVERTEX vertices[2] = {{40, 92, 0xff00, 0, 0, 0}, {70, 115, 0, 0, 0xff00, 0}};
    GRADIENT_RECT rect{0, 1};
    GdiGradientFill(dc, vertices, 2, &rect, 1, GRADIENT_FILL_RECT_H);
    SetBkMode(dc, TRANSPARENT);
    const INT dx[] = {8, 8, 8, 8};
    ExtTextOutW(dc, 72, 95, 0, nullptr, L"Hall", 4, dx);
    TextOutA(dc, 72, 105, "Room", 4);
    struct {
        WORD version, count;
        PALETTEENTRY entries[2];
    } palette{0x300, 2, {{255, 0, 0, 0}, {0, 0, 255, 0}}};
    HPALETTE hpal = CreatePalette(reinterpret_cast<LOGPALETTE*>(&palette));
    HPALETTE old_palette = SelectPalette(dc, hpal, FALSE);
    RealizePalette(dc);
    SelectPalette(dc, old_palette, FALSE);
    SelectClipRgn(dc, region);
    SelectClipRgn(dc, nullptr);
    DeleteObject(hpal);
    DeleteObject(solid);
    DeleteObject(region);
    DeleteObject(pattern);
    DeleteObject(wide);
    DeleteObject(hatch);
    DeleteObject(pen);
}

// Two black squares, the second after the place where the tests put their record.
void DrawSquares(HDC dc) {
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 10, 10, 50, 50);
    Rectangle(dc, 60, 60, 100, 100);
}

TEST(MetaPlay, ARecordedEmfDrawsAsThePlatformPlaysItWithNoRecordSkipped) {
    const Bytes emf = RecordEmf(DrawRich);
    int skipped = -1;
    const auto checked = EmfPixels(emf, true, &skipped);
    EXPECT_EQ(0, skipped);
    EXPECT_TRUE(checked == EmfPixels(emf, false)) << "pixel for pixel";
    size_t white = 0;
    for (const COLORREF c : checked) white += c == RGB(255, 255, 255);
    EXPECT_LT(white, checked.size() * 3 / 4) << "the picture is drawn";
}

TEST(MetaPlay, ARecordedWmfDrawsAsThePlatformPlaysItWithNoRecordSkipped) {
    const Bytes wmf = RecordWmf(DrawRich);
    int skipped = -1;
    const auto checked = WmfPixels(wmf, true, &skipped);
    EXPECT_EQ(0, skipped);
    EXPECT_TRUE(checked == WmfPixels(wmf, false)) << "pixel for pixel";
}

// Each row is a record whose inner counts, offsets, sizes or handle indices reach past the
// record or its table. Put between the two squares it is skipped, and the picture is the one
// without it.
TEST(MetaPlay, EmfRecordsReachingPastThemselvesAreSkippedAndTheRestDraws) {
    const Bytes dib = SmallDib();
    Bytes bad_dib = dib;
    PutU32(bad_dib, 4, 4000);  // as wide as the bits are not
    struct Case {
        const char* label;
        Bytes record;
    };
    const Case cases[] = {
        {"polyline of 0x10000000 points", Builder().Words({0, 0, 100, 100, 0x10000000, 5, 5, 90, 90}).Emf(EMR_POLYLINE)},
        {"polygon16 of 30000 points", Builder().Words({0, 0, 100, 100, 30000, 0x00050005, 0x005a005a}).Emf(EMR_POLYGON16)},
        {"polypolyline counts past its points",
         Builder().Words({0, 0, 100, 100, 1, 2, 100000000, 5, 5, 90, 90}).Emf(EMR_POLYPOLYLINE)},
        {"polypolygon16 of 0x40000000 polygons", Builder().Words({0, 0, 100, 100, 0x40000000, 2, 2}).Emf(EMR_POLYPOLYGON16)},
        {"polydraw without its types", Builder().Words({0, 0, 100, 100, 2, 5, 5, 90, 90}).Emf(EMR_POLYDRAW)},
        {"wide text of 94 million characters",
         Builder().Words({0, 0, 100, 100, 1, 0, 0, 20, 20, 94000000, 76, 0, 0, 0, 0, 0, 0}).U32(0x00610061).Emf(
             EMR_EXTTEXTOUTW)},
        {"text spacings past the record",
         Builder().Words({0, 0, 100, 100, 1, 0, 0, 20, 20, 2, 76, 0, 0, 0, 0, 0, 80}).U32(0x00610061).Emf(
             EMR_EXTTEXTOUTW)},
        {"ANSI text past the record",
         Builder().Words({0, 0, 100, 100, 1, 0, 0, 20, 20, 9, 76, 0, 0, 0, 0, 0, 0}).U32(0x61616161).Emf(
             EMR_EXTTEXTOUTA)},
        {"poly text of 50000 strings", Builder().Words({0, 0, 100, 100, 1, 0, 0, 50000}).Zeros(40).Emf(EMR_POLYTEXTOUTW)},
        {"small text past the record", Builder().Words({20, 20, 5000, 0x100, 1, 0, 0}).U32(0x00610061).Emf(108)},
        {"stretched bits shorter than the rows",
         Builder().Words({0, 0, 100, 100, 0, 0, 0, 0, 4000, 3, 80, 40, 120, 36, 0, SRCCOPY, 50, 50}).Raw(bad_dib).Emf(
             EMR_STRETCHDIBITS)},
        {"stretched bits beyond the record",
         Builder().Words({0, 0, 100, 100, 0, 0, 0, 0, 4, 3, 80, 40, 0x7ffffff0, 36, 0, SRCCOPY, 50, 50}).Raw(dib).Emf(
             EMR_STRETCHDIBITS)},
        {"scans past the bitmap",
         Builder().Words({0, 0, 100, 100, 0, 0, 0, 0, 4, 3, 76, 40, 116, 36, 0, 0, 99}).Raw(dib).Emf(EMR_SETDIBITSTODEVICE)},
        {"bit block with its header beyond",
         Builder().Words({0, 0, 100, 100, 0, 0, 4, 3, SRCCOPY, 0, 0, 0x3f800000, 0, 0, 0x3f800000, 0, 0, 0, 0, 0xfffff000,
                          40, 140, 36})
             .Raw(dib)
             .Emf(EMR_BITBLT)},
        {"pattern brush with a bitmap wider than its bits", Builder().Words({1, 0, 32, 40, 72, 36}).Raw(bad_dib).Emf(
                                                                EMR_CREATEDIBPATTERNBRUSHPT)},
        {"pen of 0x20000000 style entries", Builder().Words({1, 0, 0, 0, 0, PS_GEOMETRIC | PS_USERSTYLE, 3, BS_SOLID, 0, 0,
                                                             0x20000000})
                                                .Emf(EMR_EXTCREATEPEN)},
        {"pattern pen without its bitmap",
         Builder().Words({1, 0, 0, 0, 0, PS_GEOMETRIC, 3, BS_DIBPATTERNPT, 0, 0x1000, 0}).Emf(EMR_EXTCREATEPEN)},
        {"region fill of 0x10000000 rectangles",
         Builder().Words({0, 0, 100, 100, 48, 1, 32, 1, 0x10000000, 16, 0, 0, 100, 100, 0, 0, 100, 100}).Emf(EMR_FILLRGN)},
        {"clip region data past the record", Builder().Words({4096, RGN_COPY, 32, 1, 1, 16, 0, 0, 100, 100}).Emf(
                                                 EMR_EXTSELECTCLIPRGN)},
        {"palette of 60000 entries", Builder().Words({1}).U16(0x300).U16(60000).Words({0}).Emf(EMR_CREATEPALETTE)},
        {"palette entries past the record", Builder().Words({1, 0, 5000, 0}).Emf(EMR_SETPALETTEENTRIES)},
        {"comment of 0x7fffffff bytes", Builder().Words({0x7fffffff, 0}).Emf(EMR_GDICOMMENT)},
        {"select beyond the handle table", Builder().Words({4000}).Emf(EMR_SELECTOBJECT)},
        {"delete of the metafile itself", Builder().Words({0}).Emf(EMR_DELETEOBJECT)},
        {"pen made beyond the handle table", Builder().Words({70000, PS_SOLID, 1, 0, 0}).Emf(EMR_CREATEPEN)},
        {"gradient of a vertex not given",
         Builder().Words({0, 0, 100, 100, 1, 1, GRADIENT_FILL_RECT_H, 0, 0, 0, 0, 0, 7}).Emf(EMR_GRADIENTFILL)},
        {"rounded rectangle beyond the coordinate space",
         Builder().Words({154, 435, 666768586, 709, 0xbc6e5c6a, 552}).Emf(EMR_ROUNDRECT)},
        {"a record of an unknown type", Builder().Words({1, 2, 3}).Emf(200)},
    };
    const Bytes clean = RecordEmf(DrawSquares);
    const auto expected = EmfPixels(clean, true);
    test::TimeLimit limit("playing EMF records that reach past themselves", 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(CheckEmfRecord(c.record.data(), c.record.size(), 8));
        const Bytes spliced = SplicedEmf(clean, EMR_RECTANGLE, c.record);
        int skipped = -1;
        EXPECT_TRUE(expected == EmfPixels(spliced, true, &skipped)) << "pixel for pixel";
        EXPECT_EQ(1, skipped);
    }
}

TEST(MetaPlay, WmfRecordsReachingPastThemselvesAreSkippedAndTheRestDraws) {
    const Bytes dib = SmallDib();
    struct Case {
        const char* label;
        Bytes record;
    };
    const Case cases[] = {
        {"polygon of 30000 points", Builder().U16(30000).U16(5).U16(5).Wmf(0x0324)},
        {"polyline of 2 points holding 1", Builder().U16(2).U16(5).U16(5).Wmf(0x0325)},
        {"polypolygon counts past the record", Builder().U16(2).U16(3).U16(20000).Wmf(0x0538)},
        {"text of 20000 bytes", Builder().U16(20000).U16(0x6161).U16(20).U16(20).Wmf(0x0521)},
        {"extended text of 20000 bytes", Builder().U16(20).U16(20).U16(20000).U16(0).U16(0x6161).Wmf(0x0A32)},
        {"select beyond the object table", Builder().U16(500).Wmf(0x012D)},
        {"delete beyond the object table", Builder().U16(500).Wmf(0x01F0)},
        {"palette selected from beyond the table", Builder().U16(0).U16(500).Wmf(0x0234)},
        {"region fill beyond the table", Builder().U16(0).U16(500).Wmf(0x0228)},
        {"stretched DIB without one", Builder().U16(0x0020).U16(0x00CC).U16(3).U16(4).U16(0).U16(0).U16(50).U16(50).U16(0).U16(0)
                                         .Wmf(0x0B41)},
        {"stretched DIB wider than its bits",
         Builder().U16(0x0020).U16(0x00CC).U16(0).U16(3).U16(4).U16(0).U16(0).U16(50).U16(50).U16(0).U16(0).Raw([&] {
             Bytes wide = dib;
             PutU32(wide, 4, 4000);
             return wide;
         }())
             .Wmf(0x0F43)},
        {"region of scans past the record",
         Builder().U16(0).U16(6).U16(0).U16(40).U16(0).U16(3).U16(0).U16(0).U16(0).U16(100).U16(100).U16(2).U16(0).U16(10)
             .Wmf(0x06FF)},
        {"escape of 20000 bytes", Builder().U16(15).U16(20000).U16(0).Wmf(0x0626)},
        {"palette of 20000 entries", Builder().U16(0x300).U16(20000).Wmf(0x00F7)},
        {"a record of an unknown function", Builder().U16(1).Wmf(0x0777)},
    };
    const Bytes clean = RecordWmf(DrawSquares);
    const auto expected = WmfPixels(clean, true);
    test::TimeLimit limit("playing WMF records that reach past themselves", 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes spliced = SplicedWmf(clean, 0x041B, c.record);
        EXPECT_FALSE(CheckWmfRecord(c.record.data(), c.record.size(), c.record.size() + 6, 2));
        int skipped = -1;
        EXPECT_TRUE(expected == WmfPixels(spliced, true, &skipped)) << "pixel for pixel";
        EXPECT_EQ(1, skipped);
    }
}

// The two metafiles that killed the process, through the meta block: a 180-byte EMF whose
// poly-polyline claims more points than its 52-byte record holds, and a recorded EMF whose text
// record claims 94 million characters. They draw (what can be), extract and search.
class HostileMetafileTest : public ServerTest {
protected:
    static Bytes OverlongPolyPolyline() {
        Bytes emf(88, 0);
        PutU32(emf, 0, EMR_HEADER);
        PutU32(emf, 4, 88);
        PutU32(emf, 24 + 8, 2000);   // rclFrame right, in 0.01 mm
        PutU32(emf, 24 + 12, 2000);  // rclFrame bottom
        PutU32(emf, 40, ENHMETA_SIGNATURE);
        PutU32(emf, 44, 0x10000);
        PutU32(emf, 52, 4);
        PutU32(emf, 56, 1);  // nHandles
        PutU32(emf, 72, 1024);
        PutU32(emf, 76, 768);
        PutU32(emf, 80, 320);
        PutU32(emf, 84, 240);
        const Bytes pixel = Builder().Words({20, 20, 0}).Emf(EMR_SETPIXELV);
        const Bytes polys = Builder().Words({0, 0, 100, 100, 1, 0x08000000, 0x08000000, 5, 5, 90, 90}).Emf(EMR_POLYPOLYLINE);
        const Bytes eof = Builder().Words({0, 16, 20}).Emf(EMR_EOF);
        for (const Bytes* r : {&pixel, &polys, &eof}) emf.insert(emf.end(), r->begin(), r->end());
        PutU32(emf, 48, static_cast<uint32_t>(emf.size()));
        return emf;
    }

    static Bytes LyingText() {
        Bytes emf = RecordEmf([](HDC dc) {
            ExtTextOutW(dc, 10, 20, 0, nullptr, L"Kitchen", 7, nullptr);
            ExtTextOutW(dc, 300, 400, 0, nullptr, L"Hall", 4, nullptr);
        });
        for (size_t at = 0; at + 8 <= emf.size(); at += U32At(emf, at + 4)) {
            if (U32At(emf, at) == EMR_EXTTEXTOUTW) {
                PutU32(emf, at + 44, 94000000);
                break;
            }
        }
        return emf;
    }

    // Fills a meta block with emf, draws it into a DIB, extracts its text and searches "*" in it.
    void DrawExtractAndSearch(const Bytes& emf, const char* text) {
        auto block = test::Create<IKqMetaBlockNative>(CLSID_KqMetaBlock);
        RECT extent{0, 0, 100, 100};
        ASSERT_EQ(S_OK, block->CreateMetaStorage(static_cast<long>(emf.size()), &extent, MM_TEXT, VARIANT_TRUE));
        ASSERT_EQ(S_OK, block->AppendMetaData(static_cast<long>(emf.size()), const_cast<BYTE*>(emf.data())));
        auto info = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        RECT clip{0, 0, kSide - 1, kSide - 1};
        ASSERT_EQ(S_OK, info->SetClipRect(KQ_RECT_DEST, &clip));
        ComPtr<IKqAttribute> bag;
        ASSERT_EQ(S_OK, info.As(&bag));
        test::PixelProbe probe(kSide, kSide);
        UniqueVariant hdc;
        hdc.Ptr()->vt = VT_I8;
        hdc.Ptr()->llVal = reinterpret_cast<LONGLONG>(probe.Dc());
        UniqueBstr name = UniqueBstr::Copy(L"HDC");
        ASSERT_EQ(S_OK, bag->PutAttribute(name.Get(), hdc.Get(), 0));
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(S_OK, info.As(&dispatch));
        {
            test::TimeLimit limit("drawing, extracting and searching a hostile metafile", 1000);
            EXPECT_EQ(S_OK, block->Draw(dispatch.Get()));
            BSTR extracted = nullptr;
            EXPECT_EQ(S_OK, block->TextExtract(&extracted));
            EXPECT_EQ(std::string(text), extracted ? test::Narrow(extracted) : "<null>");
            SysFreeString(extracted);
            auto params = test::Create<IKqAttribute>(CLSID_KqAttribute);
            auto result = test::Create<IKqAttribute>(CLSID_KqAttribute);
            UniqueBstr search = UniqueBstr::Copy(L"Search");
            ASSERT_EQ(S_OK, params->PutAttribute(search.Get(), UniqueVariant::FromString(L"*").Get(), 0));
            ComPtr<IDispatch> p, r;
            ASSERT_EQ(S_OK, params.As(&p));
            ASSERT_EQ(S_OK, result.As(&r));
            const HRESULT first = block->TextSearch(p.Get(), r.Get());
            EXPECT_EQ(std::string(text) == "<null>" ? E_FAIL : S_OK, first);
        }
        pixels_ = PixelsOf(probe);
    }

    std::vector<COLORREF> pixels_;
};

TEST_F(HostileMetafileTest, AnOverlongPolyPolylineIsSkippedAndThePixelBeforeItDraws) {
    const Bytes emf = OverlongPolyPolyline();
    ASSERT_EQ(180u, emf.size());
    ASSERT_TRUE(CheckEmfRecords(emf.data(), emf.size()));
    DrawExtractAndSearch(emf, "<null>");
    size_t black = 0;
    for (const COLORREF c : pixels_) black += c == RGB(0, 0, 0);
    EXPECT_EQ(1u, black) << "the pixel record drew, the poly-polyline did not";
}

TEST_F(HostileMetafileTest, ATextRecordClaiming94MillionCharactersIsSkippedAndTheOtherTextStays) {
    DrawExtractAndSearch(LyingText(), "Hall ");
}

// A square drawn upright, then mapping records that scale what follows by 200: a unit rectangle
// then lands inside the range, and an ellipse from (0, 0) to (3, 3) lands beyond it and is left
// out. Placing the ellipse by the mapping from before the scaling would play it.
void DrawRescaled(HDC dc, bool ellipse) {
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 10, 10, 50, 50);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 200, 200, nullptr);
    Rectangle(dc, 0, 0, 1, 1);
    if (ellipse) Ellipse(dc, 0, 0, 3, 3);
}

// An EMF whose frame is the probe's side in reference pixels, whatever it draws, so that both
// pictures are played at the same scale.
Bytes RecordFramedEmf(const std::function<void(HDC)>& draw) {
    HDC screen = GetDC(nullptr);
    const RECT frame{0, 0, MulDiv(kSide, GetDeviceCaps(screen, HORZSIZE) * 100, GetDeviceCaps(screen, HORZRES)),
                     MulDiv(kSide, GetDeviceCaps(screen, VERTSIZE) * 100, GetDeviceCaps(screen, VERTRES))};
    ReleaseDC(nullptr, screen);
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    draw(dc);
    return test::EmfBits(CloseEnhMetaFile(dc));
}

TEST(MetaPlay, AShapeAfterARecordThatChangesTheMappingIsPlacedByTheNewMapping) {
    for (const bool enhanced : {true, false}) {
        SCOPED_TRACE(enhanced ? "EMF" : "WMF");
        const auto draw = [](bool ellipse) { return [ellipse](HDC dc) { DrawRescaled(dc, ellipse); }; };
        const auto pixels = [&](bool ellipse) {
            int skipped = -1;
            const auto out = enhanced ? EmfPixels(RecordFramedEmf(draw(ellipse)), true, &skipped)
                                      : WmfPixels(RecordWmf(draw(ellipse)), true, &skipped);
            EXPECT_EQ(0, skipped);
            return out;
        };
        const auto without = pixels(false);
        EXPECT_TRUE(pixels(true) == without) << "the ellipse mapped beyond the range is left out";
        size_t black = 0;
        for (const COLORREF c : without) black += c == RGB(0, 0, 0);
        EXPECT_GE(black, size_t{40 * 40}) << "the square is drawn";
    }
}

}  // namespace
