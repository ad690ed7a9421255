// The filters object's road to the registry: the registry component, created by class
// identifier, and the walk over a key's subkeys or values (nothing else of the system opens
// the registry); and the reading of one value of an entry or bag.
#pragma once

#include "com/unique_variant.h"
#include "morvelane.h"

#include <wrl/client.h>

namespace filters {

// The registry component with Flags -1 and the given root (1 current user, 2 default user, 16
// local machine).
HRESULT OpenRegistry(long root, Microsoft::WRL::ComPtr<IKqRegistry>& registry);

// A key of the registry component (path under the root) or a subkey of a key, as
// IKqRegistryKey.
HRESULT OpenKey(IKqRegistry* registry, const wchar_t* path, long mode, Microsoft::WRL::ComPtr<IKqRegistryKey>& key);
HRESULT OpenKey(IKqRegistryKey* parent, const wchar_t* name, long mode, Microsoft::WRL::ComPtr<IKqRegistryKey>& key);

// The enumerator over a key's subkeys (type 1) or values (type 2).
HRESULT EnumerateKey(IKqRegistryKey* key, long type, Microsoft::WRL::ComPtr<IEnumVARIANT>& items);

// The next VT_DISPATCH item of an enumerator, skipping others; false at the end.
bool NextItem(IEnumVARIANT* items, Microsoft::WRL::ComPtr<IDispatch>& item);

// The value of name in bag; empty when it cannot be read, with the read's result in hr.
com::UniqueVariant ValueOf(IKqAttribute* bag, const wchar_t* name, HRESULT* hr = nullptr);

}  // namespace filters
