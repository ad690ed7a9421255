// The layer visibility map: which side's layers count, which states show a layer, and what
// replaces what.
#include "core/layer_visibility.h"

#include "com/unique_variant.h"
#include "tests/support/com_test.h"

#include <map>
#include <utility>
#include <vector>

namespace {

using com::UniqueVariant;

using LayerVisibilityTest = ServerTest;

// A KqLayers object with the given {number, current state} pairs; every default is TRUE.
ComPtr<IKqLayers> LayersWith(const std::vector<std::pair<long, VARIANT_BOOL>>& states) {
    auto layers = test::Create<IKqLayers>(CLSID_KqLayers);
    for (const auto& [number, state] : states) {
        // The layer is added with TRUE and then given its state by SetState, so current and
        // default differ for a hidden layer. Code that read the default by mistake would find it
        // visible.
        EXPECT_EQ(S_OK, layers->AddLayer(number, nullptr, 0, VARIANT_TRUE));
        EXPECT_EQ(S_OK, layers->SetState(number, state));
    }
    return layers;
}

// Wraps the object in a VARIANT that owns a reference of its own. VT_DISPATCH goes through
// QueryInterface, and any other type given here ends up as VT_UNKNOWN.
UniqueVariant AsValue(IUnknown* object, VARTYPE vt) {
    UniqueVariant v;
    if (vt == VT_DISPATCH) {
        ComPtr<IDispatch> d;
        EXPECT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(&d)));
        v = UniqueVariant::FromDispatch(d.Get());
    } else {
        v.Ptr()->vt = VT_UNKNOWN;
        v.Ptr()->punkVal = object;
        // Storing the raw pointer takes no reference, but clearing a VT_UNKNOWN variant releases
        // one, so it is added by hand.
        object->AddRef();
    }
    return v;
}

// Puts the object on the block's side, a CAttribute used directly as a C++ object. ASSERT_EQ
// leaves just this helper on failure, and the calling test runs on.
void PutLayers(CAttribute& bag, IUnknown* object, VARTYPE vt = VT_DISPATCH) {
    UniqueVariant v = AsValue(object, vt);
    ASSERT_EQ(S_OK, bag.PutAttribute(L"Layers", v.Ptr(), 0, false));
}

// The same for DrawInfo, which is reached through its COM interface and takes the VARIANT by
// value.
void PutLayers(IKqAttribute* bag, IUnknown* object, VARTYPE vt = VT_DISPATCH) {
    UniqueVariant v = AsValue(object, vt);
    ASSERT_EQ(S_OK, bag->PutAttribute(const_cast<BSTR>(L"Layers"), v.Get(), 0));
}

TEST_F(LayerVisibilityTest, WithoutLayersTheMapStaysEmptyAndEveryLayerIsVisible) {
    CAttribute block;
    auto draw_info = test::Create<IKqAttribute>(CLSID_KqAttribute);
    LayerVisibilityMap map;
    LoadLayerVisibility(map, draw_info.Get(), block);
    EXPECT_TRUE(map.empty());
    // A null DrawInfo is allowed and counts as one without layers.
    LoadLayerVisibility(map, nullptr, block);
    EXPECT_TRUE(map.empty());
    // A layer missing from the map is visible, whatever its number, so an empty map hides nothing.
    for (long layer : {-1L, 0L, 5L, 2147483647L}) EXPECT_TRUE(IsLayerVisible(map, layer)) << layer;
}

TEST_F(LayerVisibilityTest, TheBlocksOwnLayersShowOnlyVariantTrueAndDrawInfosAnyNonZeroState) {
    struct Case {
        const char* label;
        bool on_block;
        VARIANT_BOOL state;
        bool visible;
    };
    // State 1 tells the two rules apart. VARIANT_TRUE is -1, so 1 is not equal to it and hides the
    // block's layer, but it is non-zero and shows DrawInfo's.
    const Case cases[] = {
        {"block, VARIANT_TRUE", true, VARIANT_TRUE, true},
        {"block, 1", true, 1, false},
        {"block, FALSE", true, VARIANT_FALSE, false},
        {"DrawInfo, VARIANT_TRUE", false, VARIANT_TRUE, true},
        {"DrawInfo, 1", false, 1, true},
        {"DrawInfo, FALSE", false, VARIANT_FALSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CAttribute block;
        auto draw_info = test::Create<IKqAttribute>(CLSID_KqAttribute);
        auto layers = LayersWith({{4, c.state}});
        if (c.on_block) PutLayers(block, layers.Get());
        else PutLayers(draw_info.Get(), layers.Get());
        LayerVisibilityMap map;
        LoadLayerVisibility(map, draw_info.Get(), block);
        // A hidden layer must be in the map as false. Leaving it out would make it visible again,
        // since missing layers are shown.
        EXPECT_EQ((LayerVisibilityMap{{4, c.visible}}), map);
        EXPECT_EQ(c.visible, IsLayerVisible(map, 4));
        EXPECT_TRUE(IsLayerVisible(map, 3)) << "a layer not in the map";
    }
}

TEST_F(LayerVisibilityTest, DrawInfosStatesReplaceTheBlocksForTheSameLayer) {
    CAttribute block;
    auto draw_info = test::Create<IKqAttribute>(CLSID_KqAttribute);
    // Layers 1 and 5 are on both sides with opposite states, so DrawInfo has to win both when it
    // shows and when it hides. Layer 6 is just the block's and layer 9 just DrawInfo's, and both
    // must survive the merge.
    PutLayers(block, LayersWith({{1, VARIANT_FALSE}, {5, VARIANT_TRUE}, {6, VARIANT_TRUE}}).Get());
    PutLayers(draw_info.Get(), LayersWith({{1, VARIANT_TRUE}, {5, VARIANT_FALSE}, {9, VARIANT_FALSE}}).Get());
    LayerVisibilityMap map;
    LoadLayerVisibility(map, draw_info.Get(), block);
    EXPECT_EQ((LayerVisibilityMap{{1, true}, {5, false}, {6, true}, {9, false}}), map);
}

TEST_F(LayerVisibilityTest, ValuesOfOtherTypesAndObjectsThatAreNoLayersAreSkipped) {
    struct Case {
        const char* label;
        bool on_block;
        VARTYPE vt;
        bool layers_object;
        // The same layers object in a VT_UNKNOWN value is skipped on the block but read from
        // DrawInfo. Layer 2 is hidden, so reading it leaves {2, false} in the map.
        LayerVisibilityMap expected;
    };
    const Case cases[] = {
        {"block, VT_UNKNOWN", true, VT_UNKNOWN, true, {}},
        {"DrawInfo, VT_UNKNOWN", false, VT_UNKNOWN, true, {{2, false}}},
        {"block, a KqAttribute", true, VT_DISPATCH, false, {}},
        {"DrawInfo, a KqAttribute", false, VT_DISPATCH, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CAttribute block;
        auto draw_info = test::Create<IKqAttribute>(CLSID_KqAttribute);
        ComPtr<IUnknown> object;
        // As takes a reference for object, which keeps the layers alive after the temporary ComPtr
        // is gone at the end of the statement.
        if (c.layers_object) LayersWith({{2, VARIANT_FALSE}}).As(&object);
        else test::Create<IKqAttribute>(CLSID_KqAttribute).As(&object);
        if (c.on_block) PutLayers(block, object.Get(), c.vt);
        else PutLayers(draw_info.Get(), object.Get(), c.vt);
        LayerVisibilityMap map;
        LoadLayerVisibility(map, draw_info.Get(), block);
        EXPECT_EQ(c.expected, map);
    }

    // The last case is a value that holds no object at all, with no DrawInfo to add anything.
    CAttribute block;
    UniqueVariant number = UniqueVariant::FromLong(3);
    ASSERT_EQ(S_OK, block.PutAttribute(L"Layers", number.Ptr(), 0, false));
    LayerVisibilityMap map;
    LoadLayerVisibility(map, nullptr, block);
    EXPECT_TRUE(map.empty()) << "a number is no layers object";
}

TEST_F(LayerVisibilityTest, TheMapIsNotClearedFirst) {
    CAttribute block;
    PutLayers(block, LayersWith({{1, VARIANT_TRUE}}).Get());
    // Layer 8 is in no layers object and keeps its old false, while layer 1 is overwritten with
    // true. A caller that reuses a map for another block must clear it first.
    LayerVisibilityMap map{{8, false}, {1, false}};
    LoadLayerVisibility(map, nullptr, block);
    EXPECT_EQ((LayerVisibilityMap{{1, true}, {8, false}}), map);
}

TEST_F(LayerVisibilityTest, DrawInfoLayersFindsOnlyALayersObject) {
    auto draw_info = test::Create<IKqAttribute>(CLSID_KqAttribute);
    // A junk start value shows that a failing call sets the out to null.
    IKqLayers* found = reinterpret_cast<IKqLayers*>(0xDEADBEEF);
    EXPECT_EQ(E_FAIL, DrawInfoLayers(draw_info.Get(), &found));
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(E_POINTER, DrawInfoLayers(draw_info.Get(), nullptr));
    // An object without a single layer is enough, since the lookup asks for the object and not for
    // its contents.
    auto layers = LayersWith({});
    PutLayers(draw_info.Get(), layers.Get());
    ASSERT_EQ(S_OK, DrawInfoLayers(draw_info.Get(), &found));
    EXPECT_EQ(layers.Get(), found);
    // mingw's ComPtr::Attach takes a reference of its own, so the one handed out goes by hand.
    found->Release();
}

}  // namespace
