// A DrawInfo for the tests of what blocks read from it: a KqDescriptor of the server with its
// attribute bag, and objects put on it as VT_DISPATCH values.
#pragma once

#include "com/unique_variant.h"
#include "tests/support/com_test.h"

namespace test {

// The object as a VT_DISPATCH value.
inline com::UniqueVariant DispatchValue(IUnknown* object) {
    ComPtr<IDispatch> d;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(&d)));
    return com::UniqueVariant::FromDispatch(d.Get());
}

struct DescriptorDrawInfo {
    DescriptorDrawInfo() {
        descriptor = Create<IKqDescriptor>(CLSID_KqDescriptor);
        EXPECT_EQ(S_OK, descriptor.As(&bag));
    }
    void Put(const wchar_t* name, const com::UniqueVariant& value) {
        EXPECT_EQ(S_OK, bag->PutAttribute(const_cast<BSTR>(name), value.Get(), 0)) << Narrow(name);
    }
    void Remove(const wchar_t* name) { EXPECT_EQ(S_OK, bag->RemoveAttribute(const_cast<BSTR>(name))); }
    ComPtr<IKqDescriptor> descriptor;
    ComPtr<IKqAttribute> bag;
};

}  // namespace test
