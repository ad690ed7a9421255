// The registry component's module: one class, KqRegistry, registered by its own keys. It shares
// the server's type library (embedded here as well, for its IDispatch) but leaves the library's
// registration to the server.
#include "com/module.h"
#include "components/registry/kq_registry.h"
#include "morvelane.h"

#include <string>

namespace {

const com::ObjectMapEntry kObjectMap[] = {
    {&CLSID_KqRegistry, L"KqRegistry", &com::CreateInstance<CKqRegistry>, nullptr},
};

constexpr wchar_t kProgId[] = L"KqRegistry.KqRegistry";
constexpr wchar_t kDescription[] = L"KqRegistry Class";

std::wstring ClsidKey() {
    wchar_t text[40] = {};
    StringFromGUID2(CLSID_KqRegistry, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

HRESULT FromWin32(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

HRESULT SetString(const std::wstring& subkey, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    RETURN_IF_FAILED(FromWin32(RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                               &key, nullptr)));
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    RegCloseKey(key);
    return FromWin32(status);
}

HRESULT DeleteTree(const std::wstring& subkey) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, subkey.c_str());
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return S_OK;
    return FromWin32(status);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        com::Module::Init(instance, kObjectMap, 1, LIBID_MORVELANELib);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        com::Module::Term();
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    return com::Module::GetClassObject(clsid, riid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return com::Module::LockCount() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    try {
        const std::wstring clsid = ClsidKey();
        wchar_t text[40] = {};
        StringFromGUID2(CLSID_KqRegistry, text, 40);
        wchar_t libid[40] = {};
        StringFromGUID2(LIBID_MORVELANELib, libid, 40);
        RETURN_IF_FAILED(DeleteTree(clsid));
        RETURN_IF_FAILED(SetString(clsid, nullptr, kDescription));
        RETURN_IF_FAILED(SetString(clsid + L"\\InprocServer32", nullptr, com::Module::Path()));
        RETURN_IF_FAILED(SetString(clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"));
        RETURN_IF_FAILED(SetString(clsid + L"\\ProgID", nullptr, kProgId));
        RETURN_IF_FAILED(SetString(clsid + L"\\TypeLib", nullptr, libid));
        RETURN_IF_FAILED(SetString(kProgId, nullptr, kDescription));
        return SetString(std::wstring(kProgId) + L"\\CLSID", nullptr, text);
    } catch (...) {
        return com::CaughtHr();
    }
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    try {
        RETURN_IF_FAILED(DeleteTree(kProgId));
        return DeleteTree(ClsidKey());
    } catch (...) {
        return com::CaughtHr();
    }
}
