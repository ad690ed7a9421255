// Early-return helpers for HRESULT code. Each argument is evaluated exactly once.
#pragma once

#include <windows.h>

#define RETURN_IF_FAILED(expr)                     \
    do {                                           \
        const HRESULT hr_returned_ = (expr);       \
        if (FAILED(hr_returned_)) return hr_returned_; \
    } while (0)

#define RETURN_HR_IF(hr, cond)                     \
    do {                                           \
        const HRESULT hr_chosen_ = (hr);           \
        if (cond) return hr_chosen_;               \
    } while (0)

#define RETURN_HR_IF_NULL(hr, ptr)                 \
    do {                                           \
        const HRESULT hr_chosen_ = (hr);           \
        if ((ptr) == nullptr) return hr_chosen_;   \
    } while (0)

#define RETURN_IF_NULL_ALLOC(ptr)                  \
    do {                                           \
        if ((ptr) == nullptr) return E_OUTOFMEMORY; \
    } while (0)

namespace com {

// Turns the exception in flight into an HRESULT. Every COM method whose body can throw
// (the standard library's allocations) ends in `catch (...) { return com::CaughtHr(); }`.
HRESULT CaughtHr() noexcept;

}  // namespace com
