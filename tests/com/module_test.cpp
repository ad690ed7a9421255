/*
 * Checks how com::Module::CreateOwnInstance finds a class object: through the COM runtime first,
 * and from a kept factory once the runtime has handed out the module's own. The fixture gives the
 * module a one-row map, and the tests make the class known to the runtime by registering a class
 * object for the process. CreatePlain counts objects and RegisteredFactory counts calls, which
 * shows the path a creation took. Registrations are revoked within each test, so the next one
 * starts with a class unknown to the runtime.
 */
#include "com/module.h"

#include "tests/support/com_test.h"

namespace {

// A class of this test's own map, never registered in the registry.
const CLSID kOwnClass = {0x3c0e7a52, 0x55d1, 0x4c8e, {0x9a, 0x61, 0x0b, 0x2f, 0x71, 0x4e, 0x88, 0xd3}};
// A class outside the map, never registered either.
const CLSID kOutsideClass = {0x3c0e7a53, 0x55d1, 0x4c8e, {0x9a, 0x61, 0x0b, 0x2f, 0x71, 0x4e, 0x88, 0xd3}};

// Deletes itself at the last Release, so it may live only on the heap; the count starts at 0 and
// the creator takes the first reference.
class Plain final : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (!IsEqualIID(iid, IID_IUnknown)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override {
        // The count is copied first because refs_ is gone once the object has deleted itself.
        const ULONG count = --refs_;
        if (count == 0) delete this;
        return count;
    }

private:
    ULONG refs_ = 0;
};

int g_created = 0;

// The creator's own reference keeps the object alive across QueryInterface. On success the count
// goes 1, 2, 1 and the caller holds the last one; on a refused interface it goes 1, 0 and the
// object is deleted. g_created rises in both cases, but not for an aggregation request.
HRESULT CreatePlain(IUnknown* outer, REFIID iid, void** out) {
    if (outer) return CLASS_E_NOAGGREGATION;
    ++g_created;
    auto* object = new Plain;
    object->AddRef();
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

const com::ObjectMapEntry kMap[] = {{&kOwnClass, L"TestOwnClass", CreatePlain, nullptr}};

// A class object the process registers for a class: it creates through the map's creator and
// counts its own calls.
class RegisteredFactory final : public IClassFactory {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** out) override {
        ++calls;
        return CreatePlain(outer, iid, out);
    }
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

    // Starts at 1 for the test that owns it on the stack; Release never deletes, so a test can
    // read the count afterwards.
    ULONG refs = 1;
    int calls = 0;
};

class OwnInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_created = 0;
        com::Module::Init(GetModuleHandleW(nullptr), kMap, 1, GUID_NULL);
    }
    void TearDown() override {
        com::Module::Term();
        // An empty map replaces kMap, so tests that follow do not find this fixture's class in the
        // module.
        com::Module::Init(GetModuleHandleW(nullptr), nullptr, 0, GUID_NULL);
    }

    static HRESULT CreateOwn(REFCLSID clsid, ComPtr<IUnknown>& out) {
        return com::Module::CreateOwnInstance(clsid, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&out));
    }
    static DWORD Register(IClassFactory* factory) {
        DWORD cookie = 0;
        EXPECT_EQ(S_OK, CoRegisterClassObject(kOwnClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
        return cookie;
    }
};

TEST_F(OwnInstanceTest, AClassThatIsNotRegisteredFailsAsTheRuntimeSaysAndEveryTime) {
    // The mapped class is asked for twice with an unmapped one between, so a first failure must
    // not change the later answers. Being in the map is not enough for creation.
    for (const CLSID* clsid : {&kOwnClass, &kOutsideClass, &kOwnClass}) {
        ComPtr<IUnknown> object;
        EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateOwn(*clsid, object));
        EXPECT_EQ(nullptr, object.Get());
    }
    EXPECT_EQ(0, g_created);
    // Starts out non-null, so the null checked below must have been written by the failing call.
    void* out = reinterpret_cast<void*>(0xDEADBEEF);
    EXPECT_EQ(E_POINTER, com::Module::CreateOwnInstance(kOwnClass, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, com::Module::CreateOwnInstance(kOwnClass, CLSCTX_INPROC_SERVER, IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);
}

TEST_F(OwnInstanceTest, TheModulesOwnFactoryIsKeptOnceTheRuntimeHandsItOut) {
    ComPtr<IClassFactory> own;
    // Taken from the module directly, without the runtime, which does not know the class until
    // Register.
    ASSERT_EQ(S_OK, com::Module::GetClassObject(kOwnClass, IID_PPV_ARGS(&own)));
    const DWORD cookie = Register(own.Get());
    ComPtr<IUnknown> first;
    ASSERT_EQ(S_OK, CreateOwn(kOwnClass, first));
    EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));

    // The runtime no longer knows the class; the kept factory still makes it.
    ComPtr<IUnknown> second;
    EXPECT_EQ(S_OK, CreateOwn(kOwnClass, second));
    // One object came through the runtime and one through the kept factory.
    EXPECT_EQ(2, g_created);
    EXPECT_EQ(0, com::Module::LockCount()) << "a kept factory holds no lock";
    ComPtr<IUnknown> third;
    // Plain offers only IUnknown. E_NOINTERFACE rather than REGDB_E_CLASSNOTREG shows that the
    // kept factory was reached and the object itself refused.
    EXPECT_EQ(E_NOINTERFACE, com::Module::CreateOwnInstance(kOwnClass, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                                                            reinterpret_cast<void**>(third.GetAddressOf())));
    EXPECT_EQ(nullptr, third.Get());
}

TEST_F(OwnInstanceTest, AnotherClassObjectForTheClassServesOneCallAtATime) {
    RegisteredFactory registered;
    const DWORD cookie = Register(&registered);
    for (int i = 0; i < 2; ++i) {
        ComPtr<IUnknown> object;
        EXPECT_EQ(S_OK, CreateOwn(kOwnClass, object));
    }
    // Both creations went through the registered object; had the module kept or used its own
    // factory, the count would be lower.
    EXPECT_EQ(2, registered.calls);
    EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
    EXPECT_EQ(1u, registered.refs) << "nothing keeps a class object the module does not own";
    ComPtr<IUnknown> object;
    // With the registration gone the class is unknown again, and the call count stays at 2.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateOwn(kOwnClass, object));
    EXPECT_EQ(2, registered.calls);
}

}  // namespace
