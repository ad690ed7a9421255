// COM identity: the IUnknown that QueryInterface gives, by which two pointers are compared.
#pragma once

#include <unknwn.h>
#include <wrl/client.h>

namespace com {

// The object's identity, or null for a null object.
inline Microsoft::WRL::ComPtr<IUnknown> IdentityOf(IUnknown* object) noexcept {
    Microsoft::WRL::ComPtr<IUnknown> identity;
    if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.GetAddressOf()));
    return identity;
}

}  // namespace com
