// Test-side objects that take part in the tree as the server's blocks will: built in the test
// program with the server's own framework, so that a test can fire events from a child and
// make a child refuse its parent.
#pragma once

#include "com/object.h"
#include "core/attribute_group.h"
#include "core/child_group.h"
#include "core/pelk_events.h"
#include "com/unique_variant.h"

#include <wrl/client.h>

#include <functional>

namespace test {

// A block-like child: it accepts parents, raises _IKqPelkEvents, carries an attribute bag
// (ObjectID 1203 unless a test puts another) and saves its visible attributes into a block sink.
class FakeBlock : public com::ObjectRoot,
                  public ParentLinkGroup<com::DispatchImpl<IKqParentCollection>, FakeBlock>,
                  public AttributeInterface<FakeBlock>,
                  public CProxy_IKqPelkEvents,
                  public IKqPersistNative,
                  public com::DispatchImpl<IKqVisual>,
                  public CCollection,
                  public CAttribute {
public:
    using Interfaces = com::InterfaceList<IKqParentCollection, IKqAttribute, IKqPersistNative, IKqVisual,
                                          IConnectionPointContainer>;
    static constexpr bool kAggregatable = false;

    HRESULT FinalConstruct() { return PutObjectIdentity(*this, KQ_VECTOR_BLOCK, L"KqVectorBlock"); }

    STDMETHOD(_AddParent)(IDispatch* parent, IDispatch* descriptor, VARIANT child_index, long* parent_index) override {
        if (refuse_parents) return E_ACCESSDENIED;
        return CCollection::_AddParent(parent, descriptor, &child_index, parent_index);
    }
    STDMETHOD(_RemoveParent)(long parent_index, BSTR authentification) override {
        if (refuse_removal) return E_ACCESSDENIED;
        return CCollection::_RemoveParent(parent_index, authentification);
    }
    // Writes the visible attributes and Finish into the block sink, unless save_result says
    // otherwise.
    STDMETHOD(Save)(IUnknown* save_object) override {
        if (save_result != S_OK) return save_result;
        Microsoft::WRL::ComPtr<IKqVectorBlockSaveSink> sink;
        if (!save_object || FAILED(save_object->QueryInterface(IID_PPV_ARGS(&sink)))) return E_INVALIDARG;
        Microsoft::WRL::ComPtr<IUnknown> names;
        CAttribute::get__EnumAttributes(&names);
        Microsoft::WRL::ComPtr<IEnumVARIANT> e;
        names.As(&e);
        for (;;) {
            com::UniqueVariant name;
            if (e->Next(1, name.Receive(), nullptr) != S_OK) break;
            com::UniqueVariant value;
            CAttribute::GetAttribute(name.Get().bstrVal, nullptr, value.Ptr());
            sink->PutAttribute(name.Get().bstrVal, value.Get());
        }
        return sink->Finish();
    }
    // Runs on_draw with the draw descriptor; S_OK without one.
    STDMETHOD(Draw)(IDispatch* draw_info) override {
        ++draws;
        return on_draw ? on_draw(draw_info) : S_OK;
    }
    void FinalRelease() { DestroyLinks(); }

    // Puts a value as the system records it on a block (forced).
    void Put(const wchar_t* name, const com::UniqueVariant& value, ULONG type = 0) {
        CAttribute::PutAttribute(name, &value.Get(), type, true);
    }
    IDispatch* Self() { return static_cast<IKqParentCollection*>(this); }

    bool refuse_parents = false;
    bool refuse_removal = false;
    HRESULT save_result = S_OK;
    int draws = 0;
    std::function<HRESULT(IDispatch*)> on_draw;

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
