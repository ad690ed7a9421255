// DrawInfoSettings: the settings every block kind reads from DrawInfo, with their reset values,
// the DrawInfo refusals, and DrawInfo's attributes handed on for a block's further keys. A plain
// bag stands for the block, a KqDescriptor for DrawInfo.
#include "scene/draw_info_settings.h"

#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/draw_info.h"

namespace {

using com::UniqueVariant;

using DrawInfoSettingsTest = ServerTest;

UniqueVariant Bool(bool v) { return UniqueVariant::FromBool(v); }
using test::DispatchValue;
using DrawInfo = test::DescriptorDrawInfo;

// Construction, Reset and a refused Read must all leave this same state. A null Descriptor and
// PenTable also mean that no reference is still held. The two colors reset to 0xFFFFFF, which is
// also a valid color, so TransparentColorSet is what tells a given transparent color from none.
void ExpectReset(const DrawInfoSettings& s) {
    EXPECT_EQ(nullptr, s.Hdc);
    EXPECT_EQ(0xFFFFFFu, s.BackColor);
    EXPECT_EQ(0, s.RasterScaling);
    EXPECT_FALSE(s.Halftone);
    EXPECT_EQ(0xFFFFFFu, s.TransparentColor);
    EXPECT_FALSE(s.TransparentColorSet);
    EXPECT_TRUE(s.Layers.empty());
    EXPECT_EQ(nullptr, s.PenTable.Get());
    EXPECT_EQ(nullptr, s.Descriptor.Get());
}

TEST(DrawInfoSettingsResetTest, ConstructionGivesTheResetValues) {
    DrawInfoSettings s;
    ExpectReset(s);
}

TEST_F(DrawInfoSettingsTest, ReadsTheSharedKeysAndHandsOnDrawInfosAttributes) {
    DrawInfo info;
    info.Put(L"HDC", UniqueVariant::FromLong(0x4321));
    info.Put(L"BackColor", UniqueVariant::FromLong(0x102030));
    info.Put(L"RasterScaling", UniqueVariant::FromLong(2));
    info.Put(L"Halftone", Bool(true));
    // This equals the reset value, so the color alone cannot show that the key was there and the
    // flag has to.
    info.Put(L"TransparentColor", UniqueVariant::FromLong(0xFFFFFF));
    auto layers = test::Create<IKqLayers>(CLSID_KqLayers);
    ASSERT_EQ(S_OK, layers->AddLayer(7, nullptr, 0, VARIANT_TRUE));
    // The state is turned off after the layer is added, so the false in the expected map cannot
    // come from the VARIANT_TRUE given to AddLayer.
    ASSERT_EQ(S_OK, layers->SetState(7, VARIANT_FALSE));
    info.Put(L"Layers", DispatchValue(layers.Get()));
    auto pens = test::Create<IKqPenTable>(CLSID_KqPenTable);
    info.Put(L"PenTable", DispatchValue(pens.Get()));
    {
        // The settings and the attributes pointer live in this inner scope so that they have let
        // go of everything before the pen table's references are counted.
        CAttribute block;
        DrawInfoSettings s;
        ComPtr<IKqAttribute> attributes;
        ASSERT_EQ(S_OK, s.Read(block, info.descriptor.Get(), &attributes));
        EXPECT_EQ(reinterpret_cast<HDC>(0x4321), s.Hdc);
        EXPECT_EQ(0x102030u, s.BackColor);
        EXPECT_EQ(2, s.RasterScaling);
        EXPECT_TRUE(s.Halftone);
        EXPECT_EQ(0xFFFFFFu, s.TransparentColor);
        EXPECT_TRUE(s.TransparentColorSet) << "presence, not value, sets it";
        EXPECT_EQ((LayerVisibilityMap{{7, false}}), s.Layers);
        EXPECT_EQ(pens.Get(), s.PenTable.Get());
        // The descriptor is compared through the same interface that the settings hold, because
        // two interfaces of one COM object may have different addresses.
        ComPtr<IKqDescriptorNative> native;
        ASSERT_EQ(S_OK, info.descriptor.As(&native));
        EXPECT_EQ(native.Get(), s.Descriptor.Get());
        // The caller gets DrawInfo's own bag here, not a copy.
        EXPECT_EQ(info.bag.Get(), attributes.Get());

        s.Reset();
        ExpectReset(s);
    }
    EXPECT_REF(pens.Get(), 2) << "the reset let the pen table go; DrawInfo holds the other";
}

TEST_F(DrawInfoSettingsTest, ADrawInfoWithoutDescriptorOrHdcIsRefusedWithTheSettingsReset) {
    struct Case {
        const char* what;
        bool descriptor;  // false: a plain attribute bag
        bool hdc;
        // Matters only when hdc is true; otherwise no HDC is put.
        VARTYPE hdc_type;
    };
    const Case cases[] = {
        {"no descriptor", false, true, VT_I4},
        {"no HDC", true, false, VT_I4},
        {"an HDC of another type", true, true, VT_R8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IUnknown> draw_info;
        if (c.descriptor) {
            draw_info = test::Create<IUnknown>(CLSID_KqDescriptor);
        } else {
            draw_info = test::Create<IUnknown>(CLSID_KqAttribute);
        }
        ComPtr<IKqAttribute> bag;
        ASSERT_EQ(S_OK, draw_info.As(&bag));
        // 4660 is 0x1234, so both variants carry the same number and only the type can cause the
        // refusal.
        UniqueVariant hdc = c.hdc_type == VT_R8 ? UniqueVariant::FromDouble(4660) : UniqueVariant::FromLong(0x1234);
        if (c.hdc) {
            ASSERT_EQ(S_OK, bag->PutAttribute(const_cast<BSTR>(L"HDC"), hdc.Get(), 0));
        }
        // A valid key is present in every case. If Read kept what it had read before refusing,
        // BackColor would be 5 instead of 0xFFFFFF.
        ASSERT_EQ(S_OK, bag->PutAttribute(const_cast<BSTR>(L"BackColor"), UniqueVariant::FromLong(5).Get(), 0));

        CAttribute block;
        DrawInfoSettings s;
        // A leftover from earlier use: a refusal must clear it, not just leave the settings as
        // they were.
        s.Hdc = reinterpret_cast<HDC>(0x99);
        ComPtr<IKqAttribute> attributes;
        EXPECT_EQ(E_INVALIDARG, s.Read(block, draw_info.Get(), &attributes));
        ExpectReset(s);
        EXPECT_EQ(nullptr, attributes.Get());
    }
    CAttribute block;
    DrawInfoSettings s;
    // The attributes argument can be left out by a block that has no further keys to read.
    EXPECT_EQ(E_INVALIDARG, s.Read(block, nullptr));
    ExpectReset(s);
}

}  // namespace
