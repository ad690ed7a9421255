// Owner of one GDI object (bitmap, palette, pen, brush, font, region), freed with DeleteObject.
#pragma once

#include "com/unique_any.h"

#include <windows.h>

namespace com {

struct DeleteGdiObject {
    void operator()(HGDIOBJ h) const noexcept { DeleteObject(h); }
};

template <class H>
using UniqueGdiObj = UniqueAny<H, DeleteGdiObject>;

}  // namespace com
