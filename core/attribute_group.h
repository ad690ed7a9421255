// The attribute group of the type library, written once: thin forwarders from any interface
// that carries the group to the object's embedded bag, never forced. Base is the interface's
// dispatch implementation; Derived derives from CAttribute.
#pragma once

#include "core/attribute.h"

template <class Base, class Derived>
class AttributeGroup : public Base {
public:
    STDMETHOD(get__EnumAttributes)(IUnknown** out) override { return Bag().get__EnumAttributes(out); }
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

private:
    CAttribute& Bag() { return *static_cast<Derived*>(this); }
};

// The Attributes property of primary interfaces: the same object's IKqAttribute.
template <class Base>
class AttributesProperty : public Base {
public:
    STDMETHOD(get_Attributes)(IDispatch** out) override {
        if (out == nullptr) return E_FAIL;
        return this->QueryInterface(IID_IKqAttribute, reinterpret_cast<void**>(out));
    }
};
