// The first step of every block's save: each attribute of the block's own bag whose type word
// lacks KQ_HIDDEN goes into the block's save sink through PutAttribute, in the bag's order. The
// sinks' results are ignored, as their contract says.
#pragma once

#include "com/hr.h"
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "core/attribute.h"

#include <wrl/client.h>

#include <utility>
#include <vector>

// The first step of a block's save: the sink the save object answers for the block's kind;
// E_INVALIDARG for a null save object or one without it.
template <class Sink>
HRESULT FindBlockSaveSink(IUnknown* save_object, Microsoft::WRL::ComPtr<Sink>& sink) {
    RETURN_HR_IF(E_INVALIDARG, save_object == nullptr || FAILED(save_object->QueryInterface(IID_PPV_ARGS(&sink))));
    return S_OK;
}

// Whether a block saves its content: false only when its "Visible" reads FALSE.
inline bool SavesContent(const CAttribute& block) {
    bool visible = true;
    block.GetBoolAttribute(L"Visible", &visible);
    return visible;
}

// The opening of a block's save: the sink (FindBlockSaveSink), then the block's own pre-check
// (anything but S_OK from it is the result: an incomplete meta block's E_FAIL), then S_FALSE
// for a block whose "Visible" is FALSE; S_OK to go on.
template <class Sink, class PreCheck>
HRESULT OpenBlockSave(const CAttribute& block, IUnknown* save_object, Microsoft::WRL::ComPtr<Sink>& sink,
                      PreCheck pre_check) {
    RETURN_IF_FAILED(FindBlockSaveSink(save_object, sink));
    const HRESULT checked = pre_check();
    if (checked != S_OK) return checked;
    return SavesContent(block) ? S_OK : S_FALSE;
}

template <class Sink>
HRESULT OpenBlockSave(const CAttribute& block, IUnknown* save_object, Microsoft::WRL::ComPtr<Sink>& sink) {
    return OpenBlockSave(block, save_object, sink, [] { return S_OK; });
}

// The entries are copied first: the sink may call back into the block and change its bag.
template <class Sink>
void PutVisibleAttributes(const CAttribute& bag, Sink* sink) {
    std::vector<std::pair<com::UniqueBstr, com::UniqueVariant>> entries;
    bag.ForEachEntry([&entries](const wchar_t* name, const VARIANT& value, ULONG type) {
        if (type & KQ_HIDDEN) return;
        com::UniqueVariant copy;
        if (FAILED(VariantCopy(copy.Ptr(), const_cast<VARIANT*>(&value)))) return;
        com::UniqueBstr key = com::UniqueBstr::Copy(name);
        if (key.Get()) entries.emplace_back(std::move(key), std::move(copy));
    });
    for (auto& [key, value] : entries) sink->PutAttribute(key.Get(), value.Get());
}

// The opening of a text or table block's save: "Unicode" TRUE (their texts are UTF-16), then the
// visible attributes. E_OUTOFMEMORY when the name cannot be made; the sink's results are ignored.
template <class Sink>
HRESULT PutUnicodeAndVisibleAttributes(const CAttribute& bag, Sink* sink) {
    const com::UniqueBstr unicode = com::UniqueBstr::Copy(L"Unicode");
    RETURN_IF_NULL_ALLOC(unicode.Get());
    sink->PutAttribute(unicode.Get(), com::UniqueVariant::FromBool(true).Get());
    PutVisibleAttributes(bag, sink);
    return S_OK;
}
