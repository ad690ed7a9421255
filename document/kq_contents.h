// KqContents: the node that holds the nodes of a document a load filter delivers one at a time
// (the pages of a multi-page file, for example). GetNode returns a child it has, or has the
// document's kept load filter load it; boolean requests are remembered once served.
#pragma once

#include "core/node_bases.h"

#include <wrl/client.h>

class CKqContents : public BranchNode<CKqContents, IKqContents, IKqPersistNative> {
public:
    static constexpr bool kAggregatable = false;

    HRESULT FinalConstruct() { return PutObjectIdentity(*this, KQ_CONTENTS, L"KqContents"); }
    void FinalRelease();

    STDMETHOD(GetNode)(VARIANT node_spec, VARIANT_BOOL load, IDispatch** node_object) override;
    STDMETHOD(RemoveNode)(VARIANT node_spec) override;
    STDMETHOD(Save)(IUnknown* save_object) override;

    bool ServedTrueNoLoad = false;
    bool ServedTrueLoad = false;
    bool ServedFalseNoLoad = false;
    bool ServedFalseLoad = false;

private:
    // The node through the document's kept filter; the filter's result.
    HRESULT LoadThroughFilter(VARIANT* spec, VARIANT_BOOL load, Microsoft::WRL::ComPtr<IDispatch>& node);

    Microsoft::WRL::ComPtr<IDispatch> CurrentNode;
};
