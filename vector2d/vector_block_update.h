// What Update of both 2D vector blocks publishes: the extents as CropMinX, CropMaxX, CropMinY,
// CropMaxY (VT_R8, type 0) and the stream's entity count as EntityCount (VT_I4), all forced into
// the block's own bag. The two blocks differ only in EntityCount's type word (0 in the long
// block, KQ_PROTECTED in the double block). The caller fires Update afterwards, and publishes
// nothing for an empty block.
#pragma once

#include "com/hr.h"
#include "com/unique_variant.h"
#include "core/attribute.h"
#include "vector2d/vector_block.h"

// S_OK, or E_OUTOFMEMORY when an entry could not be put; other results of the bag (none are
// expected of a forced put) are not reported.
template <class C>
HRESULT PublishVectorBlockExtents(CAttribute& bag, const CVectorBlockWriter<C>& writer,
                                  ULONG entity_count_type) noexcept {
    const auto& e = writer.BlockExtents;
    const struct {
        const wchar_t* name;
        double value;
    } crop[] = {{L"CropMinX", static_cast<double>(e.MinX)},
                {L"CropMaxX", static_cast<double>(e.MaxX)},
                {L"CropMinY", static_cast<double>(e.MinY)},
                {L"CropMaxY", static_cast<double>(e.MaxY)}};
    for (const auto& c : crop) {
        const com::UniqueVariant v = com::UniqueVariant::FromDouble(c.value);
        RETURN_HR_IF(E_OUTOFMEMORY, bag.PutAttribute(c.name, &v.Get(), 0, true) == E_OUTOFMEMORY);
    }
    const com::UniqueVariant count = com::UniqueVariant::FromLong(writer.Stream.EntityCount());
    RETURN_HR_IF(E_OUTOFMEMORY,
                 bag.PutAttribute(L"EntityCount", &count.Get(), entity_count_type, true) == E_OUTOFMEMORY);
    return S_OK;
}
