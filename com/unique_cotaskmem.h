// Owner of one block of COM task memory (freed with CoTaskMemFree), such as the name a Stat
// hands out or the array of a CAUUID.
#pragma once

#include "com/unique_any.h"

#include <windows.h>
#include <objbase.h>

namespace com {

struct FreeTaskMemory {
    void operator()(void* p) const noexcept { CoTaskMemFree(p); }
};

template <class T>
using UniqueCoTaskMem = UniqueAny<T*, FreeTaskMemory>;

}  // namespace com
