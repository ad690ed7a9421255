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

}  // namespace com
