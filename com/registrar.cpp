#include "com/registrar.h"

#include "com/hr.h"
#include "com/module.h"
#include "com/unique_reg_key.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <string>

namespace com {

namespace {

// Gives the braced form, 38 characters plus the NUL, so 40 is enough for any GUID.
std::wstring GuidText(const GUID& guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

HRESULT FromWin32(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// Sets the default value (name null) or a named string value of key\subkey, creating the key.
HRESULT SetString(HKEY root, const std::wstring& subkey, const wchar_t* name, const std::wstring& value) {
    UniqueRegKey key;
    RETURN_IF_FAILED(
        FromWin32(RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Receive(), nullptr)));
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return FromWin32(
        RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes));
}

HRESULT CreateKey(HKEY root, const std::wstring& subkey) {
    UniqueRegKey key;
    return FromWin32(
        RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Receive(), nullptr));
}

// Removes a key with everything below it; a key that is not there is not an error.
HRESULT DeleteTree(HKEY root, const std::wstring& subkey) {
    const LSTATUS status = RegDeleteTreeW(root, subkey.c_str());
    // Lets registration clear a class that was never registered, and lets unregistration run
    // twice.
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return S_OK;
    return FromWin32(status);
}

bool TypeLibRegistered(const TLIBATTR& attr) {
    wchar_t version[32];
    wsprintfW(version, L"\\%x.%x", attr.wMajorVerNum, attr.wMinorVerNum);
    const std::wstring path = L"TypeLib\\" + GuidText(attr.guid) + version;
    UniqueRegKey key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

struct ClassKeys {
    std::wstring prog_id;
    std::wstring independent_prog_id;
    std::wstring description;
    std::wstring clsid_key;
    std::wstring clsid_text;
};

// For the name KqDocument: prog_id is Morvelane.KqDocument.1, independent_prog_id is
// Morvelane.KqDocument and description is "KqDocument Class". entry.clsid is dereferenced, so it
// must not be null.
ClassKeys KeysOf(const ObjectMapEntry& entry) {
    ClassKeys keys;
    keys.independent_prog_id = std::wstring(kProgIdPrefix) + L"." + entry.name;
    keys.prog_id = keys.independent_prog_id + L".1";
    keys.description = std::wstring(entry.name) + L" Class";
    keys.clsid_text = GuidText(*entry.clsid);
    keys.clsid_key = L"CLSID\\" + keys.clsid_text;
    return keys;
}

HRESULT RegisterClassKeys(const ObjectMapEntry& entry) {
    const ClassKeys k = KeysOf(entry);
    RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, k.prog_id, nullptr, k.description));
    RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, k.prog_id + L"\\CLSID", nullptr, k.clsid_text));
    RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, k.independent_prog_id, nullptr, k.description));
    RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, k.independent_prog_id + L"\\CLSID", nullptr, k.clsid_text));
    RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, k.independent_prog_id + L"\\CurVer", nullptr, k.prog_id));
    // Must come before the CLSID writes below: it drops subkeys left by an earlier registration,
    // and placed later it would drop the new ones. The ProgID keys above are overwritten in place
    // instead.
    RETURN_IF_FAILED(DeleteTree(HKEY_CLASSES_ROOT, k.clsid_key));
    RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, k.clsid_key, nullptr, k.description));
    RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, k.clsid_key + L"\\ProgID", nullptr, k.prog_id));
    RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, k.clsid_key + L"\\VersionIndependentProgID", nullptr,
                               k.independent_prog_id));
    RETURN_IF_FAILED(CreateKey(HKEY_CLASSES_ROOT, k.clsid_key + L"\\Programmable"));
    RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, k.clsid_key + L"\\InprocServer32", nullptr, Module::Path()));
    RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, k.clsid_key + L"\\InprocServer32", L"ThreadingModel",
                               L"Apartment"));
    return SetString(HKEY_CLASSES_ROOT, k.clsid_key + L"\\TypeLib", nullptr, GuidText(Module::LibId()));
}

HRESULT UnregisterClassKeys(const ObjectMapEntry& entry) {
    const ClassKeys k = KeysOf(entry);
    RETURN_IF_FAILED(DeleteTree(HKEY_CLASSES_ROOT, k.prog_id));
    RETURN_IF_FAILED(DeleteTree(HKEY_CLASSES_ROOT, k.independent_prog_id));
    return DeleteTree(HKEY_CLASSES_ROOT, k.clsid_key);
}

}  // namespace

HRESULT RegisterModuleClass(REFCLSID clsid, const wchar_t* prog_id, const wchar_t* description,
                            const GUID* libid) noexcept {
    try {
        const std::wstring id = GuidText(clsid);
        const std::wstring key = L"CLSID\\" + id;
        RETURN_IF_FAILED(DeleteTree(HKEY_CLASSES_ROOT, key));
        RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, key, nullptr, description));
        RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr, Module::Path()));
        RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel", L"Apartment"));
        RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, key + L"\\ProgID", nullptr, prog_id));
        if (libid) RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, key + L"\\TypeLib", nullptr, GuidText(*libid)));
        RETURN_IF_FAILED(SetString(HKEY_CLASSES_ROOT, prog_id, nullptr, description));
        return SetString(HKEY_CLASSES_ROOT, std::wstring(prog_id) + L"\\CLSID", nullptr, id);
    } catch (...) {
        return CaughtHr();
    }
}

HRESULT UnregisterModuleClass(REFCLSID clsid, const wchar_t* prog_id) noexcept {
    try {
        RETURN_IF_FAILED(DeleteTree(HKEY_CLASSES_ROOT, prog_id));
        return DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + GuidText(clsid));
    } catch (...) {
        return CaughtHr();
    }
}

HRESULT RegisterServer() noexcept {
    try {
        for (size_t i = 0; i < Module::MapSize(); ++i) RETURN_IF_FAILED(RegisterClassKeys(Module::Map()[i]));
        Microsoft::WRL::ComPtr<ITypeLib> lib;
        RETURN_IF_FAILED(Module::TypeLib(&lib));
        return RegisterTypeLib(lib.Get(), const_cast<LPOLESTR>(Module::Path()), nullptr);
    } catch (...) {
        return CaughtHr();
    }
}

HRESULT UnregisterServer() noexcept {
    try {
        for (size_t i = 0; i < Module::MapSize(); ++i) RETURN_IF_FAILED(UnregisterClassKeys(Module::Map()[i]));
        Microsoft::WRL::ComPtr<ITypeLib> lib;
        RETURN_IF_FAILED(Module::TypeLib(&lib));
        TLIBATTR* attr = nullptr;
        HRESULT hr = lib->GetLibAttr(&attr);
        if (SUCCEEDED(hr)) {
            if (TypeLibRegistered(*attr)) {
                hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
            } else {
                // Wine: UnRegisterTypeLib of a library that is not registered gives E_INVALIDARG
                // where Windows gives TYPE_E_REGISTRYACCESS; either way there is nothing to do.
                hr = TYPE_E_REGISTRYACCESS;
            }
            lib->ReleaseTLibAttr(attr);
        }
        return hr == TYPE_E_REGISTRYACCESS ? S_OK : hr;
    } catch (...) {
        return CaughtHr();
    }
}

}  // namespace com
