// The child and parent groups of the type library, written once: thin forwarders from any
// interface that carries a group to the object's embedded CCollection, never forced. Base is
// the interface's dispatch implementation; Derived derives from CCollection.
#pragma once

#include "core/collection.h"

template <class Base, class Derived>
class ChildGroup : public Base {
public:
    STDMETHOD(get__EnumChildren)(IUnknown** out) override { return Links().get__EnumChildren(out); }
    STDMETHOD(GetChild)(VARIANT index, VARIANT* descriptor, VARIANT* parent_index, IDispatch** child) override {
        return Links().GetChild(&index, descriptor, parent_index, child);
    }
    STDMETHOD(AddChild)(VARIANT index, IDispatch* child, VARIANT_BOOL is_protected, VARIANT* descriptor) override {
        return Links().AddChild(&index, child, is_protected, descriptor, false);
    }
    STDMETHOD(CreateChild)(VARIANT index, VARIANT type, VARIANT_BOOL is_protected, VARIANT* descriptor,
                           IDispatch** child) override {
        return Links().CreateChild(&index, &type, is_protected, descriptor, child, false);
    }
    STDMETHOD(RemoveChild)(VARIANT index) override { return Links().RemoveChild(&index, false); }
    STDMETHOD(RemoveAllChildren)() override { return Links().RemoveAllChildren(false); }
    STDMETHOD(get_ChildCount)(long* count) override { return Links().get_ChildCount(count); }
    STDMETHOD(get_ProtectChildren)(VARIANT_BOOL* protect) override {
        if (protect == nullptr) return E_POINTER;
        *protect = Links().ProtectChildren;
        return S_OK;
    }
    // One-way, as ProtectAttributes.
    STDMETHOD(put_ProtectChildren)(VARIANT_BOOL protect) override {
        if (Links().ProtectChildren != VARIANT_FALSE && protect == VARIANT_FALSE) return E_FAIL;
        Links().ProtectChildren = protect;
        return S_OK;
    }

private:
    CCollection& Links() { return *static_cast<Derived*>(this); }
};

// ParentCount and GetParent, on IKqParentCollection and on the primary interfaces.
template <class Base, class Derived>
class ParentGroup : public Base {
public:
    STDMETHOD(get_ParentCount)(long* count) override { return Links().get_ParentCount(count); }
    STDMETHOD(GetParent)(long index, VARIANT* descriptor, VARIANT* child_index, IDispatch** parent) override {
        return Links().GetParent(index, descriptor, child_index, parent);
    }

protected:
    CCollection& Links() { return *static_cast<Derived*>(this); }
};

// The Parents property of primary interfaces: the same object's IKqParentCollection.
template <class Base>
class ParentsProperty : public Base {
public:
    STDMETHOD(get_Parents)(IDispatch** out) override {
        if (out == nullptr) return E_FAIL;
        return this->QueryInterface(IID_IKqParentCollection, reinterpret_cast<void**>(out));
    }
};

// The rest of IKqParentCollection: the enumeration and the child's side of the handshake.
template <class Base, class Derived>
class ParentLinkGroup : public ParentGroup<Base, Derived> {
public:
    STDMETHOD(get__EnumParents)(IUnknown** out) override { return this->Links().get__EnumParents(out); }
    STDMETHOD(_AddParent)(IDispatch* parent, IDispatch* descriptor, VARIANT child_index, long* parent_index) override {
        return this->Links()._AddParent(parent, descriptor, &child_index, parent_index);
    }
    STDMETHOD(_RemoveParent)(long parent_index, BSTR authentification) override {
        return this->Links()._RemoveParent(parent_index, authentification);
    }
};
