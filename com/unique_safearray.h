// Owner of one SAFEARRAY, and a scope that keeps its data locked.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace com {

class UniqueSafeArray {
public:
    UniqueSafeArray() = default;
    // Takes ownership of a.
    explicit UniqueSafeArray(SAFEARRAY* a) noexcept : value_(a) {}
    UniqueSafeArray(const UniqueSafeArray&) = delete;
    UniqueSafeArray& operator=(const UniqueSafeArray&) = delete;
    UniqueSafeArray(UniqueSafeArray&& other) noexcept : value_(other.Release()) {}
    UniqueSafeArray& operator=(UniqueSafeArray&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    ~UniqueSafeArray() { Reset(); }

    SAFEARRAY* Get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    void Reset(SAFEARRAY* a = nullptr) noexcept {
        if (value_ && value_ != a) SafeArrayDestroy(value_);
        value_ = a;
    }
    SAFEARRAY** Receive() noexcept {
        Reset();
        return &value_;
    }
    [[nodiscard]] SAFEARRAY* Release() noexcept { return std::exchange(value_, nullptr); }

private:
    SAFEARRAY* value_ = nullptr;
};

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
