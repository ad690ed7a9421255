// UniqueAny<Handle, Close>: the one owner of a platform handle that every owner in com/ is an
// alias of. Close is a function object type; Close()(handle) frees a non-null handle. Move-only;
// Release() hands the handle to a caller, Receive() frees the current one and gives the slot
// for an out parameter.
#pragma once

#include <utility>

namespace com {

template <class Handle, class Close>
class UniqueAny {
public:
    UniqueAny() = default;
    // Takes ownership of h.
    explicit UniqueAny(Handle h) noexcept : value_(h) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : value_(other.Release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    ~UniqueAny() { Reset(); }

    Handle Get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Handle{}; }

    // Frees the handle held, unless it is h, and takes h.
    void Reset(Handle h = Handle{}) noexcept {
        if (value_ != Handle{} && value_ != h) Close()(value_);
        value_ = h;
    }
    Handle* Receive() noexcept {
        Reset();
        return &value_;
    }
    [[nodiscard]] Handle Release() noexcept { return std::exchange(value_, Handle{}); }

private:
    Handle value_{};
};

}  // namespace com
