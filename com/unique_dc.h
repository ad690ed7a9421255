// Owner of a device context made by CreateCompatibleDC or CreateDC (freed with DeleteDC).
#pragma once

#include <windows.h>

#include <utility>

namespace com {

class UniqueDC {
public:
    UniqueDC() = default;
    // Takes ownership of dc.
    explicit UniqueDC(HDC dc) noexcept : value_(dc) {}
    UniqueDC(const UniqueDC&) = delete;
    UniqueDC& operator=(const UniqueDC&) = delete;
    UniqueDC(UniqueDC&& other) noexcept : value_(other.Release()) {}
    UniqueDC& operator=(UniqueDC&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    ~UniqueDC() { Reset(); }

    HDC Get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    void Reset(HDC dc = nullptr) noexcept {
        if (value_ && value_ != dc) DeleteDC(value_);
        value_ = dc;
    }
    [[nodiscard]] HDC Release() noexcept { return std::exchange(value_, nullptr); }

private:
    HDC value_ = nullptr;
};

}  // namespace com
