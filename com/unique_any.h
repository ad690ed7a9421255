// UniqueAny<Handle, Close>: the one owner of a platform handle that every owner in com/ is an
// alias of. Close is a function object; close(handle) frees a non-null handle. A closer may
// carry state that the free needs (the window of a ReleaseDC, the device context and the object
// a selection replaced): it is given with the handle and moves with it. A stateless closer takes
// no room. Move-only; Release() hands the handle to a caller, Receive() frees the current one
// and gives the slot for an out parameter.
#pragma once

#include <utility>

namespace com {

template <class Handle, class Close>
class UniqueAny {
public:
    UniqueAny() = default;
    // Takes ownership of h, to be freed by close.
    explicit UniqueAny(Handle h, Close close = Close()) noexcept : value_(h), close_(std::move(close)) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : value_(std::exchange(other.value_, Handle{})), close_(other.close_) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) {
            Reset();
            value_ = std::exchange(other.value_, Handle{});
            close_ = other.close_;
        }
        return *this;
    }
    ~UniqueAny() { Reset(); }

    Handle Get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Handle{}; }
    // The closer's state, as the free will use it.
    const Close& Closer() const noexcept { return close_; }

    // Frees the handle held, unless it is h, and takes h; the closer stays.
    void Reset(Handle h = Handle{}) noexcept {
        if (value_ != Handle{} && value_ != h) close_(value_);
        value_ = h;
    }
    // Frees the handle held, unless it is h, and takes h with the closer that will free it.
    void Reset(Handle h, Close close) noexcept {
        Reset(h);
        close_ = std::move(close);
    }
    Handle* Receive() noexcept {
        Reset();
        return &value_;
    }
    [[nodiscard]] Handle Release() noexcept { return std::exchange(value_, Handle{}); }

private:
    Handle value_{};
    [[no_unique_address]] Close close_{};
};

}  // namespace com
