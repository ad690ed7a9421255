// The example filters' module: one class, KqListingFilter, that loads and saves listings.
// DllRegisterServer writes its class keys and its entry in the filter registry (extension
// "txt", save format "Listing"); DllUnregisterServer removes exactly those keys.
#include "com/hr.h"
#include "com/module.h"
#include "com/registrar.h"
#include "morvelane.h"

#include <string>

HRESULT CreateListingFilter(IUnknown* outer, REFIID iid, void** out);

// {8C5E31A2-4B77-4F0D-9E21-6A3D0C1B57E4}
const CLSID CLSID_KqListingFilter = {0x8C5E31A2, 0x4B77, 0x4F0D, {0x9E, 0x21, 0x6A, 0x3D, 0x0C, 0x1B, 0x57, 0xE4}};

namespace {

const com::ObjectMapEntry kObjectMap[] = {
    {&CLSID_KqListingFilter, L"KqListingFilter", &CreateListingFilter, nullptr},
};

constexpr wchar_t kProgId[] = L"KqListingFilters.KqListingFilter";
constexpr wchar_t kDescription[] = L"KqListingFilter Class";
// The filter's entry in the filter registry, under HKEY_LOCAL_MACHINE.
constexpr wchar_t kFilterEntry[] = L"Software\\Corvanta\\KqFilters\\KqListingFilter";

struct Value {
    const wchar_t* name;
    const wchar_t* text;  // a string value, or null for the number
    DWORD number;
};
// Loads files named *.txt and saves the format "Listing" into a stream.
const Value kEntryValues[] = {
    {L"ProgID", kProgId, 0},
    {L"Extension", L"*.txt", 0},
    {L"Priority", nullptr, 0},
    {L"SaveFormat", L"Listing", 0},
    {L"StorageType", nullptr, KQ_STORAGE_STREAM},
};

HRESULT FromWin32(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

HRESULT SetValue(HKEY root, const std::wstring& subkey, const Value& value) {
    HKEY key = nullptr;
    RETURN_IF_FAILED(FromWin32(RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)));
    const LSTATUS status =
        value.text ? RegSetValueExW(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text),
                                    static_cast<DWORD>((wcslen(value.text) + 1) * sizeof(wchar_t)))
                   : RegSetValueExW(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                                    sizeof(DWORD));
    RegCloseKey(key);
    return FromWin32(status);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    return com::Module::ProcessNotice(instance, reason, kObjectMap, 1, GUID_NULL);
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    return com::Module::GetClassObject(clsid, riid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return com::Module::CanUnloadNow(); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    RETURN_IF_FAILED(com::RegisterModuleClass(CLSID_KqListingFilter, kProgId, kDescription, nullptr));
    for (const Value& value : kEntryValues) RETURN_IF_FAILED(SetValue(HKEY_LOCAL_MACHINE, kFilterEntry, value));
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kFilterEntry);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && status != ERROR_PATH_NOT_FOUND) {
        return FromWin32(status);
    }
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kFilterEntry);
    return com::UnregisterModuleClass(CLSID_KqListingFilter, kProgId);
}
