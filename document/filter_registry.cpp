/*
 * Opens registry keys through a COM component, walks what lies below them and reads single values
 * out of attribute bags. A caller goes from OpenRegistry through OpenKey to EnumerateKey, then
 * calls NextItem until it returns false. Output pointers are reset on entry, so a failed call
 * leaves no pointer from an earlier one.
 */
#include "document/filter_registry.h"

#include "com/hr.h"
#include "com/unique_bstr.h"
#include "com/unique_variant.h"

namespace filters {

using Microsoft::WRL::ComPtr;

namespace {

// Parent is IKqRegistry or IKqRegistryKey: both open by name and mode.
template <class Parent>
HRESULT OpenKeyOn(Parent* parent, const wchar_t* path, long mode, ComPtr<IKqRegistryKey>& key) {
    key.Reset();
    com::UniqueBstr text = com::UniqueBstr::Copy(path);
    RETURN_IF_NULL_ALLOC(text.Get());
    ComPtr<IDispatch> object;
    RETURN_IF_FAILED(parent->OpenKey(text.Get(), mode, &object));
    // Success without an object becomes E_FAIL, because As would call through the null pointer.
    RETURN_HR_IF_NULL(E_FAIL, object.Get());
    return object.As(&key);
}

}  // namespace

HRESULT OpenRegistry(long root, ComPtr<IKqRegistry>& registry) {
    registry.Reset();
    RETURN_IF_FAILED(CoCreateInstance(CLSID_KqRegistry, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&registry)));
    // From here on a failure leaves the created component in registry, so callers must go by the
    // HRESULT, not by a non-null pointer.
    RETURN_IF_FAILED(registry->put_Flags(-1));
    return registry->put_Root(root);
}

HRESULT OpenKey(IKqRegistry* registry, const wchar_t* path, long mode, ComPtr<IKqRegistryKey>& key) {
    return OpenKeyOn(registry, path, mode, key);
}

HRESULT OpenKey(IKqRegistryKey* parent, const wchar_t* name, long mode, ComPtr<IKqRegistryKey>& key) {
    return OpenKeyOn(parent, name, mode, key);
}

HRESULT EnumerateKey(IKqRegistryKey* key, long type, ComPtr<IEnumVARIANT>& items) {
    items.Reset();
    // The type is a property of the key, so it is put before the enumerator is requested.
    RETURN_IF_FAILED(key->put_EnumType(type));
    ComPtr<IUnknown> unknown;
    RETURN_IF_FAILED(key->get__NewEnum(&unknown));
    RETURN_HR_IF_NULL(E_FAIL, unknown.Get());
    return unknown.As(&items);
}

bool NextItem(IEnumVARIANT* items, ComPtr<IDispatch>& item) {
    item.Reset();
    for (;;) {
        com::UniqueVariant v;
        ULONG fetched = 0;
        // A failing Next ends the walk just as the end of the items does; callers cannot tell the
        // two apart.
        if (items->Next(1, v.Receive(), &fetched) != S_OK) return false;
        if (v.Type() == VT_DISPATCH && v.Get().pdispVal) {
            item = v.Get().pdispVal;
            return true;
        }
    }
}

com::UniqueVariant ValueOf(IKqAttribute* bag, const wchar_t* name, HRESULT* hr) {
    com::UniqueVariant value;
    com::UniqueBstr key = com::UniqueBstr::Copy(name);
    const HRESULT result = key ? bag->GetAttribute(key.Get(), nullptr, value.Ptr()) : E_OUTOFMEMORY;
    if (hr) *hr = result;
    if (FAILED(result)) value.Reset();
    return value;
}

}  // namespace filters
