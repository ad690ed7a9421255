// Owner of one GDI object (bitmap, palette, pen, brush, font, region). Move-only; Release()
// hands the object to a caller.
#pragma once

#include <windows.h>

#include <utility>

namespace com {

template <class H>
class UniqueGdiObj {
public:
    UniqueGdiObj() = default;
    // Takes ownership of h.
    explicit UniqueGdiObj(H h) noexcept : value_(h) {}
    UniqueGdiObj(const UniqueGdiObj&) = delete;
    UniqueGdiObj& operator=(const UniqueGdiObj&) = delete;
    UniqueGdiObj(UniqueGdiObj&& other) noexcept : value_(other.Release()) {}
    UniqueGdiObj& operator=(UniqueGdiObj&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    ~UniqueGdiObj() { Reset(); }

    H Get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    void Reset(H h = nullptr) noexcept {
        if (value_ && value_ != h) DeleteObject(value_);
        value_ = h;
    }
    [[nodiscard]] H Release() noexcept { return std::exchange(value_, nullptr); }

private:
    H value_ = nullptr;
};

}  // namespace com
