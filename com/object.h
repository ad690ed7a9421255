// Object wrappers in place of a class library: the object root every class derives from, the
// plain and the aggregatable object forms, and the creation sequence written once.
//
// A class T derives from ObjectRoot and from its interfaces, lists them in
// `using Interfaces = InterfaceList<Primary, ...>`, sets `kAggregatable`, and may define
// FinalConstruct, FinalRelease and InternalRelease. ComObject<T> and AggObject<T> supply
// IUnknown.
#pragma once

#include "com/hr.h"
#include "com/module.h"

#include <new>
#include <type_traits>

namespace com {

// Reference counts of apartment objects are plain integers: every object lives in one
// single-threaded apartment.
class ObjectRoot {
public:
    ObjectRoot(const ObjectRoot&) = delete;
    ObjectRoot& operator=(const ObjectRoot&) = delete;

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    ULONG InternalAddRef() noexcept { return ++refs_; }
    ULONG InternalRelease() noexcept { return --refs_; }

    // The count while an object is being destroyed: references taken and dropped by its own
    // teardown never bring it to zero a second time.
    static constexpr ULONG kDestroyingCount = 0x40000000;

protected:
    ObjectRoot() noexcept { Module::Lock(); }
    ~ObjectRoot() { Module::Unlock(); }

    ULONG refs_ = 0;

    template <class T> friend class ComObject;
    template <class T> friend class AggObject;
    template <class T> friend HRESULT CreateInstance(IUnknown*, REFIID, void**) noexcept;
};

// The interfaces a class answers, in the order of its interface map. The first is the primary
// interface: IUnknown and IDispatch resolve to it.
template <class Primary, class... Rest>
struct InterfaceList {
    template <class T>
    static void* Find(T* self, REFIID iid) noexcept {
        if (IsEqualIID(iid, IID_IUnknown)) return static_cast<IUnknown*>(static_cast<Primary*>(self));
        if constexpr (std::is_base_of_v<IDispatch, Primary>) {
            if (IsEqualIID(iid, IID_IDispatch)) return static_cast<IDispatch*>(static_cast<Primary*>(self));
        }
        void* found = nullptr;
        ((found == nullptr && IsEqualIID(iid, __uuidof(Primary)) ? (found = static_cast<Primary*>(self)) : nullptr),
         ..., (found == nullptr && IsEqualIID(iid, __uuidof(Rest)) ? (found = static_cast<Rest*>(self)) : nullptr));
        return found;
    }
    template <class T>
    static IUnknown* Identity(T* self) noexcept {
        return static_cast<IUnknown*>(static_cast<Primary*>(self));
    }
};

// A set of interfaces, for a class's PlainOnlyInterfaces: those that only the plain object
// answers and the aggregated form refuses (an outer object may serve what they stand for in
// its own way).
template <class... I>
struct InterfaceSet {
    static bool Contains(REFIID iid) noexcept { return (IsEqualIID(iid, __uuidof(I)) || ...); }
};

// Looks iid up in T's interface list; a found interface gets a reference through its own
// AddRef, which in the aggregated form reaches the outer object.
template <class T>
HRESULT InternalQueryInterface(T* self, REFIID iid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    void* found = T::Interfaces::Find(self, iid);
    *out = found;
    if (found == nullptr) return E_NOINTERFACE;
    static_cast<IUnknown*>(found)->AddRef();
    return S_OK;
}

// The plain object: T with its own reference count.
template <class T>
class ComObject final : public T {
public:
    ComObject() = default;
    ~ComObject() { this->FinalRelease(); }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        const ULONG count = this->InternalRelease();
        if (count == 0) {
            this->refs_ = ObjectRoot::kDestroyingCount;
            delete this;
        }
        return count;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return InternalQueryInterface<T>(this, iid, out); }

    // The object's own IUnknown.
    IUnknown* Identity() noexcept { return T::Interfaces::Identity(static_cast<T*>(this)); }
};

// The aggregatable object: a non-delegating inner IUnknown, handed to the outer object, and
// T whose every interface delegates IUnknown to the outer object.
template <class T>
class AggObject final : public IUnknown {
public:
    explicit AggObject(IUnknown* outer) noexcept : contained_(outer) {}
    AggObject(const AggObject&) = delete;
    AggObject& operator=(const AggObject&) = delete;
    ~AggObject() { contained_.FinalRelease(); }

    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override {
        const ULONG count = --refs_;
        if (count == 0) {
            refs_ = ObjectRoot::kDestroyingCount;
            delete this;
        }
        return count;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if constexpr (requires { typename T::PlainOnlyInterfaces; }) {
            if (T::PlainOnlyInterfaces::Contains(iid)) {
                *out = nullptr;
                return E_NOINTERFACE;
            }
        }
        return InternalQueryInterface<T>(&contained_, iid, out);
    }

    HRESULT FinalConstruct() { return contained_.FinalConstruct(); }

private:
    class Contained final : public T {
    public:
        explicit Contained(IUnknown* outer) noexcept : outer_(outer) {}
        STDMETHOD_(ULONG, AddRef)() override { return outer_->AddRef(); }
        STDMETHOD_(ULONG, Release)() override { return outer_->Release(); }
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return outer_->QueryInterface(iid, out); }

    private:
        IUnknown* outer_;  // not held: the outer object owns the aggregate
    };

    ULONG refs_ = 0;
    Contained contained_;
};

// The creation sequence of every class: allocate, hold a temporary reference around
// FinalConstruct, destroy on failure, then QueryInterface (destroying on failure as well).
template <class T>
HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) {
        if constexpr (!T::kAggregatable) {
            return CLASS_E_NOAGGREGATION;
        } else {
            auto* object = new (std::nothrow) AggObject<T>(outer);
            RETURN_IF_NULL_ALLOC(object);
            object->AddRef();
            HRESULT hr;
            try {
                hr = object->FinalConstruct();
            } catch (...) {
                hr = E_FAIL;
            }
            if (SUCCEEDED(hr)) hr = object->QueryInterface(iid, out);
            object->Release();
            return hr;
        }
    }
    auto* object = new (std::nothrow) ComObject<T>();
    RETURN_IF_NULL_ALLOC(object);
    object->refs_ = 1;
    HRESULT hr;
    try {
        hr = object->FinalConstruct();
    } catch (...) {
        hr = E_FAIL;
    }
    object->refs_ = 0;
    if (FAILED(hr)) {
        object->refs_ = ObjectRoot::kDestroyingCount;
        delete object;
        return hr;
    }
    hr = object->QueryInterface(iid, out);
    if (FAILED(hr)) {
        object->refs_ = ObjectRoot::kDestroyingCount;
        delete object;
    }
    return hr;
}

// Builds a plain instance for the system's own use and hands out both the concrete object and
// one reference on it (through `holder`).
template <class T, class I>
HRESULT CreateInternal(I** holder, T** object = nullptr) noexcept {
    HRESULT hr = CreateInstance<T>(nullptr, __uuidof(I), reinterpret_cast<void**>(holder));
    if (SUCCEEDED(hr) && object) *object = static_cast<T*>(*holder);
    return hr;
}

}  // namespace com
