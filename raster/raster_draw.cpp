/*
 * Draws one raster block onto a device context. DrawRasterBlock reads the draw parameters, takes
 * the pixel rectangles and the mapping from the descriptor, collects them in a DrawContext,
 * selects the block's clip region and dispatches on the kind of storage. DIB storage goes to the
 * output helpers directly when it is merely scaled, and through a resampled copy of the
 * destination's size when it is rotated, mirrored or projected. Run storage is first rendered into
 * a 1-bit or gray picture, which then takes the same helpers. Pictures travel between the steps as
 * GdiPicture, which borrows its pixels, so their owner has to outlive the output call.
 */
#include "raster/raster_draw.h"

#include "com/hr.h"
#include "com/unique_gdi_obj.h"
#include "com/unique_hglobal.h"
#include "core/color_reduction.h"
#include "core/dib.h"
#include "core/device_caps.h"
#include "core/dib_draw.h"
#include "raster/kq_raster_block.h"
#include "raster/raster_render.h"
#include "scene/block_draw_entry.h"
#include "scene/transform_matrix.h"

#include <vfw.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// The values of RasterScaling (the type library does not carry the enumeration).
constexpr int32_t kScaleNormal = 0;
constexpr int32_t kPreserveBlack = 1;
constexpr int32_t kScaleToGray = 2;

constexpr double kRadiansPerDegree = 0.017453292519943295;

// A picture with the header and colour table GDI is given for it.
struct GdiPicture {
    GdiDibInfo info{};
    // Borrowed: the storage, RasterImage or locked memory behind it must stay alive until the
    // picture has been drawn.
    const BYTE* bits = nullptr;
    size_t bits_size = 0;
    // Entries of the colour table in use, 0 for pictures deeper than 8 bits. InfoSize is computed
    // from it, so it has to change together with biClrUsed.
    UINT colors = 0;

    const BITMAPINFO* Info() const noexcept { return info.Get(); }
    // Header plus the entries in use: a picture with 256 colours gives 40 + 256 * 4 = 1064 bytes.
    size_t InfoSize() const noexcept { return sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD); }
    LONG Width() const noexcept { return info.header.biWidth; }
    LONG Height() const noexcept { return info.header.biHeight; }
};

// COLORREF keeps red in its low byte while RGBQUAD starts with blue, so the channels are picked
// one by one: 0x0000FF (red) becomes {0, 0, 255, 0}.
RGBQUAD Quad(COLORREF color) noexcept {
    return RGBQUAD{GetBValue(color), GetGValue(color), GetRValue(color), 0};
}

// Fills in the header and the borrowed bits but leaves the colour entries alone; the caller sets
// those afterwards. The height goes in as given, and a positive biHeight means that the rows are
// stored bottom-up, which the source rectangles further down rely on.
void Describe(int32_t width, int32_t height, int32_t bpp, const BYTE* bits, size_t bits_size, GdiPicture* out) {
    BITMAPINFOHEADER& h = out->info.header;
    h = BITMAPINFOHEADER{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(bits_size);
    out->bits = bits;
    out->bits_size = bits_size;
    // Assumes a full table: 2 entries at 1 bit, 16 at 4 bits, 256 at 8 bits. DrawDibStorage
    // replaces the count with that of the stored table.
    out->colors = bpp <= 8 ? (1u << bpp) : 0;
    h.biClrUsed = out->colors;
}

void DescribeImage(const RasterImage& image, GdiPicture* out) {
    Describe(image.width, image.height, image.bpp, image.pixels.data(), image.pixels.size(), out);
}

// The gray palette of the run pictures: levels 0 .. 254, paper in 255.
void GrayPalette(HDC dc, COLORREF back, bool black_levels, GdiPicture* picture) {
    // Planes times bits per pixel is the full colour depth of the device, so a planar device is
    // judged by the sum of its planes.
    const bool deep = DeviceCaps(dc, PLANES) * DeviceCaps(dc, BITSPIXEL) > 8;
    const std::array<uint8_t, 255> levels = GrayPaletteLevels(deep, IsDarkColor(back));
    // Stops before entry 255, which is kept for the paper. With black_levels the 255 entries are
    // all black, so every index other than paper shows as solid ink.
    for (size_t i = 0; i < 255; ++i) {
        const BYTE l = black_levels ? 0 : levels[i];
        picture->info.colors[i] = RGBQUAD{l, l, l, 0};
    }
    picture->info.colors[255] = Quad(back);
}

// Tests a bit, not equality with DT_RASPRINTER (2): DT_RASCAMERA (3) passes as well, while
// DT_RASDISPLAY (1) does not.
bool IsRasterPrinter(HDC dc) noexcept { return (DeviceCaps(dc, TECHNOLOGY) & 2) != 0; }

// StretchDIBits reports a failure by 0 (a metafile device context reports other odd counts
// for success).
HRESULT Stretch(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int shh, const GdiPicture& p, DWORD rop) {
    const int copied = StretchDIBits(dc, x, y, w, h, sx, sy, sw, shh, p.bits, p.Info(), DIB_RGB_COLORS, rop);
    return copied == 0 ? E_FAIL : S_OK;
}

// The source rectangle counts its rows from the top here, unlike in Stretch. The two rectangles
// may differ in size, and DrawDib then stretches. DrawDibDraw takes no raster operation, so
// callers come here with SRCCOPY.
HRESULT DrawDibOneToOne(HDC dc, const RasterRect& to, const GdiPicture& p, const RasterRect& from) {
    HDRAWDIB dd = DrawDibOpen();
    RETURN_HR_IF(E_FAIL, dd == nullptr);
    // DrawDib expects the colour table right behind the header, so the pointer has to be the
    // header inside info and not a copy of the header alone.
    const BOOL drawn = DrawDibDraw(dd, dc, to.x, to.y, to.width, to.height,
                                   const_cast<BITMAPINFOHEADER*>(&p.info.header), const_cast<BYTE*>(p.bits), from.x,
                                   from.y, from.width, from.height, 0);
    // Closed before the result is looked at, so a failed draw releases the handle too.
    DrawDibClose(dd);
    return drawn ? S_OK : E_FAIL;
}

// The transparent colour of a picture of at most 8 bits: its entry index (masked to the
// table), through the two passes of DrawTransparentDib.
HRESULT DrawIndexed(HDC dc, const RasterRect& to, const GdiPicture& p, const RasterRect& from, UINT index) {
    // The source rectangle counts rows from the bottom, as for Stretch. No raster operation is
    // passed on, so a caller that needs one other than SRCCOPY has to take another road.
    return DrawTransparentDib(dc, p.Info(), p.InfoSize(), p.bits, p.bits_size, to.x, to.y, to.width, to.height,
                              from.x, from.y, from.width, from.height, index, 0);
}

// A picture deeper than 8 bits with one transparent colour: stretched into a 24-bit section of
// the destination's size (over a copy of the destination when the raster operation needs it),
// then drawn with TransparentBlt.
HRESULT DrawTransparentColor(HDC dc, const RasterRect& to, const GdiPicture& p, const RasterRect& from, DWORD rop,
                             bool halftone, COLORREF transparent) {
    // The mask strips the high byte of the COLORREF, leaving the plain colour value to compare
    // with. The callback fills the section from its own origin (0, 0), since the section covers
    // just the destination rectangle.
    const HRESULT hr = DrawThroughTransparentSection(
        dc, to.x, to.y, to.width, to.height, rop != SRCCOPY, halftone, transparent & 0xFFFFFF, [&](HDC section) {
            return Stretch(section, 0, 0, to.width, to.height, from.x, from.y, from.width, from.height, p, rop);
        });
    // S_FALSE counts as success in HRESULT tests, and DrawRasterBlock uses it for a block that is
    // not shown, so it must not leave here unchanged.
    return hr == S_FALSE ? E_FAIL : hr;
}

// Takes the source rectangle with its rows counted from the top, in contrast to DrawIndexed and
// Stretch.
HRESULT Blend(HDC dc, const RasterRect& to, const GdiPicture& p, const RasterRect& from_top, BYTE alpha) {
    return AlphaBlendDib(dc, p.Info(), p.InfoSize(), p.bits, p.bits_size, to.x, to.y, to.width, to.height, from_top.x,
                         from_top.y, from_top.width, from_top.height, alpha);
}

// The caller's clip region, taken before the block selects its own and put back at the end.
class ClipScope {
public:
    explicit ClipScope(HDC dc) noexcept : dc_(dc) {}
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;
    ~ClipScope() {
        // Without a successful Select the device context was never changed, so there is nothing to
        // put back.
        if (!selected_) return;
        // Selecting a null region removes the clip, which is the state a caller without a clip
        // region had.
        SelectClipRgn(dc_, had_clip_ ? saved_.Get() : nullptr);
    }
    // Saves the caller's region, then selects region (the device context copies it).
    HRESULT Select(HRGN region) noexcept {
        // GetClipRgn copies into a region that already exists, so an empty one is made first.
        saved_.Reset(CreateRectRgn(0, 0, 0, 0));
        RETURN_HR_IF(E_FAIL, !saved_);
        // GetClipRgn returns 1 when there is a clip region, 0 when there is none and -1 on an
        // error; the last two both count as no region to put back.
        had_clip_ = GetClipRgn(dc_, saved_.Get()) == 1;
        RETURN_HR_IF(E_FAIL, SelectClipRgn(dc_, region) == ERROR);
        // Set last, so that the destructor restores nothing when one of the steps above failed.
        selected_ = true;
        return S_OK;
    }

private:
    // Borrowed; the device context must outlive the scope, because the destructor still uses it.
    HDC dc_;
    com::UniqueGdiObj<HRGN> saved_;
    bool had_clip_ = false;
    bool selected_ = false;
};

// One clip region in device coordinates: its points mapped by the parent descriptor and moved
// by the viewport origin. Null when it cannot be made.
com::UniqueGdiObj<HRGN> MakeRegion(const PolyClipRegion& region, IKqDescriptorNative* parent, HDC dc, bool first) {
    // A copy, since TransformPoints2D maps in place and the block's own points must stay unmapped
    // for the next draw. The list is flat, x then y, so 8 values make 4 points.
    std::vector<long> points(region.points.begin(), region.points.end());
    const long count = static_cast<long>(points.size() / 2);
    // A mapping that fails leaves the points unmapped.
    if (count > 0) parent->TransformPoints2D(KQ_MATRIX_NORMAL, count, points.data());
    POINT origin{};
    // GDI takes clip regions in device units and does not apply the viewport origin to them, so it
    // is added by hand: with an origin of (100, 50) the mapped point (10, 20) becomes (110, 70).
    GetViewportOrgEx(dc, &origin);
    std::vector<POINT> device(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        device[static_cast<size_t>(i)] = POINT{points[2 * i] + origin.x, points[2 * i + 1] + origin.y};
    }
    std::vector<INT> counts(region.polygon_counts.begin(), region.polygon_counts.end());
    // A region without polygons or without points yields null. BuildClip treats that as a failure
    // for the first region and passes over it for later ones.
    if (counts.empty() || device.empty()) return com::UniqueGdiObj<HRGN>();
    if (counts.size() == 1) {
        // The first region's single polygon is always filled ALTERNATE.
        const int mode = first || region.even_odd ? ALTERNATE : WINDING;
        return com::UniqueGdiObj<HRGN>(CreatePolygonRgn(device.data(), counts[0], mode));
    }
    // The counts cut the one point list into consecutive polygons. With several polygons the fill
    // mode follows even_odd, for the first region too.
    return com::UniqueGdiObj<HRGN>(CreatePolyPolygonRgn(device.data(), counts.data(), static_cast<int>(counts.size()),
                                                        region.even_odd ? ALTERNATE : WINDING));
}

// Everything one draw works with.
struct DrawContext {
    CKqRasterBlock* block = nullptr;
    RasterStorage* storage = nullptr;
    const CRasterDrawParams* params = nullptr;
    HDC dc = nullptr;
    IKqDescriptorNative* descriptor = nullptr;
    RasterRect source;  // image pixels, top-down
    RasterRect dest;    // device pixels
    bool rotated = false, projected = false, mirrored = false;
    // sx and sy carry a sign, and a negative one means mirrored. length is the length of the
    // mapped unit vector along x, so it still gives the scale when the picture is turned.
    double sx = 1, sy = 1, length = 1;
    int map_mode = MM_TEXT;
    int device_depth = 24;
    double angle = 0;
    int32_t rounded_angle = 0;

    // True when a plain stretch between two rectangles cannot express the mapping.
    bool Transformed() const noexcept { return rotated || projected || mirrored; }
    // Returns true when the draw is to be aborted. The flag starts out false, so the draw goes on
    // if no handler sets it.
    bool Progress(int32_t percent) const {
        VARIANT_BOOL abort = VARIANT_FALSE;
        block->Fire_DrawProgress(percent, 1, &abort);
        return abort != VARIANT_FALSE;
    }
    // The whole destination, and its picture 1:1.
    RasterRect OneToOne() const noexcept { return RasterRect{0, 0, dest.width, dest.height}; }
};

HRESULT StatusHr(RenderStatus status) noexcept {
    switch (status) {
    case RenderStatus::Ok:
        return S_OK;
    case RenderStatus::Aborted:
        return E_ABORT;
    case RenderStatus::InvalidArgument:
        return E_INVALIDARG;
    case RenderStatus::Fail:
        return E_FAIL;
    }
    return E_FAIL;
}

// The destination rows mapped back into the image. The destination rectangle holds the image's
// pixel indices mapped forward, as the unturned road puts image pixel i on device pixel M(i);
// so each row maps the indices of its left pixel and of the pixel just past its right one, and
// the mapped points move by half an image pixel, so that the samplers' truncation takes the
// image pixel whose index lands on the destination pixel (a quarter turn maps indices onto
// indices, where a sample left on an exact index could truncate 30.999... to 30). Mapped in
// doubles.
std::vector<RowEnds> InverseRows(const DrawContext& c) {
    std::vector<RowEnds> rows(static_cast<size_t>(c.dest.height));
    for (int32_t j = 0; j < c.dest.height; ++j) {
        const double y = static_cast<double>(c.dest.y) + j, x = static_cast<double>(c.dest.x);
        // The right end is one past the last pixel, so the span divided by the width is the step
        // of one pixel: with x = 10 and a width of 100 the ends are 10 and 110.
        double ends[4] = {x, y, x + c.dest.width, y};
        c.descriptor->TransformPoints2D_D(KQ_MATRIX_INVERSE, 2, ends);
        rows[static_cast<size_t>(j)] = RowEnds{ends[0] + 0.5, ends[1] + 0.5, ends[2] + 0.5, ends[3] + 0.5};
    }
    return rows;
}

// ---- DIB storage ----

HRESULT DrawDibStorage(DrawContext& c) {
    RasterStorage& storage = *c.storage;
    const CRasterDrawParams& p = *c.params;
    HDC dc = c.dc;
    // Read before Unpack, so that Release knows the state in which the storage arrived.
    const bool was_packed = storage.IsPacked();
    if (storage.Pixels() == nullptr) RETURN_HR_IF(E_OUTOFMEMORY, storage.Unpack() != RasterStatus::Ok);
    // Releases the unpacked pixels on each return below if the storage came in packed. The pixel
    // pointer in image is to be used before that point only.
    struct Release {
        RasterStorage& s;
        bool packed;
        ~Release() {
            if (packed) s.ReleaseUnpacked();
        }
    } release{storage, was_packed};

    const int32_t bpp = storage.BitsPerPixel();
    GdiPicture image;
    Describe(storage.Width(), storage.Height(), bpp, storage.Pixels(), storage.ImageSize(), &image);
    const std::vector<uint32_t> table = storage.DibColorTable();
    // The stored table may be shorter than the depth allows, for example 16 entries at 8 bits. The
    // count, the header and InfoSize must then agree on 16.
    image.colors = static_cast<UINT>(table.size());
    image.info.header.biClrUsed = image.colors;
    std::memcpy(image.info.colors, table.data(), table.size() * sizeof(uint32_t));

    // HALFTONE averages the pixels that a reduction drops, so it is wanted for scales below 1 and
    // for devices with more than 8 bits per pixel.
    const bool halftone = p.Halftone && c.device_depth > 8 && c.sx < 1.0;
    SetStretchBltMode(dc, halftone ? HALFTONE : COLORONCOLOR);
    // DrawDib takes neither a raster operation nor the stretch mode set above, so it is ruled out
    // whenever one of them matters.
    const bool drawdib_allowed = !halftone && p.RasterOperation == SRCCOPY;
    // 32-bit pictures count as alpha pictures even with AlphaMask at 255. They are blended with
    // the constant 255, so AlphaMask has no effect on them; for other depths it is clamped, -5 to
    // 0 and 300 to 255.
    const bool alpha = p.AlphaMask != 255 || bpp == 32;
    const BYTE alpha_value = static_cast<BYTE>(bpp == 32 ? 255 : std::clamp(p.AlphaMask, 0, 255));
    const bool transparent = p.Transparent();
    // The colour-table entry that shows TransparentColor.
    UINT transparent_index = 0;
    if (bpp <= 8) {
        // The nearest entry is taken, so a TransparentColor that is missing from the table still
        // selects one.
        transparent_index = NearestColorIndex(image.info.colors, image.colors, GetRValue(p.TransparentColor),
                                              GetGValue(p.TransparentColor), GetBValue(p.TransparentColor));
    }

    if (!c.Transformed()) {
        const RasterRect from_top = c.source;
        // StretchDIBits counts the source rows of a bottom-up picture from the bottom: in an image
        // 100 rows high, a source at y = 10 with 30 rows starts at 100 - 10 - 30 = 60.
        const RasterRect from_bottom{c.source.x, storage.Height() - c.source.y - c.source.height, c.source.width,
                                     c.source.height};
        const bool mono_device = c.device_depth == 1;
        // Printers, 1-bit devices given a deeper picture, and raster operations or halftoning that
        // DrawDib cannot do go on to the code below. Transparency is tested before alpha in this
        // branch, whereas the road below tests alpha first.
        if (drawdib_allowed && !(mono_device && bpp > 1) && !IsRasterPrinter(dc)) {
            if (transparent) {
                if (bpp <= 8) return DrawIndexed(dc, c.dest, image, from_bottom, transparent_index);
                return DrawTransparentColor(dc, c.dest, image, from_bottom, p.RasterOperation, p.Halftone,
                                            p.TransparentColor);
            }
            if (alpha) return Blend(dc, c.dest, image, from_top, alpha_value);
            return DrawDibOneToOne(dc, c.dest, image, from_top);
        }
        if (mono_device && bpp > 1 && p.AllowDithering) {
            // The reduction's palette is not used: the packed DIB carries its colours.
            com::UniqueGdiObj<HPALETTE> palette;
            com::UniqueHGlobal reduced;
            RETURN_IF_FAILED(ReduceDibColors(image.Info(), image.InfoSize(), 1, palette.Receive(), image.bits,
                                             image.bits_size, reduced.Receive()));
            // mono points into this locked memory, so the lock has to last until the draw returns.
            // It is declared after reduced and therefore unlocks before the memory is freed.
            const com::GlobalLockScope lock(reduced.Get());
            RETURN_HR_IF(E_FAIL, lock.Data() == nullptr);
            DibLayout layout;
            RETURN_IF_FAILED(CheckPackedDib(lock.Data(), lock.Size(), &layout));
            GdiPicture mono;
            DescribeForGdi(layout, &mono.info);
            mono.bits = layout.bits;
            mono.bits_size = layout.image_size;
            mono.colors = layout.color_count;
            // Masked to the two-entry table, 255 selects entry 1.
            if (transparent) return DrawIndexed(dc, c.dest, mono, from_bottom, 255);
            return Stretch(dc, c.dest.x, c.dest.y, c.dest.width, c.dest.height, from_bottom.x, from_bottom.y,
                           from_bottom.width, from_bottom.height, mono, p.RasterOperation);
        }
        if (alpha) return Blend(dc, c.dest, image, from_top, alpha_value);
        if (transparent) {
            // The two passes of DrawIndexed cannot apply another raster operation, so such a draw
            // goes through the 24-bit section even for a picture with a colour table.
            if (bpp <= 8 && p.RasterOperation == SRCCOPY) {
                return DrawIndexed(dc, c.dest, image, from_bottom, transparent_index);
            }
            return DrawTransparentColor(dc, c.dest, image, from_bottom, p.RasterOperation, p.Halftone,
                                        p.TransparentColor);
        }
        return Stretch(dc, c.dest.x, c.dest.y, c.dest.width, c.dest.height, from_bottom.x, from_bottom.y,
                       from_bottom.width, from_bottom.height, image, p.RasterOperation);
    }

    // Resampled through the inverse mapping into a picture of the destination's size.
    uint32_t outside = 0;
    const COLORREF back = p.BackColor;
    switch (bpp) {
    case 4:
    case 8:
        // With transparency the uncovered corners take the transparent entry, so the background
        // stays visible there.
        outside = transparent ? transparent_index
                              : NearestColorIndex(image.info.colors, image.colors, GetRValue(back), GetGValue(back),
                                                  GetBValue(back));
        break;
    case 16:
        // Five bits per channel with red on top: gray 128 gives 16 for each channel, hence 0x4210.
        outside = (GetRValue(back) >> 3) << 10 | (GetGValue(back) >> 3) << 5 | (GetBValue(back) >> 3);
        break;
    default:
        // Red moves to the high end, the reverse of COLORREF: 0x0000FF (red) becomes 0xFF0000.
        outside = static_cast<uint32_t>(GetRValue(back)) << 16 | static_cast<uint32_t>(GetGValue(back)) << 8 |
                  GetBValue(back);
        break;
    }
    const DibPixels pixels{storage.Width(), storage.Height(), bpp, storage.Pitch(), storage.Pixels()};
    const RasterImage resampled = ResamplePixels(pixels, c.dest.width, c.dest.height, InverseRows(c), outside);
    // The copy keeps the depth and the colour table; size and bits are then replaced by those of
    // resampled, which must outlive the draws below.
    GdiPicture turned = image;
    turned.info.header.biWidth = resampled.width;
    turned.info.header.biHeight = resampled.height;
    turned.info.header.biSizeImage = static_cast<DWORD>(resampled.pixels.size());
    turned.bits = resampled.pixels.data();
    turned.bits_size = resampled.pixels.size();
    // The scale is already in the resampled pixels, so the source has the destination's size from
    // here on.
    const RasterRect whole = c.OneToOne();
    if (transparent) {
        if (bpp <= 8) return DrawIndexed(dc, c.dest, turned, whole, transparent_index);
        return DrawTransparentColor(dc, c.dest, turned, whole, p.RasterOperation, p.Halftone, p.TransparentColor);
    }
    if (alpha) return Blend(dc, c.dest, turned, whole, alpha_value);
    if (drawdib_allowed) return DrawDibOneToOne(dc, c.dest, turned, whole);
    return Stretch(dc, c.dest.x, c.dest.y, c.dest.width, c.dest.height, 0, 0, whole.width, whole.height, turned,
                   p.RasterOperation);
}

// ---- Run storage, unrotated ----

// A 1-bit picture drawn 1:1 at (x, y), its top rows rows: ink in ink colour, paper in paper
// colour or, transparent, left as it was. A second raster operation (DSTINVERT) follows the
// first over the same area.
HRESULT DrawMono(const DrawContext& c, const RasterImage& picture, int32_t x, int32_t y, int32_t rows, COLORREF ink,
                 bool transparent, bool inverted, DWORD rop, DWORD second_rop) {
    GdiPicture mono;
    DescribeImage(picture, &mono);
    const COLORREF paper = c.params->BackColor;
    // Inversion swaps the two table entries and leaves the bits alone.
    mono.info.colors[0] = Quad(inverted ? ink : paper);
    mono.info.colors[1] = Quad(inverted ? paper : ink);
    if (rows <= 0) return S_OK;
    const RasterRect to{x, y, picture.width, rows};
    // The rows to draw are the top ones, and a bottom-up picture holds them at its end: with a
    // height of 64 and 10 rows the source starts at 64 - 10 = 54.
    const RasterRect from{0, picture.height - rows, picture.width, rows};
    // The entry that holds the paper colour is left out, whichever of the two it is. This road
    // returns here, so neither raster operation is applied to a transparent draw.
    if (transparent) return DrawIndexed(c.dc, to, mono, from, inverted ? 1 : 0);
    RETURN_IF_FAILED(Stretch(c.dc, to.x, to.y, to.width, to.height, from.x, from.y, from.width, from.height, mono, rop));
    // 0xFFFFFFFF stands for no second operation.
    if (second_rop != 0xFFFFFFFF) RETURN_HR_IF(E_FAIL, !PatBlt(c.dc, to.x, to.y, to.width, to.height, second_rop));
    return S_OK;
}

// Fills the part that the direct, banded and gray renderers share. The runs are referenced, not
// copied, so the storage must not change while a renderer works.
RunRenderArgs RunArgs(const DrawContext& c) {
    RunRenderArgs a;
    a.runs = &c.storage->Runs();
    a.image_height = c.storage->Height();
    a.dest = c.dest;
    a.source = c.source;
    a.sx = c.sx;
    a.sy = c.sy;
    return a;
}

// Renders the whole picture before drawing it once. An aborted rendering is still drawn as far as
// it got, and E_ABORT is reported afterwards.
HRESULT RenderDirect(const DrawContext& c, DWORD rop, DWORD second_rop, bool wide) {
    const CRasterDrawParams& p = *c.params;
    // 16-bit runs draw opaque on a raster printer.
    const bool transparent = p.Transparent() && (wide || !IsRasterPrinter(c.dc));
    COLORREF ink = RasterInkColor(p.ForeColor, p.BackColor, p.KeepDrawColor);
    // White ink on a transparent background is drawn light gray. The mask ignores the high byte,
    // so a COLORREF such as 0x02FFFFFF counts as white too.
    if (transparent && (ink & 0xFFFFFF) == 0xFFFFFF) ink = 0xC0C0C0;
    RasterImage picture;
    const RenderStatus status = RenderRunsDirect(RunArgs(c), [&c](int32_t percent) { return c.Progress(percent); }, &picture);
    if (status != RenderStatus::Ok && status != RenderStatus::Aborted) return StatusHr(status);
    RETURN_IF_FAILED(DrawMono(c, picture, c.dest.x, c.dest.y, picture.height, ink, transparent, false, rop, second_rop));
    return StatusHr(status);
}

HRESULT RenderBanded(const DrawContext& c, int32_t mode) {
    const CRasterDrawParams& p = *c.params;
    if (c.source.y > c.storage->Height()) return E_INVALIDARG;
    DWORD rop = p.RasterOperation, second_rop = 0xFFFFFFFF;
    // Source and destination are combined by XOR and then inverted. Where both agree the XOR gives
    // 0 and the inversion white; black against white gives white and then black. So what differs
    // between two black-and-white pictures remains as black.
    if (p.CompareMode) {
        rop = SRCINVERT;
        second_rop = DSTINVERT;
    }
    if (BandedNeedsDirect(c.storage->Width(), c.sx)) return RenderDirect(c, rop, second_rop, false);
    if (mode != kScaleNormal && mode != kPreserveBlack) return S_OK;
    const bool printer = IsRasterPrinter(c.dc);
    const bool transparent = p.Transparent() && !printer;
    COLORREF ink = RasterInkColor(p.ForeColor, p.BackColor, p.KeepDrawColor);
    if (transparent && (ink & 0xFFFFFF) == 0xFFFFFF) ink = 0xE0E0E0;
    // Not applied on a printer or with transparency. The direct road above passes false, so it
    // never inverts.
    const bool inverted = p.InvertRaster && !printer && !transparent;
    // Keeps the first drawing failure. The callback returns the abort flag alone, so a failed band
    // does not stop the later ones, and the failure takes precedence over the render status at the
    // end.
    HRESULT output = S_OK;
    const RenderStatus status =
        RenderRunsBanded(RunArgs(c), [&](const RasterImage& band, int32_t start, int32_t rows, int32_t percent) {
            // Progress is asked first, but the current band is still drawn when the answer is to
            // abort.
            const bool abort = c.Progress(percent);
            const HRESULT hr =
                DrawMono(c, band, c.dest.x, c.dest.y + start, rows, ink, transparent, inverted, rop, second_rop);
            if (FAILED(hr) && SUCCEEDED(output)) output = hr;
            return abort;
        });
    RETURN_IF_FAILED(output);
    return StatusHr(status);
}

HRESULT RenderGray(const DrawContext& c, bool wide) {
    const CRasterDrawParams& p = *c.params;
    GrayRenderArgs a;
    // Assigns just the shared base part, so the gray fields of a keep their defaults.
    static_cast<RunRenderArgs&>(a) = RunArgs(c);
    a.fixed_point = !wide;
    RasterImage picture;
    const RenderStatus status = RenderRunsGray(a, [&c](int32_t percent) { return c.Progress(percent); }, &picture);
    if (status != RenderStatus::Ok && status != RenderStatus::Aborted) return StatusHr(status);
    GdiPicture gray;
    DescribeImage(picture, &gray);
    GrayPalette(c.dc, p.BackColor, false, &gray);
    // Entry 0 is the darkest level; giving it ForeColor shows full ink in the drawing colour,
    // while the levels between stay gray.
    if (!wide && p.KeepDrawColor) gray.info.colors[0] = Quad(p.ForeColor);
    const RasterRect whole = c.OneToOne();
    if (!wide) {
        HRESULT hr;
        if (p.Transparent() && p.RasterOperation == SRCCOPY) {
            // The signed test picks the paper entry for a positive TransparentColor. Zero, or a
            // value with the top bit set, picks entry 0, the full ink, as the transparent one.
            hr = DrawIndexed(c.dc, c.dest, gray, whole, static_cast<LONG>(p.TransparentColor) > 0 ? 255 : 0);
        } else {
            hr = Stretch(c.dc, c.dest.x, c.dest.y, c.dest.width, c.dest.height, 0, 0, whole.width, whole.height, gray,
                         p.RasterOperation);
        }
        // Fired before the result is checked, so the final progress event is sent after a failed
        // output as well. Its abort answer is not used, since nothing is left to stop.
        c.Progress(100);
        RETURN_IF_FAILED(hr);
        return StatusHr(status);
    }
    if (p.Transparent()) {
        RETURN_IF_FAILED(DrawIndexed(c.dc, c.dest, gray, whole, 255));
    } else {
        // The picture already has the destination's size, so all its scan lines are copied 1:1 and
        // no raster operation is applied. A return of 0 scan lines is the failure.
        RETURN_HR_IF(E_FAIL, SetDIBitsToDevice(c.dc, c.dest.x, c.dest.y, whole.width, whole.height, 0, 0, 0,
                                               whole.height, gray.bits, gray.Info(), DIB_RGB_COLORS) == 0);
    }
    return StatusHr(status);
}

// ---- Run storage, rotated, mirrored or projected ----

HRESULT OutputRunPicture(const DrawContext& c, const GdiPicture& picture, UINT transparent_index) {
    const CRasterDrawParams& p = *c.params;
    const RasterRect whole = c.OneToOne();
    if (p.Transparent()) return DrawIndexed(c.dc, c.dest, picture, whole, transparent_index);
    // DrawDib is kept to plain copies in MM_TEXT, where a logical unit is a device pixel; other
    // map modes and raster operations go through Stretch.
    if (p.RasterOperation == SRCCOPY && c.map_mode == MM_TEXT) return DrawDibOneToOne(c.dc, c.dest, picture, whole);
    return Stretch(c.dc, c.dest.x, c.dest.y, c.dest.width, c.dest.height, 0, 0, whole.width, whole.height, picture,
                   p.RasterOperation);
}

// The forward mapping of the draw's run ends.
ForwardRunArgs ForwardArgs(const DrawContext& c, int32_t gray_step) {
    ForwardRunArgs a;
    a.runs = &c.storage->Runs();
    a.image_height = c.storage->Height();
    // Starts as the identity, so m holds defined values before GetMatrix is asked to fill it.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    c.descriptor->GetMatrix(KQ_MATRIX_NORMAL, m);
    // Keeps the x and y rows with their offsets and drops the z terms and the last row.
    // Perspective is lost by this, which is why DrawRunsTransformed sends projected draws to the
    // backward sampling instead.
    const double picked[6] = {m[0], m[1], m[3], m[4], m[5], m[7]};
    for (int i = 0; i < 6; ++i) a.m[i] = static_cast<float>(picked[i]);
    // Whole degrees without a sign: 89.6 gives floor(90.1) = 90, and -45.2 gives floor(-44.7) =
    // -45, hence 45.
    a.rotation = std::abs(static_cast<int32_t>(std::floor(std::atan2(m[4], m[0]) / kRadiansPerDegree + 0.5)));
    a.dest_left = c.dest.x;
    a.dest_top = c.dest.y;
    a.width = c.dest.width;
    a.height = c.dest.height;
    // The source window from all four corners of the destination mapped back.
    const long xs[4] = {c.dest.x, c.dest.x + c.dest.width - 1, c.dest.x, c.dest.x + c.dest.width - 1};
    const long ys[4] = {c.dest.y, c.dest.y, c.dest.y + c.dest.height - 1, c.dest.y + c.dest.height - 1};
    double corners[8];
    for (int i = 0; i < 4; ++i) {
        long x = xs[i], y = ys[i];
        c.descriptor->TransformPoint2D(KQ_MATRIX_INVERSE, &x, &y);
        corners[2 * i] = x;
        corners[2 * i + 1] = y;
    }
    ForwardWindow(corners, a.image_height, &a);
    // Twice the scale, truncated: 0.75 gives 1, 1.5 gives 3, and a scale below 0.5 gives 0.
    a.thickness = static_cast<int32_t>(std::trunc(2 * c.length));
    a.gray_step = gray_step;
    return a;
}

// The gray step for one run, smaller the stronger the reduction: length 0.3 gives k = 3 and 256 /
// 6 = 42. At 0.001, k = 1000 makes the division 0, so fallback is used. A length of 0 counts as k
// = 1 and gives 128.
int32_t GrayStep(double length, int32_t least, int32_t fallback) {
    // The limit of 65536 keeps both the conversion to int32_t and the product 2 * k in range for a
    // tiny length.
    const int32_t k = std::max(length > 0 ? static_cast<int32_t>(std::min(std::trunc(1 / length), 65536.0)) : 1, 1);
    const int32_t step = 256 / (2 * k);
    if (step == 0) return fallback;
    return std::max(step, least);
}

// Chooses between sampling backward, forward rendering of the run ends, and a gray reduction that
// is turned afterwards. All three deliver a picture of the destination's size in which 255 is
// paper.
HRESULT DrawRunsTransformed(const DrawContext& c, bool wide) {
    const CRasterDrawParams& p = *c.params;
    const bool gray_wanted = p.RasterScaling == kScaleToGray;
    RasterImage picture;
    bool black_levels = false;
    if (c.projected || (wide && c.length >= 1.0)) {
        // Sampled backward: every destination pixel asks the image, so no gaps open up.
        picture = SampleRuns(c.storage->Runs(), c.storage->Height(), c.dest.width, c.dest.height, InverseRows(c));
        black_levels = true;
    } else if (wide) {
        // Here length is below 1, so the step is at least 8. A step of 0 asks for no gray.
        picture = RenderRunsForward(ForwardArgs(c, gray_wanted ? GrayStep(c.length, 8, 8) : 0));
    } else {
        const bool gray = p.EnableScaleToGray && !IsLightColor(p.ForeColor);
        const int32_t quarter = c.rounded_angle;
        // After a quarter turn the image's width runs along the destination's height: a source
        // 2000 wide on a destination 500 high has the ratio 0.25. A source without width counts as
        // unscaled.
        const double ratio = c.source.width > 0 ? static_cast<double>(c.dest.height) / c.source.width : 1.0;
        // rounded_angle has no sign, so -90 degrees arrives here as 90.
        if (gray_wanted && gray && (quarter == 90 || quarter == 270) && ratio < 1.0) {
            // Reduced to gray unturned (the destination's height wide), then turned as a whole.
            GrayRenderArgs a;
            static_cast<RunRenderArgs&>(a) = RunArgs(c);
            // Width and height are exchanged, because this picture is still unturned; RotateGray
            // then brings it to the destination's shape.
            a.dest = RasterRect{0, 0, c.dest.height, c.dest.width};
            a.sx = ratio;
            a.sy = ratio;
            RasterImage unturned;
            // Passes no progress callback, so this road neither reports progress nor can be
            // aborted by a handler.
            RETURN_IF_FAILED(StatusHr(RenderRunsGray(a, nullptr, &unturned)));
            picture = RotateGray(unturned, c.angle, c.dest.width, c.dest.height, c.dest.width, c.dest.height, 255);
        } else {
            // Gray is used below a scale of 0.4 only; at 0.3 the step is 42, at 0.5 it is 0.
            const int32_t step = gray_wanted && gray && c.length < 0.4 ? GrayStep(c.length, 1, 4) : 0;
            picture = RenderRunsForward(ForwardArgs(c, step));
        }
    }
    GdiPicture gray_picture;
    DescribeImage(picture, &gray_picture);
    GrayPalette(c.dc, p.BackColor, black_levels, &gray_picture);
    // Left out for black_levels, whose palette is meant to stay black in all entries but the
    // paper.
    if (!wide && !black_levels && p.KeepDrawColor) gray_picture.info.colors[0] = Quad(p.ForeColor);
    const UINT index = wide || p.TransparentColor != 0 ? 255 : 0;
    return OutputRunPicture(c, gray_picture, index);
}

HRESULT DrawRunStorage(DrawContext& c, bool wide) {
    const CRasterDrawParams& p = *c.params;
    if (c.Transformed()) return DrawRunsTransformed(c, wide);
    // RasterScaling matters just for a reduction; at a scale of 1 or more, or in compare mode, the
    // draw behaves as for kPreserveBlack.
    int32_t mode = c.sx < 1.0 && !p.CompareMode ? p.RasterScaling : kPreserveBlack;
    // For 16-bit runs EnableScaleToGray switches off kScaleNormal along with the gray mode.
    if (!wide && !p.EnableScaleToGray) mode = kPreserveBlack;
    if (wide) {
        if (mode == kScaleToGray) return RenderGray(c, true);
        // 32-bit runs are copied plainly here: the caller's raster operation and compare mode are
        // not passed on.
        return RenderDirect(c, SRCCOPY, 0xFFFFFFFF, true);
    }
    if (mode == kScaleToGray) return RenderGray(c, false);
    if (mode != kScaleNormal && mode != kPreserveBlack) return S_OK;
    return RenderBanded(c, mode);
}

HRESULT Dispatch(DrawContext& c) {
    switch (c.storage->Kind()) {
    case RasterStorageKind::Dib:
        return DrawDibStorage(c);
    case RasterStorageKind::Runs16:
        return DrawRunStorage(c, false);
    case RasterStorageKind::Runs32:
        return DrawRunStorage(c, true);
    case RasterStorageKind::None:
        break;
    }
    return S_OK;
}

// A clip rectangle in pixels: its bounds truncated toward zero as GetClipRect gives them, except
// that a bound within a millionth of a pixel of a whole number is that number. The sine and
// cosine of a half or quarter turn are not exactly 0 (sin 180 degrees is 1.2e-16), so an image
// corner mapped onto a pixel may come out as 2.9999999999999996, which truncation would put a
// whole pixel off the pixel the image's index lands on. An empty rectangle when it cannot be read.
RECT PixelRect(IKqDescriptorNative* descriptor, KQ_RECT_TYPE type) noexcept {
    // Inverted on purpose: DrawRasterBlock takes left > right as nothing to draw, so a rectangle
    // that cannot be read ends the draw quietly.
    RECTD r{1, 1, -1, -1};
    if (FAILED(descriptor->GetClipRectD(type, &r))) return RECT{1, 1, -1, -1};
    const auto bound = [](double v) {
        const double whole = std::nearbyint(v);
        // 2.9999999999999996 becomes 3, while 2.7 is truncated to 2 and -0.5 to 0.
        return TruncateToLong(std::fabs(v - whole) < 1e-6 ? whole : v);
    };
    return RECT{bound(r.left), bound(r.top), bound(r.right), bound(r.bottom)};
}

// The block's clip regions combined into one device region; null (S_OK) when there are none
// to use.
HRESULT BuildClip(const CKqRasterBlock& block, const CRasterDrawParams& p, HDC dc, com::UniqueGdiObj<HRGN>* out) {
    const PolyClipRegions& clip = block.ClipRegions();
    // The clip points are mapped by the parent's descriptor, so without one the regions cannot be
    // placed and the draw goes unclipped.
    if (!clip.InUse() || !p.ParentDescriptor) return S_OK;
    const std::vector<PolyClipRegion>& regions = clip.Regions();
    // Uses the first entry without asking for the size, so InUse must imply at least one region.
    com::UniqueGdiObj<HRGN> combined = MakeRegion(regions[0], p.ParentDescriptor.Get(), dc, true);
    RETURN_HR_IF(E_FAIL, !combined);
    for (size_t i = 1; i < regions.size(); ++i) {
        const com::UniqueGdiObj<HRGN> next = MakeRegion(regions[i], p.ParentDescriptor.Get(), dc, false);
        // Each further region narrows the clip to the area common to all so far. One that cannot
        // be made is skipped.
        if (next) CombineRgn(combined.Get(), combined.Get(), next.Get(), RGN_AND);
    }
    *out = std::move(combined);
    return S_OK;
}

}  // namespace

// Sets the values that hold for names the draw info does not carry. ReadDrawInfo calls it first,
// so nothing is carried over from an earlier draw.
void CRasterDrawParams::ResetRaster() noexcept {
    ParentDescriptor.Reset();
    ForeColor = 0;
    AllowDithering = false;
    CompareMode = false;
    RasterOperation = SRCCOPY;
    KeepDrawColor = false;
    AlphaMask = 255;
    InvertRaster = false;
    EnableScaleToGray = true;
    AllowTransparentRaster = true;
    Halftone = true;
}

HRESULT CRasterDrawParams::ReadDrawInfo(const CAttribute& block, IUnknown* draw_info) noexcept {
    ResetRaster();
    ComPtr<IKqAttribute> attributes;
    RETURN_IF_FAILED(Read(block, draw_info, &attributes));
    // Raster blocks halftone unless told otherwise.
    Halftone = true;
    const DrawInfoReader read(block, attributes.Get());
    ParentDescriptor = read.Object<IKqDescriptorNative>(L"ParentDescriptor");
    read.Color(L"ForeColor", ForeColor);
    read.Bool(L"Halftone", Halftone);
    read.Bool(L"AllowDithering", AllowDithering);
    read.Bool(L"CompareMode", CompareMode);
    // Integer works on an int32_t, so the DWORD passes through a signed copy and is taken back
    // only if a value was read.
    int32_t rop = static_cast<int32_t>(RasterOperation);
    if (read.Integer(L"RasterOperation", rop)) RasterOperation = static_cast<DWORD>(rop);
    read.Bool(L"KeepDrawColor", KeepDrawColor);
    read.Integer(L"AlphaMask", AlphaMask);
    read.Bool(L"InvertRaster", InvertRaster);
    read.Bool(L"EnableScaleToGray", EnableScaleToGray);
    read.Bool(L"AllowTransparentRaster", AllowTransparentRaster);
    return S_OK;
}

// Returns S_FALSE for an invisible or empty block or a hidden layer, and S_OK also when there is
// nothing to draw for other reasons. The function-level try turns exceptions into HRESULTs, as
// none may leave a noexcept function.
HRESULT DrawRasterBlock(CKqRasterBlock& block, RasterStorage& storage, IDispatch* draw_info) noexcept try {
    BlockDrawEntry entry(block, static_cast<IKqRasterBlock*>(&block));
    if (!entry.Visible() || storage.Empty()) return S_FALSE;
    CRasterDrawParams params;
    RETURN_IF_FAILED(params.ReadDrawInfo(block, draw_info));
    long layer = -1;
    // A block whose LayerIndex cannot be read is not filtered by layer and is drawn.
    if (SUCCEEDED(block.GetLongAttribute(L"LayerIndex", &layer)) && !IsLayerVisible(params.Layers, layer)) {
        return S_FALSE;
    }
    if (!entry.Enter(params, -1)) return S_OK;

    DrawContext c;
    c.block = &block;
    c.storage = &storage;
    c.params = &params;
    c.dc = params.Hdc;
    c.descriptor = params.Descriptor.Get();
    const RECT source = PixelRect(c.descriptor, KQ_RECT_SOURCE), dest = PixelRect(c.descriptor, KQ_RECT_DEST);
    // The bounds are inclusive, so left equal to right is one pixel wide, and only left > right is
    // empty.
    if (source.left > source.right || source.top > source.bottom || dest.left > dest.right || dest.top > dest.bottom) {
        return S_OK;
    }
    // Counts both end pixels, 10 to 109 being 100. The sum is done in 64 bits because the distance
    // between two LONG values can exceed 32 bits.
    const auto extent = [](LONG a, LONG b) { return static_cast<int64_t>(b) - a + 1; };
    if (extent(dest.left, dest.right) > INT32_MAX || extent(dest.top, dest.bottom) > INT32_MAX) return S_OK;
    c.source = RasterRect{source.left, source.top, static_cast<int32_t>(extent(source.left, source.right)),
                          static_cast<int32_t>(extent(source.top, source.bottom))};
    c.dest = RasterRect{dest.left, dest.top, static_cast<int32_t>(extent(dest.left, dest.right)),
                        static_cast<int32_t>(extent(dest.top, dest.bottom))};

    VARIANT_BOOL rotated = VARIANT_FALSE, projected = VARIANT_FALSE;
    c.descriptor->IsRotated(&rotated);
    c.descriptor->IsProjected(&projected);
    double sz = 1;
    c.descriptor->GetScaling(&c.sx, &c.sy, &sz);
    c.rotated = rotated != VARIANT_FALSE;
    c.projected = projected != VARIANT_FALSE;
    c.mirrored = c.sx < 0 || c.sy < 0;
    // Measured with the vector (1, 0, 0), so it is the scale along the image's x axis whatever the
    // rotation.
    c.descriptor->GetTransformedLength(KQ_MATRIX_NORMAL, 1, 0, 0, &c.length);
    c.map_mode = GetMapMode(c.dc);
    c.device_depth = DeviceCaps(c.dc, BITSPIXEL);

    com::UniqueGdiObj<HRGN> region;
    RETURN_IF_FAILED(BuildClip(block, params, c.dc, &region));
    // Declared after entry, so the caller's clip is put back before entry is destroyed, on an
    // error or exception as well.
    ClipScope clip(c.dc);
    if (region) RETURN_IF_FAILED(clip.Select(region.Get()));

    // Maps the origin and a point far out on the x axis. Subtracting the two removes the
    // translation, and the long distance keeps the angle precise even if the mapped points are
    // rounded.
    double axis[6] = {0, 0, 0, 32767, 0, 0};
    c.descriptor->TransformPoints3D(KQ_MATRIX_NORMAL, 2, axis);
    c.angle = std::atan2(axis[4] - axis[1], axis[3] - axis[0]) / kRadiansPerDegree;
    // The sign is dropped before rounding, so 89.7 and -89.7 both become 90. The signed angle
    // stays available for RotateGray.
    c.rounded_angle = static_cast<int32_t>(std::fabs(c.angle) + 0.5);
    return Dispatch(c);
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
} catch (...) {
    return E_FAIL;
}
