// The first step of every block's save: each attribute of the block's own bag whose type word
// lacks KQ_HIDDEN goes into the block's save sink through PutAttribute, in the bag's order. The
// sinks' results are ignored, as their contract says.
#pragma once

#include "com/hr.h"
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "core/attribute.h"

template <class Sink>
void PutVisibleAttributes(const CAttribute& bag, Sink* sink) {
    bag.ForEachEntry([sink](const wchar_t* name, const VARIANT& value, ULONG type) {
        if (type & KQ_HIDDEN) return;
        const com::UniqueBstr key = com::UniqueBstr::Copy(name);
        if (key.Get()) sink->PutAttribute(key.Get(), value);
    });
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
