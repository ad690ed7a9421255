// Containers with 3D extents: the drawing opened before the children and ended after them, so
// that one scene renders for the whole tree; flat and 3D children in one tree both show; the
// viewport kept for picking.
#include "scene/kq_container.h"
#include "scene3d/kq_vector_block3d.h"

#include "com/unique_variant.h"
#include "core/hdc_reader.h"
#include "tests/scene3d/scene3d_objects.h"
#include "tests/support/draw_info.h"
#include "tests/support/fake_nodes.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/render_target_fixture.h"

#include <gtest/gtest.h>

namespace {

using com::UniqueVariant;

// Builds small trees of containers and blocks, draws them through a probe's device context and
// reads single pixels back to see who reached the picture. The helpers make and link the objects,
// and Info carries the device context and background that Draw reads. Blocks are linked first,
// then updated, then drawn. The two tests that look at pixels do so after the inner scope has
// released the tree. The suite's setup runs one such drawing before the first test.
ComPtr<IKqContainer> NewContainer() { return test::MakeLocal<CKqContainer, IKqContainer>(); }

// Returns void because the ASSERT macros need it. A failed assertion therefore leaves just this
// helper, and the calling test goes on to its next line.
void Link(IKqContainer* container, IUnknown* child) {
    ComPtr<IDispatch> d;
    ASSERT_EQ(S_OK, child->QueryInterface(IID_PPV_ARGS(&d)));
    UniqueVariant link;
    ASSERT_EQ(S_OK, container->AddChild(UniqueVariant().Get(), d.Get(), VARIANT_FALSE, link.Ptr()));
}

// One quad at z 0, with the colour appended ahead of the primitive it paints. Its y runs downwards
// like pixel rows: in the nested test a quad from y 10 to 100 shows at row 50 of 200.
ComPtr<IKqVectorBlock3DNative> RedQuadBlock(float x0, float y0, float x1, float y1) {
    auto block = test::MakeLocal<CKqVectorBlock3D, IKqVectorBlock3DNative>();
    EXPECT_EQ(S_OK, block->AppendDrawColor1(255, 0, 0));
    float v[12] = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
    EXPECT_EQ(S_OK, block->AppendPrimitiveF(KQ_QUADS, 4, v, nullptr));
    return block;
}

// The handle travels as a 32-bit LONG, which holds it because Windows handles have 32 significant
// bits even in a 64-bit process. Lighting is off so that red arrives as plain red, and the blue
// background differs from the probes' own fill of RGB(1, 2, 3).
struct Info : test::DescriptorDrawInfo {
    explicit Info(HDC dc) {
        Put(L"HDC", UniqueVariant::FromLong(static_cast<LONG>(reinterpret_cast<intptr_t>(dc))));
        Put(L"Lighting", UniqueVariant::FromBool(false));
        Put(L"BackColor", UniqueVariant::FromLong(RGB(0, 0, 255)));
    }
};

class Container3DTest : public test::RenderTargetFixture {
protected:
    // The first container drawing in the process makes GDI objects the platform keeps.
    static void SetUpTestSuite() {
        // This static function hides the base's one of the same name and GoogleTest calls just the
        // most derived, so the base setup has to be called by hand.
        RenderTargetFixture::SetUpTestSuite();
        test::PixelProbe probe(8, 8);
        auto container = NewContainer();
        auto block = RedQuadBlock(0, 0, 4, 4);
        Link(container.Get(), block.Get());
        block->Update();
        Info info(probe.Dc());
        container->Draw(info.descriptor.Get());
        container->RemoveAllChildren();
        RenderTarget::FreeUnused();
    }
};

TEST_F(Container3DTest, FlatAndThreeDChildrenOfOneTreeBothShow) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    {
        auto container = NewContainer();
        test::FakeBlock* flat = nullptr;
        auto flat_holder = test::MakeFake<test::FakeBlock, IKqParentCollection>(&flat);
        flat->Put(L"CropMinX", UniqueVariant::FromDouble(0));
        flat->Put(L"CropMaxX", UniqueVariant::FromDouble(300));
        flat->Put(L"CropMinY", UniqueVariant::FromDouble(0));
        flat->Put(L"CropMaxY", UniqueVariant::FromDouble(200));
        // Runs inside the container's Draw and paints with the device context found in the draw
        // info, not with one captured from the test.
        flat->on_draw = [&](IDispatch* draw_info) {
            ComPtr<IKqAttribute> bag;
            draw_info->QueryInterface(IID_PPV_ARGS(&bag));
            HDC dc = nullptr;
            CAttribute none;
            EXPECT_EQ(S_OK, ReadHdcAttribute(none, L"HDC", bag.Get(), &dc));
            const RECT r = {200, 20, 280, 80};
            const HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
            FillRect(dc, &r, green);
            DeleteObject(green);
            return S_OK;
        };
        auto block = RedQuadBlock(50, 50, 150, 150);
        Link(container.Get(), flat_holder.Get());
        Link(container.Get(), block.Get());
        ASSERT_EQ(S_OK, container->Update(flat->Self()));
        ASSERT_EQ(S_OK, block->Update());
        Info info(probe.Dc());
        ASSERT_EQ(S_OK, container->Draw(info.descriptor.Get()));
        EXPECT_EQ(1, flat->draws);
        // Draw has to leave the thread without a current OpenGL context.
        EXPECT_EQ(nullptr, gl::wglGetCurrentContext());
        // The kept viewport is a member of the class and not of the interface, hence the cast. It
        // must match the 300 x 200 probe.
        auto* object = static_cast<CKqContainer*>(container.Get());
        EXPECT_EQ(0, object->LastViewport3D[0]);
        EXPECT_EQ(0, object->LastViewport3D[1]);
        EXPECT_EQ(300, object->LastViewport3D[2]);
        EXPECT_EQ(200, object->LastViewport3D[3]);
        ASSERT_EQ(S_OK, container->RemoveAllChildren());
    }
    // The first point lies in the quad, the second in the flat child's rectangle and the third in
    // neither. Blue there proves that the scene cleared the background, since an untouched probe
    // would give RGB(1, 2, 3).
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(100, 100)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), probe.Pixel(240, 50)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 255), probe.Pixel(10, 190)));
}

TEST_F(Container3DTest, NestedContainersRenderOneSceneAtTheOutermostEnd) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    {
        auto outer = NewContainer();
        auto inner = NewContainer();
        auto left = RedQuadBlock(10, 10, 100, 100);
        auto right = RedQuadBlock(200, 10, 290, 100);
        Link(outer.Get(), inner.Get());
        Link(outer.Get(), right.Get());
        Link(inner.Get(), left.Get());
        ASSERT_EQ(S_OK, left->Update());
        ASSERT_EQ(S_OK, right->Update());
        Info info(probe.Dc());
        ASSERT_EQ(S_OK, outer->Draw(info.descriptor.Get()));
        // The inner container's end only closed its nested drawing: had it rendered, the outer
        // end's picture would still show both, so the background of the inner drawing is what
        // tells: one clear, both quads.
        ASSERT_EQ(S_OK, inner->RemoveAllChildren());
        ASSERT_EQ(S_OK, outer->RemoveAllChildren());
    }
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(50, 50)));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(250, 50)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 255), probe.Pixel(150, 150)));
}

TEST_F(Container3DTest, AThreeDContainerWithoutADeviceFails) {
    auto container = NewContainer();
    auto block = RedQuadBlock(10, 10, 100, 100);
    Link(container.Get(), block.Get());
    ASSERT_EQ(S_OK, block->Update());
    // The plain descriptor gets no HDC here, unlike Info, so the 3D drawing has nothing to draw
    // on.
    test::DescriptorDrawInfo info;
    EXPECT_EQ(E_FAIL, container->Draw(info.descriptor.Get()));
    ASSERT_EQ(S_OK, container->RemoveAllChildren());
}

}  // namespace
