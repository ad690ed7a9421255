// KqCollection: a free-standing tree node, a list of linked children with its own bag and no
// drawing or saving. The filters object keeps its filter sets in collections; clients may use
// them to group objects.
#pragma once

#include "com/dispatch.h"
#include "com/error_info.h"
#include "core/attribute_group.h"
#include "core/child_group.h"
#include "core/pelk_events.h"
#include "core/tree_node.h"

class CKqCollection
    : public TreeNodeRoot,
      public com::SupportErrorInfoImpl<IKqCollection>,
      public CProxy_IKqPelkEvents,
      public PelkEventsRelay<CKqCollection>,
      public ParentsProperty<ParentGroup<
          ChildGroup<PrimaryAttributeGroup<com::DispatchImpl<IKqCollection>, CKqCollection>, CKqCollection>,
          CKqCollection>>,
      public AttributeInterface<CKqCollection>,
      public ChildGroup<com::DispatchImpl<IKqChildCollection>, CKqCollection>,
      public ParentLinkGroup<com::DispatchImpl<IKqParentCollection>, CKqCollection>,
      public CAttribute {
public:
    using Interfaces = com::InterfaceList<IKqCollection, IKqAttribute, IKqChildCollection, IKqParentCollection,
                                          ISupportErrorInfo, IConnectionPointContainer, _IKqPelkEvents>;
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct() { return PutObjectIdentity(*this, KQ_COLLECTION, L"KqCollection"); }

protected:
    IDispatch* CollectionOwner() override { return static_cast<IKqCollection*>(this); }
    IUnknown* CollectionListener() override { return static_cast<_IKqPelkEvents*>(this); }
};
