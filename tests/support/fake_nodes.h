// Test-side objects that take part in the tree as the server's blocks will: built in the test
// program with the server's own framework, so that a test can fire events from a child and
// make a child refuse its parent.
#pragma once

#include "com/object.h"
#include "core/attribute_group.h"
#include "core/child_group.h"
#include "core/pelk_events.h"

namespace test {

// A block-like child: it accepts parents and raises _IKqPelkEvents.
class FakeBlock : public com::ObjectRoot,
                  public ParentLinkGroup<com::DispatchImpl<IKqParentCollection>, FakeBlock>,
                  public CProxy_IKqPelkEvents,
                  public CCollection {
public:
    using Interfaces = com::InterfaceList<IKqParentCollection, IConnectionPointContainer>;
    static constexpr bool kAggregatable = false;

    STDMETHOD(_AddParent)(IDispatch* parent, IDispatch* descriptor, VARIANT child_index, long* parent_index) override {
        if (refuse_parents) return E_ACCESSDENIED;
        return CCollection::_AddParent(parent, descriptor, &child_index, parent_index);
    }
    STDMETHOD(_RemoveParent)(long parent_index, BSTR authentification) override {
        if (refuse_removal) return E_ACCESSDENIED;
        return CCollection::_RemoveParent(parent_index, authentification);
    }
    void FinalRelease() { DestroyLinks(); }

    bool refuse_parents = false;
    bool refuse_removal = false;

protected:
    IDispatch* CollectionOwner() override { return static_cast<IKqParentCollection*>(this); }
};

// A child that raises events but has no parent side.
class FakeEventSource : public com::ObjectRoot,
                        public AttributeInterface<FakeEventSource>,
                        public CProxy_IKqPelkEvents,
                        public CAttribute {
public:
    using Interfaces = com::InterfaceList<IKqAttribute, IConnectionPointContainer>;
    static constexpr bool kAggregatable = false;
};

template <class T, class I>
ComPtr<I> MakeFake(T** object) {
    ComPtr<I> holder;
    EXPECT_EQ(S_OK, (com::CreateInternal<T, I>(holder.GetAddressOf(), object)));
    return holder;
}

}  // namespace test
