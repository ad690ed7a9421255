// Owner of one SAFEARRAY (freed with SafeArrayDestroy), and a scope that keeps its data locked.
#pragma once

#include "com/unique_any.h"

#include <windows.h>
#include <oleauto.h>

namespace com {

struct DestroySafeArray {
    void operator()(SAFEARRAY* a) const noexcept { SafeArrayDestroy(a); }
};

using UniqueSafeArray = UniqueAny<SAFEARRAY*, DestroySafeArray>;

// Locks an array's data for the life of the scope; Ok() tells whether the lock was taken.
class SafeArrayLockScope {
public:
    explicit SafeArrayLockScope(SAFEARRAY* a) noexcept : array_(a), hr_(a ? ::SafeArrayLock(a) : E_INVALIDARG) {}
    SafeArrayLockScope(const SafeArrayLockScope&) = delete;
    SafeArrayLockScope& operator=(const SafeArrayLockScope&) = delete;
    ~SafeArrayLockScope() {
        if (SUCCEEDED(hr_)) SafeArrayUnlock(array_);
    }

    HRESULT Result() const noexcept { return hr_; }
    bool Ok() const noexcept { return SUCCEEDED(hr_); }
    void* Data() const noexcept { return Ok() ? array_->pvData : nullptr; }

private:
    SAFEARRAY* array_;
    HRESULT hr_;
};

}  // namespace com
