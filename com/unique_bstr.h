// Owner of one BSTR. Move-only; Release() hands the string to a caller.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace com {

class UniqueBstr {
public:
    UniqueBstr() = default;
    // Takes ownership of s.
    explicit UniqueBstr(BSTR s) noexcept : value_(s) {}
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    UniqueBstr(UniqueBstr&& other) noexcept : value_(other.Release()) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    ~UniqueBstr() { SysFreeString(value_); }

    // A copy of text (up to its terminating NUL); null when allocation fails.
    static UniqueBstr Copy(const wchar_t* text) noexcept { return UniqueBstr(SysAllocString(text)); }
    // A copy of a BSTR including embedded NULs; a null source gives a null string.
    static UniqueBstr CopyBstr(BSTR s) noexcept {
        return UniqueBstr(s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr);
    }

    BSTR Get() const noexcept { return value_; }
    UINT Length() const noexcept { return SysStringLen(value_); }
    explicit operator bool() const noexcept { return value_ != nullptr; }

    void Reset(BSTR s = nullptr) noexcept {
        if (s != value_) SysFreeString(value_);
        value_ = s;
    }
    // Frees the current string and returns the slot for an out parameter.
    BSTR* Receive() noexcept {
        Reset();
        return &value_;
    }
    [[nodiscard]] BSTR Release() noexcept { return std::exchange(value_, nullptr); }

private:
    BSTR value_ = nullptr;
};

}  // namespace com
