/*
 * Keeps a table of numbered layers and serves it through COM methods that share one map keyed by
 * layer number. AddLayer fills the map, and the other methods look entries up or walk them all.
 * Each entry holds a default and a current state; SetState writes only the current one, so
 * RestoreState can copy the default back at any time.
 */
#include "core/kq_layers.h"

#include "com/enum_snapshot.h"
#include "com/optional_out.h"
#include "com/unique_variant.h"

#include <vector>

STDMETHODIMP CKqLayers::get__EnumLayers(IUnknown** Enumerator) {
    if (Enumerator == nullptr) return S_OK;
    *Enumerator = nullptr;
    try {
        std::vector<com::UniqueVariant> items;
        items.reserve(layers_.size());
        // The map iterates in key order, so layers added as 7, 2, 5 are listed as 2, 5, 7.
        for (const auto& [number, entry] : layers_) items.push_back(com::UniqueVariant::FromLong(number));
        return com::CreateEnumVariant(std::move(items), Enumerator);
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqLayers::GetLayer(long Index, VARIANT* Name, VARIANT* Color, VARIANT* DefaultState,
                                 VARIANT* CurrentState) {
    com::PutOutLong(Color, 0);
    com::PutOutBool(DefaultState, VARIANT_FALSE);
    com::PutOutBool(CurrentState, VARIANT_FALSE);
    if (Index < 0) return E_FAIL;
    const auto found = layers_.find(Index);
    if (found == layers_.end()) return E_FAIL;
    const LayerEntry& entry = found->second;
    if (com::Given(Name)) {
        // The copy is made before Name is cleared, so a failed allocation leaves the caller's old
        // value in place.
        com::UniqueBstr copy = com::UniqueBstr::CopyBstr(entry.Name.Get());
        RETURN_IF_NULL_ALLOC(copy.Get());
        VariantClear(Name);
        Name->vt = VT_BSTR;
        Name->bstrVal = copy.Release();
    }
    com::PutOutLong(Color, entry.Color);
    com::PutOutBool(DefaultState, entry.DefaultState);
    com::PutOutBool(CurrentState, entry.CurrentState);
    return S_OK;
}

STDMETHODIMP CKqLayers::AddLayer(long Index, BSTR Name, long Color, VARIANT_BOOL DefaultState) {
    if (Index < 0) return E_FAIL;
    // Without this check emplace would keep the old entry and the call would still return S_OK.
    if (layers_.count(Index) != 0) return E_FAIL;
    try {
        LayerEntry entry;
        entry.Name = Name ? com::UniqueBstr::CopyBstr(Name) : com::UniqueBstr::Copy(L"");
        // Checked before the entry goes into the map, so a failed copy adds no layer.
        RETURN_IF_NULL_ALLOC(entry.Name.Get());
        entry.Color = Color;
        entry.DefaultState = DefaultState;
        entry.CurrentState = DefaultState;
        layers_.emplace(Index, std::move(entry));
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqLayers::GetState(long Index, VARIANT_BOOL* CurrentState) {
    if (CurrentState != nullptr) *CurrentState = VARIANT_FALSE;
    if (Index < 0) return E_FAIL;
    const auto found = layers_.find(Index);
    if (found == layers_.end()) return E_FAIL;
    if (CurrentState != nullptr) *CurrentState = found->second.CurrentState;
    return S_OK;
}

STDMETHODIMP CKqLayers::SetState(long Index, VARIANT_BOOL NewState) {
    if (Index < 0) {
        // A negative index can stand for the whole table because AddLayer refuses negative
        // numbers.
        for (auto& [number, entry] : layers_) entry.CurrentState = NewState;
        return S_OK;
    }
    const auto found = layers_.find(Index);
    if (found == layers_.end()) return E_FAIL;
    found->second.CurrentState = NewState;
    return S_OK;
}

STDMETHODIMP CKqLayers::RestoreState(long Index) {
    if (Index < 0) {
        // Each layer returns to its own default, so the states may differ again after a SetState
        // on all of them.
        for (auto& [number, entry] : layers_) entry.CurrentState = entry.DefaultState;
        return S_OK;
    }
    const auto found = layers_.find(Index);
    if (found == layers_.end()) return E_FAIL;
    found->second.CurrentState = found->second.DefaultState;
    return S_OK;
}

STDMETHODIMP CKqLayers::get_LayerCount(long* Count) {
    if (Count != nullptr) *Count = static_cast<long>(layers_.size());
    return S_OK;
}
