// What the tests of the example filters share: the module registered for each test's life, a
// scratch folder for the files they write, and VARIANT values made in place.
#pragma once

#include "tests/support/com_test.h"
#include "tests/support/registered_module.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace test {

// The module's own registration, undone when the test ends, when no object of the filters and
// none of the server may be alive any more.
class ExampleFiltersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(filters_.Register(LISTING_FILTERS_DLL)); }
    void TearDown() override {
        filters_.Unregister("an object of the filters is still alive");
        EXPECT_EQ(S_OK, CanUnloadNow()) << "an object of the server is still alive";
    }

    RegisteredModule filters_;
    ScratchFolder folder_;
};

// A VT_BSTR the caller clears.
inline VARIANT TextValue(const std::wstring& text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text.c_str());
    return v;
}

inline VARIANT LongValue(long value) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

}  // namespace test
