// Owners of metafile handles: an enhanced metafile (DeleteEnhMetaFile) and a Windows metafile
// (DeleteMetaFile).
#pragma once

#include "com/unique_any.h"

#include <windows.h>

namespace com {

struct DeleteEnhancedMetafile {
    void operator()(HENHMETAFILE h) const noexcept { DeleteEnhMetaFile(h); }
};

struct DeleteWindowsMetafile {
    void operator()(HMETAFILE h) const noexcept { DeleteMetaFile(h); }
};

using UniqueEnhMetaFile = UniqueAny<HENHMETAFILE, DeleteEnhancedMetafile>;
using UniqueMetaFile = UniqueAny<HMETAFILE, DeleteWindowsMetafile>;

}  // namespace com
