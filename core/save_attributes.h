// The first step of every block's save: each attribute of the block's own bag whose type word
// lacks KQ_HIDDEN goes into the block's save sink through PutAttribute, in the bag's order. The
// sinks' results are ignored, as their contract says.
#pragma once

#include "com/unique_bstr.h"
#include "core/attribute.h"

template <class Sink>
void PutVisibleAttributes(const CAttribute& bag, Sink* sink) {
    bag.ForEachEntry([sink](const wchar_t* name, const VARIANT& value, ULONG type) {
        if (type & KQ_HIDDEN) return;
        const com::UniqueBstr key = com::UniqueBstr::Copy(name);
        if (key.Get()) sink->PutAttribute(key.Get(), value);
    });
}
