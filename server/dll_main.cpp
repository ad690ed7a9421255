// The server's entry points.
#include "com/module.h"
#include "com/registrar.h"
#include "server/object_map.h"
#include "morvelane.h"

// The map, its row count, the library id and the unload check enter the module here with each
// notice; the class object and unload entry points below pass none of them.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    return com::Module::ProcessNotice(instance, reason, ObjectMap, ObjectMapSize, LIBID_MORVELANELib,
                                      ObjectMapUnloadCheck);
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    return com::Module::GetClassObject(clsid, riid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return com::Module::CanUnloadNow(); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return com::RegisterServer(); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return com::UnregisterServer(); }
