// The numbered items of the clipping and lighting objects (planes 0 to 5, lights 0 to 7): a
// setter applies to item n, or to every item for a negative n; a number beyond the last is
// refused. Getters take one valid number.
#pragma once

#include <windows.h>

#include <array>

// Runs set(item) on item n, or on every item for a negative n. E_INVALIDARG for n past the
// last item; else S_FALSE when any set answered S_FALSE, else S_OK.
template <class T, size_t N, class Set>
HRESULT SetIndexed(std::array<T, N>& items, long n, Set set) noexcept {
    if (n >= static_cast<long>(N)) return E_INVALIDARG;
    HRESULT result = S_OK;
    for (long i = n < 0 ? 0 : n; i < (n < 0 ? static_cast<long>(N) : n + 1); ++i) {
        if (set(items[i]) == S_FALSE) result = S_FALSE;
    }
    return result;
}

// True for a number of one item.
template <size_t N>
constexpr bool ValidIndex(long n) noexcept {
    return n >= 0 && n < static_cast<long>(N);
}

// Holds value to [low, high] (a NaN to high); S_FALSE when it had to be held.
inline HRESULT Clamp(double& value, double low, double high) noexcept {
    if (value >= low && value <= high) return S_OK;
    value = value < low ? low : high;
    return S_FALSE;
}
