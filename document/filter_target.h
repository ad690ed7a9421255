// What the filters object needs of the node a load filter builds into beyond its public
// interfaces: removals and puts that the system forces. In-process only, not in the type
// library; a node class of this module answers it by deriving from FilterTargetImpl and
// listing IKqFilterTarget in its interfaces. A node that does not answer it is reached through
// IKqAttribute and IKqChildCollection, unforced.
#pragma once

#include "core/attribute.h"
#include "core/collection.h"

MIDL_INTERFACE("77CA8269-7860-4BF8-B828-3584D6943FB3")
IKqFilterTarget : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ForcePutAttribute(const wchar_t* name, const VARIANT* value, ULONG type) = 0;
    virtual HRESULT STDMETHODCALLTYPE ForceRemoveAttribute(const wchar_t* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE ForceRemoveChild(const VARIANT* key) = 0;
};
__CRT_UUID_DECL(IKqFilterTarget, 0x77CA8269, 0x7860, 0x4BF8, 0xB8, 0x28, 0x35, 0x84, 0xD6, 0x94, 0x3F, 0xB3)

// Derived derives from CAttribute and CCollection.
template <class Derived>
class FilterTargetImpl : public IKqFilterTarget {
public:
    STDMETHOD(ForcePutAttribute)(const wchar_t* name, const VARIANT* value, ULONG type) override {
        return static_cast<CAttribute&>(Self()).PutAttribute(name, value, type & ~AttributeTypeSystem, true);
    }
    STDMETHOD(ForceRemoveAttribute)(const wchar_t* name) override {
        return static_cast<CAttribute&>(Self()).RemoveAttribute(name, true);
    }
    STDMETHOD(ForceRemoveChild)(const VARIANT* key) override {
        return static_cast<CCollection&>(Self()).RemoveChild(key, true);
    }

private:
    Derived& Self() { return *static_cast<Derived*>(this); }
};
