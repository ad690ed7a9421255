/*
 * Finds a requested node by key among the children or, for a boolean, in the single slot
 * CurrentNode, and turns to the load filter when neither can serve it. The filter is not held
 * here: each load looks it up in the Filter attribute of the parent document, so this node must
 * sit under a document that still keeps its filter. Four flags record which boolean requests
 * CurrentNode answers.
 */
#include "document/kq_contents.h"

#include "com/hr.h"
#include "scene/tree_save.h"

using Microsoft::WRL::ComPtr;

void CKqContents::FinalRelease() {
    CurrentNode.Reset();
    BranchNode::FinalRelease();
}

HRESULT CKqContents::LoadThroughFilter(VARIANT* spec, VARIANT_BOOL load, ComPtr<IDispatch>& node) {
    ComPtr<IDispatch> document;
    if (FAILED(CCollection::GetParent(0, nullptr, nullptr, &document)) || !document) return E_FAIL;
    ComPtr<IKqAttribute> bag;
    if (FAILED(document.As(&bag))) return E_FAIL;
    ComPtr<IUnknown> filter_object;
    if (FAILED(GetObjectAttribute(L"Filter", &filter_object, bag.Get())) || !filter_object) return E_FAIL;
    ComPtr<IKqLoadFilter> filter;
    if (FAILED(filter_object.As(&filter))) return E_FAIL;
    long total = 1;
    // A document without a readable TotalContents counts as having one node, which takes the plain
    // path below.
    if (FAILED(GetIntegerAttribute(L"TotalContents", &total, bag.Get()))) total = 1;
    try {
        if (total >= 2) {
            ComPtr<IKqMultiNodeLoadFilter> multi;
            if (SUCCEEDED(filter_object.As(&multi))) {
                return multi->LoadNode(static_cast<IKqContents*>(this), spec, load, node.ReleaseAndGetAddressOf());
            }
            const HRESULT hr = filter->LoadNode(spec, load, node.ReleaseAndGetAddressOf());
            // With two or more nodes, a filter without the multi-node interface cannot be told
            // which contents node asks. Its success is therefore reported as S_FALSE, while a
            // failure passes through unchanged.
            return SUCCEEDED(hr) ? S_FALSE : hr;
        }
        return filter->LoadNode(spec, load, node.ReleaseAndGetAddressOf());
    } catch (...) {
        node.Reset();
        return E_FAIL;
    }
}

STDMETHODIMP CKqContents::GetNode(VARIANT node_spec, VARIANT_BOOL load, IDispatch** node_object) try {
    if (node_object) *node_object = nullptr;
    com::UniqueVariant spec;
    if (node_spec.vt != VT_EMPTY) {
        RETURN_IF_FAILED(com::UniqueVariant::CopyIndirect(node_spec, &spec));
        // Child keys are looked up as VT_I4 or VT_BSTR, so the smaller integers are widened first.
        // An empty spec matches no branch below and ends in E_INVALIDARG.
        if (spec.Type() == VT_I2 || spec.Type() == VT_UI1) {
            RETURN_IF_FAILED(VariantChangeType(spec.Ptr(), spec.Ptr(), 0, VT_I4));
        }
    }
    const bool loading = load != VARIANT_FALSE;
    ComPtr<IDispatch> node;
    if (spec.Type() == VT_BOOL) {
        const bool request = spec.Get().boolVal != VARIANT_FALSE;
        const bool served = request ? (loading ? ServedTrueLoad : ServedTrueNoLoad)
                                    : (loading ? ServedFalseLoad : ServedFalseNoLoad);
        if (served) {
            if (!CurrentNode) return S_FALSE;
            if (node_object) *node_object = ComPtr<IDispatch>(CurrentNode).Detach();
            return S_OK;
        }
    } else if (spec.Type() == VT_I4 || spec.Type() == VT_BSTR) {
        ComPtr<IDispatch> child;
        if (SUCCEEDED(CCollection::GetChild(&spec.Get(), nullptr, nullptr, &child)) && child) {
            bool loaded = false;
            ComPtr<IKqAttribute> child_bag;
            if (loading && SUCCEEDED(child.As(&child_bag))) {
                GetBoolAttribute(L"Loaded", &loaded, child_bag.Get());
            }
            // With load requested, a child whose Loaded is false or missing is only a placeholder,
            // and the request goes on to the filter.
            if (!loading || loaded) {
                if (node_object) *node_object = child.Detach();
                return S_OK;
            }
        }
    } else {
        return E_INVALIDARG;
    }

    const HRESULT hr = LoadThroughFilter(spec.Ptr(), load, node);
    if (FAILED(hr)) return hr;
    if (spec.Type() == VT_BOOL) {
        // A served request covers the weaker ones too: true with load sets all four flags, while
        // false without load sets ServedFalseNoLoad alone.
        if (spec.Get().boolVal != VARIANT_FALSE) {
            ServedTrueNoLoad = true;
            if (loading) ServedTrueLoad = true;
        }
        ServedFalseNoLoad = true;
        if (loading) ServedFalseLoad = true;
        // A null node is kept as well, so the same request later gets S_FALSE without asking the
        // filter again.
        CurrentNode = node;
    }
    // Success with nothing delivered is no node.
    if (!node) return S_FALSE;
    if (node_object) *node_object = node.Detach();
    return hr;
} catch (...) {
    return E_FAIL;
}

// The filter replaces its own placeholder nodes, protected ones included.
STDMETHODIMP CKqContents::RemoveNode(VARIANT node_spec) try {
    return CCollection::RemoveChild(&node_spec, true);
} catch (...) {
    return E_FAIL;
}

STDMETHODIMP CKqContents::Save(IUnknown* save_object) try {
    TreeSaveOptions options;
    options.child_sink_exactly_ok = true;
    return SaveTree(static_cast<IKqAttribute*>(this), static_cast<IKqChildCollection*>(this), save_object, options);
} catch (...) {
    return E_FAIL;
}
