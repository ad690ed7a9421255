// The container's Draw: every child with extents (walked by ChildWalk) through a descriptor that
// places it on the device, optionally through an off-screen bitmap on raster printers, and the crop and media
// frames of the outermost container; containers with 3D extents bracket the children with a 3D
// drawing (container_draw3d.cpp).
#include "scene/kq_container.h"

#include "com/hr.h"
#include "com/in_bstr.h"
#include "com/scoped_select.h"
#include "com/unique_dc.h"
#include "com/unique_gdi_obj.h"
#include "com/unique_hglobal.h"
#include "core/color_reduction.h"
#include "core/device_caps.h"
#include "core/hdc_reader.h"
#include "scene/child_walk.h"
#include "scene/container_draw3d.h"
#include "scene/descriptor.h"

#include <cmath>
#include <optional>

using Microsoft::WRL::ComPtr;

namespace {

// Puts a value on DrawInfo through its attribute interface (nothing without one).
void PutOn(IKqAttribute* bag, const wchar_t* name, const com::UniqueVariant& value, long type = 0) {
    if (!bag) return;
    const com::InBstr bstr(name);
    if (bstr.Get()) bag->PutAttribute(bstr.Get(), value.Get(), type);
}

void RemoveFrom(IKqAttribute* bag, const wchar_t* name) {
    if (!bag) return;
    const com::InBstr bstr(name);
    if (bstr.Get()) bag->RemoveAttribute(bstr.Get());
}

// Does the fetched child have "CropMinZ" and "CropMaxZ" (a 3D block or container)?
bool HasZExtents(const ChildWalk& walk) {
    ComPtr<IKqAttribute> bag;
    if (walk.Child() == nullptr || FAILED(walk.Child()->QueryInterface(IID_PPV_ARGS(&bag)))) return false;
    for (const wchar_t* name : {L"CropMinZ", L"CropMaxZ"}) {
        const com::InBstr key(name);
        com::UniqueVariant type, value;
        if (!key.Get() || FAILED(bag->GetAttribute(key.Get(), type.Ptr(), value.Ptr()))) return false;
    }
    return true;
}

com::UniqueVariant HandleValue(HDC dc) {
    // GDI handles carry 32 significant bits; the reader sign-extends them again.
    return com::UniqueVariant::FromLong(static_cast<LONG>(reinterpret_cast<intptr_t>(dc)));
}

// The off-screen bitmap of a drawing on a raster printer, and every change it makes to
// DrawInfo; whatever way Draw leaves, the destructor undoes what was done.
class BitmapPrinting {
public:
    BitmapPrinting(IKqDescriptorNative* info, IKqAttribute* info_bag, HDC device)
        : info_(info), info_bag_(info_bag), device_(device) {}
    BitmapPrinting(const BitmapPrinting&) = delete;
    BitmapPrinting& operator=(const BitmapPrinting&) = delete;
    ~BitmapPrinting() { Finish(false); }

    // Sets the bitmap up for the clip rectangle; false when the children must draw directly
    // on the device. E_UNEXPECTED in *hr when the DIB section cannot be made.
    bool Begin(const RECT& clip, int* bits_per_pixel, HRESULT* hr);
    // Copies the bitmap to the device (when copy is set) and undoes every change.
    void Finish(bool copy);
    bool Active() const noexcept { return selected_; }

private:
    IKqDescriptorNative* info_;
    IKqAttribute* info_bag_;
    HDC device_;
    RECT clip_ = {};
    RECT scaled_ = {};
    int bits_per_pixel_ = 0;
    com::UniqueDC memory_;
    com::UniqueGdiObj<HBITMAP> dib_;
    void* bits_ = nullptr;
    BITMAPINFOHEADER header_ = {};
    // The bitmap selected into memory_; empty until it is.
    std::optional<com::ScopedSelect> selection_;
    bool pushed_ = false;
    bool dithering_put_ = false;
    bool hdc_replaced_ = false;
    bool selected_ = false;
};

bool BitmapPrinting::Begin(const RECT& clip, int* bits_per_pixel, HRESULT* hr) {
    // An empty or unset clip gives no bitmap to draw into: draw on the device.
    if (clip.left > clip.right || clip.top > clip.bottom || clip.right <= 0 || clip.bottom <= 0) return false;
    clip_ = clip;
    memory_.Reset(CreateCompatibleDC(nullptr));
    if (!memory_) return false;
    if (*bits_per_pixel == 1 && DeviceCaps(device_, PLANES) == 1) {
        *bits_per_pixel = DeviceCaps(device_, NUMCOLORS) > 2 ? 24 : 1;
    }
    bits_per_pixel_ = *bits_per_pixel;
    scaled_ = clip;
    const int dpi = DeviceCaps(device_, LOGPIXELSY);
    if (dpi > 300) {
        const double s = std::sqrt(300.0 / dpi);
        pushed_ = SUCCEEDED(info_->Push(KQ_TARGET_ALL));
        info_->Scale(KQ_PRE_MULTIPLY, s, s, 1.0);
        scaled_ = {static_cast<LONG>(clip.left * s), static_cast<LONG>(clip.top * s),
                   static_cast<LONG>(clip.right * s), static_cast<LONG>(clip.bottom * s)};
        info_->SetClipRect(KQ_RECT_DEST, &scaled_);
    }
    header_.biSize = sizeof(BITMAPINFOHEADER);
    header_.biWidth = scaled_.right + 1;
    header_.biHeight = scaled_.bottom + 1;
    header_.biPlanes = 1;
    header_.biBitCount = 24;
    header_.biCompression = BI_RGB;
    dib_.Reset(CreateDIBSection(com::WindowDC(nullptr).Get(), reinterpret_cast<BITMAPINFO*>(&header_), DIB_RGB_COLORS,
                                &bits_, nullptr, 0));
    PutOn(info_bag_, L"AllowDithering", com::UniqueVariant::FromBool(false));
    dithering_put_ = true;
    if (!dib_) {
        *hr = E_UNEXPECTED;
        return false;
    }
    selection_.emplace(memory_.Get(), dib_.Get());
    if (!*selection_) return false;
    selected_ = true;
    const RECT fill = {0, 0, clip.right + 2, clip.bottom + 2};
    const com::UniqueGdiObj<HBRUSH> white(CreateSolidBrush(0xFFFFFF));
    FillRect(memory_.Get(), &fill, white.Get());
    PutOn(info_bag_, L"HDC", HandleValue(memory_.Get()));
    hdc_replaced_ = true;
    return true;
}

void BitmapPrinting::Finish(bool copy) {
    if (selected_ && copy) {
        // Exactly the pixels that cover the clip rectangle go to the device: the bitmap is one
        // pixel taller than the scaled clip and bottom-up, so its rows start one row up.
        const int source_width = scaled_.right;
        const int source_height = scaled_.bottom;
        const int source_y = header_.biHeight - source_height;
        bool copied = false;
        if (bits_per_pixel_ == 1) {
            com::UniqueGdiObj<HPALETTE> palette;
            com::UniqueHGlobal packed;
            if (SUCCEEDED(ReduceDibColors(&header_, sizeof(header_), 1, palette.Receive(), bits_,
                                          static_cast<size_t>((header_.biWidth * 3 + 3) & ~3) * header_.biHeight,
                                          packed.Receive()))) {
                palette.Reset();
                const com::GlobalLockScope lock(packed.Get());
                if (void* data = lock.Data()) {
                    auto* info = static_cast<BITMAPINFO*>(data);
                    const BYTE* pixels = static_cast<const BYTE*>(data) + sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD);
                    StretchDIBits(device_, 0, 0, clip_.right, clip_.bottom, 0, source_y, source_width, source_height,
                                  pixels, info, DIB_RGB_COLORS, SRCCOPY);
                    copied = true;
                }
            }
        }
        if (!copied) {
            GdiFlush();
            StretchDIBits(device_, 0, 0, clip_.right, clip_.bottom, 0, source_y, source_width, source_height, bits_,
                          reinterpret_cast<BITMAPINFO*>(&header_), DIB_RGB_COLORS, SRCCOPY);
        }
    }
    if (dithering_put_) RemoveFrom(info_bag_, L"AllowDithering");
    dithering_put_ = false;
    // The bitmap leaves the memory context before it is deleted, and the context goes last.
    selection_.reset();
    selected_ = false;
    dib_.Reset();
    memory_.Reset();
    if (pushed_) info_->Pop(KQ_TARGET_ALL);
    pushed_ = false;
    if (hdc_replaced_) PutOn(info_bag_, L"HDC", HandleValue(device_));
    hdc_replaced_ = false;
}

// Whether all four crop values of a child are 0.0 (a value that cannot be read counts as 0.0).
// A bag of this module is found once and read directly; any other through its interface.
bool CropIsEmpty(const CAttribute& reader, IKqAttribute* child) {
    static constexpr const wchar_t* kNames[] = {L"CropMinX", L"CropMaxX", L"CropMinY", L"CropMaxY"};
    ComPtr<IKqAttributeBagInternal> internal;
    const CAttribute* own = nullptr;
    if (child && SUCCEEDED(child->QueryInterface(__uuidof(IKqAttributeBagInternal),
                                                 reinterpret_cast<void**>(internal.GetAddressOf()))) &&
        internal) {
        own = &internal->AttributeBag();
    }
    for (const wchar_t* name : kNames) {
        double value = 0.0;
        if (own) {
            own->GetNumberAttribute(name, &value);
        } else {
            reader.GetNumberAttribute(name, &value, child);
        }
        if (value != 0.0) return false;
    }
    return true;
}

// Fills the one draw descriptor of a Draw for each child the walk fetches: a copy of DrawInfo
// composed with the child's link, with DrawInfo as "ParentDescriptor" and the container's
// "Layers" and "PenTable". The attributes come out the same for every child whose link carries
// no visible attribute, so they are copied again only when a child's Draw or a link changed
// the descriptor's bag, or something changed DrawInfo's or the container's: the three bags'
// revisions tell.
class ChildPlacement {
public:
    ChildPlacement(const CAttribute& container, IDispatch* draw_info, IKqDescriptorNative* info,
                   IKqDescriptorNative* draw_native, IKqAttribute* draw_bag) noexcept
        : container_(container), draw_info_(draw_info), info_(info), draw_native_(draw_native), draw_bag_(draw_bag),
          info_impl_(CKqDescriptor::FromUnknown(info)), draw_impl_(CKqDescriptor::FromUnknown(draw_native)) {}

    // False, and the child is not drawn, when all four of its crop values are 0.0, the copy
    // fails, or its link box lies outside the drawing's clip.
    bool Place(const ChildWalk& walk) {
        ComPtr<IKqAttribute> child_bag;
        walk.As(&child_bag);
        if (CropIsEmpty(container_, child_bag.Get())) return false;
        const CKqDescriptor* link = walk.Link() ? CKqDescriptor::FromUnknown(walk.Link()) : nullptr;
        long link_visible = 1;
        if (walk.Link() == nullptr) {
            link_visible = 0;
        } else if (link != nullptr) {
            static_cast<const CAttribute*>(link)->get_AttributeCount(&link_visible);
        }
        const bool same_attributes = kept_ && info_impl_ && draw_impl_ && link_visible == 0 &&
                                     info_impl_->Revision() == info_revision_ &&
                                     draw_impl_->Revision() == draw_revision_ &&
                                     container_.Revision() == container_revision_;
        kept_ = false;
        if (FAILED(draw_native_->Init(draw_info_, same_attributes ? KQ_TARGET_ALL & ~KQ_TARGET_ATTRIB : KQ_TARGET_ALL))) {
            return false;
        }
        if (walk.Link()) draw_native_->Merge(walk.Link());
        if (draw_impl_ && draw_impl_->ClippedToNothing()) return false;
        if (!same_attributes) {
            com::UniqueVariant parent;
            parent.Ptr()->vt = VT_UNKNOWN;
            parent.Ptr()->punkVal = info_;
            info_->AddRef();
            PutOn(draw_bag_, L"ParentDescriptor", parent);
            container_.CopyAttributeTo(L"Layers", draw_bag_, KQ_PROTECTED);
            container_.CopyAttributeTo(L"PenTable", draw_bag_, KQ_PROTECTED);
        }
        if (info_impl_ && draw_impl_ && link_visible == 0) {
            kept_ = true;
            info_revision_ = info_impl_->Revision();
            draw_revision_ = draw_impl_->Revision();
            container_revision_ = container_.Revision();
        }
        return true;
    }

private:
    const CAttribute& container_;
    IDispatch* draw_info_;
    IKqDescriptorNative* info_;
    IKqDescriptorNative* draw_native_;
    IKqAttribute* draw_bag_;
    // Null for descriptors of other modules: their bags are copied for every child.
    const CKqDescriptor* info_impl_;
    const CKqDescriptor* draw_impl_;
    // Whether the draw descriptor's bag holds the attributes of the last placement, as of the
    // three revisions.
    bool kept_ = false;
    uint64_t info_revision_ = 0;
    uint64_t draw_revision_ = 0;
    uint64_t container_revision_ = 0;
};

}  // namespace

void CKqContainer::DrawExtentFrame2D(IKqDescriptorNative* descriptor, HDC device, const CUBE& box, COLORREF color) {
    auto to_long = [](double v) {
        return (v >= -2147483648.0 && v < 2147483648.0) ? static_cast<long>(v) : static_cast<long>(0x80000000u);
    };
    long corners[8] = {to_long(box.minX), to_long(box.minY), to_long(box.maxX), to_long(box.minY),
                       to_long(box.maxX), to_long(box.maxY), to_long(box.minX), to_long(box.maxY)};
    descriptor->TransformPoints2D(KQ_MATRIX_NORMAL, 4, corners);
    const com::UniqueGdiObj<HPEN> pen(CreatePen(PS_SOLID, 1, color));
    const com::ScopedSelect with_pen(device, pen.Get());
    MoveToEx(device, corners[0], corners[1], nullptr);
    LineTo(device, corners[2], corners[3]);
    LineTo(device, corners[4], corners[5]);
    LineTo(device, corners[6], corners[7]);
    LineTo(device, corners[0], corners[1]);
}

HRESULT STDMETHODCALLTYPE CKqContainer::Draw(IDispatch* draw_info) {
    ComPtr<IKqDescriptorNative> info;
    RETURN_HR_IF(E_INVALIDARG, draw_info == nullptr || FAILED(draw_info->QueryInterface(IID_PPV_ARGS(&info))));
    ComPtr<IKqAttribute> info_bag;
    draw_info->QueryInterface(IID_PPV_ARGS(&info_bag));
    try {
        ExtentSettings settings;
        ReadExtentSettings(info_bag.Get(), &settings, false);
        // A DrawInfo naming device context 0 could draw nothing; one naming none leaves each child
        // to refuse it.
        HDC device = nullptr;
        RETURN_HR_IF(E_INVALIDARG,
                     SUCCEEDED(ReadHdcAttribute(*this, L"HDC", info_bag.Get(), &device)) && device == nullptr);
        Container3DDrawing three_d;
        if (settings.Is3D) RETURN_IF_FAILED(three_d.Begin(*this, draw_info, device));
        RECT clip = {1, 1, -1, -1};
        info->GetClipRect(KQ_RECT_DEST, &clip);
        BitmapPrinting bitmap(info.Get(), info_bag.Get(), device);
        if (DeviceCaps(device, TECHNOLOGY) == DT_RASPRINTER) {
            // The depth matters only to the bitmap. Wine: BITSPIXEL costs a quarter of a
            // millisecond per call on a memory device context, so it is not asked on every draw.
            int bits_per_pixel = DeviceCaps(device, BITSPIXEL);
            bool use = false, ignore = false, need = false;
            GetBoolAttribute(L"UseBitmapPrinting", &use);
            GetBoolAttribute(L"IgnoreBitmapPrinting", &ignore, info_bag.Get());
            GetBoolAttribute(L"NeedBitmapPrinting", &need);
            if ((use && !ignore) || need) {
                HRESULT hr = S_OK;
                bitmap.Begin(clip, &bits_per_pixel, &hr);
                RETURN_IF_FAILED(hr);
            }
        }

        // The draw descriptor is this module's own class, made directly rather than through the
        // registry on every draw.
        ComPtr<IDispatch> draw_descriptor;
        RETURN_HR_IF(E_UNEXPECTED,
                     FAILED(com::CreateInstance<CKqDescriptor>(nullptr, IID_IDispatch,
                                                               reinterpret_cast<void**>(draw_descriptor.GetAddressOf()))));
        ComPtr<IKqDescriptorNative> draw_native;
        ComPtr<IKqAttribute> draw_bag;
        ChildWalk walk;
        RETURN_HR_IF(E_UNEXPECTED, FAILED(draw_descriptor.As(&draw_native)) || FAILED(draw_descriptor.As(&draw_bag)) ||
                                       FAILED(walk.Begin(static_cast<const CCollection&>(*this))));

        ChildPlacement placement(*this, draw_info, info.Get(), draw_native.Get(), draw_bag.Get());
        bool owns_frames = false;
        if (settings.AnythingToDraw) {
            bool handled_above = false;
            GetBoolAttribute(L"ExtentsHandledAbove", &handled_above, info_bag.Get());
            if (!handled_above && info_bag) {
                PutOn(info_bag.Get(), L"ExtentsHandledAbove", com::UniqueVariant::FromBool(true));
                owns_frames = true;
            }
        }

        DrawChildCount = 0;
        DrawDoneCount = 0;
        HRESULT result = S_OK;
        while (walk.Next()) {
            DrawDoneCount += DrawChildCount;
            DrawChildCount = 0;
            ComPtr<IKqVisual> visual;
            if (FAILED(walk.Fetch()) || !walk.As(&visual)) continue;
            if (!placement.Place(walk)) continue;
            if (settings.Is3D && !HasZExtents(walk)) three_d.BeforeFlatChild();
            result = visual->Draw(draw_descriptor.Get());
            if (FAILED(result)) break;
        }
        // The descriptor holds DrawInfo as "ParentDescriptor"; let it go with the call.
        draw_native->Reset(KQ_TARGET_ATTRIB);

        if (settings.Is3D) three_d.End(*this, draw_info, settings, owns_frames);
        // In bitmap mode the frames go onto the device after the bitmap, which would cover them.
        bitmap.Finish(true);
        if (!settings.Is3D && settings.AnythingToDraw && owns_frames && SUCCEEDED(result)) {
            if (settings.DrawCrop) DrawExtentFrame2D(info.Get(), settings.Hdc, settings.CropCube, settings.CropColor);
            if (settings.DrawMedia) DrawExtentFrame2D(info.Get(), settings.Hdc, settings.MediaCube, settings.MediaColor);
        }
        if (owns_frames) RemoveFrom(info_bag.Get(), L"ExtentsHandledAbove");
        return result;
    } catch (...) {
        return com::CaughtHr();
    }
}
