// ReadDrawInfo: every DrawInfo key with its reader and reset value, the device context, and the
// layer map and pen table as a draw sees them. A plain bag stands for the block, a KqDescriptor
// for DrawInfo.
#include "vector2d/vector_render_state.h"

#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/draw_info.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

using com::UniqueVariant;

using RenderStateTest = ServerTest;

// These builders pin the exact VARTYPE, because the tests turn on which types each reader accepts.
// Where no UniqueVariant factory is used, the tag and its matching union member are set together
// through Ptr().
UniqueVariant I4(LONG v) { return UniqueVariant::FromLong(v); }
UniqueVariant I2(SHORT v) {
    UniqueVariant r;
    r.Ptr()->vt = VT_I2;
    r.Ptr()->iVal = v;
    return r;
}
UniqueVariant UI1(BYTE v) {
    UniqueVariant r;
    r.Ptr()->vt = VT_UI1;
    r.Ptr()->bVal = v;
    return r;
}
UniqueVariant I8(LONGLONG v) {
    UniqueVariant r;
    r.Ptr()->vt = VT_I8;
    r.Ptr()->llVal = v;
    return r;
}
UniqueVariant R8(double v) { return UniqueVariant::FromDouble(v); }
UniqueVariant R4(float v) {
    UniqueVariant r;
    r.Ptr()->vt = VT_R4;
    r.Ptr()->fltVal = v;
    return r;
}
// Takes the raw VARIANT_BOOL rather than a bool so that a case can pass 1, which is neither
// VARIANT_TRUE (-1) nor VARIANT_FALSE (0).
UniqueVariant Bool(VARIANT_BOOL v) {
    UniqueVariant r;
    r.Ptr()->vt = VT_BOOL;
    r.Ptr()->boolVal = v;
    return r;
}
UniqueVariant Text(const wchar_t* v) { return UniqueVariant::FromString(v); }
UniqueVariant Object(IUnknown* object) { return test::DispatchValue(object); }

// A DrawInfo: a descriptor with an "HDC".
struct DrawInfo : test::DescriptorDrawInfo {
    // A made-up handle: the tests here compare it and never draw with it. A case that needs
    // another value puts the key again, and one that needs none removes it.
    DrawInfo() { Put(L"HDC", I4(0x1234)); }
};

// Every field at its reset value, the references released.
void ExpectReset(const CVectorBlockCommon& s) {
    // Hdc is part of the check, so after a successful read the caller has to clear it first.
    // Descriptor is left out, because a successful read keeps it and a failed one does not;
    // callers check it themselves.
    EXPECT_EQ(nullptr, s.Hdc);
    EXPECT_EQ(0xFFFFFFu, s.BackColor);
    EXPECT_EQ(0u, s.MonoColor);
    EXPECT_EQ(0, s.DeviceDPI);
    EXPECT_EQ(0, s.RasterScaling);
    EXPECT_EQ(-1, s.InsertionLayer);
    EXPECT_FALSE(s.MonoColorSet);
    EXPECT_FALSE(s.KeepDrawColor);
    EXPECT_FALSE(s.CompareMode);
    // This flag, AllowTransparentRaster and PenTableTextApply reset to true, so their cases have
    // to put VARIANT_FALSE to show that the key was read at all.
    EXPECT_TRUE(s.FillEntities);
    EXPECT_FALSE(s.UseLineWeights);
    EXPECT_FALSE(s.UsePenTable);
    EXPECT_FALSE(s.Halftone);
    EXPECT_EQ(1.0, s.PenTableScale);
    EXPECT_EQ(0xFFFFFFu, s.TransparentColor);
    EXPECT_FALSE(s.TransparentColorSet);
    EXPECT_FALSE(s.UseExtPen);
    EXPECT_FALSE(s.UseGDIPlus);
    EXPECT_FALSE(s.GDIPlusPixelOffset);
    EXPECT_TRUE(s.AllowTransparentRaster);
    EXPECT_TRUE(s.PenTableTextApply);
    EXPECT_EQ(0.0, s.FileLeft);
    EXPECT_EQ(0.0, s.FileTop);
    EXPECT_EQ(0.0, s.Rotation);
    EXPECT_TRUE(s.Layers.empty());
    EXPECT_EQ(nullptr, s.PenTable.Get());
}

// The dash, GDI+ and fill colour fields are checked only here and not in ExpectReset, as they are
// no part of what the DrawInfo tests compare after a read.
TEST(RenderStateResetTest, ConstructionGivesTheResetValuesAndAClearDashState) {
    CVectorBlockCommon s;
    ExpectReset(s);
    EXPECT_EQ(nullptr, s.Descriptor.Get());
    EXPECT_FALSE(s.DashMode);
    EXPECT_EQ(0, s.DashCount);
    EXPECT_EQ(0, s.DashIndex);
    EXPECT_EQ(0, s.DashRemaining);
    EXPECT_EQ(nullptr, s.Graphics.Object.Get());
    EXPECT_EQ(nullptr, s.GdiPlusPen.Object.Get());
    EXPECT_EQ(0u, s.FillColor);
}

// The double kind is used because it also reads FileLeft, FileTop and Rotation; their zeros then
// come from absent keys and not from a kind that skips them.
TEST_F(RenderStateTest, ADrawInfoWithOnlyAnHdcGivesTheResetValues) {
    DrawInfo info;
    CAttribute block;
    CVectorBlockCommon s;
    ASSERT_EQ(S_OK, s.ReadDrawInfo(block, info.descriptor.Get(), VectorBlockKind::Double));
    EXPECT_EQ(reinterpret_cast<HDC>(0x1234), s.Hdc);
    EXPECT_NE(nullptr, s.Descriptor.Get());
    // Among the fields ExpectReset looks at, this is the one the read was meant to change, so it
    // is cleared by hand to let the shared check cover the others.
    s.Hdc = nullptr;
    ExpectReset(s);
}

// Each row puts one key beside the HDC and looks at the field it feeds. A value of a type the
// reader does not take is no error: the read still answers S_OK and the field keeps its reset
// value.
TEST_F(RenderStateTest, EveryKeyIsReadWithItsReaderAndOtherTypesKeepTheDefault) {
    using Check = std::function<void(const CVectorBlockCommon&)>;
    struct Case {
        const char* label;
        const wchar_t* key;
        UniqueVariant value;
        VectorBlockKind kind;
        Check check;
    };
    const auto L = VectorBlockKind::Long;
    const auto D = VectorBlockKind::Double;
    // Integer keys take VT_I4, VT_I2 and VT_UI1, so R8(5) leaves InsertionLayer at -1. Flags take
    // VT_BOOL alone and only -1 counts as true: Bool(1) turns FillEntities off, while I4(0) is
    // ignored and leaves it on. PenTableScale also takes integers and floats, but not VT_BOOL: a
    // converted VARIANT_TRUE would give -1.0, and the row expects 1.0. The file offsets and the
    // rotation are read for the double kind only, so the same R8(3.5) gives 3.5 there and 0.0 for
    // the long kind.
    Case cases[] = {
        {"InsertionLayer VT_I4", L"InsertionLayer", I4(5), L, [](auto& s) { EXPECT_EQ(5, s.InsertionLayer); }},
        {"InsertionLayer VT_I2", L"InsertionLayer", I2(-2), L, [](auto& s) { EXPECT_EQ(-2, s.InsertionLayer); }},
        {"InsertionLayer VT_R8", L"InsertionLayer", R8(5), L, [](auto& s) { EXPECT_EQ(-1, s.InsertionLayer); }},
        {"DeviceDPI VT_UI1", L"DeviceDPI", UI1(200), L, [](auto& s) { EXPECT_EQ(200, s.DeviceDPI); }},
        {"DeviceDPI VT_BSTR", L"DeviceDPI", Text(L"600"), L, [](auto& s) { EXPECT_EQ(0, s.DeviceDPI); }},
        {"BackColor", L"BackColor", I4(0x123456), L, [](auto& s) { EXPECT_EQ(0x123456u, s.BackColor); }},
        {"KeepDrawColor TRUE", L"KeepDrawColor", Bool(VARIANT_TRUE), L, [](auto& s) { EXPECT_TRUE(s.KeepDrawColor); }},
        {"KeepDrawColor 1 reads FALSE", L"KeepDrawColor", Bool(1), L, [](auto& s) { EXPECT_FALSE(s.KeepDrawColor); }},
        {"KeepDrawColor VT_I4 -1", L"KeepDrawColor", I4(-1), L, [](auto& s) { EXPECT_FALSE(s.KeepDrawColor); }},
        {"UsePenTable", L"UsePenTable", Bool(VARIANT_TRUE), L, [](auto& s) { EXPECT_TRUE(s.UsePenTable); }},
        {"PenTableScale VT_I4 2 reads 2.0", L"PenTableScale", I4(2), L, [](auto& s) { EXPECT_EQ(2.0, s.PenTableScale); }},
        {"PenTableScale VT_R4", L"PenTableScale", R4(0.5f), L, [](auto& s) { EXPECT_EQ(0.5, s.PenTableScale); }},
        {"PenTableScale VT_UI1", L"PenTableScale", UI1(3), L, [](auto& s) { EXPECT_EQ(3.0, s.PenTableScale); }},
        {"PenTableScale VT_BOOL", L"PenTableScale", Bool(VARIANT_TRUE), L,
         [](auto& s) { EXPECT_EQ(1.0, s.PenTableScale); }},
        {"FillEntities FALSE", L"FillEntities", Bool(VARIANT_FALSE), L, [](auto& s) { EXPECT_FALSE(s.FillEntities); }},
        {"FillEntities 1 reads FALSE", L"FillEntities", Bool(1), L, [](auto& s) { EXPECT_FALSE(s.FillEntities); }},
        {"FillEntities VT_I4 0", L"FillEntities", I4(0), L, [](auto& s) { EXPECT_TRUE(s.FillEntities); }},
        {"CompareMode", L"CompareMode", Bool(VARIANT_TRUE), L, [](auto& s) { EXPECT_TRUE(s.CompareMode); }},
        {"UseLineWeights", L"UseLineWeights", Bool(VARIANT_TRUE), L, [](auto& s) { EXPECT_TRUE(s.UseLineWeights); }},
        {"MonoColor 0 is present", L"MonoColor", I4(0), L,
         [](auto& s) {
             // Zero is also the reset value of MonoColor, so the flag is the only sign that tells
             // a black that was asked for from an absent key.
             EXPECT_TRUE(s.MonoColorSet);
             EXPECT_EQ(0u, s.MonoColor);
         }},
        {"MonoColor VT_I2", L"MonoColor", I2(255), L,
         [](auto& s) {
             EXPECT_TRUE(s.MonoColorSet);
             EXPECT_EQ(255u, s.MonoColor);
         }},
        {"MonoColor VT_R8 is not read", L"MonoColor", R8(255), L, [](auto& s) { EXPECT_FALSE(s.MonoColorSet); }},
        {"FileLeft, double block", L"FileLeft", R8(3.5), D, [](auto& s) { EXPECT_EQ(3.5, s.FileLeft); }},
        {"FileLeft, long block", L"FileLeft", R8(3.5), L, [](auto& s) { EXPECT_EQ(0.0, s.FileLeft); }},
        {"FileTop VT_I4, double block", L"FileTop", I4(-7), D, [](auto& s) { EXPECT_EQ(-7.0, s.FileTop); }},
        {"Rotation, double block", L"Rotation", R8(90), D, [](auto& s) { EXPECT_EQ(90.0, s.Rotation); }},
        {"Rotation, long block", L"Rotation", R8(90), L, [](auto& s) { EXPECT_EQ(0.0, s.Rotation); }},
        {"RasterScaling", L"RasterScaling", I4(2), L, [](auto& s) { EXPECT_EQ(2, s.RasterScaling); }},
        {"Halftone", L"Halftone", Bool(VARIANT_TRUE), L, [](auto& s) { EXPECT_TRUE(s.Halftone); }},
        {"UseExtPen", L"UseExtPen", Bool(VARIANT_TRUE), L, [](auto& s) { EXPECT_TRUE(s.UseExtPen); }},
        {"UseGDIPlus", L"UseGDIPlus", Bool(VARIANT_TRUE), L, [](auto& s) { EXPECT_TRUE(s.UseGDIPlus); }},
        {"GDIPlusPixelOffset", L"GDIPlusPixelOffset", Bool(VARIANT_TRUE), L,
         [](auto& s) { EXPECT_TRUE(s.GDIPlusPixelOffset); }},
        {"TransparentColor white is present", L"TransparentColor", I4(0xFFFFFF), L,
         [](auto& s) {
             // White equals the reset value here, so a reader that skipped the key would still
             // pass the colour check; the flag is what proves the read.
             EXPECT_TRUE(s.TransparentColorSet);
             EXPECT_EQ(0xFFFFFFu, s.TransparentColor);
         }},
        {"TransparentColor VT_BSTR", L"TransparentColor", Text(L"x"), L,
         [](auto& s) { EXPECT_FALSE(s.TransparentColorSet); }},
        {"AllowTransparentRaster FALSE", L"AllowTransparentRaster", Bool(VARIANT_FALSE), L,
         [](auto& s) { EXPECT_FALSE(s.AllowTransparentRaster); }},
        {"PenTableTextApply FALSE", L"PenTableTextApply", Bool(VARIANT_FALSE), L,
         [](auto& s) { EXPECT_FALSE(s.PenTableTextApply); }},
    };
    // The descriptor, the block and the state are made anew for each row, so no value from an
    // earlier key can satisfy a later check.
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        DrawInfo info;
        info.Put(c.key, c.value);
        CAttribute block;
        CVectorBlockCommon s;
        ASSERT_EQ(S_OK, s.ReadDrawInfo(block, info.descriptor.Get(), c.kind));
        c.check(s);
    }
}

TEST_F(RenderStateTest, TheHdcIsRequiredAsAnInteger) {
    struct Case {
        const char* label;
        UniqueVariant value;  // VT_EMPTY: no "HDC"
        HRESULT hr;
        HDC hdc;
    };
    // A VT_I4 handle is widened with its sign: on a 64-bit build -2 becomes 0xFFFFFFFFFFFFFFFE,
    // where zero extension would give 0x00000000FFFFFFFE. The VT_I8 value 0x123456789 needs more
    // than 32 bits, so a reader that went through a long would lose its top digit. Unlike the
    // optional keys, a wrong type here fails the whole read.
    Case cases[] = {
        {"VT_I4", I4(0x10), S_OK, reinterpret_cast<HDC>(0x10)},
        {"VT_I4 negative, sign-extended", I4(-2), S_OK, reinterpret_cast<HDC>(static_cast<intptr_t>(-2))},
        {"VT_I2", I2(0x20), S_OK, reinterpret_cast<HDC>(0x20)},
        {"VT_UI1", UI1(0x30), S_OK, reinterpret_cast<HDC>(0x30)},
        {"VT_I8", I8(0x123456789LL), S_OK, reinterpret_cast<HDC>(0x123456789LL)},
        {"VT_R8", R8(16), E_INVALIDARG, nullptr},
        {"VT_BSTR", Text(L"16"), E_INVALIDARG, nullptr},
        {"missing", UniqueVariant(), E_INVALIDARG, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        DrawInfo info;
        // The DrawInfo constructor has already put a handle, so the missing case has to take it
        // out; merely not putting one would test 0x1234.
        if (c.value.Type() == VT_EMPTY) info.Remove(L"HDC");
        else info.Put(L"HDC", c.value);
        // A second, valid key shows whether a failed read leaves anything behind: with a bad
        // handle, ExpectReset must find 0xFFFFFF in BackColor and not 5.
        info.Put(L"BackColor", I4(5));
        CAttribute block;
        CVectorBlockCommon s;
        EXPECT_EQ(c.hr, s.ReadDrawInfo(block, info.descriptor.Get(), VectorBlockKind::Long));
        EXPECT_EQ(c.hdc, s.Hdc);
        if (FAILED(c.hr)) {
            ExpectReset(s);
            EXPECT_EQ(nullptr, s.Descriptor.Get()) << "a failed read holds nothing";
        }
    }
}

// Answers IKqDescriptorNative from a real descriptor and nothing else: a descriptor without
// attributes.
class BareDescriptor final : public IUnknown {
public:
    // The inner pointer is borrowed without a reference, so the real descriptor has to outlive
    // this object.
    explicit BareDescriptor(IUnknown* inner) : inner_(inner) {}
    // IUnknown is answered with this object, but the native interface comes straight from the
    // inner descriptor and is counted there. Every other interface, the attribute ones included,
    // is refused with a null out pointer.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IKqDescriptorNative)) return inner_->QueryInterface(iid, out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    // Never deletes, because the object lives on the stack; the count starts at 1 for that owner
    // and is kept only to satisfy the interface.
    STDMETHOD_(ULONG, Release)() override { return --refs_; }

private:
    IUnknown* inner_;
    ULONG refs_ = 1;
};

// Three objects are refused with the same code: a null pointer, an attribute bag that is no
// descriptor, and a descriptor that answers for no attributes.
TEST_F(RenderStateTest, ADrawInfoThatIsNoDescriptorOrHasNoAttributesIsRefused) {
    CAttribute block;
    CVectorBlockCommon s;
    EXPECT_EQ(E_INVALIDARG, s.ReadDrawInfo(block, nullptr, VectorBlockKind::Long));
    auto plain = test::Create<IKqAttribute>(CLSID_KqAttribute);
    // The bag does carry an "HDC", so the refusal below must come from the missing descriptor
    // interface and not from a missing handle.
    EXPECT_EQ(S_OK, plain->PutAttribute(const_cast<BSTR>(L"HDC"), I4(1).Get(), 0));
    EXPECT_EQ(E_INVALIDARG, s.ReadDrawInfo(block, plain.Get(), VectorBlockKind::Long));
    ExpectReset(s);

    DrawInfo info;
    // Declared after info, so it is destroyed first and its borrowed pointer stays valid
    // throughout.
    BareDescriptor bare(info.descriptor.Get());
    EXPECT_EQ(E_INVALIDARG, s.ReadDrawInfo(block, &bare, VectorBlockKind::Long));
    EXPECT_EQ(nullptr, s.Descriptor.Get());
}

// A KqLayers object with the given {number, current state} pairs.
ComPtr<IKqLayers> LayersWith(const std::vector<std::pair<long, VARIANT_BOOL>>& states) {
    // A number has to be added before its state can be set. The state is passed on raw, so 1
    // reaches the layers object as 1. The checks are EXPECT because a gtest ASSERT returns void
    // and cannot stand in a function with a result.
    auto layers = test::Create<IKqLayers>(CLSID_KqLayers);
    for (const auto& [number, state] : states) {
        EXPECT_EQ(S_OK, layers->AddLayer(number, nullptr, 0, VARIANT_TRUE));
        EXPECT_EQ(S_OK, layers->SetState(number, state));
    }
    return layers;
}

// The block's layers count only when DrawInfo brings a KqLayers of its own; then both sets are
// merged, with DrawInfo's state winning for a shared number.
TEST_F(RenderStateTest, TheLayerMapFollowsDrawInfosLayers) {
    struct Case {
        const char* label;
        std::vector<std::pair<long, VARIANT_BOOL>> block;  // empty: no "Layers" on the block
        int draw_info;  // 0: none, 1: a KqLayers with the states below, 2: an object that is no KqLayers
        std::vector<std::pair<long, VARIANT_BOOL>> info_states;
        LayerVisibilityMap expected;
    };
    // The two sources read a state differently: 1 hides a layer of the block, which needs exactly
    // VARIANT_TRUE, but shows a layer of DrawInfo, where non-zero is enough. In the last row layer
    // 5 goes from shown to hidden and layer 7 from hidden to shown, so replacement is seen in both
    // directions.
    const Case cases[] = {
        {"no layers anywhere", {}, 0, {}, {}},
        {"the block's own layers alone hide nothing", {{5, VARIANT_FALSE}}, 0, {}, {}},
        {"nor with an object on DrawInfo that is no KqLayers", {{5, VARIANT_FALSE}}, 2, {}, {}},
        {"with DrawInfo's layers the block's count", {{5, VARIANT_FALSE}}, 1, {{6, VARIANT_TRUE}},
         {{5, false}, {6, true}}},
        {"only VARIANT_TRUE shows a layer of the block", {{5, 1}}, 1, {}, {{5, false}}},
        {"any non-zero state shows a layer of DrawInfo", {}, 1, {{5, 1}}, {{5, true}}},
        {"DrawInfo's state replaces the block's", {{5, VARIANT_TRUE}, {7, VARIANT_FALSE}}, 1,
         {{5, VARIANT_FALSE}, {7, VARIANT_TRUE}}, {{5, false}, {7, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DrawInfo info;
        CAttribute block;
        // An empty list leaves the key off the block altogether. For DrawInfo, kind 1 with an
        // empty list still puts an empty KqLayers, whose mere presence brings the block's layers
        // in.
        if (!c.block.empty()) {
            UniqueVariant v = Object(LayersWith(c.block).Get());
            ASSERT_EQ(S_OK, block.PutAttribute(L"Layers", v.Ptr(), 0, false));
        }
        if (c.draw_info == 1) info.Put(L"Layers", Object(LayersWith(c.info_states).Get()));
        if (c.draw_info == 2) info.Put(L"Layers", Object(test::Create<IKqAttribute>(CLSID_KqAttribute).Get()));
        CVectorBlockCommon s;
        ASSERT_EQ(S_OK, s.ReadDrawInfo(block, info.descriptor.Get(), VectorBlockKind::Long));
        // Compares whole maps, so a surplus entry fails the case just as a wrong state does.
        EXPECT_EQ(c.expected, s.Layers);
    }
}

// One state object serves both reads; a read that only added to what it found would keep layer 3
// hidden and hold on to the old pen table.
TEST_F(RenderStateTest, ASecondDrawWithoutLayersOrPenTableDropsTheFirstDrawsOnes) {
    CAttribute block;
    CVectorBlockCommon s;
    {
        // The inner scope ends the first DrawInfo before the second read, leaving the state's own
        // references as what the second read has to drop.
        DrawInfo info;
        info.Put(L"Layers", Object(LayersWith({{3, VARIANT_FALSE}}).Get()));
        info.Put(L"PenTable", Object(test::Create<IKqPenTable>(CLSID_KqPenTable).Get()));
        ASSERT_EQ(S_OK, s.ReadDrawInfo(block, info.descriptor.Get(), VectorBlockKind::Long));
        EXPECT_FALSE(IsLayerVisible(s.Layers, 3));
        EXPECT_NE(nullptr, s.PenTable.Get());
    }
    DrawInfo info;
    ASSERT_EQ(S_OK, s.ReadDrawInfo(block, info.descriptor.Get(), VectorBlockKind::Long));
    // With no entry for layer 3 in the map, the layer counts as visible.
    EXPECT_TRUE(IsLayerVisible(s.Layers, 3));
    EXPECT_EQ(nullptr, s.PenTable.Get());
}

// An object of the wrong kind is passed over, not refused: the read answers S_OK in each case and
// only the kept pointer differs.
TEST_F(RenderStateTest, ThePenTableMustAnswerIKqPenTable) {
    struct Case {
        const char* label;
        bool pen_table;
        VARTYPE vt;
        bool kept;
    };
    const Case cases[] = {
        {"a KqPenTable", true, VT_DISPATCH, true},
        {"a KqPenTable as VT_UNKNOWN", true, VT_UNKNOWN, true},
        {"a KqAttribute", false, VT_DISPATCH, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DrawInfo info;
        ComPtr<IUnknown> object;
        if (c.pen_table) test::Create<IKqPenTable>(CLSID_KqPenTable).As(&object);
        else test::Create<IKqAttribute>(CLSID_KqAttribute).As(&object);
        UniqueVariant v;
        if (c.vt == VT_DISPATCH) {
            v = Object(object.Get());
        } else {
            v.Ptr()->vt = VT_UNKNOWN;
            v.Ptr()->punkVal = object.Get();
            // The variant releases its object when it is destroyed, so it needs a reference of its
            // own beside the one the ComPtr holds.
            object->AddRef();
        }
        info.Put(L"PenTable", v);
        CAttribute block;
        CVectorBlockCommon s;
        ASSERT_EQ(S_OK, s.ReadDrawInfo(block, info.descriptor.Get(), VectorBlockKind::Long));
        EXPECT_EQ(c.kept, s.PenTable.Get() != nullptr);
    }
}

}  // namespace
