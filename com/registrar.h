// Self-registration: the keys of every class of the object map, and the embedded type library.
#pragma once

#include <windows.h>

namespace com {

// The module name that prefixes every ProgID ("Morvelane.KqDocument.1").
inline constexpr wchar_t kProgIdPrefix[] = L"Morvelane";

// Walks the object map in order, writing (or removing) each class's keys; the first failure
// ends the walk. Then registers (or unregisters) the embedded type library; unregistering
// reports TYPE_E_REGISTRYACCESS as success.
HRESULT RegisterServer() noexcept;
HRESULT UnregisterServer() noexcept;

// The keys of one class of a module beside the server (an outside component, an example
// filter), whose ProgID is its own: CLSID\{id} with its description, InprocServer32 (this
// module, apartment), ProgID, TypeLib when libid is given, and the ProgID key with its CLSID.
// Registering removes the class's old CLSID key first; unregistering removes both keys.
HRESULT RegisterModuleClass(REFCLSID clsid, const wchar_t* prog_id, const wchar_t* description,
                            const GUID* libid) noexcept;
HRESULT UnregisterModuleClass(REFCLSID clsid, const wchar_t* prog_id) noexcept;

}  // namespace com
