// Helpers shared by the test programs: creating the server's objects, reference counts, and
// the check that no object of the server outlives a test.
#pragma once

#include "morvelane.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wrl/client.h>

#include <string>

using Microsoft::WRL::ComPtr;

namespace test {

// The server's module once something loaded it, else null.
HMODULE ServerModule();
// The server's DllCanUnloadNow; S_OK when the module is not loaded.
HRESULT CanUnloadNow();

// A new object of the registered server, asked for I.
template <class I>
ComPtr<I> Create(REFCLSID clsid) {
    ComPtr<I> object;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(I),
                                        reinterpret_cast<void**>(object.GetAddressOf()));
    EXPECT_EQ(S_OK, hr) << "CoCreateInstance";
    return object;
}

// The reference count of an object, read by one AddRef and one Release.
inline ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Lets this program's run end with objects of the server alive, when a platform component it
// drives leaks them; reason is printed at the end instead of the failure. Null until set.
void AllowObjectsAfterRun(const char* reason);
const char* ObjectsAllowedAfterRun();

// An export of the server's module, or null.
template <class F>
F ServerExport(const char* name) {
    const HMODULE module = ServerModule();
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// Wide text for failure messages.
std::string Narrow(const wchar_t* text);

}  // namespace test

#define EXPECT_REF(object, count) EXPECT_EQ(static_cast<ULONG>(count), ::test::RefCount(object)) << #object

// Fixture for tests that create objects of the server: after each test no object of it may be
// alive, which DllCanUnloadNow tells.
class ServerTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(S_OK, ::test::CanUnloadNow()) << "an object of the server is still alive"; }
};
