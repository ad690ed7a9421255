/*
 * Turns KqLayers objects into a plain map from layer number to visibility. LoadLayerVisibility
 * finds the block's object and then DrawInfo's, and passes each to Record, which enumerates the
 * layer numbers and asks for each state. IsLayerVisible then answers from the map alone, without
 * further COM calls.
 */
#include "core/layer_visibility.h"

#include "com/hr.h"
#include "com/in_bstr.h"
#include "com/unique_variant.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

constexpr const wchar_t kLayers[] = L"Layers";

// The IKqLayers behind a stored value, or null: VT_DISPATCH always, VT_UNKNOWN when allowed.
ComPtr<IKqLayers> LayersOf(const VARIANT& value, bool allow_unknown) {
    ComPtr<IKqLayers> layers;
    IUnknown* object = nullptr;
    if (value.vt == VT_DISPATCH) object = value.pdispVal;
    else if (value.vt == VT_UNKNOWN && allow_unknown) object = value.punkVal;
    // The result is not checked because a failed query leaves layers null, which callers take as
    // no object.
    if (object != nullptr) object->QueryInterface(IID_PPV_ARGS(&layers));
    return layers;
}

// Records the current state of every layer of layers; shown decides what a state means.
template <class Shown>
void Record(LayerVisibilityMap& map, IKqLayers* layers, Shown shown) {
    ComPtr<IUnknown> unknown;
    if (FAILED(layers->get__EnumLayers(&unknown)) || !unknown) return;
    ComPtr<IEnumVARIANT> items;
    if (FAILED(unknown.As(&items))) return;
    for (;;) {
        // Declared inside the loop so that each item is released before the next one is fetched.
        com::UniqueVariant item;
        if (items->Next(1, item.Receive(), nullptr) != S_OK) break;
        if (item.Type() != VT_I4) continue;
        const long number = item.Get().lVal;
        VARIANT_BOOL state = VARIANT_FALSE;
        if (FAILED(layers->GetState(number, &state))) continue;
        try {
            map[number] = shown(state);
        } catch (...) {
            return;
        }
    }
}

}  // namespace

HRESULT DrawInfoLayers(IKqAttribute* draw_info, IKqLayers** layers) {
    RETURN_HR_IF_NULL(E_POINTER, layers);
    *layers = nullptr;
    RETURN_HR_IF_NULL(E_FAIL, draw_info);
    const com::InBstr name(kLayers);
    com::UniqueVariant value;
    RETURN_IF_FAILED(draw_info->GetAttribute(name.Get(), nullptr, value.Ptr()));
    ComPtr<IKqLayers> found = LayersOf(value.Get(), true);
    RETURN_HR_IF_NULL(E_FAIL, found.Get());
    *layers = found.Detach();
    return S_OK;
}

void LoadLayerVisibility(LayerVisibilityMap& map, IKqAttribute* draw_info, const CAttribute& block) {
    com::UniqueVariant own;
    if (SUCCEEDED(block.GetAttribute(kLayers, nullptr, own.Ptr()))) {
        if (ComPtr<IKqLayers> layers = LayersOf(own.Get(), false)) {
            // VARIANT_TRUE is -1, so a state of 1 hides the layer here, while the same 1 from
            // DrawInfo shows it.
            Record(map, layers.Get(), [](VARIANT_BOOL state) { return state == VARIANT_TRUE; });
        }
    }
    // This side must come second, since Record overwrites: if the block shows layer 3 and DrawInfo
    // has it off, the map ends with false. When draw_info is null the call fails and the block's
    // states stand.
    ComPtr<IKqLayers> layers;
    if (SUCCEEDED(DrawInfoLayers(draw_info, &layers))) {
        Record(map, layers.Get(), [](VARIANT_BOOL state) { return state != VARIANT_FALSE; });
    }
}

bool IsLayerVisible(const LayerVisibilityMap& map, long layer) {
    const auto found = map.find(layer);
    return found == map.end() || found->second;
}
