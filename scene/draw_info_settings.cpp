/*
 * Fills a block's draw settings from DrawInfo in two stages: without a descriptor and a device
 * context the read fails, while later keys merely override what Reset put in place.
 */
#include "scene/draw_info_settings.h"

#include "com/hr.h"
#include "core/hdc_reader.h"

using Microsoft::WRL::ComPtr;

void DrawInfoSettings::Reset() noexcept {
    Hdc = nullptr;
    BackColor = 0xFFFFFF;
    RasterScaling = 0;
    Halftone = false;
    TransparentColor = 0xFFFFFF;
    TransparentColorSet = false;
    Layers.clear();
    PenTable.Reset();
    Descriptor.Reset();
}

HRESULT DrawInfoSettings::Read(const CAttribute& block, IUnknown* draw_info,
                               ComPtr<IKqAttribute>* attributes_out) noexcept {
    // The readers leave a field alone on failure, so without this a reused object would keep
    // values from its previous draw.
    Reset();
    RETURN_HR_IF_NULL(E_INVALIDARG, draw_info);
    RETURN_HR_IF(E_INVALIDARG, FAILED(draw_info->QueryInterface(IID_PPV_ARGS(&Descriptor))));
    // A DrawInfo without attributes names no device context, so it is as bad as one whose
    // "HDC" cannot be read or is 0.
    ComPtr<IKqAttribute> attributes;
    if (FAILED(draw_info->QueryInterface(IID_PPV_ARGS(&attributes))) ||
        FAILED(ReadDrawHdc(block, attributes.Get(), &Hdc))) {
        // Unlike at the earlier returns, the descriptor is already held here and has to be
        // released again.
        Reset();
        return E_INVALIDARG;
    }

    const DrawInfoReader read(block, attributes.Get());
    read.Color(L"BackColor", BackColor);
    ComPtr<IKqLayers> layers;
    if (SUCCEEDED(DrawInfoLayers(attributes.Get(), &layers))) LoadLayerVisibility(Layers, attributes.Get(), block);
    PenTable = read.Object<IKqPenTable>(L"PenTable");
    read.Integer(L"RasterScaling", RasterScaling);
    read.Bool(L"Halftone", Halftone);
    TransparentColorSet = read.Color(L"TransparentColor", TransparentColor);
    // Handed over last, because read holds only a raw pointer to this object.
    if (attributes_out) *attributes_out = std::move(attributes);
    return S_OK;
}
