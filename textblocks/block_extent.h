// The extent that text, table and meta blocks keep in block coordinates, and the crop values
// they publish from it on Update: CropMinX, CropMaxX, CropMinY, CropMaxY, VT_R8, protected and
// forced into the block's own bag.
#pragma once

#include "com/unique_variant.h"
#include "core/attribute.h"

#include <windows.h>

inline constexpr const wchar_t* kCropNames[] = {L"CropMinX", L"CropMaxX", L"CropMinY", L"CropMaxY"};

inline bool Normalized(const RECT& r) { return r.left <= r.right && r.top <= r.bottom; }

// Puts the crop values of a normalized extent and answers true; an extent that is not
// normalized puts nothing and answers false.
inline bool PublishCropExtent(CAttribute& bag, const RECT& extent) {
    if (!Normalized(extent)) return false;
    const double values[] = {static_cast<double>(extent.left), static_cast<double>(extent.right),
                             static_cast<double>(extent.top), static_cast<double>(extent.bottom)};
    for (size_t i = 0; i < 4; ++i) {
        const com::UniqueVariant v = com::UniqueVariant::FromDouble(values[i]);
        bag.PutAttribute(kCropNames[i], &v.Get(), KQ_PROTECTED, true);
    }
    return true;
}
