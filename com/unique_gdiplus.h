// Owner of one object of GDI+'s flat interface (graphics, pen, brush, path), deleted with its
// kind's GdipDelete function. Every such object must go before the GDI+ session ends.
#pragma once

#include "com/unique_any.h"

#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

namespace com {

struct DeleteGdiplusObject {
    void operator()(Gdiplus::GpGraphics* g) const noexcept { Gdiplus::DllExports::GdipDeleteGraphics(g); }
    void operator()(Gdiplus::GpPen* p) const noexcept { Gdiplus::DllExports::GdipDeletePen(p); }
    void operator()(Gdiplus::GpBrush* b) const noexcept { Gdiplus::DllExports::GdipDeleteBrush(b); }
    void operator()(Gdiplus::GpPath* p) const noexcept { Gdiplus::DllExports::GdipDeletePath(p); }
};

template <class T>
using UniqueGdiplus = UniqueAny<T*, DeleteGdiplusObject>;

}  // namespace com
