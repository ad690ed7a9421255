// KqPenTable: current and default pens, changing one or every pen, the enumeration, and the
// outs of a missing pen.
#include "com/unique_variant.h"
#include "tests/support/com_test.h"

#include <vector>

namespace {

using com::UniqueVariant;

using PenTableTest = ServerTest;

// Drives the KqPenTable COM object through IKqPenTable. AddPen sets a pen up, SetPen and
// RestorePen change its current values, and the two getters give current and default values back.
// Read gathers a getter's three VARIANT outs into one Pen, so a test compares a whole pen at once.
// Tests that change pens do so step by step on one table, where each expectation builds on the
// step before. A new table comes from this helper in each test, so pens don't carry over.
ComPtr<IKqPenTable> NewPenTable() { return test::Create<IKqPenTable>(CLSID_KqPenTable); }

struct Pen {
    long style;
    double width;
    long color;
    // The width is compared exactly, because it should come back as the same double that went in.
    // A detour through float would already turn 0.35 into another value and fail here.
    bool operator==(const Pen& o) const { return style == o.style && width == o.width && color == o.color; }
};

// Lets GoogleTest print a pen's three values when a comparison fails, instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const Pen& p) {
    return os << "{" << p.style << ", " << p.width << ", " << p.color << "}";
}

// Reads a pen through the VARIANT outs, checking their types.
HRESULT Read(IKqPenTable* table, bool current, long number, Pen* pen) {
    // The outs start as VT_I4 with a junk value. A getter that left the width alone fails the
    // VT_R8 check, and an untouched style or colour shows up as a wrong value.
    UniqueVariant s = UniqueVariant::FromLong(static_cast<LONG>(0xDEADBEEF));
    UniqueVariant w = UniqueVariant::FromLong(static_cast<LONG>(0xDEADBEEF));
    UniqueVariant c = UniqueVariant::FromLong(static_cast<LONG>(0xDEADBEEF));
    const HRESULT hr = current ? table->GetCurrentPen(number, s.Ptr(), w.Ptr(), c.Ptr())
                               : table->GetDefaultPen(number, s.Ptr(), w.Ptr(), c.Ptr());
    // The types are checked whatever the result was, so a getter must fill its outs even when it
    // returns E_FAIL.
    EXPECT_EQ(VT_I4, s.Type());
    EXPECT_EQ(VT_R8, w.Type());
    EXPECT_EQ(VT_I4, c.Type());
    *pen = Pen{s.Get().lVal, w.Get().dblVal, c.Get().lVal};
    return hr;
}

TEST_F(PenTableTest, AMissingPenGivesMinusOneEverywhere) {
    struct Case {
        const char* label;
        bool current;
        long number;
    };
    // SetPen and RestorePen take -1 as every pen, but for the getters a negative number is just a
    // missing pen.
    const Case cases[] = {{"current, missing", true, 4}, {"default, missing", false, 4},
                          {"current, negative", true, -1}, {"default, negative", false, -3}};
    auto table = NewPenTable();
    // With one pen present, the failures below come from the pen number and not from an empty
    // table.
    ASSERT_EQ(S_OK, table->AddPen(1, 0, 0.35, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Pen pen{};
        EXPECT_EQ(E_FAIL, Read(table.Get(), c.current, c.number, &pen));
        EXPECT_EQ((Pen{-1, -1.0, -1}), pen);
    }
    // Null outs are accepted, and the result still tells that the pen is missing.
    EXPECT_EQ(E_FAIL, table->GetCurrentPen(4, nullptr, nullptr, nullptr));
}

TEST_F(PenTableTest, SetPenChangesTheCurrentValuesAndRestorePenBringsBackTheDefaults) {
    auto table = NewPenTable();
    ASSERT_EQ(S_OK, table->AddPen(1, 0, 0.35, 0));
    ASSERT_EQ(S_OK, table->AddPen(2, 1, 0.5, 0x00FF00));
    // The rejected values 3, 9.0 and 9 differ from all later expectations, so a failing AddPen
    // that still overwrote pen 1 would show up in the steps.
    EXPECT_EQ(E_FAIL, table->AddPen(1, 3, 9.0, 9)) << "an existing pen";
    EXPECT_EQ(E_FAIL, table->AddPen(-1, 3, 9.0, 9));

    struct Step {
        const char* label;
        // Lambdas without captures convert to this plain function pointer, so each row can carry
        // its own call.
        HRESULT (*apply)(IKqPenTable*);
        HRESULT hr;
        // Both pens are checked after each step: after SetPen(1), pen 2 must still be {1, 0.5,
        // 0x00FF00}.
        Pen current1, current2;
    };
    const Step steps[] = {
        {"SetPen(1)", [](IKqPenTable* t) { return t->SetPen(1, 2, 0.5, 255); }, S_OK, {2, 0.5, 255}, {1, 0.5, 0x00FF00}},
        {"SetPen(7) of a missing pen", [](IKqPenTable* t) { return t->SetPen(7, 2, 0.5, 255); }, E_FAIL,
         {2, 0.5, 255}, {1, 0.5, 0x00FF00}},
        {"RestorePen(1)", [](IKqPenTable* t) { return t->RestorePen(1); }, S_OK, {0, 0.35, 0}, {1, 0.5, 0x00FF00}},
        {"SetPen(-1) changes every pen", [](IKqPenTable* t) { return t->SetPen(-1, 4, 1.25, 7); }, S_OK,
         {4, 1.25, 7}, {4, 1.25, 7}},
        {"RestorePen(7) of a missing pen", [](IKqPenTable* t) { return t->RestorePen(7); }, E_FAIL, {4, 1.25, 7},
         {4, 1.25, 7}},
        {"RestorePen(-1) restores every pen", [](IKqPenTable* t) { return t->RestorePen(-1); }, S_OK,
         {0, 0.35, 0}, {1, 0.5, 0x00FF00}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        EXPECT_EQ(s.hr, s.apply(table.Get()));
        Pen pen{};
        EXPECT_EQ(S_OK, Read(table.Get(), true, 1, &pen));
        EXPECT_EQ(s.current1, pen);
        EXPECT_EQ(S_OK, Read(table.Get(), true, 2, &pen));
        EXPECT_EQ(s.current2, pen);
        EXPECT_EQ(S_OK, Read(table.Get(), false, 1, &pen));
        EXPECT_EQ((Pen{0, 0.35, 0}), pen) << "defaults never change";
    }
}

TEST_F(PenTableTest, EmptyTableAcceptsChangesOfEveryPen) {
    auto table = NewPenTable();
    // Changing every pen succeeds even when there are none, whereas naming one missing pen gives
    // E_FAIL.
    EXPECT_EQ(S_OK, table->SetPen(-1, 1, 1.0, 1));
    EXPECT_EQ(S_OK, table->RestorePen(-1));
    long count = -1;
    EXPECT_EQ(S_OK, table->get_PenCount(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(S_OK, table->get_PenCount(nullptr));
}

TEST_F(PenTableTest, EnumerationListsThePenNumbersAscending) {
    auto table = NewPenTable();
    EXPECT_EQ(S_OK, table->get__EnumPens(nullptr));
    // Added out of order, so insertion order 5, 0, 3 can't pass for the expected 0, 3, 5. Zero is
    // a valid pen number.
    for (long n : {5, 0, 3}) ASSERT_EQ(S_OK, table->AddPen(n, 0, 0.0, 0));
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, table->get__EnumPens(&unknown));
    ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(S_OK, unknown.As(&e));
    std::vector<long> seen;
    // Next returns S_FALSE once it has no element left to deliver, which ends the loop. The
    // fetched count may be null because just one element is asked for.
    for (UniqueVariant v; e->Next(1, v.Receive(), nullptr) == S_OK;) {
        EXPECT_EQ(VT_I4, v.Type());
        seen.push_back(v.Get().lVal);
    }
    EXPECT_EQ((std::vector<long>{0, 3, 5}), seen);
    long count = -1;
    EXPECT_EQ(S_OK, table->get_PenCount(&count));
    EXPECT_EQ(3, count);
}

TEST_F(PenTableTest, AnswersErrorInfoForItsPrimaryInterfaceOnly) {
    auto table = NewPenTable();
    ComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(S_OK, table.As(&info));
    EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_IKqPenTable));
    EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IKqAttribute));
}

}  // namespace
