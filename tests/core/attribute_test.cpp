// The attribute bag: through the interface of a KqAttribute object, and directly for what only
// the system's own code reaches (force, typed readers).
#include "core/attribute.h"

#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;

// Checks the attribute bag's contract at two levels. The fixture tests create a bag through COM
// and drive it with `Put`, `Get`, `Count` and `Names`, so they see what a client sees; the plain
// tests build a `CAttribute` on the stack and pass the force flag or call the typed readers. The
// copy tests join the two, with a direct bag on one side and an interface bag on the other.
// Entries differ by a type word: its hidden and protected bits decide what is counted, enumerated,
// replaced or removed, and a system bit that the interface cannot set guards the identity entries.
UniqueVariant Long(LONG v) { return UniqueVariant::FromLong(v); }
UniqueVariant Text(const wchar_t* s) { return UniqueVariant::FromString(s); }

// A BSTR for a literal, kept alive by the test.
class Name {
public:
    // Copies the text into a real BSTR, because the interface takes names as BSTR and a plain wide
    // literal has no length prefix.
    explicit Name(const wchar_t* text) : bstr_(UniqueBstr::Copy(text)) {}
    // The string stays owned by this object. A temporary `Name(...)` in a call lives until the
    // whole call expression ends, so the callee may read the name but not keep the pointer.
    operator BSTR() const { return bstr_.Get(); }

private:
    UniqueBstr bstr_;
};

// Drains an enumerator one item at a time. Any result other than S_OK ends the loop, a failure as
// well as the normal end, so a broken enumerator shows up as a list that is too short.
std::vector<std::wstring> Names(IUnknown* enumerator) {
    std::vector<std::wstring> names;
    ComPtr<IEnumVARIANT> e;
    EXPECT_EQ(S_OK, enumerator->QueryInterface(IID_PPV_ARGS(&e)));
    for (;;) {
        // A fresh variant for each round frees the previous string before the next one is
        // received.
        UniqueVariant v;
        if (e->Next(1, v.Receive(), nullptr) != S_OK) break;
        EXPECT_EQ(VT_BSTR, v.Type());
        names.push_back(v.Get().bstrVal);
    }
    return names;
}

std::vector<std::wstring> Names(IKqAttribute* bag) {
    ComPtr<IUnknown> e;
    EXPECT_EQ(S_OK, bag->get__EnumAttributes(&e));
    return Names(e.Get());
}

std::vector<std::wstring> Names(const CAttribute& bag) {
    ComPtr<IUnknown> e;
    EXPECT_EQ(S_OK, bag.get__EnumAttributes(&e));
    return Names(e.Get());
}

long Count(IKqAttribute* bag) {
    // Starts at -1 so that a call that leaves the output alone cannot pass for an empty bag.
    long count = -1;
    EXPECT_EQ(S_OK, bag->get_AttributeCount(&count));
    return count;
}

// The type word and value of an entry, read through the interface.
struct Read {
    HRESULT hr;
    LONG type;
    UniqueVariant value;
};
Read Get(IKqAttribute* bag, const wchar_t* name) {
    Read r{};
    UniqueVariant type;
    r.hr = bag->GetAttribute(Name(name), type.Ptr(), r.value.Ptr());
    // Gives -1 when no VT_I4 type word came back, as for a missing entry. That cannot be mixed up
    // with a plain entry, whose type word is 0.
    r.type = type.Type() == VT_I4 ? type.Get().lVal : -1;
    return r;
}

class AttributeBagTest : public ServerTest {
protected:
    void SetUp() override { bag = test::Create<IKqAttribute>(CLSID_KqAttribute); }
    // Releases the bag before the base class runs its teardown; the member's own destructor would
    // run only afterwards.
    void TearDown() override {
        bag.Reset();
        ServerTest::TearDown();
    }

    // Passes a bitwise VARIANT whose contents `value` still owns and frees on return. The tests
    // that read an entry back later therefore depend on the bag having made its own copy.
    HRESULT Put(const wchar_t* name, UniqueVariant value, LONG type = 0) {
        return bag->PutAttribute(Name(name), value.Get(), type);
    }

    ComPtr<IKqAttribute> bag;
};

TEST_F(AttributeBagTest, EnumeratesInOrdinalOrderOfCodeUnits) {
    // Inserted out of order on purpose. By code unit 'V' (0x56) comes before 'Z' (0x5A), 'a'
    // (0x61), 'v' (0x76) and U+00E9, and "Vis" before "Visible" because a prefix sorts first. Case
    // matters, so "visible" and "Visible" are two entries.
    for (const wchar_t* name : {L"visible", L"a", L"Visible", L"\u00e9", L"Vis", L"Z"}) {
        ASSERT_EQ(S_OK, Put(name, Long(1)));
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Vis", L"Visible", L"Z", L"a", L"visible", L"\u00e9"}),
              Names(bag.Get()));
    EXPECT_EQ(6, Count(bag.Get()));
}

TEST_F(AttributeBagTest, HiddenEntriesAreReadableButNotCountedOrEnumerated) {
    // Puts the same name three times, going from hidden to visible and back. Each replacement has
    // to adjust the hidden count to the new type word, or the visible count would drift: 0, 1, 0,
    // and still 0 after the removal.
    ASSERT_EQ(S_OK, Put(L"Secret", Long(7), KQ_HIDDEN));
    EXPECT_EQ(0, Count(bag.Get()));
    EXPECT_TRUE(Names(bag.Get()).empty());
    Read r = Get(bag.Get(), L"Secret");
    EXPECT_EQ(S_OK, r.hr);
    EXPECT_EQ(1, r.type);
    EXPECT_EQ(7, r.value.Get().lVal);

    ASSERT_EQ(S_OK, Put(L"Secret", Long(8), 0));
    EXPECT_EQ(1, Count(bag.Get()));
    EXPECT_EQ(std::vector<std::wstring>{L"Secret"}, Names(bag.Get()));
    ASSERT_EQ(S_OK, Put(L"Secret", Long(9), KQ_HIDDEN));
    EXPECT_EQ(0, Count(bag.Get()));
    EXPECT_EQ(S_OK, bag->RemoveAttribute(Name(L"Secret")));
    EXPECT_EQ(0, Count(bag.Get()));
}

// The bag must read through the pointer at the time of the put. Clearing `target` afterwards would
// turn the stored 42 into 0 if only the reference had been kept, and the entry would dangle once
// the variable was gone.
TEST_F(AttributeBagTest, ByReferenceValuesAreStoredDereferenced) {
    LONG target = 42;
    VARIANT byref;
    byref.vt = VT_BYREF | VT_I4;
    byref.plVal = &target;
    ASSERT_EQ(S_OK, bag->PutAttribute(Name(L"Ref"), byref, 0));
    target = 0;
    Read r = Get(bag.Get(), L"Ref");
    EXPECT_EQ(VT_I4, r.value.Type());
    EXPECT_EQ(42, r.value.Get().lVal);
}

TEST_F(AttributeBagTest, ArgumentErrorsAndMissingEntriesLeaveOutputsAlone) {
    // Recognisable values in both outputs show that a failed lookup writes to neither of them.
    UniqueVariant type = Long(0x1234);
    UniqueVariant value = Long(0x5678);
    EXPECT_EQ(E_FAIL, bag->GetAttribute(Name(L"Missing"), type.Ptr(), value.Ptr()));
    EXPECT_EQ(0x1234, type.Get().lVal);
    EXPECT_EQ(0x5678, value.Get().lVal);
    EXPECT_EQ(E_POINTER, bag->GetAttribute(nullptr, nullptr, value.Ptr()));
    EXPECT_EQ(E_INVALIDARG, bag->GetAttribute(Name(L""), nullptr, value.Ptr()));
    // ObjectID exists in a new bag, so the error can only come from the null value pointer. The
    // type pointer may be null, as other tests do on successful reads.
    EXPECT_EQ(E_POINTER, bag->GetAttribute(Name(L"ObjectID"), nullptr, nullptr));

    EXPECT_EQ(E_POINTER, bag->PutAttribute(nullptr, Long(1).Get(), 0));
    EXPECT_EQ(E_INVALIDARG, Put(L"", Long(1)));
    EXPECT_EQ(E_POINTER, bag->RemoveAttribute(nullptr));
    EXPECT_EQ(E_INVALIDARG, bag->RemoveAttribute(Name(L"")));
    EXPECT_EQ(E_FAIL, bag->RemoveAttribute(Name(L"Missing")));
    EXPECT_EQ(E_POINTER, bag->get_AttributeCount(nullptr));
    // Unlike the count, a null output is accepted here and reported as success.
    EXPECT_EQ(S_OK, bag->get__EnumAttributes(nullptr));
}

TEST_F(AttributeBagTest, EmptyValuesAreRefusedAndKeepTheEntry) {
    ASSERT_EQ(S_OK, Put(L"Keep", Long(3)));
    // A default variant is VT_EMPTY. It is refused as a value and does not act as a way to delete
    // the entry.
    EXPECT_EQ(E_INVALIDARG, Put(L"Keep", UniqueVariant()));
    EXPECT_EQ(3, Get(bag.Get(), L"Keep").value.Get().lVal);
}

// The copy has to succeed before the old entry is touched. Otherwise a failed put would lose the
// value 3, or leave the hidden count out of step with the entries.
TEST_F(AttributeBagTest, AValueThatCannotBeCopiedKeepsTheOldEntry) {
    ASSERT_EQ(S_OK, Put(L"Keep", Long(3), KQ_HIDDEN));
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x00FF;  // no such type, and no VT_BYREF bit
    EXPECT_EQ(DISP_E_BADVARTYPE, bag->PutAttribute(Name(L"Keep"), bad, 0));
    Read r = Get(bag.Get(), L"Keep");
    EXPECT_EQ(S_OK, r.hr);
    EXPECT_EQ(3, r.value.Get().lVal);
    EXPECT_EQ(1, r.type);
    EXPECT_EQ(0, Count(bag.Get())) << "the hidden count is unchanged";
    // With no entry to fall back on, the failed put must not leave a half-made one behind.
    EXPECT_EQ(DISP_E_BADVARTYPE, bag->PutAttribute(Name(L"New"), bad, 0));
    EXPECT_EQ(E_FAIL, Get(bag.Get(), L"New").hr);
}

// The output is treated as uninitialised memory. Clearing it first would act on the invalid type
// 0x00FF, so the reader must overwrite it without looking at the old contents.
TEST_F(AttributeBagTest, GetCopiesIntoAVariantHoldingGarbage) {
    ASSERT_EQ(S_OK, Put(L"Title", Text(L"abc")));
    VARIANT garbage;
    garbage.vt = 0x00FF;
    garbage.lVal = 0x12345678;
    ASSERT_EQ(S_OK, bag->GetAttribute(Name(L"Title"), nullptr, &garbage));
    EXPECT_EQ(VT_BSTR, garbage.vt);
    EXPECT_STREQ(L"abc", garbage.bstrVal);
    // The caller owns the string copy it was handed and has to free it.
    VariantClear(&garbage);
}

TEST_F(AttributeBagTest, NamesAreKeysUpToTheirFirstNul) {
    // A BSTR of five characters with a NUL in the middle. The key stops at that NUL, so the entry
    // is called "ab" and "cd" is dropped.
    UniqueBstr embedded(SysAllocStringLen(L"ab\0cd", 5));
    ASSERT_EQ(S_OK, bag->PutAttribute(embedded.Get(), Long(1).Get(), 0));
    EXPECT_EQ(std::vector<std::wstring>{L"ab"}, Names(bag.Get()));
    EXPECT_EQ(S_OK, Get(bag.Get(), L"ab").hr);
}

TEST_F(AttributeBagTest, ProtectedBagRefusesUnforcedChangesButStillReads) {
    ASSERT_EQ(S_OK, Put(L"A", Long(1)));
    ASSERT_EQ(S_OK, bag->put_ProtectAttributes(VARIANT_TRUE));
    EXPECT_EQ(E_FAIL, Put(L"B", Long(2)));
    // The same empty name gives E_INVALIDARG on an unprotected bag, which makes the order of the
    // two checks visible.
    EXPECT_EQ(E_FAIL, Put(L"", Long(2))) << "protection is checked before the name";
    EXPECT_EQ(E_FAIL, bag->RemoveAttribute(Name(L"A")));
    EXPECT_EQ(E_FAIL, bag->RemoveAllAttributes());
    EXPECT_EQ(S_OK, Get(bag.Get(), L"A").hr);
    EXPECT_EQ(1, Count(bag.Get()));
}

// Once the flag is set, VARIANT_FALSE is refused but another nonzero value is still taken. The
// value is kept as given: 1 reads back as 1 and is not turned into VARIANT_TRUE, which is -1.
TEST_F(AttributeBagTest, ProtectionIsOneWayAndStoresTheValueGiven) {
    VARIANT_BOOL protect = 0x1234;
    EXPECT_EQ(E_POINTER, bag->get_ProtectAttributes(nullptr));
    EXPECT_EQ(S_OK, bag->put_ProtectAttributes(VARIANT_FALSE)) << "clearing an unprotected bag succeeds";
    ASSERT_EQ(S_OK, bag->put_ProtectAttributes(VARIANT_TRUE));
    EXPECT_EQ(E_FAIL, bag->put_ProtectAttributes(VARIANT_FALSE));
    EXPECT_EQ(S_OK, bag->get_ProtectAttributes(&protect));
    EXPECT_EQ(VARIANT_TRUE, protect);
    EXPECT_EQ(S_OK, bag->put_ProtectAttributes(1));
    EXPECT_EQ(S_OK, bag->get_ProtectAttributes(&protect));
    EXPECT_EQ(1, protect);
}

TEST_F(AttributeBagTest, ProtectedEntriesStayUnlessForced) {
    ASSERT_EQ(S_OK, Put(L"Fixed", Long(1), KQ_PROTECTED));
    ASSERT_EQ(S_OK, Put(L"Loose", Long(2)));
    EXPECT_EQ(E_FAIL, Put(L"Fixed", Long(5)));
    EXPECT_EQ(E_FAIL, bag->RemoveAttribute(Name(L"Fixed")));
    // S_FALSE says that the call worked but something was left: "Loose" is gone and "Fixed" stays
    // because of its protected bit.
    EXPECT_EQ(S_FALSE, bag->RemoveAllAttributes());
    EXPECT_EQ(std::vector<std::wstring>{L"Fixed"}, Names(bag.Get()));
    EXPECT_EQ(1, Get(bag.Get(), L"Fixed").value.Get().lVal);
}

TEST_F(AttributeBagTest, RemoveAllKeepsSystemEntriesWithoutReportingThem) {
    ASSERT_EQ(S_OK, Put(L"A", Long(1)));
    ASSERT_EQ(S_OK, Put(L"B", Long(2), KQ_HIDDEN));
    // S_OK even though ObjectID and ObjectType survive, because system entries are not reported as
    // left over. The hidden entry "B" does go, so being hidden is no protection.
    EXPECT_EQ(S_OK, bag->RemoveAllAttributes());
    EXPECT_EQ(E_FAIL, Get(bag.Get(), L"B").hr);
    EXPECT_EQ(E_FAIL, bag->RemoveAttribute(Name(L"ObjectID")));
    EXPECT_EQ(S_OK, Get(bag.Get(), L"ObjectID").hr);
    EXPECT_EQ(S_OK, Get(bag.Get(), L"ObjectType").hr);
    EXPECT_EQ(0, Count(bag.Get()));
}

TEST_F(AttributeBagTest, InterfacesStripTheSystemBit) {
    // The top bit is the system bit and the low 3 is hidden plus protected. Only the low bits
    // survive the interface, so the type word reads back as 3.
    ASSERT_EQ(S_OK, Put(L"Locked", Long(1), static_cast<LONG>(0x80000003)));
    Read r = Get(bag.Get(), L"Locked");
    EXPECT_EQ(3, r.type);
    EXPECT_EQ(E_FAIL, bag->RemoveAttribute(Name(L"Locked"))) << "protected, not system";

    // An unforced put may replace a system entry. The new type word 0 takes the place of the old
    // one, so ObjectID becomes visible, making the count 1 beside the hidden "Locked", and can
    // then be removed like any other entry.
    ASSERT_EQ(S_OK, Put(L"ObjectID", Long(5), 0));
    r = Get(bag.Get(), L"ObjectID");
    EXPECT_EQ(0, r.type);
    EXPECT_EQ(5, r.value.Get().lVal);
    EXPECT_EQ(1, Count(bag.Get()));
    EXPECT_EQ(S_OK, bag->RemoveAttribute(Name(L"ObjectID")));
}

// --- the bag as the system's own code uses it --------------------------------------------

TEST(AttributeBag, ForcedOperationsOverrideProtectionButNotTheSystemBit) {
    CAttribute bag;
    // Adds ObjectID and ObjectType as hidden system entries, the two that no removal below may
    // take away.
    ASSERT_EQ(S_OK, PutObjectIdentity(bag, 3004, L"KqLayers"));
    const UniqueVariant one = Long(1);
    ASSERT_EQ(S_OK, bag.PutAttribute(L"Fixed", &one.Get(), KQ_PROTECTED, false));
    // Protects the bag as a whole, on top of the protected bit of "Fixed". The force argument has
    // to get past both.
    bag.Protect = VARIANT_TRUE;
    EXPECT_EQ(E_FAIL, bag.PutAttribute(L"New", &one.Get(), 0, false));
    EXPECT_EQ(S_OK, bag.PutAttribute(L"New", &one.Get(), 0, true));
    EXPECT_EQ(S_OK, bag.PutAttribute(L"Fixed", &one.Get(), KQ_PROTECTED, true));
    EXPECT_EQ(E_FAIL, bag.RemoveAttribute(L"ObjectID", true));
    EXPECT_EQ(S_OK, bag.RemoveAttribute(L"Fixed", true));
    // Removes "New" and returns S_OK. The system entries that stay do not turn the result into
    // S_FALSE, even for a forced call.
    EXPECT_EQ(S_OK, bag.RemoveAllAttributes(true));
    EXPECT_EQ(std::vector<std::wstring>{}, Names(bag));
    EXPECT_EQ(2, bag.HiddenCount) << "ObjectID and ObjectType remain";
    long count = -1;
    EXPECT_EQ(S_OK, bag.get_AttributeCount(&count));
    EXPECT_EQ(0, count);
}

// Every bag holds its type name as one string of the process; each read is a copy of its own,
// and the string outlives any bag that replaces or drops it.
TEST(AttributeBag, SharedTypeNamesReadAsCopiesAndOutliveTheirBags) {
    const BSTR shared = SharedString(L"KqLayers");
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(shared, SharedString(L"KqLayers"));
    EXPECT_NE(shared, SharedString(L"KqPalette"));
    {
        CAttribute first, second;
        ASSERT_EQ(S_OK, PutObjectIdentity(first, 3004, L"KqLayers"));
        ASSERT_EQ(S_OK, PutObjectIdentity(second, 3004, L"KqLayers"));
        for (const CAttribute* bag : {&first, &second}) {
            UniqueVariant type, value;
            ASSERT_EQ(S_OK, bag->GetAttribute(L"ObjectType", type.Ptr(), value.Ptr()));
            ASSERT_EQ(VT_BSTR, value.Type());
            EXPECT_NE(shared, value.Get().bstrVal) << "a copy for the caller";
            EXPECT_STREQ(L"KqLayers", value.Get().bstrVal);
            EXPECT_EQ(static_cast<LONG>(AttributeTypeSystemHidden), type.Get().lVal);
        }
        // Entries before and after it move as the bag grows; a forced store replaces it.
        for (const wchar_t* name : {L"A", L"Z", L"B", L"Y", L"C", L"X"}) {
            const UniqueVariant one = Long(1);
            ASSERT_EQ(S_OK, first.PutAttribute(name, &one.Get(), 0, false));
        }
        const UniqueVariant other = Text(L"Other");
        ASSERT_EQ(S_OK, first.PutAttribute(L"ObjectType", &other.Get(), AttributeTypeSystemHidden, true));
        UniqueVariant value;
        ASSERT_EQ(S_OK, first.GetAttribute(L"ObjectType", nullptr, value.Ptr()));
        EXPECT_STREQ(L"Other", value.Get().bstrVal);
        ASSERT_EQ(S_OK, second.PutSharedString(L"Kind", shared, 0));
        EXPECT_EQ(S_OK, second.RemoveAttribute(L"Kind", false));
    }
    EXPECT_EQ(shared, SharedString(L"KqLayers"));
    EXPECT_STREQ(L"KqLayers", shared);
    EXPECT_EQ(16u, SysStringByteLen(shared));
}

TEST(AttributeBag, ManyEntriesPutAndRemovedInAnyOrderStayInKeyOrderWithTheirValues) {
    CAttribute bag;
    // The system's own names and names of the caller's, long and short, in a shuffled order.
    std::vector<std::wstring> names = {L"CropMinX", L"ObjectType", L"a", L"EntityCount", L"CropMaxY", L"Zed"};
    for (int i = 0; i < 300; ++i) names.push_back(L"Name" + std::to_wstring((i * 7919) % 1000));
    for (size_t i = 0; i < names.size(); ++i) {
        const UniqueVariant v = Long(static_cast<LONG>(i));
        ASSERT_EQ(S_OK, bag.PutAttribute(names[i].c_str(), &v.Get(), 0, false));
    }
    for (size_t i = 0; i < names.size(); i += 3) ASSERT_EQ(S_OK, bag.RemoveAttribute(names[i].c_str(), false));
    std::vector<std::wstring> expected;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i % 3 != 0) expected.push_back(names[i]);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Names(bag));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(test::Narrow(names[i].c_str()));
        long value = -1;
        EXPECT_EQ(i % 3 != 0 ? S_OK : E_FAIL, bag.GetLongAttribute(names[i].c_str(), &value));
        EXPECT_EQ(i % 3 != 0 ? static_cast<long>(i) : -1, value);
    }
}

// One row of a reader table: a stored variant, the result the reader must return and what the
// output must hold afterwards.
struct ReaderCase {
    const char* label;
    // A plain function pointer, so captureless lambdas fit and each run builds a new variant
    // instead of copying one out of the initializer list.
    UniqueVariant (*value)();
    HRESULT hr;
    double expected;  // the read value, or the untouched sentinel on failure
};

// Writes the raw member so that a row can hold 1, which is neither VARIANT_TRUE (-1) nor
// VARIANT_FALSE (0).
UniqueVariant Bool(VARIANT_BOOL b) {
    UniqueVariant v;
    v.Ptr()->vt = VT_BOOL;
    v.Ptr()->boolVal = b;
    return v;
}
UniqueVariant I2(SHORT s) {
    UniqueVariant v;
    v.Ptr()->vt = VT_I2;
    v.Ptr()->iVal = s;
    return v;
}
UniqueVariant UI1(BYTE b) {
    UniqueVariant v;
    v.Ptr()->vt = VT_UI1;
    v.Ptr()->bVal = b;
    return v;
}
UniqueVariant R4(float f) {
    UniqueVariant v;
    v.Ptr()->vt = VT_R4;
    v.Ptr()->fltVal = f;
    return v;
}

// Fits exactly into long, float and double, so it survives the casts in the table runner, and no
// row stores it as a value.
constexpr double kSentinel = 77.0;

// Runs each row on a new bag with a single entry "V". The output starts as the sentinel, so a
// refused row proves that the reader left it alone. Expected values are cast to T first, which
// makes a narrowed float compare as a float.
template <class T, class Reader>
void RunReaderTable(const char* reader_name, Reader read, std::initializer_list<ReaderCase> cases) {
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(std::string(reader_name) + ": " + c.label);
        CAttribute bag;
        const UniqueVariant value = c.value();
        ASSERT_EQ(S_OK, bag.PutAttribute(L"V", &value.Get(), 0, false));
        T out = static_cast<T>(kSentinel);
        EXPECT_EQ(c.hr, read(bag, &out));
        EXPECT_EQ(static_cast<T>(c.expected), out);
    }
}

TEST(AttributeReaders, AcceptOnlyTheirVariantTypes) {
    // Booleans have their own loop because the sentinel 77 would only become `true`. The output
    // starts as true instead, so a refused read must leave it true, while the stored 1 must change
    // it to false.
    auto bool_read = [](CAttribute& b, bool* out) { return b.GetBoolAttribute(L"V", out); };
    for (const ReaderCase& c : std::initializer_list<ReaderCase>{
             {"VARIANT_TRUE", [] { return Bool(VARIANT_TRUE); }, S_OK, 1},
             {"VT_BOOL 1 reads FALSE", [] { return Bool(1); }, S_OK, 0},
             {"VT_I4 -1", [] { return Long(-1); }, E_FAIL, 1},
         }) {
        SCOPED_TRACE(c.label);
        CAttribute bag;
        const UniqueVariant value = c.value();
        bag.PutAttribute(L"V", &value.Get(), 0, false);
        bool out = true;
        EXPECT_EQ(c.hr, bool_read(bag, &out));
        EXPECT_EQ(c.expected != 0, out);
    }

    // The strictest of the numeric readers: only VT_I4 is accepted, and even the narrower VT_I2 is
    // refused rather than widened.
    RunReaderTable<long>("Long", [](CAttribute& b, long* o) { return b.GetLongAttribute(L"V", o); },
                         {{"VT_I4", [] { return Long(-5); }, S_OK, -5},
                          {"VT_I2", [] { return I2(-2); }, E_FAIL, kSentinel},
                          {"VT_R8", [] { return UniqueVariant::FromDouble(1.5); }, E_FAIL, kSentinel}});
    // Also takes the smaller integer types, each extended by its own signedness. A byte 255 stays
    // 255; sign extension would make it -1.
    RunReaderTable<long>("Integer", [](CAttribute& b, long* o) { return b.GetIntegerAttribute(L"V", o); },
                         {{"VT_I4", [] { return Long(-5); }, S_OK, -5},
                          {"VT_I2 sign-extended", [] { return I2(-2); }, S_OK, -2},
                          {"VT_UI1 zero-extended", [] { return UI1(255); }, S_OK, 255},
                          {"VT_R8", [] { return UniqueVariant::FromDouble(1.5); }, E_FAIL, kSentinel}});
    // Takes both floating types but no integers. Widening 0.1f keeps the float's rounding error,
    // so the expected value is the cast float and not 0.1.
    RunReaderTable<double>("Double", [](CAttribute& b, double* o) { return b.GetDoubleAttribute(L"V", o); },
                           {{"VT_R8", [] { return UniqueVariant::FromDouble(0.1); }, S_OK, 0.1},
                            {"VT_R4 widened", [] { return R4(0.1f); }, S_OK, static_cast<double>(0.1f)},
                            {"VT_I4", [] { return Long(3); }, E_FAIL, kSentinel}});
    // Accepts floating and integer types alike, but does not parse text: the string "1" is
    // refused.
    RunReaderTable<double>("Number", [](CAttribute& b, double* o) { return b.GetNumberAttribute(L"V", o); },
                           {{"VT_R8", [] { return UniqueVariant::FromDouble(2.5); }, S_OK, 2.5},
                            {"VT_R4", [] { return R4(0.5f); }, S_OK, 0.5},
                            {"VT_I4", [] { return Long(-3); }, S_OK, -3},
                            {"VT_I2", [] { return I2(-4); }, S_OK, -4},
                            {"VT_UI1", [] { return UI1(200); }, S_OK, 200},
                            {"VT_BSTR", [] { return Text(L"1"); }, E_FAIL, kSentinel}});
    // Takes the same types as the number reader and narrows to float. VT_BOOL is refused, so
    // VARIANT_TRUE does not slip through as -1.
    RunReaderTable<float>("Float", [](CAttribute& b, float* o) { return b.GetFloatAttribute(L"V", o); },
                          {{"VT_R8 narrowed", [] { return UniqueVariant::FromDouble(0.1); }, S_OK, 0.1f},
                           {"VT_R4", [] { return R4(0.25f); }, S_OK, 0.25},
                           {"VT_I4", [] { return Long(7); }, S_OK, 7},
                           {"VT_I2", [] { return I2(-1); }, S_OK, -1},
                           {"VT_UI1", [] { return UI1(9); }, S_OK, 9},
                           {"VT_BOOL", [] { return Bool(VARIANT_TRUE); }, E_FAIL, kSentinel}});
}

TEST(AttributeReaders, ResetWritesTheDefaultEvenWhenTheReadFails) {
    CAttribute bag;
    long l = 5;
    // Without the last argument a failed read keeps the caller's 5. With it the output becomes
    // zero, yet the result still reports the failure.
    EXPECT_EQ(E_FAIL, bag.GetLongAttribute(L"Missing", &l));
    EXPECT_EQ(5, l);
    EXPECT_EQ(E_FAIL, bag.GetLongAttribute(L"Missing", &l, nullptr, true));
    EXPECT_EQ(0, l);
    double d = 5;
    // The default is written even when the name itself is rejected, so the caller's variable never
    // keeps a stale value in this mode.
    EXPECT_EQ(E_INVALIDARG, bag.GetDoubleAttribute(L"", &d, nullptr, true));
    EXPECT_EQ(0.0, d);
    bool b = true;
    EXPECT_EQ(E_FAIL, bag.GetBoolAttribute(L"Missing", &b, nullptr, true));
    EXPECT_FALSE(b);
    EXPECT_EQ(S_OK, bag.GetBoolAttribute(L"Missing", nullptr, nullptr, true)) << "a null out reads nothing";
}

// COM guarantees equal pointers for one object only through its IUnknown, so the reader's result
// is compared with the queried identity and not with the stored IDispatch pointer.
TEST(AttributeReaders, ObjectReaderHandsOutTheIdentityAndRefusesNull) {
    CAttribute bag;
    auto other = test::Create<IKqAttribute>(CLSID_KqAttribute);
    const UniqueVariant held = UniqueVariant::FromDispatch(other.Get());
    ASSERT_EQ(S_OK, bag.PutAttribute(L"Obj", &held.Get(), 0, false));
    UniqueVariant null_object;
    // A null object pointer is a legal value to store; it is the reader that refuses it.
    null_object.Ptr()->vt = VT_UNKNOWN;
    null_object.Ptr()->punkVal = nullptr;
    ASSERT_EQ(S_OK, bag.PutAttribute(L"Null", &null_object.Get(), 0, false));

    IUnknown* got = nullptr;
    ASSERT_EQ(S_OK, bag.GetObjectAttribute(L"Obj", &got));
    ComPtr<IUnknown> identity;
    other.As(&identity);
    EXPECT_EQ(identity.Get(), got);
    // The reader hands out a reference that the caller must release.
    got->Release();
    // A pointer that must not be used shows that the reset really writes null and does not just
    // leave a null in place.
    got = reinterpret_cast<IUnknown*>(0xDEADBEEF);
    EXPECT_EQ(E_FAIL, bag.GetObjectAttribute(L"Null", &got, nullptr, true));
    EXPECT_EQ(nullptr, got);
    bag.RemoveAllAttributes(true);
}

TEST(AttributeReaders, ReadFromAnotherBagThroughItsInterface) {
    CAttribute bag;
    auto other = test::Create<IKqAttribute>(CLSID_KqAttribute);
    ASSERT_EQ(S_OK, other->PutAttribute(Name(L"Scale"), I2(-3).Get(), 0));
    double d = 0;
    // The third argument replaces the bag as the source: the local bag is empty, so -3 can only
    // come from `other`. The VT_I2 value is converted just as it would be from the bag's own
    // entries.
    EXPECT_EQ(S_OK, bag.GetNumberAttribute(L"Scale", &d, other.Get()));
    EXPECT_EQ(-3.0, d);
    EXPECT_EQ(E_FAIL, bag.GetNumberAttribute(L"Missing", &d, other.Get()));
    long id = 0;
    EXPECT_EQ(S_OK, bag.GetLongAttribute(L"ObjectID", &id, other.Get()));
    EXPECT_EQ(KQ_ATTRIBUTE, id);
}

TEST(AttributeReaders, StringReaderSetsEmptyOnFailureOnlyWhenAsked) {
    CAttribute bag;
    const UniqueVariant text = Text(L"abc");
    const UniqueVariant number = Long(1);
    bag.PutAttribute(L"Text", &text.Get(), 0, false);
    bag.PutAttribute(L"Number", &number.Get(), 0, false);
    UniqueBstr holder = UniqueBstr::Copy(L"old");
    EXPECT_EQ(S_OK, bag.GetStringAttribute(L"Text", holder));
    EXPECT_STREQ(L"abc", holder.Get());
    // A value of the wrong type counts as a failure, and the holder keeps the string from the last
    // successful read.
    EXPECT_EQ(E_FAIL, bag.GetStringAttribute(L"Number", holder));
    EXPECT_STREQ(L"abc", holder.Get());
    EXPECT_EQ(E_FAIL, bag.GetStringAttribute(L"Missing", holder, nullptr, true));
    // The reset leaves a real empty string in the holder, not nothing, so the caller can use it
    // without a null check.
    ASSERT_TRUE(holder);
    EXPECT_STREQ(L"", holder.Get());
}

// --- copies and merges -------------------------------------------------------------------

class AttributeCopyTest : public ServerTest {
protected:
    // Leaves five entries in the direct bag: two visible (Plain, Guarded) and three hidden
    // (Hidden, ObjectID, ObjectType). The counts in the later tests start from these numbers.
    void SetUp() override {
        target = test::Create<IKqAttribute>(CLSID_KqAttribute);
        const UniqueVariant one = Long(1), two = Long(2), three = Long(3);
        bag.PutAttribute(L"Plain", &one.Get(), 0, false);
        bag.PutAttribute(L"Guarded", &two.Get(), KQ_PROTECTED, false);
        bag.PutAttribute(L"Hidden", &three.Get(), KQ_HIDDEN, false);
        PutObjectIdentity(bag, 3002, L"KqDescriptor");
    }
    void TearDown() override {
        target.Reset();
        ServerTest::TearDown();
    }

    CAttribute bag;
    ComPtr<IKqAttribute> target;
};

TEST_F(AttributeCopyTest, CopyToPutsVisibleEntriesWithTheirTypeWords) {
    // Only visible entries travel. The target's ObjectType therefore still says KqAttribute and is
    // not overwritten by this bag's KqDescriptor.
    EXPECT_EQ(S_OK, bag.CopyAttributesTo(target.Get()));
    EXPECT_EQ((std::vector<std::wstring>{L"Guarded", L"Plain"}), Names(target.Get()));
    EXPECT_EQ(2, Get(target.Get(), L"Guarded").type);
    EXPECT_EQ(E_FAIL, Get(target.Get(), L"Hidden").hr);
    EXPECT_EQ(L"KqAttribute", std::wstring(Get(target.Get(), L"ObjectType").value.Get().bstrVal))
        << "hidden system entries are not copied";
    EXPECT_EQ(S_OK, bag.CopyAttributesTo(nullptr));

    const UniqueVariant nine = Long(9);
    // Changes Guarded to 9 by force. The target got it as a protected entry in the first copy, so
    // it refuses the second one and keeps 2, while the copy as a whole still returns S_OK.
    bag.PutAttribute(L"Guarded", &nine.Get(), KQ_PROTECTED, true);
    EXPECT_EQ(S_OK, bag.CopyAttributesTo(target.Get())) << "the target's refusals are ignored";
    EXPECT_EQ(2, Get(target.Get(), L"Guarded").value.Get().lVal);
}

TEST_F(AttributeCopyTest, CopyOneUsesTheCallersTypeWordAndReachesHiddenEntries) {
    // A copy by name finds hidden entries too. The caller's type word 0 replaces the source's, so
    // the entry arrives visible.
    EXPECT_EQ(S_OK, bag.CopyAttributeTo(L"Hidden", target.Get(), 0));
    Read r = Get(target.Get(), L"Hidden");
    EXPECT_EQ(0, r.type);
    EXPECT_EQ(3, r.value.Get().lVal);
    // A missing entry or a null target is no error: there is nothing to copy.
    EXPECT_EQ(S_OK, bag.CopyAttributeTo(L"Missing", target.Get(), 0));
    EXPECT_EQ(S_OK, bag.CopyAttributeTo(L"Plain", nullptr, 0));
}

TEST_F(AttributeCopyTest, AddFromKeepsSourceTypeWordsAndSkipsProtectedEntries) {
    // Here `target` plays the source. Its three entries cover the three outcomes: Guarded is
    // skipped because this bag protects its own, New is added together with its protected bit, and
    // Plain is overwritten.
    ASSERT_EQ(S_OK, target->PutAttribute(Name(L"Guarded"), Long(20).Get(), 0));
    ASSERT_EQ(S_OK, target->PutAttribute(Name(L"New"), Long(30).Get(), KQ_PROTECTED));
    ASSERT_EQ(S_OK, target->PutAttribute(Name(L"Plain"), Long(40).Get(), 0));
    EXPECT_EQ(S_OK, bag.AddAttributesFrom(target.Get()));
    long g = 0, n = 0, p = 0;
    bag.GetLongAttribute(L"Guarded", &g);
    bag.GetLongAttribute(L"New", &n);
    bag.GetLongAttribute(L"Plain", &p);
    EXPECT_EQ(2, g) << "a protected entry of this bag is skipped";
    EXPECT_EQ(30, n);
    EXPECT_EQ(40, p);
    const UniqueVariant five = Long(5);
    EXPECT_EQ(E_FAIL, bag.PutAttribute(L"New", &five.Get(), 0, false)) << "the protected type word came along";

    // With the whole bag protected nothing is added, and the call still returns S_OK. Callers
    // cannot learn from the result whether entries were taken.
    bag.Protect = VARIANT_TRUE;
    ASSERT_EQ(S_OK, target->PutAttribute(Name(L"Later"), Long(1).Get(), 0));
    EXPECT_EQ(S_OK, bag.AddAttributesFrom(target.Get()));
    EXPECT_EQ(E_FAIL, bag.GetLongAttribute(L"Later", &n));
    EXPECT_EQ(S_OK, bag.AddAttributesFrom(nullptr));
}

TEST_F(AttributeCopyTest, AddFromReplacesAHiddenEntryAndKeepsTheCountRight) {
    // The source's visible "Hidden" replaces this bag's hidden one. The total stays 5 while the
    // hidden count drops from 3 to 2, which leaves 3 visible entries.
    ASSERT_EQ(S_OK, target->PutAttribute(Name(L"Hidden"), Long(33).Get(), 0));
    EXPECT_EQ(3, bag.HiddenCount);
    bag.AddAttributesFrom(target.Get());
    EXPECT_EQ(2, bag.HiddenCount);
    long count = 0;
    bag.get_AttributeCount(&count);
    EXPECT_EQ(3, count);
}

TEST_F(AttributeCopyTest, AddFromABagDirectlyFollowsTheSameRules) {
    // The overload that takes a bag directly can see hidden entries and flags, so it has to apply
    // the same filter itself: "Quiet" must not come across.
    CAttribute source;
    const UniqueVariant twenty = Long(20), thirty = Long(30), forty = Long(40);
    source.PutAttribute(L"Guarded", &twenty.Get(), 0, false);
    source.PutAttribute(L"New", &thirty.Get(), KQ_PROTECTED, false);
    source.PutAttribute(L"Quiet", &forty.Get(), KQ_HIDDEN, false);
    EXPECT_EQ(S_OK, bag.AddAttributesFrom(source));
    long g = 0, n = 0, q = 0;
    bag.GetLongAttribute(L"Guarded", &g);
    bag.GetLongAttribute(L"New", &n);
    EXPECT_EQ(2, g) << "a protected entry of this bag is skipped";
    EXPECT_EQ(30, n);
    EXPECT_EQ(E_FAIL, bag.GetLongAttribute(L"Quiet", &q)) << "hidden entries are not added";
    EXPECT_EQ(S_OK, bag.AddAttributesFrom(bag)) << "a bag added to itself changes nothing";
}

TEST_F(AttributeCopyTest, MergeHasThreeModes) {
    auto source = test::Create<IKqAttribute>(CLSID_KqAttribute);
    ASSERT_EQ(S_OK, source->PutAttribute(Name(L"FromSource"), Long(1).Get(), KQ_PROTECTED));

    // With both arguments the source goes into the target and this bag stays out of it. With only
    // a source, the entries go into this bag; with only a target, this bag's own entries go there.
    // With neither there is nothing to merge, which is an error.
    EXPECT_EQ(S_OK, bag.MergeAttributes(source.Get(), target.Get()));
    EXPECT_EQ(2, Get(target.Get(), L"FromSource").type);
    long ignored = 0;
    EXPECT_EQ(E_FAIL, bag.GetLongAttribute(L"FromSource", &ignored)) << "this bag is not touched";

    EXPECT_EQ(S_OK, bag.MergeAttributes(source.Get(), nullptr));
    EXPECT_EQ(S_OK, bag.GetLongAttribute(L"FromSource", &ignored));

    EXPECT_EQ(S_OK, bag.MergeAttributes(nullptr, target.Get()));
    EXPECT_EQ(S_OK, Get(target.Get(), L"Plain").hr);

    EXPECT_EQ(E_INVALIDARG, bag.MergeAttributes(nullptr, nullptr));
}

}  // namespace
