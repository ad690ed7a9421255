// The drawing of a raster block: the settings read from DrawInfo (CRasterDrawParams), the
// block's polygon clip regions, and the choice of one output path from the storage kind, the
// mapping, the scale, the device and the settings. The pictures are built by raster_render.h;
// this file hands them, or the stored DIB, to DrawDib, StretchDIBits, SetDIBitsToDevice,
// AlphaBlend and TransparentBlt.
#pragma once

#include "raster/raster_storage.h"
#include "scene/draw_info_settings.h"

#include <windows.h>
#include <wrl/client.h>

class CKqRasterBlock;

// The raster keys of DrawInfo on top of what every block reads. Every key missing or of
// another type keeps its default.
struct CRasterDrawParams : DrawInfoSettings {
    CRasterDrawParams() noexcept { ResetRaster(); }
    // DrawInfoSettings::Read, then the raster keys. E_INVALIDARG as Read gives it.
    HRESULT ReadDrawInfo(const CAttribute& block, IUnknown* draw_info) noexcept;

    Microsoft::WRL::ComPtr<IKqDescriptorNative> ParentDescriptor;
    COLORREF ForeColor = 0;
    bool AllowDithering = false;
    bool CompareMode = false;
    DWORD RasterOperation = SRCCOPY;
    bool KeepDrawColor = false;
    int32_t AlphaMask = 255;
    bool InvertRaster = false;
    bool EnableScaleToGray = true;
    bool AllowTransparentRaster = true;

    // TransparentColor was given and transparent drawing is allowed.
    bool Transparent() const noexcept { return TransparentColorSet && AllowTransparentRaster; }

private:
    void ResetRaster() noexcept;
};

// Draw of KqRasterBlock. S_FALSE: not visible, empty, or on a hidden layer. E_INVALIDARG: a
// DrawInfo that is no descriptor, without attributes or without a readable "HDC". E_FAIL: a
// clip region that cannot be made, or an output call that fails. E_OUTOFMEMORY, E_ABORT
// (a progress listener asked for it). S_OK otherwise, also when the clip rectangles leave
// nothing to draw. The caller's clip region is put back before the call returns.
HRESULT DrawRasterBlock(CKqRasterBlock& block, RasterStorage& storage, IDispatch* draw_info) noexcept;
