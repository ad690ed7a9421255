#include "scene/descriptor.h"

HRESULT CKqDescriptor::FinalConstruct() {
    // The identity and the link marker: what a link's descriptor holds.
    ReserveEntries(3);
    return PutObjectIdentity(*this, KQ_DESCRIPTOR, L"KqDescriptor");
}

// Releases every saved attribute object while the descriptor is still whole.
void CKqDescriptor::FinalRelease() {
    Saved.reset();
}

CKqDescriptor* CKqDescriptor::FromUnknown(IUnknown* object) noexcept {
    if (object == nullptr) return nullptr;
    Microsoft::WRL::ComPtr<IKqDescriptorInternal> internal;
    if (FAILED(object->QueryInterface(__uuidof(IKqDescriptorInternal), reinterpret_cast<void**>(internal.GetAddressOf()))) ||
        !internal) {
        return nullptr;
    }
    // The caller's reference keeps the object alive after this one goes.
    return static_cast<CKqDescriptor*>(internal.Get());
}
