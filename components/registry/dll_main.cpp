// The registry component's module: one class, KqRegistry, registered by its own keys. It shares
// the server's type library (embedded here as well, for its IDispatch) but leaves the library's
// registration to the server.
#include "com/module.h"
#include "com/registrar.h"
#include "components/registry/kq_registry.h"
#include "morvelane.h"

#include <string>

namespace {

const com::ObjectMapEntry kObjectMap[] = {
    {&CLSID_KqRegistry, L"KqRegistry", &com::CreateInstance<CKqRegistry>, nullptr},
};

constexpr wchar_t kProgId[] = L"KqRegistry.KqRegistry";
constexpr wchar_t kDescription[] = L"KqRegistry Class";

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    return com::Module::ProcessNotice(instance, reason, kObjectMap, 1, LIBID_MORVELANELib);
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    return com::Module::GetClassObject(clsid, riid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return com::Module::CanUnloadNow(); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    return com::RegisterModuleClass(CLSID_KqRegistry, kProgId, kDescription, &LIBID_MORVELANELib);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return com::UnregisterModuleClass(CLSID_KqRegistry, kProgId); }
