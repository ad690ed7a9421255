/*
 * Prepares the render state for one draw in layers: defaults first, then the settings shared with
 * other blocks, then the vector blocks' own keys on top.
 */
#include "vector2d/vector_render_state.h"

#include "com/hr.h"

using Microsoft::WRL::ComPtr;

// Every DrawInfo setting added to the struct needs a line here as well as its initialiser, or the
// next read would start from the previous draw's value.
void CVectorBlockCommon::Reset() noexcept {
    DrawInfoSettings::Reset();
    MonoColor = 0;
    DeviceDPI = 0;
    InsertionLayer = -1;
    MonoColorSet = false;
    KeepDrawColor = false;
    CompareMode = false;
    FillEntities = true;
    UseLineWeights = false;
    UsePenTable = false;
    PenTableScale = 1.0;
    UseExtPen = false;
    UseGDIPlus = false;
    GDIPlusPixelOffset = false;
    AllowTransparentRaster = true;
    PenTableTextApply = true;
    FileLeft = 0.0;
    FileTop = 0.0;
    Rotation = 0.0;
}

HRESULT CVectorBlockCommon::ReadDrawInfo(const CAttribute& block, IUnknown* draw_info, VectorBlockKind kind) noexcept {
    Reset();
    ComPtr<IKqAttribute> attributes;
    // Only this shared read can make the method fail; it then returns with the vector blocks' own
    // settings still at their reset values.
    RETURN_IF_FAILED(Read(block, draw_info, &attributes));

    const DrawInfoReader read(block, attributes.Get());
    read.Integer(L"InsertionLayer", InsertionLayer);
    read.Integer(L"DeviceDPI", DeviceDPI);
    read.Bool(L"KeepDrawColor", KeepDrawColor);
    read.Bool(L"UsePenTable", UsePenTable);
    read.Number(L"PenTableScale", PenTableScale);
    read.Bool(L"FillEntities", FillEntities);
    read.Bool(L"CompareMode", CompareMode);
    read.Bool(L"UseLineWeights", UseLineWeights);
    // Presence, not value, sets the flags: a MonoColor of 0 makes everything black.
    MonoColorSet = read.Color(L"MonoColor", MonoColor);
    // For the long block these three stay at 0.0, even when DrawInfo carries the keys.
    if (kind == VectorBlockKind::Double) {
        read.Number(L"FileLeft", FileLeft);
        read.Number(L"FileTop", FileTop);
        read.Number(L"Rotation", Rotation);
    }
    read.Bool(L"UseExtPen", UseExtPen);
    read.Bool(L"UseGDIPlus", UseGDIPlus);
    read.Bool(L"GDIPlusPixelOffset", GDIPlusPixelOffset);
    read.Bool(L"AllowTransparentRaster", AllowTransparentRaster);
    read.Bool(L"PenTableTextApply", PenTableTextApply);
    return S_OK;
}
