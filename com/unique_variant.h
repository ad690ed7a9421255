// Owner of one VARIANT: cleared on destruction. Move-only.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <utility>

namespace com {

class UniqueVariant {
public:
    UniqueVariant() noexcept { VariantInit(&value_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    UniqueVariant(UniqueVariant&& other) noexcept {
        value_ = other.value_;
        VariantInit(&other.value_);
    }
    UniqueVariant& operator=(UniqueVariant&& other) noexcept {
        if (this != &other) {
            VariantClear(&value_);
            value_ = other.value_;
            VariantInit(&other.value_);
        }
        return *this;
    }
    ~UniqueVariant() { VariantClear(&value_); }

    // The one reader that follows a by-reference VARIANT: *out receives a copy of the value
    // source refers to, or of source itself when it is no reference (VariantCopyInd's copy,
    // which follows one VT_BYREF | VT_VARIANT level as well). E_INVALIDARG for a reference
    // whose pointer is null, which VariantCopyInd would follow; its failure otherwise.
    static HRESULT CopyIndirect(const VARIANT& source, UniqueVariant* out) noexcept {
        if (RefersToNothing(source)) return E_INVALIDARG;
        UniqueVariant copy;
        const HRESULT hr = VariantCopyInd(copy.Ptr(), const_cast<VARIANT*>(&source));
        if (FAILED(hr)) return hr;
        *out = std::move(copy);
        return S_OK;
    }

    // Whether source is a reference whose pointer is null, or a reference to a VARIANT that is one.
    static bool RefersToNothing(const VARIANT& source) noexcept {
        if ((source.vt & VT_BYREF) == 0) return false;
        if (source.byref == nullptr) return true;
        return source.vt == (VT_BYREF | VT_VARIANT) && (source.pvarVal->vt & VT_BYREF) != 0 &&
               source.pvarVal->byref == nullptr;
    }

    static UniqueVariant FromLong(LONG v) noexcept {
        UniqueVariant r;
        r.value_.vt = VT_I4;
        r.value_.lVal = v;
        return r;
    }
    static UniqueVariant FromDouble(double v) noexcept {
        UniqueVariant r;
        r.value_.vt = VT_R8;
        r.value_.dblVal = v;
        return r;
    }
    static UniqueVariant FromBool(bool v) noexcept {
        UniqueVariant r;
        r.value_.vt = VT_BOOL;
        r.value_.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    // Takes ownership of s (VT_BSTR).
    static UniqueVariant FromBstr(BSTR s) noexcept {
        UniqueVariant r;
        r.value_.vt = VT_BSTR;
        r.value_.bstrVal = s;
        return r;
    }
    // VT_BSTR holding a copy of text; VT_EMPTY when allocation fails.
    static UniqueVariant FromString(const wchar_t* text) noexcept {
        BSTR s = SysAllocString(text);
        return s ? FromBstr(s) : UniqueVariant();
    }
    // Adds a reference to p (VT_DISPATCH).
    static UniqueVariant FromDispatch(IDispatch* p) noexcept {
        UniqueVariant r;
        r.value_.vt = VT_DISPATCH;
        r.value_.pdispVal = p;
        if (p) p->AddRef();
        return r;
    }

    const VARIANT& Get() const noexcept { return value_; }
    VARIANT* Ptr() noexcept { return &value_; }
    VARTYPE Type() const noexcept { return value_.vt; }

    void Reset() noexcept { VariantClear(&value_); }
    // Clears the value and returns the slot for an out parameter.
    VARIANT* Receive() noexcept {
        VariantClear(&value_);
        return &value_;
    }
    // Hands the value to the caller (whose VARIANT must be empty or cleared) and empties this.
    void Release(VARIANT* out) noexcept {
        *out = value_;
        VariantInit(&value_);
    }

private:
    VARIANT value_;
};

}  // namespace com
