// KqPalette: size, colours, index checks, the attribute group and late binding.
#include "tests/support/com_test.h"

#include <oleauto.h>

#include <vector>

namespace {

using PaletteTest = ServerTest;

ComPtr<IKqPalette> NewPalette() { return test::Create<IKqPalette>(CLSID_KqPalette); }

// The members are long like the lVal they are read from, which lets a test preset -1 to notice a
// colour that was not written. The equality operator is what EXPECT_EQ needs.
struct Color {
    long red, green, blue;
    bool operator==(const Color& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

// Reads entry index through GetColor into VT_I4 outs.
HRESULT ColorOf(IKqPalette* palette, long index, Color* color) {
    VARIANT r, g, b;
    // The outs must be valid variants before the call, because GetColor clears the old value of
    // each out it fills.
    VariantInit(&r);
    VariantInit(&g);
    VariantInit(&b);
    const HRESULT hr = palette->GetColor(index, &r, &g, &b);
    // The caller's colour changes only on S_OK, so after a failure it keeps whatever it held
    // before.
    if (hr == S_OK) {
        EXPECT_EQ(VT_I4, r.vt);
        EXPECT_EQ(VT_I4, g.vt);
        EXPECT_EQ(VT_I4, b.vt);
        *color = Color{r.lVal, g.lVal, b.lVal};
    }
    return hr;
}

long SizeOf(IKqPalette* palette) {
    long size = -1;
    EXPECT_EQ(S_OK, palette->GetSize(&size));
    return size;
}

TEST_F(PaletteTest, StartsEmptyAndBlack) {
    auto palette = NewPalette();
    EXPECT_EQ(0, SizeOf(palette.Get()));
    Color c{-1, -1, -1};
    // Index 200 is readable while the size is 0: the size does not limit GetColor, and entries not
    // yet set are black.
    EXPECT_EQ(S_OK, ColorOf(palette.Get(), 200, &c));
    EXPECT_EQ((Color{0, 0, 0}), c);
    EXPECT_EQ(S_OK, palette->GetSize(nullptr));
}

TEST_F(PaletteTest, SizeIsOneAboveTheHighestIndexEverSet) {
    struct Step {
        long index, red, green, blue;
        HRESULT hr;
        long size;
        Color stored;
    };
    // The size goes to 11 with index 10, stays there for the lower 3 and 0, and becomes 256 with
    // index 255. Indexes 256 and -1 are refused and leave it alone. Channels keep their low 8
    // bits: 256 becomes 0, -1 becomes 255 and 300 becomes 44.
    const Step steps[] = {
        {10, 255, 0, 0, S_OK, 11, {255, 0, 0}},
        {3, 1, 2, 3, S_OK, 11, {1, 2, 3}},
        {0, 256, -1, 300, S_OK, 11, {0, 255, 44}},
        {255, 9, 8, 7, S_OK, 256, {9, 8, 7}},
        {256, 1, 1, 1, E_FAIL, 256, {}},
        {-1, 1, 1, 1, E_FAIL, 256, {}},
    };
    auto palette = NewPalette();
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "SetColor(" << s.index << ")");
        EXPECT_EQ(s.hr, palette->SetColor(s.index, s.red, s.green, s.blue));
        EXPECT_EQ(s.size, SizeOf(palette.Get()));
        // A refused index has no entry to read back, so its stored colour in the table is just a
        // filler.
        if (s.hr != S_OK) continue;
        Color c{};
        EXPECT_EQ(S_OK, ColorOf(palette.Get(), s.index, &c));
        EXPECT_EQ(s.stored, c);
    }
    Color c{};
    EXPECT_EQ(S_OK, ColorOf(palette.Get(), 10, &c));
    EXPECT_EQ((Color{255, 0, 0}), c) << "a later SetColor of another index keeps this one";
}

TEST_F(PaletteTest, GetColorChecksTheIndexAndFillsOnlyGivenOuts) {
    auto palette = NewPalette();
    ASSERT_EQ(S_OK, palette->SetColor(4, 10, 20, 30));
    // The two values just outside 0 to 255 and the extremes of long.
    for (long index : {-1L, 256L, LONG_MIN, LONG_MAX}) {
        SCOPED_TRACE(testing::Message() << "index " << index);
        VARIANT r;
        VariantInit(&r);
        r.vt = VT_I4;
        r.lVal = 0xDEADBEEF;
        EXPECT_EQ(E_FAIL, palette->GetColor(index, &r, nullptr, nullptr));
        // On a bad index the out keeps its old value; it is not zeroed.
        EXPECT_EQ(static_cast<LONG>(0xDEADBEEF), r.lVal);
    }
    // Each out is optional, so a call that asks for nothing still succeeds.
    EXPECT_EQ(S_OK, palette->GetColor(4, nullptr, nullptr, nullptr));

    // A script that leaves an argument out passes VT_ERROR DISP_E_PARAMNOTFOUND.
    VARIANT missing;
    VariantInit(&missing);
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    VARIANT green;
    VariantInit(&green);
    green.vt = VT_BSTR;
    // An allocated string makes the out own memory that GetColor has to free before it stores the
    // number; overwriting it directly would leak.
    green.bstrVal = SysAllocString(L"replaced");
    EXPECT_EQ(S_OK, palette->GetColor(4, &missing, &green, nullptr));
    // An omitted argument must be left as it is, just like a null pointer, while the green out
    // beside it is still filled.
    EXPECT_EQ(VT_ERROR, missing.vt);
    EXPECT_EQ(VT_I4, green.vt) << "the old string was cleared";
    EXPECT_EQ(20, green.lVal);
}

TEST_F(PaletteTest, OpensWithTheAttributeGroupOfTheSameBag) {
    auto palette = NewPalette();
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 7;
    // Written through the palette and read back below through the object from get_Attributes,
    // which shows that both reach one store.
    ASSERT_EQ(S_OK, palette->PutAttribute(const_cast<BSTR>(L"Name"), value, 0));
    ComPtr<IDispatch> attributes;
    ASSERT_EQ(S_OK, palette->get_Attributes(&attributes));
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, attributes.As(&bag));
    VARIANT got;
    VariantInit(&got);
    EXPECT_EQ(S_OK, bag->GetAttribute(const_cast<BSTR>(L"Name"), nullptr, &got));
    EXPECT_EQ(7, got.lVal);
    long count = 0;
    EXPECT_EQ(S_OK, palette->get_AttributeCount(&count));
    EXPECT_EQ(1, count);
    // A null out is an error here, whereas GetSize accepts one.
    EXPECT_EQ(E_FAIL, palette->get_Attributes(nullptr));

    ComPtr<ISupportErrorInfo> error_info;
    ASSERT_EQ(S_OK, palette.As(&error_info));
    EXPECT_EQ(S_OK, error_info->InterfaceSupportsErrorInfo(IID_IKqPalette));
    EXPECT_EQ(S_FALSE, error_info->InterfaceSupportsErrorInfo(IID_IKqAttribute));
}

// Looks up the number Invoke needs for a method name, as a late-bound caller does. If the lookup
// fails, the check reports it and the result is normally DISPID_UNKNOWN.
DISPID IdOf(IDispatch* dispatch, const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    return id;
}

TEST_F(PaletteTest, WorksLateBoundWithByReferenceOuts) {
    auto palette = NewPalette();
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, palette.As(&dispatch));

    // SetColor 2, 30, 40, 50: arguments in reverse order.
    VARIANT set_args[4];
    // Invoke expects the last argument first, so slot 0 holds blue (50) and slot 3 the index (2).
    const long values[4] = {50, 40, 30, 2};
    for (int i = 0; i < 4; ++i) {
        VariantInit(&set_args[i]);
        set_args[i].vt = VT_I4;
        set_args[i].lVal = values[i];
    }
    DISPPARAMS set_params{set_args, nullptr, 4, 0};
    EXPECT_EQ(S_OK, dispatch->Invoke(IdOf(dispatch.Get(), L"SetColor"), IID_NULL, LOCALE_USER_DEFAULT,
                                     DISPATCH_METHOD, &set_params, nullptr, nullptr, nullptr));

    // GetColor 2, r, g, b with the outs by reference to variants, as scripts pass them.
    VARIANT r, g, b;
    VariantInit(&r);
    VariantInit(&g);
    VariantInit(&b);
    VARIANT get_args[4];
    // Reversed for the same reason: blue fills slot 0 and red slot 2, with the index following in
    // slot 3. In the wrong order the colour checks below would see 30 and 50 swapped.
    VARIANT* outs[3] = {&b, &g, &r};
    for (int i = 0; i < 3; ++i) {
        VariantInit(&get_args[i]);
        get_args[i].vt = VT_BYREF | VT_VARIANT;
        // The argument only points to the local variant, so the result arrives in r, g or b and
        // not in the argument array.
        get_args[i].pvarVal = outs[i];
    }
    VariantInit(&get_args[3]);
    get_args[3].vt = VT_I4;
    get_args[3].lVal = 2;
    DISPPARAMS get_params{get_args, nullptr, 4, 0};
    EXPECT_EQ(S_OK, dispatch->Invoke(IdOf(dispatch.Get(), L"GetColor"), IID_NULL, LOCALE_USER_DEFAULT,
                                     DISPATCH_METHOD, &get_params, nullptr, nullptr, nullptr));
    EXPECT_EQ(VT_I4, r.vt);
    EXPECT_EQ(30, r.lVal);
    EXPECT_EQ(40, g.lVal);
    EXPECT_EQ(50, b.lVal);

    // GetSize's result is its return value.
    VARIANT size;
    VariantInit(&size);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_OK, dispatch->Invoke(IdOf(dispatch.Get(), L"GetSize"), IID_NULL, LOCALE_USER_DEFAULT,
                                     DISPATCH_METHOD, &none, &size, nullptr, nullptr));
    EXPECT_EQ(VT_I4, size.vt);
    // The highest index set is 2, so the size is 3. This also confirms that the late-bound
    // SetColor took 2 as the index.
    EXPECT_EQ(3, size.lVal);
}

}  // namespace
