/*
 * Maps a root number to a registry hive and opens keys below it through registry::OpenKeyObject;
 * put_Root affects later OpenKey calls only.
 */
#include "components/registry/kq_registry.h"

#include "components/registry/registry_key.h"

#include <string>

STDMETHODIMP CKqRegistry::put_Root(long root) {
    switch (root) {
        case 1: root_ = HKEY_CURRENT_USER; root_prefix_ = L""; return S_OK;
        case 2: root_ = HKEY_USERS; root_prefix_ = L".DEFAULT\\"; return S_OK;
        case 16: root_ = HKEY_LOCAL_MACHINE; root_prefix_ = L""; return S_OK;
        default: return E_INVALIDARG;
    }
}

STDMETHODIMP CKqRegistry::put_Flags(long flags) {
    flags_ = flags;
    return S_OK;
}

STDMETHODIMP CKqRegistry::OpenKey(BSTR path, long mode, IDispatch** key) {
    try {
        const std::wstring name = path ? std::wstring(path, SysStringLen(path)) : std::wstring();
        // The prefix goes into the path opened but not into the object's name: with root 2,
        // Software opens .DEFAULT\Software and is named Software.
        const std::wstring full = root_prefix_ + name;
        return registry::OpenKeyObject(root_, full.c_str(), mode, name, key);
    } catch (...) {
        return com::CaughtHr();
    }
}
