// The in-process server's module: its object map, lock count, cached class factories and
// the type information read from the embedded type library.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <unknwn.h>

#include <cstddef>

namespace com {

// One creatable class. The map is a static table in registration order; DllGetClassObject,
// registration and the tests walk the same table.
struct ObjectMapEntry {
    const CLSID* clsid;
    // The coclass name: "KqAttribute". ProgIDs and the description derive from it.
    const wchar_t* name;
    // Builds an instance: the plain form for a null outer object, else the aggregatable form
    // or CLASS_E_NOAGGREGATION. The caller has checked `out` and set it to null.
    HRESULT (*create)(IUnknown* outer, REFIID iid, void** out);
    // Per-class hook, called with true at process attach and false at detach; null for none.
    void (*hook)(bool attach);
};

// The module's own hook beside its map: work that may still free objects, run before
// DllCanUnloadNow reads the lock count; null for none.
using UnloadCheckHook = void (*)();

class Module {
public:
    // Process attach and detach.
    static void Init(HINSTANCE instance, const ObjectMapEntry* map, size_t count, const GUID& libid,
                     UnloadCheckHook before_unload_check = nullptr);
    static void Term();
    // A module's DllMain: Init at process attach (with thread notices switched off), Term at
    // detach; TRUE.
    static BOOL ProcessNotice(HINSTANCE instance, DWORD reason, const ObjectMapEntry* map, size_t count,
                              const GUID& libid, UnloadCheckHook before_unload_check = nullptr);

    static HINSTANCE Instance() noexcept;
    // Full path of the module's file.
    static const wchar_t* Path() noexcept;
    static const GUID& LibId() noexcept;
    static const ObjectMapEntry* Map() noexcept;
    static size_t MapSize() noexcept;

    // The lock count: raised by every living object and by IClassFactory::LockServer(TRUE).
    static void Lock() noexcept;
    static void Unlock() noexcept;
    static long LockCount() noexcept;
    // DllCanUnloadNow's answer, after the module's unload check: S_OK at lock count 0, else
    // S_FALSE.
    static HRESULT CanUnloadNow() noexcept;

    // Finds the map entry of clsid and answers riid on its class factory, created on first
    // request and kept until Term.
    static HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** out) noexcept;

    // Creates an object for the module's own use. A class of the map is made through its
    // factory, asked of the COM runtime (CoGetClassObject, so a class that is not registered
    // fails as CoCreateInstance would) until the runtime hands out this module's own factory,
    // which is then kept and reused until Term; a class outside the map is created through
    // CoCreateInstance with context every time.
    static HRESULT CreateOwnInstance(REFCLSID clsid, DWORD context, REFIID riid, void** out) noexcept;

    // The module's embedded type library (resource 1), loaded once without registering it.
    static HRESULT TypeLib(ITypeLib** out) noexcept;
    // Type information of one interface of the embedded library, cached per interface.
    static HRESULT TypeInfo(REFIID iid, ITypeInfo** out) noexcept;
};

}  // namespace com
