// The attribute group of the type library, written once: thin forwarders from any interface
// that carries the group to the object's embedded bag, never forced. Base is the interface's
// dispatch implementation; Derived derives from CAttribute.
#pragma once

#include "com/dispatch.h"
#include "core/attribute.h"

template <class Base, class Derived>
class AttributeGroup : public Base {
public:
    STDMETHOD(GetAttribute)(BSTR name, VARIANT* type, VARIANT* value) override {
        return Bag().GetAttribute(name, type, value);
    }
    // The system bit can never be set from outside.
    STDMETHOD(PutAttribute)(BSTR name, VARIANT value, long type) override {
        return Bag().PutAttribute(name, &value, static_cast<ULONG>(type) & ~AttributeTypeSystem, false);
    }
    STDMETHOD(RemoveAttribute)(BSTR name) override { return Bag().RemoveAttribute(name, false); }
    STDMETHOD(RemoveAllAttributes)() override { return Bag().RemoveAllAttributes(false); }
    STDMETHOD(get_AttributeCount)(long* count) override { return Bag().get_AttributeCount(count); }
    STDMETHOD(get_ProtectAttributes)(VARIANT_BOOL* protect) override {
        if (protect == nullptr) return E_POINTER;
        *protect = Bag().Protect;
        return S_OK;
    }
    // One-way: once set, clearing fails; any non-zero value is stored as given.
    STDMETHOD(put_ProtectAttributes)(VARIANT_BOOL protect) override {
        if (Bag().Protect != VARIANT_FALSE && protect == VARIANT_FALSE) return E_FAIL;
        Bag().Protect = protect;
        return S_OK;
    }

protected:
    CAttribute& Bag() { return *static_cast<Derived*>(this); }
};

// IKqAttribute itself: the group and the enumeration of the visible names.
template <class Derived>
class AttributeInterface : public AttributeGroup<com::DispatchImpl<IKqAttribute>, Derived> {
public:
    STDMETHOD(get__EnumAttributes)(IUnknown** out) override { return this->Bag().get__EnumAttributes(out); }
};

// The group as primary interfaces open with it: the Attributes property (the same object's
// IKqAttribute) in place of the enumeration.
template <class Base, class Derived>
class PrimaryAttributeGroup : public AttributeGroup<Base, Derived> {
public:
    STDMETHOD(get_Attributes)(IDispatch** out) override {
        if (out == nullptr) return E_FAIL;
        return this->QueryInterface(IID_IKqAttribute, reinterpret_cast<void**>(out));
    }
};
