#include "com/module.h"

#include "com/class_factory.h"
#include "com/hr.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <new>
#include <string>
#include <vector>

namespace com {

namespace {

struct CachedTypeInfo {
    IID iid;
    Microsoft::WRL::ComPtr<ITypeInfo> info;  // held until Term
};

struct ModuleState {
    HINSTANCE instance = nullptr;
    const ObjectMapEntry* map = nullptr;
    size_t count = 0;
    GUID libid = GUID_NULL;
    UnloadCheckHook before_unload_check = nullptr;
    std::wstring path;
    long locks = 0;
    // Guards the first creation of each class factory.
    CRITICAL_SECTION factory_lock;
    // Guards the type library and the type-information cache.
    CRITICAL_SECTION typeinfo_lock;
    std::vector<Microsoft::WRL::ComPtr<IClassFactory>> factories;  // parallel to the map
    // Parallel to the map: set once the runtime has handed out the entry's own factory.
    std::vector<bool> resolved;
    Microsoft::WRL::ComPtr<ITypeLib> typelib;
    std::vector<CachedTypeInfo> typeinfos;
};

ModuleState& State() {
    static ModuleState state;
    return state;
}

// Leaves the section on every way out of a block, including the returns hidden in
// RETURN_IF_FAILED.
class CriticalSectionScope {
public:
    explicit CriticalSectionScope(CRITICAL_SECTION& cs) noexcept : cs_(cs) { EnterCriticalSection(&cs_); }
    CriticalSectionScope(const CriticalSectionScope&) = delete;
    CriticalSectionScope& operator=(const CriticalSectionScope&) = delete;
    ~CriticalSectionScope() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION& cs_;
};

// GetModuleFileNameW returns the buffer size when the path was cut off, so only a smaller result
// is complete. A path of 300 characters fills the first 260, the buffer doubles to 520, and the
// second call returns 300, to which the string is trimmed. A failed call gives an empty string.
std::wstring ModulePath(HINSTANCE instance) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(instance, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

HRESULT CaughtHr() noexcept {
    try {
        // Rethrows the exception being handled to sort it by type; called outside a catch block,
        // this would end the process through std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

void Module::Init(HINSTANCE instance, const ObjectMapEntry* map, size_t count, const GUID& libid,
                  UnloadCheckHook before_unload_check) {
    ModuleState& s = State();
    s.instance = instance;
    s.before_unload_check = before_unload_check;
    s.map = map;
    s.count = count;
    s.libid = libid;
    s.path = ModulePath(instance);
    InitializeCriticalSection(&s.factory_lock);
    InitializeCriticalSection(&s.typeinfo_lock);
    s.factories.assign(count, nullptr);
    s.resolved.assign(count, false);
    for (size_t i = 0; i < count; ++i) {
        if (map[i].hook) map[i].hook(true);
    }
}

BOOL Module::ProcessNotice(HINSTANCE instance, DWORD reason, const ObjectMapEntry* map, size_t count,
                           const GUID& libid, UnloadCheckHook before_unload_check) {
    if (reason == DLL_PROCESS_ATTACH) {
        Init(instance, map, count, libid, before_unload_check);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        Term();
    }
    return TRUE;
}

void Module::Term() {
    ModuleState& s = State();
    for (size_t i = 0; i < s.count; ++i) {
        if (s.map[i].hook) s.map[i].hook(false);
    }
    for (Microsoft::WRL::ComPtr<IClassFactory>& factory : s.factories) factory.Reset();
    s.resolved.assign(s.count, false);
    s.typeinfos.clear();
    s.typelib.Reset();
    DeleteCriticalSection(&s.typeinfo_lock);
    DeleteCriticalSection(&s.factory_lock);
}

HINSTANCE Module::Instance() noexcept { return State().instance; }
const wchar_t* Module::Path() noexcept { return State().path.c_str(); }
const GUID& Module::LibId() noexcept { return State().libid; }
const ObjectMapEntry* Module::Map() noexcept { return State().map; }
size_t Module::MapSize() noexcept { return State().count; }

void Module::Lock() noexcept { ++State().locks; }
void Module::Unlock() noexcept { --State().locks; }
long Module::LockCount() noexcept { return State().locks; }

HRESULT Module::CanUnloadNow() noexcept {
    if (const UnloadCheckHook check = State().before_unload_check) check();
    return LockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT Module::GetClassObject(REFCLSID clsid, REFIID riid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ModuleState& s = State();
    for (size_t i = 0; i < s.count; ++i) {
        if (!IsEqualCLSID(*s.map[i].clsid, clsid)) continue;
        if (!s.factories[i]) {
            CriticalSectionScope scope(s.factory_lock);
            if (!s.factories[i]) RETURN_IF_FAILED(CreateClassFactory(s.map[i], &s.factories[i]));
        }
        return s.factories[i]->QueryInterface(riid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT Module::CreateOwnInstance(REFCLSID clsid, DWORD context, REFIID riid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ModuleState& s = State();
    size_t i = 0;
    while (i < s.count && !IsEqualCLSID(*s.map[i].clsid, clsid)) ++i;
    if (i == s.count) return CoCreateInstance(clsid, nullptr, context, riid, out);
    if (s.resolved[i]) return s.factories[i]->CreateInstance(nullptr, riid, out);
    Microsoft::WRL::ComPtr<IClassFactory> factory;
    RETURN_IF_FAILED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&factory)));
    // Only this module's own factory is kept: a class object registered by the process for the
    // same class, or a proxy handed to another apartment, serves this one call.
    if (factory == s.factories[i]) s.resolved[i] = true;
    return factory->CreateInstance(nullptr, riid, out);
}

HRESULT Module::TypeLib(ITypeLib** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ModuleState& s = State();
    CriticalSectionScope scope(s.typeinfo_lock);
    if (!s.typelib) RETURN_IF_FAILED(LoadTypeLibEx(s.path.c_str(), REGKIND_NONE, &s.typelib));
    return s.typelib.CopyTo(out);
}

HRESULT Module::TypeInfo(REFIID iid, ITypeInfo** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ModuleState& s = State();
    Microsoft::WRL::ComPtr<ITypeLib> lib;
    RETURN_IF_FAILED(TypeLib(&lib));
    CriticalSectionScope scope(s.typeinfo_lock);
    for (const CachedTypeInfo& cached : s.typeinfos) {
        if (IsEqualIID(cached.iid, iid)) return cached.info.CopyTo(out);
    }
    Microsoft::WRL::ComPtr<ITypeInfo> info;
    RETURN_IF_FAILED(lib->GetTypeInfoOfGuid(iid, &info));
    try {
        s.typeinfos.push_back({iid, info});
    } catch (...) {
        return CaughtHr();
    }
    return info.CopyTo(out);
}

}  // namespace com
