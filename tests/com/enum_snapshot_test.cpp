/*
 * Checks the enumerator that CreateEnumVariant builds from a vector of variants. EnumOf makes one
 * from plain numbers and Drain reads it to the end one item at a time, so a test can compare
 * positions by comparing what is left. Draining moves the position, and a second reading needs
 * Reset first.
 */
#include "com/enum_snapshot.h"

#include "tests/support/com_test.h"

#include <vector>

namespace {

ComPtr<IEnumVARIANT> EnumOf(std::initializer_list<LONG> values) {
    std::vector<com::UniqueVariant> items;
    for (LONG v : values) items.push_back(com::UniqueVariant::FromLong(v));
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, com::CreateEnumVariant(std::move(items), &unknown));
    ComPtr<IEnumVARIANT> e;
    EXPECT_EQ(S_OK, unknown.As(&e));
    return e;
}

std::vector<LONG> Drain(IEnumVARIANT* e) {
    std::vector<LONG> out;
    for (;;) {
        com::UniqueVariant v;
        // Starts at a value no call would give, so the checks below show that Next writes the
        // count at the end as well.
        ULONG fetched = 0xDEADBEEF;
        const HRESULT hr = e->Next(1, v.Receive(), &fetched);
        if (hr != S_OK) {
            EXPECT_EQ(S_FALSE, hr);
            EXPECT_EQ(0u, fetched);
            break;
        }
        EXPECT_EQ(1u, fetched);
        EXPECT_EQ(VT_I4, v.Type());
        out.push_back(v.Get().lVal);
    }
    return out;
}

TEST(EnumSnapshot, WalksItemsInOrderThenReportsFalse) {
    auto e = EnumOf({3, 1, 2});
    EXPECT_EQ((std::vector<LONG>{3, 1, 2}), Drain(e.Get()));
    EXPECT_EQ(S_OK, e->Reset());
    EXPECT_EQ((std::vector<LONG>{3, 1, 2}), Drain(e.Get()));
}

TEST(EnumSnapshot, NextOfSeveralFillsWhatIsLeft) {
    auto e = EnumOf({10, 20, 30});
    VARIANT got[4];
    for (auto& v : got) VariantInit(&v);
    ULONG fetched = 0;
    EXPECT_EQ(S_OK, e->Next(2, got, &fetched));
    EXPECT_EQ(2u, fetched);
    // One of the three items is left for two places: got[2] is filled, got[3] stays empty.
    EXPECT_EQ(S_FALSE, e->Next(2, got + 2, &fetched));
    EXPECT_EQ(1u, fetched);
    EXPECT_EQ(10, got[0].lVal);
    EXPECT_EQ(20, got[1].lVal);
    EXPECT_EQ(30, got[2].lVal);
    for (auto& v : got) VariantClear(&v);
}

TEST(EnumSnapshot, SkipAndCloneKeepPositions) {
    auto e = EnumOf({1, 2, 3, 4});
    EXPECT_EQ(S_OK, e->Skip(1));
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(S_OK, e->Clone(&clone));
    EXPECT_EQ((std::vector<LONG>{2, 3, 4}), Drain(e.Get()));
    // The clone stands at the second item with three left, so skipping five falls short and leaves
    // it at the end.
    EXPECT_EQ(S_FALSE, clone->Skip(5));
    EXPECT_TRUE(Drain(clone.Get()).empty());
    // Reset goes back to the first item, not to the position at which the clone was made.
    EXPECT_EQ(S_OK, clone->Reset());
    EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4}), Drain(clone.Get()));
}

TEST(EnumSnapshot, NullArgumentsAreRefused) {
    auto e = EnumOf({1});
    EXPECT_EQ(E_POINTER, e->Next(1, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, e->Clone(nullptr));
    EXPECT_EQ(E_POINTER, com::CreateEnumVariant({}, nullptr));
}

TEST(EnumSnapshot, HoldsTheModuleWhileAlive) {
    const long before = com::Module::LockCount();
    {
        auto e = EnumOf({1});
        // A living enumerator counts once on the module.
        EXPECT_EQ(before + 1, com::Module::LockCount());
        EXPECT_REF(e.Get(), 1);
    }
    EXPECT_EQ(before, com::Module::LockCount());
}

}  // namespace
