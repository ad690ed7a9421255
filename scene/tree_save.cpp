/*
 * Saves a node depth first: its attributes go to the sink, then each child opens a sink of its own
 * and writes itself into it, and EndNode closes the node. An attribute that can't be read is
 * passed over, while a failing child ends the walk at once. The options decide whether a child
 * whose sink was not opened plainly is left out or fails the save.
 */
#include "scene/tree_save.h"

#include "com/hr.h"
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "scene/child_walk.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

ComPtr<IEnumVARIANT> Enumerator(IUnknown* unknown) {
    ComPtr<IEnumVARIANT> e;
    if (unknown) unknown->QueryInterface(IID_PPV_ARGS(&e));
    return e;
}

// Returns nothing because attributes are best effort: without an enumerator none are written, and
// the save goes on to the children.
void PutVisibleAttributes(IKqAttribute* attributes, IKqSaveSink* sink) {
    ComPtr<IUnknown> unknown;
    if (FAILED(attributes->get__EnumAttributes(&unknown))) return;
    const ComPtr<IEnumVARIANT> names = Enumerator(unknown.Get());
    if (!names) return;
    for (;;) {
        com::UniqueVariant name;
        if (names->Next(1, name.Receive(), nullptr) != S_OK) break;
        if (name.Type() != VT_BSTR) continue;
        com::UniqueVariant type, value;
        if (FAILED(attributes->GetAttribute(name.Get().bstrVal, type.Ptr(), value.Ptr()))) continue;
        // KQ_HIDDEN is tested as a bit, so it may stand beside other flags. An attribute whose
        // type is not VT_I4 counts as visible.
        if (type.Type() == VT_I4 && (type.Get().lVal & KQ_HIDDEN)) continue;
        sink->PutAttribute(name.Get().bstrVal, value.Get());
    }
}

HRESULT SaveChild(const ChildWalk& walk, IKqSaveSink* sink, const TreeSaveOptions& options) {
    ComPtr<IDispatch> child(walk.Child());
    ComPtr<IKqDescriptorNative> link_native;
    if (walk.Link()) walk.Link()->QueryInterface(IID_PPV_ARGS(&link_native));

    ComPtr<IKqPersistNative> persist;
    ComPtr<IKqAttribute> child_attributes;
    RETURN_HR_IF(E_FAIL, !child || FAILED(child.As(&persist)) || FAILED(child.As(&child_attributes)));
    com::UniqueBstr object_id_name = com::UniqueBstr::Copy(L"ObjectID");
    RETURN_IF_NULL_ALLOC(object_id_name.Get());
    com::UniqueVariant object_id;
    RETURN_IF_FAILED(child_attributes->GetAttribute(object_id_name.Get(), nullptr, object_id.Ptr()));
    RETURN_HR_IF(E_FAIL, object_id.Type() != VT_I4);

    ComPtr<IUnknown> child_sink;
    const HRESULT opened = sink->CreateChildSink(object_id.Get().lVal, walk.Key(), link_native.Get(), &child_sink);
    if (FAILED(opened)) {
        // Returning S_OK lets the walk go on to the next child; another object type or another
        // error still ends the save.
        if (options.skip_refused_meta_blocks && object_id.Get().lVal == KQ_META_BLOCK && opened == E_INVALIDARG) {
            return S_OK;
        }
        return opened;
    }
    // S_FALSE, for example, passes FAILED above but stops here, so the child's Save is not called.
    if (options.child_sink_exactly_ok && opened != S_OK) return S_OK;
    return persist->Save(child_sink.Get());
}

}  // namespace

HRESULT SaveTree(IKqAttribute* attributes, IKqChildCollection* children, IUnknown* save_object,
                 const TreeSaveOptions& options) {
    ComPtr<IKqSaveSink> sink;
    RETURN_HR_IF(E_INVALIDARG, save_object == nullptr || FAILED(save_object->QueryInterface(IID_PPV_ARGS(&sink))));
    try {
        PutVisibleAttributes(attributes, sink.Get());

        ChildWalk walk;
        RETURN_IF_FAILED(walk.Begin(children));
        while (walk.Next()) {
            // Runs before Fetch, so a child that is later left out or fails has been counted too.
            if (options.before_child) options.before_child();
            RETURN_IF_FAILED(walk.Fetch());
            RETURN_IF_FAILED(SaveChild(walk, sink.Get(), options));
        }
        return sink->EndNode();
    } catch (...) {
        return com::CaughtHr();
    }
}
