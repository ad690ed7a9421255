/*
 * Wraps one object map entry in a COM class factory: CreateClassFactory returns a heap object that
 * already holds one reference, CreateInstance forwards to the entry's create function, and
 * LockServer passes locks on to Module.
 */
#include "com/class_factory.h"

#include "com/object.h"

namespace com {

namespace {

class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(const ObjectMapEntry& entry) noexcept : entry_(entry) {}

    STDMETHOD(QueryInterface)(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The module keeps one reference on each factory until it terminates; a factory does not
    // count as a living object for DllCanUnloadNow, only its LockServer does.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override {
        // The count is copied to a local because refs_ no longer exists once the object has
        // deleted itself.
        const ULONG count = --refs_;
        if (count == 0) delete this;
        return count;
    }

    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // The outer object and riid go through unchecked, so accepting or refusing them is up to
        // the entry's create function.
        return entry_.create(outer, riid, out);
    }
    STDMETHOD(LockServer)(BOOL lock) override {
        if (lock) {
            Module::Lock();
        } else {
            Module::Unlock();
        }
        return S_OK;
    }

private:
    // Held by reference, so the entry must outlive the factory.
    const ObjectMapEntry& entry_;
    ULONG refs_ = 0;
};

}  // namespace

HRESULT CreateClassFactory(const ObjectMapEntry& entry, IClassFactory** out) noexcept {
    if (out == nullptr) return E_POINTER;
    auto* factory = new (std::nothrow) ClassFactory(entry);
    RETURN_IF_NULL_ALLOC(factory);
    // The count starts at 0; this makes it 1, the caller's reference.
    factory->AddRef();
    *out = factory;
    return S_OK;
}

}  // namespace com
