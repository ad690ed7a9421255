// Owner of one open registry key (closed with RegCloseKey). The predefined roots
// (HKEY_LOCAL_MACHINE and the like) are never given to it.
#pragma once

#include "com/unique_any.h"

#include <windows.h>

namespace com {

struct CloseRegKey {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};

using UniqueRegKey = UniqueAny<HKEY, CloseRegKey>;

}  // namespace com
