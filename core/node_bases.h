// Node bases: the base classes and the interface map of every class with a bag, tree nodes first,
// written once, so that a class declares only what is its own.
//
// A block (a leaf of the tree: parents, no children) derives from
// LeafNode<Class, IPrimary, INative>. It answers its dual primary interface, its native
// interface, IKqAttribute, IKqParentCollection, IKqPersistNative, IKqVisual, ISupportErrorInfo
// (for IPrimary) and IConnectionPointContainer, and _IKqPelkEvents as well when given
// NodeEvents::Answered. The attribute and parent groups of the primary and the native
// interface, IKqAttribute and IKqParentCollection are served here; the class writes the rest:
//
//   class CKqRasterBlock : public LeafNode<CKqRasterBlock, IKqRasterBlock, IKqRasterBlockNative> {
//   public:
//       static constexpr bool kAggregatable = true;
//       HRESULT FinalConstruct() { return PutObjectIdentity(*this, KQ_RASTER_BLOCK, L"KqRasterBlock"); }
//       // One declaration serves every interface that has the method: Draw stands for
//       // IKqVisual's, the primary's and the native interface's.
//       STDMETHOD(Draw)(IDispatch* DrawInfo) override;
//       STDMETHOD(Save)(IUnknown* SaveObject) override;  // IKqPersistNative
//       STDMETHOD(IsEmpty)(VARIANT_BOOL* Empty) override;
//       ...                                              // the native interface's own methods
//   };
//
// A node with children derives from BranchNode<Class, IPrimary, Further...>. It answers its
// dual primary interface, IKqAttribute, IKqChildCollection, IKqParentCollection, the further
// interfaces in the order given, ISupportErrorInfo (for IPrimary), IConnectionPointContainer
// and _IKqPelkEvents. A further dual interface gets its IDispatch from the type library; a
// further custom interface is derived as it is. The class writes their methods:
//
//   class CKqContents : public BranchNode<CKqContents, IKqContents, IKqPersistNative> { ... };
//   class CKqContainer : public BranchNode<CKqContainer, IKqContainer, IKqPersistNative, IKqVisual> { ... };
//
// A node with children and no parents (the root object, the filters object) derives from
// RootNode<Class, IPrimary, Events, Further...>: its dual primary interface with the attribute
// and child groups, IKqAttribute, IKqChildCollection, the further interfaces and
// ISupportErrorInfo; with NodeEvents::Answered also IConnectionPointContainer and
// _IKqPelkEvents, as whose listener it subscribes to its children. With NodeEvents::Relayed it
// neither offers the events nor listens to its children.
//
// An object with a bag that takes no part in the tree (layers, pen table, palette, block
// references) derives from BagObject<Class, IPrimary, Further...>: its dual primary interface
// opening with the attribute group, IKqAttribute, the further interfaces and ISupportErrorInfo.
//
// An object without a bag and without a tree role (clipping, lighting and material objects)
// derives from DualObject<Class, IPrimary, Further...>: its primary interface, the further
// interfaces in the order given and, when the primary is dual, ISupportErrorInfo (for IPrimary).
// A dual interface gets its IDispatch from the type library, a custom one is derived as it is:
//
//   class CKqClipping : public DualObject<CKqClipping, IKqClipping, IKqClippingNative> { ... };
//
// A class with more of its own (the data object's bag, the file stream's base interface)
// adds its bases and declares its own Interfaces:
//
//   class CKqStream : public DualObject<CKqStream, IStream> {
//       using Interfaces = com::InterfaceList<IStream, ISequentialStream>;
//       ...
//   };
//
// Events: every tree node fires _IKqPelkEvents (Fire_Update, Fire_DrawProgress, Fire_SaveProgress)
// and, as a listener, relays progress unchanged and ignores Update (PelkEventsRelay); a class
// that listens otherwise declares Update, DrawProgress and SaveProgress itself.
//
// Lifetime: a branch node's release runs the cycle breaker and its destruction drops every link
// (TreeNodeRoot); a leaf drops its parent links in FinalRelease. A class with a FinalRelease of
// its own calls the base's first, while the object is still whole.
//
// Interfaces is the interface map com::CreateInstance reads; a class that answers more
// interfaces declares its own list. kAggregatable is always the class's own.
#pragma once

#include "com/dispatch.h"
#include "com/error_info.h"
#include "com/object.h"
#include "com/unique_variant.h"
#include "core/attribute_group.h"
#include "core/child_group.h"
#include "core/pelk_events.h"
#include "core/tree_node.h"

#include <type_traits>

// Whether a leaf or a root answers _IKqPelkEvents to QueryInterface. Every leaf implements it
// with the relay; only the 2D vector blocks let it be asked for. A root answers it (and listens
// to its children) or has no events at all.
enum class NodeEvents { Relayed, Answered };

// The base that serves an interface a node answers: a dual interface with its IDispatch from the
// type library, a custom one as it is.
template <class I>
using NodeInterfaceBase = std::conditional_t<std::is_base_of_v<IDispatch, I>, com::DispatchImpl<I>, I>;

// The node's own bag to the system's readers (IKqAttributeBagInternal); the aggregated form
// refuses it (PlainOnlyInterfaces).
template <class Derived>
class AttributeBagAccess : public IKqAttributeBagInternal {
public:
    using PlainOnlyInterfaces = com::InterfaceSet<IKqAttributeBagInternal>;
    const CAttribute& STDMETHODCALLTYPE AttributeBag() const noexcept override {
        return static_cast<const CAttribute&>(static_cast<const Derived&>(*this));
    }
};

// The attribute and parent groups as a primary interface opens with them (the Attributes and
// Parents properties included); Base is the interface or its dispatch implementation.
template <class Base, class Derived>
using PrimaryNodeGroups = ParentsProperty<ParentGroup<PrimaryAttributeGroup<Base, Derived>, Derived>>;

template <class Derived, class IPrimary, class INative, NodeEvents Events = NodeEvents::Relayed>
class LeafNode : public com::ObjectRoot,
                 public com::SupportErrorInfoImpl<IPrimary>,
                 public CProxy_IKqPelkEvents,
                 public PelkEventsRelay<Derived>,
                 public PrimaryNodeGroups<com::DispatchImpl<IPrimary>, Derived>,
                 public PrimaryNodeGroups<INative, Derived>,
                 public AttributeInterface<Derived>,
                 public AttributeBagAccess<Derived>,
                 public ParentLinkGroup<com::DispatchImpl<IKqParentCollection>, Derived>,
                 public com::DispatchImpl<IKqVisual>,
                 public IKqPersistNative,
                 public CCollection,
                 public CAttribute {
public:
    using Interfaces =
        std::conditional_t<Events == NodeEvents::Answered,
                           com::InterfaceList<IPrimary, INative, IKqAttribute, IKqAttributeBagInternal,
                                              IKqParentCollection, IKqPersistNative, IKqVisual, ISupportErrorInfo,
                                              IConnectionPointContainer, _IKqPelkEvents>,
                           com::InterfaceList<IPrimary, INative, IKqAttribute, IKqAttributeBagInternal,
                                              IKqParentCollection, IKqPersistNative, IKqVisual, ISupportErrorInfo,
                                              IConnectionPointContainer>>;

    // The parent links go while the object is still whole; the class's members go after.
    void FinalRelease() { DestroyLinks(); }

protected:
    IDispatch* CollectionOwner() override { return static_cast<IPrimary*>(this); }
};

template <class Derived, class IPrimary, class... Further>
class BranchNode : public TreeNodeRoot,
                   public com::SupportErrorInfoImpl<IPrimary>,
                   public CProxy_IKqPelkEvents,
                   public PelkEventsRelay<Derived>,
                   public ParentsProperty<ParentGroup<
                       ChildGroup<PrimaryAttributeGroup<com::DispatchImpl<IPrimary>, Derived>, Derived>, Derived>>,
                   public AttributeInterface<Derived>,
                   public AttributeBagAccess<Derived>,
                   public ChildGroup<com::DispatchImpl<IKqChildCollection>, Derived>,
                   public ParentLinkGroup<com::DispatchImpl<IKqParentCollection>, Derived>,
                   public NodeInterfaceBase<Further>...,
                   public CAttribute {
public:
    using Interfaces =
        com::InterfaceList<IPrimary, IKqAttribute, IKqAttributeBagInternal, IKqChildCollection, IKqParentCollection,
                           Further..., ISupportErrorInfo, IConnectionPointContainer, _IKqPelkEvents>;

protected:
    IDispatch* CollectionOwner() override { return static_cast<IPrimary*>(this); }
    IUnknown* CollectionListener() override { return static_cast<_IKqPelkEvents*>(this); }
};

template <class Derived, class IPrimary, NodeEvents Events, class... Further>
class RootNode : public TreeNodeRoot,
                 public com::SupportErrorInfoImpl<IPrimary>,
                 public CProxy_IKqPelkEvents,
                 public PelkEventsRelay<Derived>,
                 public ChildGroup<PrimaryAttributeGroup<com::DispatchImpl<IPrimary>, Derived>, Derived>,
                 public AttributeInterface<Derived>,
                 public ChildGroup<com::DispatchImpl<IKqChildCollection>, Derived>,
                 public NodeInterfaceBase<Further>...,
                 public CAttribute {
public:
    using Interfaces =
        std::conditional_t<Events == NodeEvents::Answered,
                           com::InterfaceList<IPrimary, IKqAttribute, IKqChildCollection, Further..., ISupportErrorInfo,
                                              IConnectionPointContainer, _IKqPelkEvents>,
                           com::InterfaceList<IPrimary, IKqAttribute, IKqChildCollection, Further..., ISupportErrorInfo>>;

protected:
    IDispatch* CollectionOwner() override { return static_cast<IPrimary*>(this); }
    IUnknown* CollectionListener() override {
        if constexpr (Events == NodeEvents::Answered) return static_cast<_IKqPelkEvents*>(this);
        return nullptr;
    }
};

template <class Derived, class IPrimary, class... Further>
class BagObject : public com::ObjectRoot,
                  public com::SupportErrorInfoImpl<IPrimary>,
                  public PrimaryAttributeGroup<com::DispatchImpl<IPrimary>, Derived>,
                  public AttributeInterface<Derived>,
                  public NodeInterfaceBase<Further>...,
                  public CAttribute {
public:
    using Interfaces = com::InterfaceList<IPrimary, IKqAttribute, Further..., ISupportErrorInfo>;
};

// ISupportErrorInfo naming a dual primary interface; a custom primary answers none.
struct NoErrorInfo {};
template <class IPrimary>
using DualErrorInfoBase =
    std::conditional_t<std::is_base_of_v<IDispatch, IPrimary>, com::SupportErrorInfoImpl<IPrimary>, NoErrorInfo>;

template <class Derived, class IPrimary, class... Further>
class DualObject : public com::ObjectRoot,
                   public DualErrorInfoBase<IPrimary>,
                   public NodeInterfaceBase<IPrimary>,
                   public NodeInterfaceBase<Further>... {
public:
    using Interfaces = std::conditional_t<std::is_base_of_v<IDispatch, IPrimary>,
                                          com::InterfaceList<IPrimary, Further..., ISupportErrorInfo>,
                                          com::InterfaceList<IPrimary, Further...>>;
};

// Puts a hidden flag into a node's own bag, as final construction does for the axis directions
// ("DirectionX", "DirectionY", "DirectionZ"); the bag's result.
inline HRESULT PutHiddenBool(CAttribute& bag, const wchar_t* name, bool value) {
    const com::UniqueVariant v = com::UniqueVariant::FromBool(value);
    return bag.PutAttribute(name, &v.Get(), KQ_HIDDEN, false);
}
