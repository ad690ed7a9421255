// The save steps every block shares: the visible attributes in the bag's order, hidden ones
// left out, and a sink that changes the bag while it is handed the entries.
#include "core/save_attributes.h"

#include "com/unique_variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using com::UniqueVariant;

// A sink that records the names it is handed and, on the first, empties the bag and puts a
// new entry into it, as a filter calling back into the block could.
struct ChangingSink {
    CAttribute* bag = nullptr;
    std::vector<std::wstring> names;

    HRESULT PutAttribute(BSTR name, VARIANT value) {
        names.emplace_back(name);
        if (names.size() == 1) {
            bag->RemoveAllAttributes(true);
            const UniqueVariant late = UniqueVariant::FromLong(value.vt == VT_I4 ? value.lVal + 1 : 0);
            bag->PutAttribute(L"Late", &late.Get(), 0, true);
        }
        return S_OK;
    }
};

TEST(SaveAttributesTest, VisibleEntriesGoOutInOrderEvenWhenTheSinkChangesTheBag) {
    CAttribute bag;
    const UniqueVariant one = UniqueVariant::FromLong(1);
    bag.PutAttribute(L"B", &one.Get(), 0, true);
    bag.PutAttribute(L"A", &one.Get(), 0, true);
    bag.PutAttribute(L"Hidden", &one.Get(), KQ_HIDDEN, true);
    bag.PutAttribute(L"C", &one.Get(), 0, true);
    ChangingSink sink;
    sink.bag = &bag;
    PutVisibleAttributes(bag, &sink);
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"C"}), sink.names)
        << "the entries as they were when the save began";
}

// A save object answering one sink kind, as a filter's would.
struct SinkObject : IUnknown {
    ULONG refs = 1;
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IKqMetaBlockSaveSink)) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
};

TEST(SaveAttributesTest, TheOpeningFindsTheSinkThenRunsThePreCheckThenReadsVisible) {
    struct Case {
        const char* what;
        bool has_object;
        HRESULT pre;
        bool visible;
        HRESULT expected;
        bool pre_ran;
    };
    const Case cases[] = {
        {"all pass", true, S_OK, true, S_OK, true},
        {"no save object", false, S_OK, true, E_INVALIDARG, false},
        {"the pre-check's failure, also when hidden", true, E_FAIL, false, E_FAIL, true},
        {"hidden", true, S_OK, false, S_FALSE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAttribute block;
        const UniqueVariant visible = UniqueVariant::FromBool(c.visible);
        block.PutAttribute(L"Visible", &visible.Get(), 0, true);
        SinkObject object;
        Microsoft::WRL::ComPtr<IKqMetaBlockSaveSink> sink;
        bool pre_ran = false;
        EXPECT_EQ(c.expected, OpenBlockSave(block, c.has_object ? &object : nullptr, sink, [&] {
                      pre_ran = true;
                      return c.pre;
                  }));
        EXPECT_EQ(c.pre_ran, pre_ran);
        sink.Reset();
        EXPECT_EQ(1u, object.refs);
    }
    SinkObject object;
    Microsoft::WRL::ComPtr<IKqRasterBlockSaveSink> other;
    EXPECT_EQ(E_INVALIDARG, FindBlockSaveSink(&object, other)) << "another kind's sink";
}

}  // namespace
