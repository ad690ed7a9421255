// Owner of one global memory block (freed with GlobalFree), and a scope that keeps it locked.
#pragma once

#include "com/unique_any.h"

#include <windows.h>

namespace com {

struct FreeGlobal {
    void operator()(HGLOBAL h) const noexcept { GlobalFree(h); }
};

using UniqueHGlobal = UniqueAny<HGLOBAL, FreeGlobal>;

struct UnlockGlobal {
    HGLOBAL handle = nullptr;
    void operator()(void*) const noexcept { GlobalUnlock(handle); }
};

// Locks a global block for the life of the scope: an owner of the locked data whose closer
// carries the block. Data() is null when the lock failed; the block itself is not owned.
class GlobalLockScope : public UniqueAny<void*, UnlockGlobal> {
public:
    explicit GlobalLockScope(HGLOBAL h) noexcept : UniqueAny(h ? GlobalLock(h) : nullptr, UnlockGlobal{h}) {}

    void* Data() const noexcept { return Get(); }
    SIZE_T Size() const noexcept { return Get() ? GlobalSize(Closer().handle) : 0; }
};

}  // namespace com
