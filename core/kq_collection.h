// KqCollection: a free-standing tree node, a list of linked children with its own bag and no
// drawing or saving. The filters object keeps its filter sets in collections; clients may use
// them to group objects.
#pragma once

#include "core/node_bases.h"

class CKqCollection : public BranchNode<CKqCollection, IKqCollection> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct() { return PutObjectIdentity(*this, KQ_COLLECTION, L"KqCollection"); }
};
