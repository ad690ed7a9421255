// The render and view settings read from DrawInfo and a node's bag, the modelview matrix, and
// the double arrays handed to scripting clients.
#include "render3d/vector_support3d.h"

#include "render3d/gl_state_word.h"
#include "tests/render3d/native_doubles.h"
#include "tests/support/draw_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using test::DescriptorDrawInfo;

com::UniqueVariant Bool(bool v) { return com::UniqueVariant::FromBool(v); }
com::UniqueVariant Long(long v) { return com::UniqueVariant::FromLong(v); }
com::UniqueVariant Double(double v) { return com::UniqueVariant::FromDouble(v); }
// The variant releases its pointer when it is cleared, so it needs a reference of its own; without
// AddRef it would give back the caller's. The pointer must not be null.
com::UniqueVariant Unknown(IUnknown* p) {
    com::UniqueVariant v;
    v.Ptr()->vt = VT_UNKNOWN;
    v.Ptr()->punkVal = p;
    p->AddRef();
    return v;
}

void PutOwn(CAttribute& bag, const wchar_t* name, const com::UniqueVariant& value) {
    // ASSERT works here because the function returns void. It leaves this helper only, and the
    // calling test goes on with the failure recorded.
    ASSERT_EQ(S_OK, bag.PutAttribute(name, &value.Get(), 0, false));
}

class VectorSupport3DTest : public ServerTest {
protected:
    // Reads settings with bag_ as the node's own attributes. A null draw_info makes the bag the
    // source. A failure is reported but still returns, possibly with a null pointer, so several
    // tests assert the result before using it.
    RenderSettings3DPtr Read(IUnknown* draw_info) {
        RenderSettings3DPtr settings;
        EXPECT_EQ(S_OK, CVectorSupport3D(bag_).MakeRenderSettings(draw_info, &settings));
        return settings;
    }
    // GoogleTest builds the fixture anew for each test, so what one test puts in the bag is not
    // seen by the next.
    CAttribute bag_;
};

TEST_F(VectorSupport3DTest, TheKeysGiveTheirFlags) {
    struct Case {
        const char* label;
        std::vector<std::pair<const wchar_t*, bool>> keys;
        uint32_t flags;
    };
    // The cases read as differences from 0x10203. Lighting FALSE takes away 0x2. Shading FALSE
    // takes away 0x1 and 0x2 together, although Lighting itself is untouched. Smooth shading off
    // takes away 0x10000, and the four switches add 0x3C, four bits.
    const Case cases[] = {
        {"start values", {}, 0x10203},
        {"Lighting FALSE", {{L"Lighting", false}}, 0x10201},
        {"Shading FALSE keeps no lighting bit", {{L"Shading", false}}, 0x10200},
        {"flat", {{L"SmoothShading", false}}, 0x203},
        {"every switch", {{L"Tesselation", true}, {L"HiddenLineRemoval", true}, {L"DrawOutlines", true},
                          {L"DrawVertices", true}}, 0x1023F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new DrawInfo for each case, so that keys put by an earlier one do not linger.
        DescriptorDrawInfo info;
        for (const auto& [name, value] : c.keys) info.Put(name, Bool(value));
        const RenderSettings3DPtr settings = Read(info.descriptor.Get());
        ASSERT_TRUE(settings);
        EXPECT_EQ(c.flags, settings->Flags);
    }
}

TEST_F(VectorSupport3DTest, ALightingObjectSetsTheLightingBitAndIsKept) {
    test::NativeDouble lighting("lighting", test::NativeDouble::kLighting);
    {
        DescriptorDrawInfo info;
        // The key that elsewhere holds a bool holds an object here, and its presence counts as
        // TRUE.
        info.Put(L"Lighting", Unknown(static_cast<IKqLightingNative*>(&lighting)));
        info.Put(L"Shading", Bool(true));
        const RenderSettings3DPtr settings = Read(info.descriptor.Get());
        ASSERT_TRUE(settings);
        EXPECT_TRUE(settings->Lighting);
        EXPECT_EQ(static_cast<IKqLightingNative*>(&lighting), settings->LightingObject.Get());
        // The same flags as the start values: the object itself adds no bit.
        EXPECT_EQ(0x10203u, settings->Flags);
    }
    // Checked after the block, when the DrawInfo and the settings have both released the object.
    EXPECT_EQ(1u, lighting.Refs());
}

TEST_F(VectorSupport3DTest, ObjectsColoursAndNumbersAreReadFromDrawInfoAlone) {
    test::NativeDouble clipping("clipping", test::NativeDouble::kClipping);
    test::NativeDouble material("material", test::NativeDouble::kMaterial);
    // These two values contradict what the DrawInfo leads to, so a read from the bag would show in
    // SurfaceColorSet or in Shading.
    PutOwn(bag_, L"SurfaceColor", Long(0x123456));
    PutOwn(bag_, L"Shading", Bool(false));
    {
        DescriptorDrawInfo info;
        info.Put(L"Clipping", Unknown(static_cast<IKqClippingNative*>(&clipping)));
        info.Put(L"Material", Unknown(static_cast<IKqMaterialNative*>(&material)));
        info.Put(L"MonoColor", Long(0x0000FF));
        info.Put(L"OutlineColor", com::UniqueVariant::FromLong(0x00FF00));
        info.Put(L"VertexSize", Long(4));
        const RenderSettings3DPtr settings = Read(info.descriptor.Get());
        ASSERT_TRUE(settings);
        EXPECT_EQ(static_cast<IKqClippingNative*>(&clipping), settings->ClippingObject.Get());
        EXPECT_EQ(static_cast<IKqMaterialNative*>(&material), settings->MaterialObject.Get());
        EXPECT_TRUE(settings->MonoColorSet);
        EXPECT_TRUE(settings->OutlineColorSet);
        EXPECT_FALSE(settings->SurfaceColorSet) << "not read from the bag when a DrawInfo is given";
        // The start value, not the bag's FALSE.
        EXPECT_TRUE(settings->Shading);
        EXPECT_EQ(0x0000FFu, settings->Entry.ColorInUse) << "the colour in use starts as the mono colour";
        EXPECT_EQ(4.0f, settings->VertexSize);
        // 0x10203 as at the start plus 0xC0, two more bits that come with the keys put in above.
        EXPECT_EQ(0x102C3u, settings->Flags);
    }
    // The same bag is read again, this time as the source, and both of its values now count.
    const RenderSettings3DPtr own = Read(nullptr);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->SurfaceColorSet) << "without a DrawInfo the bag is read";
    EXPECT_EQ(0x123456u, own->SurfaceColor);
    EXPECT_FALSE(own->Shading);
}

TEST_F(VectorSupport3DTest, TransparencyComesFromTheBagOnlyWhenDrawInfoHasNone) {
    PutOwn(bag_, L"Transparency", Double(0.25));
    DescriptorDrawInfo info;
    // The DrawInfo has no such key yet, so the bag's value is taken.
    EXPECT_EQ(0.25, Read(info.descriptor.Get())->Entry.Transparency);
    info.Put(L"Transparency", Double(0.5));
    EXPECT_EQ(0.5, Read(info.descriptor.Get())->Entry.Transparency);
    // A bool is not converted to a number: 0.25 from the bag comes back, not the 0.5 put before
    // and not a 1.
    info.Put(L"Transparency", com::UniqueVariant::FromBool(true));  // another type: none given
    EXPECT_EQ(0.25, Read(info.descriptor.Get())->Entry.Transparency);
}

TEST_F(VectorSupport3DTest, TheDrawColourKeysComeFromTheBagAlways) {
    DescriptorDrawInfo info;
    // Put in the DrawInfo only to show that it has no effect: the settings below keep the start
    // values.
    info.Put(L"DrawColorOverride", Bool(true));
    info.Put(L"DrawColor", Long(0x0000FF));
    RenderSettings3DPtr settings = Read(info.descriptor.Get());
    EXPECT_FALSE(settings->DrawColorOverride);
    EXPECT_EQ(0xFFC0C0u, settings->DrawColor);
    PutOwn(bag_, L"DrawColorOverride", Bool(true));
    PutOwn(bag_, L"DrawColor", Long(0x00FF00));
    // The DrawInfo still holds red and the bag now holds green, and green wins.
    settings = Read(info.descriptor.Get());
    EXPECT_TRUE(settings->DrawColorOverride);
    EXPECT_EQ(0x00FF00u, settings->DrawColor);
}

TEST_F(VectorSupport3DTest, ThePenTableIsReadOnlyWithUsePenTable) {
    ComPtr<IKqPenTable> pens = test::Create<IKqPenTable>(CLSID_KqPenTable);
    DescriptorDrawInfo info;
    // The table is there but the switch is not, so the settings hold no pen table.
    info.Put(L"PenTable", test::DispatchValue(pens.Get()));
    EXPECT_FALSE(Read(info.descriptor.Get())->PenTable);
    info.Put(L"UsePenTable", Bool(true));
    // Compares the pointers, so the settings must hold the very object that was put in.
    EXPECT_EQ(pens.Get(), Read(info.descriptor.Get())->PenTable.Get());
}

TEST_F(VectorSupport3DTest, TheViewTakesA64BitHdcAndStopsWithoutOne) {
    struct Case {
        const char* label;
        com::UniqueVariant hdc;
        bool read;
    };
    // The 64-bit values are built as plain variants and then copied, since the helpers above make
    // only 32-bit integers.
    VARIANT i8{};
    i8.vt = VT_I8;
    i8.llVal = 0x1234;
    VARIANT ui8{};
    ui8.vt = VT_UI8;
    ui8.ullVal = 0x5678;
    com::UniqueVariant as_i8, as_ui8;
    VariantCopy(as_i8.Ptr(), &i8);
    VariantCopy(as_ui8.Ptr(), &ui8);
    // A handle may arrive as any of three integer types. A bool is none of them, and reading then
    // stops before the other keys.
    Case cases[] = {{"VT_I4", Long(0x42), true}, {"VT_I8", std::move(as_i8), true},
                    {"VT_UI8", std::move(as_ui8), true}, {"a bool", com::UniqueVariant::FromBool(true), false}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        DescriptorDrawInfo info;
        info.Put(L"HDC", c.hdc);
        info.Put(L"BackColor", Long(0x0000FF));
        info.Put(L"EndDrawing", Bool(false));
        info.Put(L"IfcDisplayState", Long(5));
        info.Put(L"TranslationZ", Double(-7.5));
        ViewSettings3DPtr view;
        ASSERT_EQ(S_OK, CVectorSupport3D(bag_).MakeViewSettings(info.descriptor.Get(), nullptr, &view));
        ASSERT_TRUE(view);
        // Without a handle the call still answers S_OK and gives a view, but one with its start
        // values: back colour 0, EndDrawing true, display state -1, no translation.
        EXPECT_EQ(c.read ? 0x0000FFu : 0u, view->BackColor);
        EXPECT_EQ(!c.read, view->EndDrawing);
        EXPECT_EQ(c.read ? 5 : -1, view->IfcDisplayState);
        EXPECT_EQ(c.read ? -7.5f : 0.0f, view->TranslationZ);
        // No case puts this key, so it keeps its start value whether or not the rest is read.
        EXPECT_TRUE(view->StartDrawing);
    }
}

TEST_F(VectorSupport3DTest, TheViewCubeIsDrawInfosReconciledAndDrawInfoKeepsItsOwn) {
    DescriptorDrawInfo info;
    ComPtr<IKqDescriptorNative> native;
    ASSERT_EQ(S_OK, info.descriptor.As(&native));
    CUBE dest{-10, 10, -5, 5, -2, 2};
    ASSERT_EQ(S_OK, native->SetClipCube(KQ_CUBE_DEST, &dest));
    // Without a handle the reading would stop early, so one is put in; 1 is enough, as nothing is
    // drawn.
    info.Put(L"HDC", Long(1));
    ViewSettings3DPtr view;
    ASSERT_EQ(S_OK, CVectorSupport3D(bag_).MakeViewSettings(info.descriptor.Get(), nullptr, &view));
    EXPECT_EQ(-10, view->ClipCube.minX);
    EXPECT_EQ(2, view->ClipCube.maxZ);
    // Fetched afresh from the descriptor, because the view's cube must be a copy: working on it
    // may not change the one the DrawInfo holds.
    CUBE after{};
    ASSERT_EQ(S_OK, native->GetClipCube(KQ_CUBE_DEST, &after));
    EXPECT_EQ(-10, after.minX);
    EXPECT_EQ(native.Get(), view->Descriptor.Get());

    // An object that exists but is no descriptor. The call fails, and the view pointer stays null.
    ComPtr<IKqAttribute> not_descriptor = test::Create<IKqAttribute>(CLSID_KqAttribute);
    ViewSettings3DPtr none;
    EXPECT_EQ(E_NOINTERFACE, CVectorSupport3D(bag_).MakeViewSettings(not_descriptor.Get(), nullptr, &none));
    EXPECT_FALSE(none);
}

TEST_F(VectorSupport3DTest, TheModelViewMatrixIsDrawInfosTransposed) {
    DescriptorDrawInfo info;
    ComPtr<IKqDescriptorNative> native;
    ASSERT_EQ(S_OK, info.descriptor.As(&native));
    // Sixteen different values, so that any two elements in each other's place would be noticed.
    double rows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(S_OK, native->SetMatrix(KQ_MATRIX_NORMAL, rows));
    double set[16] = {};
    // The comparison uses what the descriptor gives back and not the array put in, so the test is
    // about the transposing alone.
    ASSERT_EQ(S_OK, native->GetMatrix(KQ_MATRIX_NORMAL, set));
    GlMatrix matrix{};
    ASSERT_EQ(S_OK, CVectorSupport3D::GetModelViewMatrix(info.descriptor.Get(), &matrix));
    for (int row = 0; row < 4; ++row) {
        // The descriptor stores rows one after another, OpenGL columns. Row 0, column 3 is element
        // 3 on the left and element 12 on the right.
        for (int column = 0; column < 4; ++column) EXPECT_EQ(set[row * 4 + column], matrix[column * 4 + row]);
    }
    EXPECT_EQ(E_NOINTERFACE, CVectorSupport3D::GetModelViewMatrix(nullptr, &matrix));
}

TEST(MakeDoubleArrayVariantTest, TheTargetsTypeChoosesTheArrayAndTheArrayComesBackUnlocked) {
    struct Case {
        const char* label;
        VARTYPE held;
        VARTYPE result;
    };
    // An empty target, an unknown pointer and an array of variants lead to an array of variants;
    // the other types in the table lead to an array of doubles.
    const Case cases[] = {
        {"empty", VT_EMPTY, VT_ARRAY | VT_VARIANT},   {"VT_R8", VT_R8, VT_ARRAY | VT_R8},
        {"VT_I4", VT_I4, VT_ARRAY | VT_R8},           {"VT_BSTR", VT_BSTR, VT_ARRAY | VT_R8},
        {"VT_VARIANT array", VT_ARRAY | VT_VARIANT, VT_ARRAY | VT_VARIANT},
        {"VT_UNKNOWN", VT_UNKNOWN, VT_ARRAY | VT_VARIANT}, {"VT_R8 array", VT_ARRAY | VT_R8, VT_ARRAY | VT_R8},
    };
    const double values[3] = {1.5, -2, 3.25};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VARIANT target;
        VariantInit(&target);
        if (c.held == VT_BSTR) {
            target.vt = VT_BSTR;
            // The string belongs to the target, which the call below turns into an array.
            target.bstrVal = SysAllocString(L"old");
        } else if (c.held & VT_ARRAY) {
            target.vt = c.held;
            // Masking with VT_TYPEMASK leaves the element type without the array flag. The old
            // array has two elements and three are to be stored, so it cannot just be filled
            // again.
            target.parray = SafeArrayCreateVector(c.held & VT_TYPEMASK, 0, 2);
        } else if (c.held == VT_UNKNOWN) {
            target.vt = VT_UNKNOWN;
            // A null pointer is a valid value for VT_UNKNOWN, and here the type alone makes the
            // choice.
            target.punkVal = nullptr;
        } else {
            target.vt = c.held;
        }
        ASSERT_EQ(S_OK, MakeDoubleArrayVariant(values, 3, &target));
        ASSERT_EQ(c.result, target.vt);
        // A lock left behind would keep the array from being destroyed, and the VariantClear at
        // the end of the loop would fail.
        EXPECT_EQ(0u, target.parray->cLocks);
        for (LONG i = 0; i < 3; ++i) {
            if (c.result == (VT_ARRAY | VT_R8)) {
                double v = 0;
                ASSERT_EQ(S_OK, SafeArrayGetElement(target.parray, &i, &v));
                EXPECT_EQ(values[i], v);
            } else {
                VARIANT v;
                // SafeArrayGetElement copies a whole variant into v, so v has to be initialised
                // first. It holds a double afterwards and needs no clearing.
                VariantInit(&v);
                ASSERT_EQ(S_OK, SafeArrayGetElement(target.parray, &i, &v));
                EXPECT_EQ(VT_R8, v.vt);
                EXPECT_EQ(values[i], v.dblVal);
            }
        }
        EXPECT_EQ(S_OK, VariantClear(&target));
    }
    EXPECT_EQ(E_POINTER, MakeDoubleArrayVariant(values, 3, nullptr));
}

TEST(TransparencyAlphaTest, TransparencyIsHeldToItsRangeAndNanIsInvisible) {
    struct Case {
        double transparency;
        int alpha;
    };
    // The value is held to 0 to 1, multiplied by 255 and cut: 0.5 gives 127.5 and so 127, 0.1
    // gives 25.5 and so 25. NaN fails every ordinary comparison and is given 255, full
    // transparency, which agrees with the scene queue placing it in the transparent pass.
    const Case cases[] = {{0, 0}, {0.5, 127}, {1, 255}, {0.1, 25}, {-3, 0}, {7, 255},
                          {std::numeric_limits<double>::quiet_NaN(), 255},
                          {std::numeric_limits<double>::infinity(), 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transparency);
        EXPECT_EQ(c.alpha, TransparencyAlpha(c.transparency));
    }
}

}  // namespace
