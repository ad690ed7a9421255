// Owner of one global memory block (freed with GlobalFree), and a scope that keeps it locked.
#pragma once

#include "com/unique_any.h"

#include <windows.h>

namespace com {

struct FreeGlobal {
    void operator()(HGLOBAL h) const noexcept { GlobalFree(h); }
};

using UniqueHGlobal = UniqueAny<HGLOBAL, FreeGlobal>;

// Locks a global block for the life of the scope; Data() is null when the lock failed.
class GlobalLockScope {
public:
    explicit GlobalLockScope(HGLOBAL h) noexcept : handle_(h), data_(h ? GlobalLock(h) : nullptr) {}
    GlobalLockScope(const GlobalLockScope&) = delete;
    GlobalLockScope& operator=(const GlobalLockScope&) = delete;
    ~GlobalLockScope() {
        if (data_) GlobalUnlock(handle_);
    }

    void* Data() const noexcept { return data_; }
    SIZE_T Size() const noexcept { return data_ ? GlobalSize(handle_) : 0; }

private:
    HGLOBAL handle_;
    void* data_;
};

}  // namespace com
