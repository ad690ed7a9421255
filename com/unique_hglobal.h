// Owner of one global memory block, and a scope that keeps it locked.
#pragma once

#include <windows.h>

#include <utility>

namespace com {

class UniqueHGlobal {
public:
    UniqueHGlobal() = default;
    // Takes ownership of h.
    explicit UniqueHGlobal(HGLOBAL h) noexcept : value_(h) {}
    UniqueHGlobal(const UniqueHGlobal&) = delete;
    UniqueHGlobal& operator=(const UniqueHGlobal&) = delete;
    UniqueHGlobal(UniqueHGlobal&& other) noexcept : value_(other.Release()) {}
    UniqueHGlobal& operator=(UniqueHGlobal&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    ~UniqueHGlobal() { Reset(); }

    HGLOBAL Get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    void Reset(HGLOBAL h = nullptr) noexcept {
        if (value_ && value_ != h) GlobalFree(value_);
        value_ = h;
    }
    [[nodiscard]] HGLOBAL Release() noexcept { return std::exchange(value_, nullptr); }

private:
    HGLOBAL value_ = nullptr;
};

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
