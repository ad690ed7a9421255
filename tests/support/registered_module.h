// A COM module of the project other than the server (the example filters), loaded from the
// build tree and registered through its own DllRegisterServer for a test's life:
//
//   test::RegisteredModule filters;
//   ASSERT_NO_FATAL_FAILURE(filters.Register(LISTING_FILTERS_DLL));
//   ...
//   filters.Unregister("a listing filter outlives the test");  // in TearDown
#pragma once

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

namespace test {

class RegisteredModule {
public:
    RegisteredModule() = default;
    RegisteredModule(const RegisteredModule&) = delete;
    RegisteredModule& operator=(const RegisteredModule&) = delete;
    ~RegisteredModule() {
        if (module_) FreeLibrary(module_);
    }

    // Loads the module and runs its DllRegisterServer; a fatal failure when either fails.
    void Register(const wchar_t* path) {
        module_ = LoadLibraryW(path);
        ASSERT_NE(nullptr, module_);
        const Entry reg = Export("DllRegisterServer");
        ASSERT_NE(nullptr, reg);
        ASSERT_EQ(S_OK, reg());
    }

    // Expects DllCanUnloadNow to say S_OK (what names the object still alive otherwise), runs
    // DllUnregisterServer and lets the module go.
    void Unregister(const char* alive) {
        if (!module_) return;
        const Entry can_unload = Export("DllCanUnloadNow");
        EXPECT_NE(nullptr, can_unload);
        if (can_unload) {
            EXPECT_EQ(S_OK, can_unload()) << alive;
        }
        const Entry unreg = Export("DllUnregisterServer");
        EXPECT_NE(nullptr, unreg);
        if (unreg) {
            EXPECT_EQ(S_OK, unreg());
        }
        CoFreeUnusedLibraries();
        FreeLibrary(module_);
        module_ = nullptr;
    }

private:
    using Entry = HRESULT(STDAPICALLTYPE*)();
    Entry Export(const char* name) const {
        return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    HMODULE module_ = nullptr;
};

}  // namespace test
