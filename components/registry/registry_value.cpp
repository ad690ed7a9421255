/*
 * Reads one registry value into a COM object that keeps its name and data. NewValue creates the
 * object and calls Init, which fetches type and bytes and lets ToVariant choose the VARIANT form;
 * the getters then hand out copies, so later changes in the registry do not show.
 */
#include "components/registry/registry_value.h"

#include <wrl/client.h>

#include <vector>

namespace registry {

namespace {

// The data of one value as a VARIANT.
HRESULT ToVariant(DWORD type, const std::vector<BYTE>& data, VARIANT* out) {
    VariantInit(out);
    switch (type) {
        case REG_DWORD: {
            DWORD value = 0;
            // Data shorter than the type needs is not read at all and gives 0.
            if (data.size() >= sizeof(value)) memcpy(&value, data.data(), sizeof(value));
            out->vt = VT_I4;
            // The bits are kept, so 0xFFFFFFFF comes out as -1.
            out->lVal = static_cast<LONG>(value);
            return S_OK;
        }
        case REG_QWORD: {
            LONGLONG value = 0;
            if (data.size() >= sizeof(value)) memcpy(&value, data.data(), sizeof(value));
            out->vt = VT_I8;
            out->llVal = value;
            return S_OK;
        }
        case REG_SZ:
        case REG_EXPAND_SZ: {
            // The stored text may lack its terminator, or carry several.
            size_t chars = data.size() / sizeof(wchar_t);
            // The length stops at the first NUL: the four characters a, b, NUL, NUL give "ab". An
            // odd last byte was already dropped by the division. Environment references in
            // REG_EXPAND_SZ text stay unexpanded.
            const auto* text = reinterpret_cast<const wchar_t*>(data.data());
            size_t length = 0;
            while (length < chars && text[length] != L'\0') ++length;
            out->bstrVal = SysAllocStringLen(text, static_cast<UINT>(length));
            RETURN_IF_NULL_ALLOC(out->bstrVal);
            // Set after the allocation check, so that a failure leaves out as a valid VT_EMPTY.
            out->vt = VT_BSTR;
            return S_OK;
        }
        default: {
            // Other types, REG_MULTI_SZ among them, come out as raw bytes; no data gives an array
            // of zero elements.
            SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(data.size()));
            RETURN_IF_NULL_ALLOC(array);
            if (!data.empty()) memcpy(array->pvData, data.data(), data.size());
            out->vt = VT_ARRAY | VT_UI1;
            out->parray = array;
            return S_OK;
        }
    }
}

}  // namespace

HRESULT NewValue(HKEY key, const std::wstring& name, IDispatch** out) {
    CKqRegistryValue* object = nullptr;
    Microsoft::WRL::ComPtr<IKqRegistryValue> holder;
    RETURN_IF_FAILED((com::CreateInternal<CKqRegistryValue, IKqRegistryValue>(holder.GetAddressOf(), &object)));
    // If Init fails, holder releases the new object and *out is left untouched.
    RETURN_IF_FAILED(object->Init(key, name));
    *out = holder.Detach();
    return S_OK;
}

}  // namespace registry

HRESULT CKqRegistryValue::Init(HKEY key, const std::wstring& name) {
    try {
        name_ = name;
        DWORD type = 0;
        DWORD size = 0;
        // The first query asks for the size alone; a missing value ends here.
        RETURN_IF_FAILED(registry::FromWin32(RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size)));
        std::vector<BYTE> data(size);
        RETURN_IF_FAILED(registry::FromWin32(
            RegQueryValueExW(key, name.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(), &size)));
        // The value may have shrunk between the two queries, so the buffer is cut to what the
        // second one returned.
        data.resize(size);
        return registry::ToVariant(type, data, value_.Receive());
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqRegistryValue::get_Name(BSTR* name) {
    RETURN_HR_IF_NULL(E_POINTER, name);
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    RETURN_IF_NULL_ALLOC(*name);
    return S_OK;
}

STDMETHODIMP CKqRegistryValue::get_Value(VARIANT* value) {
    RETURN_HR_IF_NULL(E_POINTER, value);
    // The caller's VARIANT may hold garbage, which VariantCopy would otherwise try to clear.
    VariantInit(value);
    return VariantCopy(value, const_cast<VARIANT*>(&value_.Get()));
}
