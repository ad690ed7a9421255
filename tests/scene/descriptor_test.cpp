// KqDescriptor through its interfaces, as the server's clients and its own code use it.
#include "tests/support/com_test.h"

namespace {

using DescriptorTest = ServerTest;

ComPtr<IKqDescriptorNative> NewDescriptor() {
    return test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
}

TEST_F(DescriptorTest, IsCreatedWithItsBagAndAnswersItsInterfaces) {
    auto d = NewDescriptor();
    ASSERT_TRUE(d);
    ComPtr<IKqDescriptor> automation;
    ComPtr<IKqAttribute> bag;
    EXPECT_EQ(S_OK, d.As(&automation));
    EXPECT_EQ(S_OK, d.As(&bag));
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(S_OK, bag->GetAttribute(const_cast<BSTR>(L"ObjectID"), nullptr, &value));
    EXPECT_EQ(VT_I4, value.vt);
    EXPECT_EQ(KQ_DESCRIPTOR, value.lVal);
    EXPECT_REF(d.Get(), 3);
}

}  // namespace
