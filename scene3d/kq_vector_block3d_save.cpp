/*
 * Writes the block into a save sink: the general attributes first, then the top-level primitives,
 * then each part with its attributes and primitives between StartBlock and EndBlock. Finish is
 * called only if no primitive's call failed; otherwise the save ends with E_FAIL.
 */
#include "scene3d/kq_vector_block3d.h"

#include "core/save_attributes.h"
#include "scene3d/vector3d_save.h"

using Microsoft::WRL::ComPtr;

STDMETHODIMP CKqVectorBlock3D::Save(IUnknown* SaveObject) {
    ComPtr<IKqVectorBlock3DSaveSink> sink;
    // An empty block answers S_FALSE; any result other than S_OK ends the save at the check below.
    const HRESULT opened =
        OpenBlockSave(*this, SaveObject, sink, [this] { return content_.IsEmpty() ? S_FALSE : S_OK; });
    if (opened != S_OK) return opened;
    try {
        PutVisibleAttributes(*this, sink.Get());
    } catch (...) {
        return com::CaughtHr();
    }
    // Once a primitive's call fails no further primitive is sent; the parts still open and close.
    bool sending = true;
    const auto replay = [&](const std::vector<Vector3DPtr>& primitives) {
        for (const Vector3DPtr& p : primitives) {
            if (!sending) return;
            sending = SaveVector3D(*p, sink.Get());
        }
    };
    // Goes before the parts, so that these primitives reach the sink outside a StartBlock bracket.
    replay(content_.Primitives());
    for (size_t i = 0; i < content_.PartCount(); ++i) {
        const CPart3D& part = content_.Part(i);
        sink->StartBlock(part.Name(), part.Source(), part.Visible() ? VARIANT_TRUE : VARIANT_FALSE,
                         part.Transparent() ? VARIANT_TRUE : VARIANT_FALSE, part.DefaultColor());
        for (size_t a = 0; a < part.AttributeCount(); ++a) {
            sink->AppendBlockAttribute(part.Attribute(a).first.Get(), part.Attribute(a).second.Get());
        }
        replay(part.Primitives());
        sink->EndBlock();
    }
    return sending ? sink->Finish() : E_FAIL;
}
