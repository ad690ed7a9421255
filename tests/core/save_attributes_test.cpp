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

}  // namespace
