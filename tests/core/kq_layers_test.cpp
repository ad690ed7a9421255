// KqLayers: adding, reading and switching layers, the enumeration, and the outs on failure.
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"

#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;

using LayersTest = ServerTest;

ComPtr<IKqLayers> NewLayers() { return test::Create<IKqLayers>(CLSID_KqLayers); }

// A VARIANT out preset to a sentinel that no call writes by chance.
UniqueVariant Sentinel() { return UniqueVariant::FromLong(static_cast<LONG>(0xDEADBEEF)); }

// Reads the layer numbers through a fresh enumerator and keeps their order, so callers check both
// content and sequence. The loop ends at the first Next that is not S_OK.
std::vector<long> Numbers(IKqLayers* layers) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, layers->get__EnumLayers(&unknown));
    ComPtr<IEnumVARIANT> e;
    EXPECT_EQ(S_OK, unknown.As(&e));
    std::vector<long> numbers;
    for (;;) {
        UniqueVariant v;
        if (e->Next(1, v.Receive(), nullptr) != S_OK) break;
        EXPECT_EQ(VT_I4, v.Type());
        numbers.push_back(v.Get().lVal);
    }
    return numbers;
}

// Returns the raw value, because layers keep a state such as 1 as given and a conversion to bool
// would hide that. The layer must exist, or the S_OK check fails.
VARIANT_BOOL StateOf(IKqLayers* layers, long index) {
    VARIANT_BOOL state = 0x1234;
    EXPECT_EQ(S_OK, layers->GetState(index, &state));
    return state;
}

TEST_F(LayersTest, AddingALayerTwiceFailsAndKeepsTheFirst) {
    auto layers = NewLayers();
    UniqueBstr name = UniqueBstr::Copy(L"Walls");
    UniqueBstr other = UniqueBstr::Copy(L"Doors");
    EXPECT_EQ(S_OK, layers->AddLayer(3, name.Get(), 255, VARIANT_TRUE));
    // Same number, but name, colour and state all differ from the first call, so a partial
    // overwrite would show in one of the checks below.
    EXPECT_EQ(E_FAIL, layers->AddLayer(3, other.Get(), 7, VARIANT_FALSE));

    UniqueVariant n = Sentinel(), color = Sentinel(), def = Sentinel(), cur = Sentinel();
    ASSERT_EQ(S_OK, layers->GetLayer(3, n.Ptr(), color.Ptr(), def.Ptr(), cur.Ptr()));
    ASSERT_EQ(VT_BSTR, n.Type());
    EXPECT_STREQ(L"Walls", n.Get().bstrVal);
    ASSERT_EQ(VT_I4, color.Type());
    EXPECT_EQ(255, color.Get().lVal);
    ASSERT_EQ(VT_BOOL, def.Type());
    EXPECT_EQ(VARIANT_TRUE, def.Get().boolVal);
    ASSERT_EQ(VT_BOOL, cur.Type());
    EXPECT_EQ(VARIANT_TRUE, cur.Get().boolVal);
    long count = -1;
    EXPECT_EQ(S_OK, layers->get_LayerCount(&count));
    EXPECT_EQ(1, count);
    // A null out is not an error here.
    EXPECT_EQ(S_OK, layers->get_LayerCount(nullptr));
}

TEST_F(LayersTest, AddLayerRefusesNegativeNumbersAndStoresANullNameAsEmpty) {
    auto layers = NewLayers();
    EXPECT_EQ(E_FAIL, layers->AddLayer(-1, nullptr, 0, VARIANT_TRUE));
    // The number 0 is valid; the refusal above is for negative numbers. The state 1 is neither
    // VARIANT_TRUE (-1) nor VARIANT_FALSE, which makes a conversion visible.
    EXPECT_EQ(S_OK, layers->AddLayer(0, nullptr, 0, 1));
    UniqueVariant n = Sentinel(), cur = Sentinel();
    ASSERT_EQ(S_OK, layers->GetLayer(0, n.Ptr(), nullptr, nullptr, cur.Ptr()));
    ASSERT_EQ(VT_BSTR, n.Type());
    // Checked before the length because SysStringLen also gives 0 for a null BSTR. The name must
    // come back as a real empty string.
    ASSERT_NE(nullptr, n.Get().bstrVal);
    EXPECT_EQ(0u, SysStringLen(n.Get().bstrVal));
    EXPECT_EQ(1, cur.Get().boolVal) << "states are kept exactly as given";
}

TEST_F(LayersTest, GetLayerOfAMissingLayerZeroesTheNumericOutsAndLeavesTheName) {
    struct Case {
        const char* label;
        long index;
    };
    // A negative number selects every layer in SetState and RestoreState, but GetLayer treats it
    // like any other missing layer.
    const Case cases[] = {{"missing", 9}, {"negative", -2}};
    auto layers = NewLayers();
    UniqueBstr name = UniqueBstr::Copy(L"Walls");
    ASSERT_EQ(S_OK, layers->AddLayer(3, name.Get(), 255, VARIANT_TRUE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UniqueVariant n = Sentinel(), color = Sentinel(), def = Sentinel(), cur = Sentinel();
        EXPECT_EQ(E_FAIL, layers->GetLayer(c.index, n.Ptr(), color.Ptr(), def.Ptr(), cur.Ptr()));
        // The name out still holds the sentinel's type and value: on failure GetLayer leaves it
        // alone, and a caller must not expect an empty text there.
        EXPECT_EQ(VT_I4, n.Type());
        EXPECT_EQ(static_cast<LONG>(0xDEADBEEF), n.Get().lVal);
        EXPECT_EQ(VT_I4, color.Type());
        // The sentinel is a VT_I4 too, so for the colour it is the 0 and not the type that proves
        // the write.
        EXPECT_EQ(0, color.Get().lVal);
        EXPECT_EQ(VT_BOOL, def.Type());
        EXPECT_EQ(VARIANT_FALSE, def.Get().boolVal);
        EXPECT_EQ(VT_BOOL, cur.Type());
        EXPECT_EQ(VARIANT_FALSE, cur.Get().boolVal);
    }
    // The result for a missing layer stays E_FAIL when no out is given.
    EXPECT_EQ(E_FAIL, layers->GetLayer(9, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(LayersTest, StatesSwitchOneOrEveryLayerAndRestoreTheirDefaults) {
    auto layers = NewLayers();
    // Comes before any layer is added, to pin down that switching or restoring every layer of none
    // succeeds.
    EXPECT_EQ(S_OK, layers->SetState(-1, VARIANT_FALSE)) << "every layer of none";
    EXPECT_EQ(S_OK, layers->RestoreState(-1));
    // The defaults are true, false, true, so restoring cannot be confused with switching all
    // layers to one value. The numbers skip 3, so layers are addressed by number and not by
    // position.
    ASSERT_EQ(S_OK, layers->AddLayer(1, nullptr, 0, VARIANT_TRUE));
    ASSERT_EQ(S_OK, layers->AddLayer(2, nullptr, 0, VARIANT_FALSE));
    ASSERT_EQ(S_OK, layers->AddLayer(4, nullptr, 0, VARIANT_TRUE));

    // The steps run on one object, so the expected states build on the rows before; moving or
    // removing a row changes what the later ones must expect.
    struct Step {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing and take the
        // layers as an argument.
        HRESULT (*apply)(IKqLayers*);
        HRESULT hr;
        VARIANT_BOOL states[3];  // layers 1, 2, 4 afterwards
    };
    // Traced for layers 1, 2, 4: hiding all gives F F F, showing 2 gives F T F, and restoring 1
    // gives T T F. Both calls on layer 7 fail and change nothing. The -5 reaches every layer just
    // as -1 does and stores 1 1 1, after which the last restore gives the defaults T F T.
    const Step steps[] = {
        {"SetState(-1, FALSE) hides every layer", [](IKqLayers* l) { return l->SetState(-1, VARIANT_FALSE); }, S_OK,
         {VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE}},
        {"SetState(2, TRUE)", [](IKqLayers* l) { return l->SetState(2, VARIANT_TRUE); }, S_OK,
         {VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE}},
        {"SetState(7) of a missing layer", [](IKqLayers* l) { return l->SetState(7, VARIANT_TRUE); }, E_FAIL,
         {VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE}},
        {"RestoreState(1)", [](IKqLayers* l) { return l->RestoreState(1); }, S_OK,
         {VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE}},
        {"RestoreState(7) of a missing layer", [](IKqLayers* l) { return l->RestoreState(7); }, E_FAIL,
         {VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE}},
        {"SetState(-5, 1) stores 1 everywhere", [](IKqLayers* l) { return l->SetState(-5, 1); }, S_OK, {1, 1, 1}},
        {"RestoreState(-1) brings back every default", [](IKqLayers* l) { return l->RestoreState(-1); }, S_OK,
         {VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        EXPECT_EQ(s.hr, s.apply(layers.Get()));
        // The states are read after failing steps too, which shows that a refused call leaves the
        // existing layers untouched.
        EXPECT_EQ(s.states[0], StateOf(layers.Get(), 1));
        EXPECT_EQ(s.states[1], StateOf(layers.Get(), 2));
        EXPECT_EQ(s.states[2], StateOf(layers.Get(), 4));
    }
}

TEST_F(LayersTest, GetStateOfAMissingLayerGivesZero) {
    auto layers = NewLayers();
    ASSERT_EQ(S_OK, layers->AddLayer(0, nullptr, 0, VARIANT_TRUE));
    VARIANT_BOOL s = 0x1234;
    // Although SetState takes a negative number as every layer, GetState has one state to give and
    // answers E_FAIL.
    EXPECT_EQ(E_FAIL, layers->GetState(-2, &s));
    EXPECT_EQ(0, s);
    // Preset again, since the first call left 0 and the next check would otherwise pass without a
    // write.
    s = 0x1234;
    EXPECT_EQ(E_FAIL, layers->GetState(5, &s));
    EXPECT_EQ(0, s);
    // The layer exists, so the null out alone does not make the call fail.
    EXPECT_EQ(S_OK, layers->GetState(0, nullptr));
}

TEST_F(LayersTest, EnumerationIsAnAscendingSnapshot) {
    auto layers = NewLayers();
    EXPECT_EQ(S_OK, layers->get__EnumLayers(nullptr));
    EXPECT_EQ(std::vector<long>{}, Numbers(layers.Get()));
    // Added out of order, so the ascending result cannot come from the order of adding.
    for (long n : {10, 2, 7}) ASSERT_EQ(S_OK, layers->AddLayer(n, nullptr, 0, VARIANT_TRUE));

    ComPtr<IUnknown> unknown;
    // The enumerator is taken before layer 1 is added and read afterwards. That order is what
    // tests the snapshot; a live view would also yield 1.
    ASSERT_EQ(S_OK, layers->get__EnumLayers(&unknown));
    ASSERT_EQ(S_OK, layers->AddLayer(1, nullptr, 0, VARIANT_TRUE));
    ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(S_OK, unknown.As(&e));
    std::vector<long> seen;
    for (UniqueVariant v; e->Next(1, v.Receive(), nullptr) == S_OK;) seen.push_back(v.Get().lVal);
    EXPECT_EQ((std::vector<long>{2, 7, 10}), seen) << "a layer added later is not in the snapshot";
    // A new enumerator does see layer 1, and puts it first although it was added last.
    EXPECT_EQ((std::vector<long>{1, 2, 7, 10}), Numbers(layers.Get()));
}

TEST_F(LayersTest, AnswersErrorInfoForItsPrimaryInterfaceOnly) {
    auto layers = NewLayers();
    ComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(S_OK, layers.As(&info));
    EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_IKqLayers));
    EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IKqAttribute));
    // The attributes come as a plain IDispatch, and the object behind it must also offer
    // IKqAttribute.
    ComPtr<IDispatch> bag;
    ASSERT_EQ(S_OK, layers->get_Attributes(&bag));
    ComPtr<IKqAttribute> attribute;
    EXPECT_EQ(S_OK, bag.As(&attribute));
}

}  // namespace
