#include "vector2d/vector_dib.h"

#include "com/hr.h"
#include "com/unique_hglobal.h"
#include "core/dib.h"
#include "core/dib_draw.h"
#include "core/lzf.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// Far above the rounding error that the incremental terms gather over a row of 2^31 pixels's
// worth of steps at double precision, far below a pixel.
constexpr double kEdgeBias = 1e-7;

// A packed DIB that passed CheckPackedDib, with the bytes it was checked against.
struct CheckedDib {
    const BYTE* Data = nullptr;
    size_t Size = 0;
    DibLayout Layout;

    HRESULT Check(const BYTE* data, size_t size) noexcept {
        Data = data;
        Size = size;
        return CheckPackedDib(data, size, &Layout);
    }
    size_t BitsSize() const noexcept { return Size - static_cast<size_t>(Layout.bits - Data); }
};

// A device rectangle: left, top and its size in pixels.
struct Destination {
    LONG Left = 0;
    LONG Top = 0;
    int Width = 0;
    int Height = 0;
};

// A device coordinate as the descriptor's long transforms give it: truncated toward zero, and
// LONG_MIN outside the long range (NaN included).
int64_t ToDevice(double value) noexcept {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<LONG>(value);
    return LONG_MIN;
}

COLORREF ColorOf(const RGBQUAD& q) noexcept { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

// The colour-table entry nearest color; 0 for a DIB without a table.
UINT NearestEntry(const DibLayout& layout, COLORREF color) noexcept {
    if (layout.bit_count > 8 || layout.color_count == 0) return 0;
    return NearestColorIndex(layout.colors, layout.color_count, GetRValue(color), GetGValue(color), GetBValue(color));
}

// Whether the pixels left .. right, top .. bottom meet the clip rectangle (edges inside).
bool Meets(const RECT& clip, int64_t left, int64_t top, int64_t right, int64_t bottom) noexcept {
    return left <= clip.right && right >= clip.left && top <= clip.bottom && bottom >= clip.top;
}

void StretchWhole(HDC dc, const CheckedDib& dib, const Destination& to, DWORD rop) noexcept {
    GdiDibInfo info;
    DescribeForGdi(dib.Layout, &info);
    StretchDIBits(dc, to.Left, to.Top, to.Width, to.Height, 0, 0, dib.Layout.width, dib.Layout.height, dib.Layout.bits,
                  info.Get(), DIB_RGB_COLORS, rop);
}

void DrawTransparentWhole(HDC dc, const CheckedDib& dib, const Destination& to, COLORREF transparent) noexcept {
    DrawTransparentPackedDib(dc, dib.Data, dib.Size, to.Left, to.Top, to.Width, to.Height, 0, 0, dib.Layout.width,
                             dib.Layout.height, NearestEntry(dib.Layout, transparent), transparent);
}

void AlphaBlendWhole(HDC dc, const CheckedDib& dib, const Destination& to) noexcept {
    AlphaBlendDib(dc, reinterpret_cast<const BITMAPINFO*>(dib.Data), dib.Layout.info_size, dib.Layout.bits,
                  dib.BitsSize(), to.Left, to.Top, to.Width, to.Height, 0, 0, dib.Layout.width, dib.Layout.height,
                  255);
}

// A 24-bit DIB with a transparent colour: stretched into a section of the destination's size
// first, so that TransparentBlt compares the pixels as they will be drawn.
HRESULT DrawTransparent24(HDC dc, const CheckedDib& dib, const Destination& to, DWORD rop, bool halftone,
                          COLORREF transparent) noexcept {
    // TransparentBlt's own result is not examined.
    const HRESULT hr = DrawThroughTransparentSection(dc, to.Left, to.Top, to.Width, to.Height, false, halftone,
                                                     transparent, [&](HDC section) {
                                                         StretchWhole(section, dib, Destination{0, 0, to.Width, to.Height},
                                                                      rop);
                                                         return S_OK;
                                                     });
    return FAILED(hr) ? hr : S_OK;
}

// The bytes of a table entry: in place while it is locked, or unpacked into *unpacked.
HRESULT EntryBytes(const VectorDibEntry& entry, const com::GlobalLockScope& lock, std::vector<BYTE>* unpacked,
                   const BYTE** data, size_t* size) {
    const BYTE* locked = static_cast<const BYTE*>(lock.Data());
    RETURN_HR_IF(E_FAIL, locked == nullptr);
    const SIZE_T available = lock.Size();
    RETURN_HR_IF(E_INVALIDARG, entry.Size <= 0);
    if (!entry.Packed) {
        RETURN_HR_IF(E_INVALIDARG, static_cast<SIZE_T>(entry.Size) > available);
        *data = locked;
        *size = static_cast<size_t>(entry.Size);
        return S_OK;
    }
    RETURN_HR_IF(E_INVALIDARG, entry.PackedSize <= 0 || static_cast<SIZE_T>(entry.PackedSize) > available);
    unpacked->resize(static_cast<size_t>(entry.Size));
    uint32_t length = static_cast<uint32_t>(entry.Size);
    const int result = LzfDecompress(locked, static_cast<uint32_t>(entry.PackedSize), unpacked->data(), &length);
    // A stream that is longer or shorter than Size is as broken as a corrupt one.
    RETURN_HR_IF(E_INVALIDARG, result != LzfOk || length != static_cast<uint32_t>(entry.Size));
    *data = unpacked->data();
    *size = unpacked->size();
    return S_OK;
}

// The entry of the record, locked and checked: the bytes stay valid while lock and unpacked
// live.
HRESULT LoadDib(const VectorDibEntry& entry, const com::GlobalLockScope& lock, std::vector<BYTE>* unpacked,
                CheckedDib* dib) {
    const BYTE* data = nullptr;
    size_t size = 0;
    RETURN_IF_FAILED(EntryBytes(entry, lock, unpacked, &data, &size));
    return dib->Check(data, size);
}

HRESULT DrawUnrotated(const DibRecordContext& context, const DibRecord& record, const VectorDibEntry& entry,
                      double scale_x) {
    const CVectorBlockCommon& state = *context.State;
    double corners[4] = {record.X1, record.Y1, record.X2, record.Y2};
    RETURN_IF_FAILED(context.Descriptor->TransformPoints2D_D(KQ_MATRIX_NORMAL, 2, corners));
    const int64_t x1 = ToDevice(corners[0]), y1 = ToDevice(corners[1]);
    const int64_t x2 = ToDevice(corners[2]), y2 = ToDevice(corners[3]);
    // A mirrored mapping is drawn unmirrored over the span it maps to.
    const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
    const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    const int64_t width = right - left + 1, height = bottom - top + 1;
    if (width == 1 && height == 1) return S_FALSE;
    if (!Meets(context.Clip, left, top, right, bottom)) return S_FALSE;
    if (width > INT_MAX || height > INT_MAX) return S_FALSE;
    const Destination to{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<int>(width),
                         static_cast<int>(height)};

    com::GlobalLockScope lock(entry.Memory);
    std::vector<BYTE> unpacked;
    CheckedDib dib;
    RETURN_IF_FAILED(LoadDib(entry, lock, &unpacked, &dib));
    const DibLayout& layout = dib.Layout;

    HDC dc = context.Dc;
    const bool transparent = state.TransparentColorSet && state.AllowTransparentRaster;
    SetStretchBltMode(dc, state.Halftone ? HALFTONE : COLORONCOLOR);

    GrayDib gray;
    CheckedDib gray_dib;
    bool grayed = false;
    if (state.RasterScaling == kRasterScaleToGray && scale_x < 1.0 && layout.bit_count == 1 &&
        static_cast<double>(width) / layout.width < 1.0 && static_cast<double>(height) / layout.height < 1.0 &&
        layout.color_count >= 2) {
        // The ink keeps off the paper's colour: an ink that the paper would hide takes the
        // other entry.
        const COLORREF paper = transparent ? state.TransparentColor : state.BackColor;
        COLORREF ink = ColorOf(layout.colors[1]);
        if (paper == ink) ink = ColorOf(layout.colors[0]);
        const double ratio = static_cast<double>(height) / layout.height;
        if (SUCCEEDED(ScaleDibToGray(dib.Data, dib.Size, ratio, ratio, ink, &gray)) &&
            SUCCEEDED(gray_dib.Check(gray.bytes.data(), gray.bytes.size()))) {
            grayed = true;
            SetStretchBltMode(dc, COLORONCOLOR);
        }
    }

    if (transparent && record.Rop == SRCCOPY && layout.bit_count == 1) {
        DrawTransparentWhole(dc, grayed ? gray_dib : dib, to, state.TransparentColor);
    } else if (grayed) {
        StretchWhole(dc, gray_dib, to, record.Rop);
    } else if (layout.bit_count < 24 && transparent) {
        if (record.Rop == SRCCOPY) {
            DrawTransparentWhole(dc, dib, to, state.TransparentColor);
        } else {
            StretchWhole(dc, dib, to, record.Rop);
        }
    } else if (layout.bit_count == 32) {
        AlphaBlendWhole(dc, dib, to);
    } else if (!transparent) {
        StretchWhole(dc, dib, to, record.Rop);
    } else {
        RETURN_IF_FAILED(DrawTransparent24(dc, dib, to, record.Rop, state.Halftone, state.TransparentColor));
    }
    return S_OK;
}

HRESULT DrawRotated(const DibRecordContext& context, const DibRecord& record, const VectorDibEntry& entry) {
    const CVectorBlockCommon& state = *context.State;
    RECTD box{record.X1, record.Y1, record.X2, record.Y2};
    RETURN_IF_FAILED(context.Descriptor->TransformRectD(KQ_MATRIX_NORMAL, &box));
    const int64_t left = ToDevice(box.left), top = ToDevice(box.top);
    const int64_t right = ToDevice(box.right), bottom = ToDevice(box.bottom);
    if (right - left < 2 && bottom - top < 2) return S_FALSE;
    if (!Meets(context.Clip, left, top, right, bottom)) return S_FALSE;
    if (right - left + 1 > INT_MAX || bottom - top + 1 > INT_MAX) return S_FALSE;
    const Destination to{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<int>(right - left + 1),
                         static_cast<int>(bottom - top + 1)};

    long axis[4] = {0, 0, 32767, 0};
    RETURN_IF_FAILED(context.Descriptor->TransformPoints2D(KQ_MATRIX_NORMAL, 2, axis));
    const double angle = std::atan2(static_cast<double>(axis[3]) - axis[1], static_cast<double>(axis[2]) - axis[0]) *
                         kDegreesPerRadian;

    com::GlobalLockScope lock(entry.Memory);
    std::vector<BYTE> unpacked;
    CheckedDib dib;
    RETURN_IF_FAILED(LoadDib(entry, lock, &unpacked, &dib));
    const DibLayout& layout = dib.Layout;

    LONG width = layout.width, height = layout.height;
    GetRotatedExtent(angle, &width, &height);
    // A bitmap one pixel thin can come out 0 wide by rounding; it still has a pixel to show.
    width = std::max<LONG>(width, 1);
    height = std::max<LONG>(height, 1);
    std::vector<BYTE> rotated;
    const HRESULT hr = RotateDib(dib.Data, dib.Size, angle, width, height, state.BackColor, &rotated);
    if (hr == E_INVALIDARG) return E_FAIL;
    RETURN_IF_FAILED(hr);
    CheckedDib turned;
    RETURN_IF_FAILED(turned.Check(rotated.data(), rotated.size()));

    HDC dc = context.Dc;
    const bool transparent = state.TransparentColorSet && state.AllowTransparentRaster;
    const bool halftone = state.Halftone || (state.RasterScaling == kRasterScaleToGray && layout.bit_count == 1);
    SetStretchBltMode(dc, halftone ? HALFTONE : COLORONCOLOR);
    if (transparent && record.Rop == SRCCOPY && layout.bit_count == 1) {
        DrawTransparentWhole(dc, turned, to, state.TransparentColor);
    } else if (layout.bit_count == 32) {
        AlphaBlendWhole(dc, turned, to);
    } else {
        StretchWhole(dc, turned, to, record.Rop);
    }
    return S_OK;
}

// The rotation of one bit depth: reads and writes pixels of Bpp bits.
template <UINT Bpp>
struct PixelAccess {
    static uint32_t Get(const BYTE* row, LONG x) noexcept {
        if constexpr (Bpp == 1) {
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        } else if constexpr (Bpp == 4) {
            return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
        } else if constexpr (Bpp == 8) {
            return row[x];
        } else {
            uint32_t v = 0;
            std::memcpy(&v, row + static_cast<size_t>(x) * (Bpp / 8), Bpp / 8);
            return v;
        }
    }
    // The row starts zeroed, so that the sub-byte depths can OR their bits in.
    static void Put(BYTE* row, LONG x, uint32_t v) noexcept {
        if constexpr (Bpp == 1) {
            row[x >> 3] |= static_cast<BYTE>(v << (7 - (x & 7)));
        } else if constexpr (Bpp == 4) {
            row[x >> 1] |= static_cast<BYTE>(v << ((x & 1) ? 0 : 4));
        } else if constexpr (Bpp == 8) {
            row[x] = static_cast<BYTE>(v);
        } else {
            std::memcpy(row + static_cast<size_t>(x) * (Bpp / 8), &v, Bpp / 8);
        }
    }
};

// Walks the new rows once, bottom row first as they lie in memory, with the source position
// advanced by the sine and cosine terms. Rows count from the bottom on both sides, so a
// positive angle turns the picture clockwise on a device whose y grows downwards. A position
// in [0, width) names the source pixel it lies in; anything else is background. Truncating
// toward zero instead would let (-1, 0) into pixel 0 too and draw the first row and column
// wider than the others. The positions start kEdgeBias further on: sin(180) is not 0 in
// doubles, and without the bias a position that should be exactly 2 comes out
// 1.9999999999999998, which turned a picture by a right angle one pixel off and lost a row
// and a column.
template <UINT Bpp>
void RotatePixels(const DibLayout& source, double s, double c, LONG width, LONG height, size_t stride,
                  uint32_t background, BYTE* rows) noexcept {
    const double scx = (source.width - 1) * 0.5;
    const double scy = (source.height - 1) * 0.5;
    const LONG dcx = (width - 1) / 2;
    const LONG dcy = (height - 1) / 2;
    double row_x = -dcx * c + dcy * s + scx + kEdgeBias;
    double row_y = -dcx * s - dcy * c + scy + kEdgeBias;
    const double limit_x = source.width, limit_y = source.height;
    for (LONG j = 0; j < height; ++j, row_x -= s, row_y += c) {
        BYTE* out = rows + static_cast<size_t>(j) * stride;
        double x = row_x, y = row_y;
        for (LONG i = 0; i < width; ++i, x += c, y += s) {
            uint32_t value = background;
            if (x >= 0.0 && x < limit_x && y >= 0.0 && y < limit_y) {
                const LONG sx = static_cast<LONG>(x);
                const LONG sy = static_cast<LONG>(y);
                value = PixelAccess<Bpp>::Get(source.Row(source.height - 1 - sy), sx);
            }
            PixelAccess<Bpp>::Put(out, i, value);
        }
    }
}

}  // namespace

HRESULT DrawDibRecord(const DibRecordContext& context, const DibRecord& record) noexcept try {
    RETURN_HR_IF(E_INVALIDARG, context.Dc == nullptr || context.Descriptor == nullptr || context.State == nullptr);
    RETURN_HR_IF(E_INVALIDARG, record.Index < 0 || static_cast<size_t>(record.Index) >= context.Dibs.size());
    const VectorDibEntry& entry = context.Dibs[static_cast<size_t>(record.Index)];
    RETURN_HR_IF(E_INVALIDARG, entry.Memory == nullptr);

    VARIANT_BOOL projected = VARIANT_FALSE;
    RETURN_IF_FAILED(context.Descriptor->IsProjected(&projected));
    if (context.Rotated || projected != VARIANT_FALSE) return DrawRotated(context, record, entry);
    // A descriptor that rotates while the draw cache says it does not gives no scaling: no
    // shrinking to grey then.
    double scale_x = 1.0;
    if (FAILED(context.Descriptor->GetScaling(&scale_x, nullptr, nullptr))) scale_x = 1.0;
    return DrawUnrotated(context, record, entry, scale_x);
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
} catch (...) {
    return E_FAIL;
}

HRESULT RotateDib(const void* dib, size_t size, double angle, LONG width, LONG height, COLORREF back_color,
                  std::vector<BYTE>* out) noexcept try {
    RETURN_HR_IF_NULL(E_POINTER, dib);
    RETURN_HR_IF_NULL(E_POINTER, out);
    out->clear();
    DibLayout source;
    RETURN_IF_FAILED(CheckPackedDib(dib, size, &source));
    RETURN_HR_IF(E_INVALIDARG, source.header.biSize != sizeof(BITMAPINFOHEADER) || source.compression != BI_RGB);
    RETURN_HR_IF(E_INVALIDARG, width < 1 || height < 1);

    const UINT bpp = source.bit_count;
    const size_t stride = DibStride(static_cast<uint64_t>(width), bpp);
    const uint64_t image = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    RETURN_HR_IF(E_OUTOFMEMORY, image > static_cast<uint64_t>(INT32_MAX) - source.info_size);
    std::vector<BYTE> bytes(source.info_size + static_cast<size_t>(image));

    BITMAPINFOHEADER header = source.header;
    header.biWidth = width;
    header.biHeight = height;
    header.biSizeImage = static_cast<DWORD>(image);
    std::memcpy(bytes.data(), &header, sizeof(header));
    std::memcpy(bytes.data() + sizeof(header), source.info + sizeof(header), source.info_size - sizeof(header));

    uint32_t background = 0;
    switch (bpp) {
        case 1:
        case 4:
        case 8:
            background = NearestEntry(source, back_color);
            break;
        case 16: background = 0x7FFF; break;  // white in 5-5-5
        case 24: background = 0xFFFFFF; break;
        case 32: background = 0xFFFFFFFF; break;
    }
    const double radians = angle * kRadiansPerDegree;
    const double s = std::sin(radians), c = std::cos(radians);
    BYTE* rows = bytes.data() + source.info_size;
    switch (bpp) {
        case 1: RotatePixels<1>(source, s, c, width, height, stride, background, rows); break;
        case 4: RotatePixels<4>(source, s, c, width, height, stride, background, rows); break;
        case 8: RotatePixels<8>(source, s, c, width, height, stride, background, rows); break;
        case 16: RotatePixels<16>(source, s, c, width, height, stride, background, rows); break;
        case 24: RotatePixels<24>(source, s, c, width, height, stride, background, rows); break;
        case 32: RotatePixels<32>(source, s, c, width, height, stride, background, rows); break;
    }
    *out = std::move(bytes);
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
} catch (...) {
    return E_FAIL;
}
