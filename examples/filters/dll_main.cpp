// The example filters' module: KqListingFilter, which loads and saves listings, and
// KqMetafileFilter, which loads enhanced and Windows metafiles. DllRegisterServer writes each
// class's keys and its entry in the filter registry (the listing filter: extension "txt", save
// format "Listing"; the metafile filter: extensions "emf" and "wmf"); DllUnregisterServer
// removes exactly those keys.
#include "com/hr.h"
#include "com/module.h"
#include "com/registrar.h"
#include "com/unique_reg_key.h"
#include "morvelane.h"

#include <string>

HRESULT CreateListingFilter(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateMetafileFilter(IUnknown* outer, REFIID iid, void** out);

// {8C5E31A2-4B77-4F0D-9E21-6A3D0C1B57E4}
const CLSID CLSID_KqListingFilter = {0x8C5E31A2, 0x4B77, 0x4F0D, {0x9E, 0x21, 0x6A, 0x3D, 0x0C, 0x1B, 0x57, 0xE4}};
// {3F0B6C1E-92D4-4A57-B8E3-5D17C2A4F906}
const CLSID CLSID_KqMetafileFilter = {0x3F0B6C1E, 0x92D4, 0x4A57, {0xB8, 0xE3, 0x5D, 0x17, 0xC2, 0xA4, 0xF9, 0x06}};

namespace {

const com::ObjectMapEntry kObjectMap[] = {
    {&CLSID_KqListingFilter, L"KqListingFilter", &CreateListingFilter, nullptr},
    {&CLSID_KqMetafileFilter, L"KqMetafileFilter", &CreateMetafileFilter, nullptr},
};

struct Value {
    const wchar_t* name;
    const wchar_t* text;  // a string value, or null for the number
    DWORD number;
};

// Loads files named *.txt and saves the format "Listing" into a stream.
const Value kListingValues[] = {
    {L"ProgID", L"KqListingFilters.KqListingFilter", 0},
    {L"Extension", L"*.txt", 0},
    {L"Priority", nullptr, 0},
    {L"SaveFormat", L"Listing", 0},
    {L"StorageType", nullptr, KQ_STORAGE_STREAM},
};
// Loads files named *.emf and *.wmf; it saves nothing.
const Value kMetafileValues[] = {
    {L"ProgID", L"KqListingFilters.KqMetafileFilter", 0},
    {L"Extension", L"*.emf;*.wmf", 0},
    {L"Priority", nullptr, 0},
    {L"Format", L"Metafile", 0},
};

// One class of the module with its entry in the filter registry, under HKEY_LOCAL_MACHINE.
struct Filter {
    const CLSID* clsid;
    const wchar_t* prog_id;
    const wchar_t* description;
    const wchar_t* entry;
    const Value* values;
    size_t value_count;
};
const Filter kFilters[] = {
    {&CLSID_KqListingFilter, kListingValues[0].text, L"KqListingFilter Class",
     L"Software\\Corvanta\\KqFilters\\KqListingFilter", kListingValues, ARRAYSIZE(kListingValues)},
    {&CLSID_KqMetafileFilter, kMetafileValues[0].text, L"KqMetafileFilter Class",
     L"Software\\Corvanta\\KqFilters\\KqMetafileFilter", kMetafileValues, ARRAYSIZE(kMetafileValues)},
};

HRESULT FromWin32(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

HRESULT SetValue(HKEY root, const std::wstring& subkey, const Value& value) {
    com::UniqueRegKey key;
    RETURN_IF_FAILED(
        FromWin32(RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Receive(), nullptr)));
    const LSTATUS status =
        value.text ? RegSetValueExW(key.Get(), value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text),
                                    static_cast<DWORD>((wcslen(value.text) + 1) * sizeof(wchar_t)))
                   : RegSetValueExW(key.Get(), value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                                    sizeof(DWORD));
    return FromWin32(status);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    return com::Module::ProcessNotice(instance, reason, kObjectMap, ARRAYSIZE(kObjectMap), GUID_NULL);
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    return com::Module::GetClassObject(clsid, riid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return com::Module::CanUnloadNow(); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    for (const Filter& filter : kFilters) {
        RETURN_IF_FAILED(com::RegisterModuleClass(*filter.clsid, filter.prog_id, filter.description, nullptr));
        for (size_t i = 0; i < filter.value_count; ++i) RETURN_IF_FAILED(SetValue(HKEY_LOCAL_MACHINE, filter.entry, filter.values[i]));
    }
    return S_OK;
}

// Removes every filter's keys; the first failure is the result.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    HRESULT result = S_OK;
    for (const Filter& filter : kFilters) {
        const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, filter.entry);
        HRESULT hr = S_OK;
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && status != ERROR_PATH_NOT_FOUND) {
            hr = FromWin32(status);
        } else {
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, filter.entry);
            hr = com::UnregisterModuleClass(*filter.clsid, filter.prog_id);
        }
        if (SUCCEEDED(result)) result = hr;
    }
    return result;
}
