/*
 * Moves numbers between a VARIANT's one-dimensional SAFEARRAY and plain arrays of doubles or
 * longs. Reading checks the array's shape and element type first, sizes the output, then converts
 * element by element under the array's lock. Writing chooses the element type from what the
 * VARIANT already holds, fills a new array, and touches the VARIANT only once that array is
 * complete. The exported overloads differ only in the number type, which selects VT_R8 or VT_I4.
 */
#include "scene/number_array.h"

#include "com/hr.h"
#include "com/unique_safearray.h"
#include "scene/transform_matrix.h"

#include <cstdint>
#include <new>
#include <type_traits>

namespace {

// Bytes per element of the accepted element types; 0 for any other.
size_t ElementSize(VARTYPE type) noexcept {
    switch (type) {
        case VT_I2: return sizeof(SHORT);
        case VT_I4: return sizeof(LONG);
        case VT_R4: return sizeof(FLOAT);
        case VT_R8: return sizeof(DOUBLE);
        case VT_UI1: return sizeof(BYTE);
        case VT_VARIANT: return sizeof(VARIANT);
        default: return 0;
    }
}

// Floating values bound for a long go through TruncateToLong: -2.7 gives -2, while 3e9 or a NaN
// gives LONG_MIN.
template <class T>
T Convert(double value) noexcept {
    if constexpr (std::is_same_v<T, long>) {
        return TruncateToLong(value);
    } else {
        return value;
    }
}

// One number of the given type at p; false for a type that is not a number.
template <class T>
bool ReadOne(VARTYPE type, const void* p, T* out) noexcept {
    switch (type) {
        case VT_I2: *out = static_cast<T>(*static_cast<const SHORT*>(p)); return true;
        case VT_I4: *out = static_cast<T>(*static_cast<const LONG*>(p)); return true;
        case VT_UI1: *out = static_cast<T>(*static_cast<const BYTE*>(p)); return true;
        case VT_R4: *out = Convert<T>(*static_cast<const FLOAT*>(p)); return true;
        case VT_R8: *out = Convert<T>(*static_cast<const DOUBLE*>(p)); return true;
        default: return false;
    }
}

// Declared ahead because Read calls it: lookup at instantiation would search only the argument
// types' namespaces, not this one.
template <class T>
HRESULT Convert(const BYTE* data, VARTYPE type, size_t size, std::vector<T>* out) noexcept;

template <class T>
HRESULT Read(const VARIANT* v, size_t fixed, std::vector<T>* out) {
    if (v == nullptr || !(v->vt & VT_ARRAY)) return E_INVALIDARG;
    SAFEARRAY* array = (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
    if (array == nullptr || SafeArrayGetDim(array) != 1) return E_INVALIDARG;
    // The count is upper bound minus lower bound plus one, which the array keeps as its element
    // count; it is taken in 64 bits so that nothing after it can overflow.
    const uint64_t count = array->rgsabound[0].cElements;
    // A fixed of 0 accepts any count, so an empty array then succeeds with an empty output.
    if (fixed != 0 && count != fixed) return E_INVALIDARG;
    const VARTYPE type = v->vt & VT_TYPEMASK;
    const size_t size = ElementSize(type);
    // The conversion loop steps by this size, so the array's own element size has to agree with
    // its type word.
    if (size == 0 || SafeArrayGetElemsize(array) != size) return E_INVALIDARG;
    try {
        // Sized before the lock, so a failed allocation leaves nothing to unlock; Convert takes
        // its element count from this size.
        out->assign(static_cast<size_t>(count), T{});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (count == 0) return S_OK;
    void* locked = nullptr;
    RETURN_IF_FAILED(SafeArrayAccessData(array, &locked));
    // The result is kept rather than returned at once, so that the array is unlocked on failure
    // too.
    const HRESULT hr = Convert(static_cast<const BYTE*>(locked), type, size, out);
    SafeArrayUnaccessData(array);
    return hr;
}

template <class T>
HRESULT Convert(const BYTE* data, VARTYPE type, size_t size, std::vector<T>* out) noexcept {
    for (size_t i = 0; i < out->size(); ++i) {
        const void* p = data + i * size;
        if (type == VT_VARIANT) {
            const VARIANT& element = *static_cast<const VARIANT*>(p);
            // The VARIANT's numeric members share one address, so the address of iVal serves each
            // type that ReadOne accepts. On failure the elements already converted stay in the
            // output and the rest stay 0.
            if (!ReadOne(element.vt, &element.iVal, &(*out)[i])) return E_INVALIDARG;
        } else if (!ReadOne(type, p, &(*out)[i])) {
            return E_INVALIDARG;
        }
    }
    return S_OK;
}

template <class T>
HRESULT Write(VARIANT* v, const T* values, size_t count) {
    if (v == nullptr) return E_POINTER;
    constexpr VARTYPE number = std::is_same_v<T, long> ? VARTYPE{VT_I4} : VARTYPE{VT_R8};
    const bool by_reference = (v->vt & VT_BYREF) && (v->vt & VT_ARRAY);
    // VT_ARRAY | VT_VARIANT is 0x200C, whose bits under 12 give 12, so VARIANT elements are
    // chosen; VT_ARRAY | VT_R8 is 0x2005, which gives 4, so the plain number type is.
    VARTYPE element = (v->vt == VT_EMPTY || (v->vt & 12) == 12) ? VARTYPE{VT_VARIANT} : number;
    if (by_reference) {
        const VARTYPE referenced = v->vt & VT_TYPEMASK;
        if (referenced != element) {
            if (referenced != VT_R8) return E_INVALIDARG;
            // Only longs get here, since doubles already have VT_R8 as their number type.
            element = VT_R8;
        }
        if (v->pparray == nullptr) return E_INVALIDARG;
    }
    // SafeArrayCreateVector takes a 32-bit count, which a larger size_t would wrap.
    if (count > 0xFFFFFFFFu) return E_INVALIDARG;
    com::UniqueSafeArray array(SafeArrayCreateVector(element, 0, static_cast<ULONG>(count)));
    RETURN_IF_NULL_ALLOC(array.Get());
    if (count > 0) {
        void* data = nullptr;
        RETURN_IF_FAILED(SafeArrayAccessData(array.Get(), &data));
        for (size_t i = 0; i < count; ++i) {
            if (element == VT_VARIANT) {
                VARIANT& e = static_cast<VARIANT*>(data)[i];
                e.vt = number;
                if constexpr (std::is_same_v<T, long>) {
                    e.lVal = values[i];
                } else {
                    e.dblVal = values[i];
                }
            } else if (element == VT_R8) {
                static_cast<DOUBLE*>(data)[i] = static_cast<double>(values[i]);
            } else {
                static_cast<LONG*>(data)[i] = static_cast<LONG>(values[i]);
            }
        }
        RETURN_IF_FAILED(SafeArrayUnaccessData(array.Get()));
    }
    if (by_reference) {
        // If the old array cannot be destroyed, for instance because it is locked, this returns
        // before the reference is overwritten, and the new array is freed by its holder.
        if (*v->pparray != nullptr) RETURN_IF_FAILED(SafeArrayDestroy(*v->pparray));
        *v->pparray = array.Release();
        return S_OK;
    }
    // Clearing releases the old content and can fail on a locked array, so the type word and
    // pointer are set only afterwards.
    RETURN_IF_FAILED(VariantClear(v));
    v->vt = VT_ARRAY | element;
    v->parray = array.Release();
    return S_OK;
}

}  // namespace

HRESULT ReadNumberArray(const VARIANT* v, size_t fixed, std::vector<double>* out) { return Read(v, fixed, out); }
HRESULT ReadNumberArray(const VARIANT* v, size_t fixed, std::vector<long>* out) { return Read(v, fixed, out); }
HRESULT WriteNumberArray(VARIANT* v, const double* values, size_t count) { return Write(v, values, count); }
HRESULT WriteNumberArray(VARIANT* v, const long* values, size_t count) { return Write(v, values, count); }
