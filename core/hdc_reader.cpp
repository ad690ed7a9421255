/*
 * Turns an attribute's integer variant into a device context handle; ReadDrawHdc adds the stricter
 * rule for drawing on top of ReadHdcAttribute.
 */
#include "core/hdc_reader.h"

#include "com/hr.h"
#include "com/in_bstr.h"

#include <cstdint>

HRESULT ReadHdcAttribute(const CAttribute& bag, const wchar_t* name, IKqAttribute* other, HDC* hdc) {
    RETURN_HR_IF_NULL(E_POINTER, hdc);
    com::UniqueVariant value;
    if (other) {
        // The interface takes a BSTR, so the name is copied for it; the bag takes the wide string
        // as it is.
        const com::InBstr bstr(name);
        RETURN_IF_NULL_ALLOC(bstr.Get());
        RETURN_IF_FAILED(other->GetAttribute(bstr.Get(), nullptr, value.Ptr()));
    } else {
        RETURN_IF_FAILED(bag.GetAttribute(name, nullptr, value.Ptr()));
    }
    int64_t handle = 0;
    switch (value.Type()) {
        case VT_I4: handle = value.Get().lVal; break;
        case VT_I2: handle = value.Get().iVal; break;
        case VT_UI1: handle = value.Get().bVal; break;
        case VT_I8: handle = value.Get().llVal; break;
        case VT_UI8: handle = static_cast<int64_t>(value.Get().ullVal); break;
        default: return E_FAIL;
    }
    *hdc = reinterpret_cast<HDC>(static_cast<intptr_t>(handle));
    return S_OK;
}

HRESULT ReadDrawHdc(const CAttribute& bag, IKqAttribute* other, HDC* hdc) {
    RETURN_HR_IF_NULL(E_POINTER, hdc);
    HDC read = nullptr;
    // Reading into a local keeps *hdc untouched even for a stored 0, which ReadHdcAttribute itself
    // accepts and would write.
    RETURN_HR_IF(E_INVALIDARG, FAILED(ReadHdcAttribute(bag, L"HDC", other, &read)) || read == nullptr);
    *hdc = read;
    return S_OK;
}
