// KqAttribute: a free-standing attribute bag, for parameter sets and the system's own bags
// that are no tree node. It answers IKqAttribute only (no ISupportErrorInfo).
#pragma once

#include "com/dispatch.h"
#include "com/object.h"
#include "core/attribute_group.h"

class CKqAttribute : public com::ObjectRoot,
                     public AttributeInterface<CKqAttribute>,
                     public CAttribute {
public:
    using Interfaces = com::InterfaceList<IKqAttribute>;
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct() { return PutObjectIdentity(*this, KQ_ATTRIBUTE, L"KqAttribute"); }
};
