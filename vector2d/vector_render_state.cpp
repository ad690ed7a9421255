#include "vector2d/vector_render_state.h"

#include "com/hr.h"
#include "core/hdc_reader.h"

using Microsoft::WRL::ComPtr;

void CVectorBlockCommon::Reset() noexcept {
    Hdc = nullptr;
    BackColor = 0xFFFFFF;
    MonoColor = 0;
    DeviceDPI = 0;
    RasterScaling = 0;
    InsertionLayer = -1;
    MonoColorSet = false;
    KeepDrawColor = false;
    CompareMode = false;
    FillEntities = true;
    UseLineWeights = false;
    UsePenTable = false;
    Halftone = false;
    PenTableScale = 1.0;
    TransparentColor = 0xFFFFFF;
    TransparentColorSet = false;
    UseExtPen = false;
    UseGDIPlus = false;
    GDIPlusPixelOffset = false;
    AllowTransparentRaster = true;
    PenTableTextApply = true;
    FileLeft = 0.0;
    FileTop = 0.0;
    Rotation = 0.0;
    Layers.clear();
    PenTable.Reset();
    Descriptor.Reset();
}

namespace {

// The typed readers of the block's bag, reading from DrawInfo's attributes into the state's
// fields; a failed read leaves the field as it was.
class DrawInfoReader {
public:
    DrawInfoReader(const CAttribute& block, IKqAttribute* draw_info) noexcept : block_(block), draw_info_(draw_info) {}

    bool Bool(const wchar_t* name, bool& field) const noexcept {
        return SUCCEEDED(block_.GetBoolAttribute(name, &field, draw_info_));
    }
    bool Integer(const wchar_t* name, int32_t& field) const noexcept {
        long value = 0;
        if (FAILED(block_.GetIntegerAttribute(name, &value, draw_info_))) return false;
        field = static_cast<int32_t>(value);
        return true;
    }
    bool Color(const wchar_t* name, COLORREF& field) const noexcept {
        long value = 0;
        if (FAILED(block_.GetIntegerAttribute(name, &value, draw_info_))) return false;
        field = static_cast<COLORREF>(value);
        return true;
    }
    bool Number(const wchar_t* name, double& field) const noexcept {
        return SUCCEEDED(block_.GetNumberAttribute(name, &field, draw_info_));
    }
    // The object under name asked for I, or null.
    template <class I>
    ComPtr<I> Object(const wchar_t* name) const noexcept {
        ComPtr<IUnknown> object;
        ComPtr<I> wanted;
        if (SUCCEEDED(block_.GetObjectAttribute(name, &object, draw_info_)) && object) object.As(&wanted);
        return wanted;
    }

private:
    const CAttribute& block_;
    IKqAttribute* draw_info_;
};

}  // namespace

HRESULT CVectorBlockCommon::ReadDrawInfo(const CAttribute& block, IUnknown* draw_info, VectorBlockKind kind) noexcept {
    Reset();
    RETURN_HR_IF_NULL(E_INVALIDARG, draw_info);
    RETURN_HR_IF(E_INVALIDARG, FAILED(draw_info->QueryInterface(IID_PPV_ARGS(&Descriptor))));
    // A DrawInfo without attributes names no device context, so it is as bad as one whose
    // "HDC" cannot be read.
    ComPtr<IKqAttribute> attributes;
    if (FAILED(draw_info->QueryInterface(IID_PPV_ARGS(&attributes))) ||
        FAILED(ReadHdcAttribute(block, L"HDC", attributes.Get(), &Hdc))) {
        Reset();
        return E_INVALIDARG;
    }

    const DrawInfoReader read(block, attributes.Get());
    read.Integer(L"InsertionLayer", InsertionLayer);
    read.Integer(L"DeviceDPI", DeviceDPI);
    read.Color(L"BackColor", BackColor);
    read.Bool(L"KeepDrawColor", KeepDrawColor);
    read.Bool(L"UsePenTable", UsePenTable);
    read.Number(L"PenTableScale", PenTableScale);
    read.Bool(L"FillEntities", FillEntities);
    read.Bool(L"CompareMode", CompareMode);
    read.Bool(L"UseLineWeights", UseLineWeights);
    // Presence, not value, sets the flags: a MonoColor of 0 makes everything black.
    MonoColorSet = read.Color(L"MonoColor", MonoColor);
    if (kind == VectorBlockKind::Double) {
        read.Number(L"FileLeft", FileLeft);
        read.Number(L"FileTop", FileTop);
        read.Number(L"Rotation", Rotation);
    }
    ComPtr<IKqLayers> layers;
    if (SUCCEEDED(DrawInfoLayers(attributes.Get(), &layers))) LoadLayerVisibility(Layers, attributes.Get(), block);
    PenTable = read.Object<IKqPenTable>(L"PenTable");
    read.Integer(L"RasterScaling", RasterScaling);
    read.Bool(L"Halftone", Halftone);
    read.Bool(L"UseExtPen", UseExtPen);
    read.Bool(L"UseGDIPlus", UseGDIPlus);
    read.Bool(L"GDIPlusPixelOffset", GDIPlusPixelOffset);
    TransparentColorSet = read.Color(L"TransparentColor", TransparentColor);
    read.Bool(L"AllowTransparentRaster", AllowTransparentRaster);
    read.Bool(L"PenTableTextApply", PenTableTextApply);
    return S_OK;
}
