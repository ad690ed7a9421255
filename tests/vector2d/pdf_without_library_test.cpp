// A double block holding a PDF page where the PDF library cannot serve: this program runs
// from a folder without the library, and once more from a folder with a copy that lacks its
// render function. The page draws nothing and answers S_FALSE; a container goes on with its
// other children; its save sends its visible attributes and Finish, and answers S_FALSE.
#include "vector2d/pdf_library.h"

#include "com/unique_variant.h"
#include "tests/support/block_test.h"
#include "tests/support/com_test.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/recording_save_sink.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using com::UniqueVariant;

// Unlike PdfDrawTest, this loads no library. What PdfLibrary() can do depends on the folder the
// program runs from, so the tests ask it wherever the two runs may differ.
class PdfWithoutLibraryTest : public ServerTest {};

TEST_F(PdfWithoutLibraryTest, PageDrawsNothingAndAnswersSFalse) {
    // Holds in both runs; the rest of this test relies on it.
    EXPECT_FALSE(PdfLibrary().CanRender());
    auto container = test::Create<IKqContainer>(CLSID_KqContainer);
    ASSERT_TRUE(container);
    ComPtr<IKqVectorBlockDNative> blocks[2];
    for (auto& block : blocks) {
        ComPtr<IDispatch> child;
        UniqueVariant key, type = UniqueVariant::FromLong(KQ_VECTOR_BLOCKD), descriptor;
        ASSERT_EQ(S_OK, container->CreateChild(key.Get(), type.Get(), VARIANT_FALSE, descriptor.Ptr(), &child));
        ASSERT_EQ(S_OK, child.As(&block));
    }
    UniqueVariant handle;
    handle.Ptr()->vt = VT_I8;
    handle.Ptr()->llVal = 0x1234;
    test::Put(blocks[0].Get(), L"DynaPDF", handle);
    test::Put(blocks[0].Get(), L"CropMaxX", UniqueVariant::FromLong(100));
    test::Put(blocks[0].Get(), L"CropMaxY", UniqueVariant::FromLong(50));
    ASSERT_EQ(S_OK, blocks[1]->AppendFillColor(0, 255, 0));
    ASSERT_EQ(S_OK, blocks[1]->AppendRectangle(150, 150, 170, 170, VARIANT_TRUE));
    ASSERT_EQ(S_OK, blocks[1]->Update());

    auto info = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    ASSERT_TRUE(info);
    ASSERT_EQ(S_OK, info->Translate(KQ_POST_MULTIPLY, 20, 30, 0));
    RECT clip{0, 0, 200, 200};
    ASSERT_EQ(S_OK, info->SetClipRect(KQ_RECT_DEST, &clip));
    test::PixelProbe probe(200, 200);
    test::Put(info.Get(), L"HDC", test::HandleValue(probe.Dc()));
    ComPtr<IDispatch> draw_info;
    ASSERT_EQ(S_OK, info.As(&draw_info));

    const long before = test::GdiObjectCount();
    EXPECT_EQ(S_FALSE, blocks[0]->Draw(draw_info.Get()));
    EXPECT_EQ(0, probe.CountOther(RGB(255, 255, 255), probe.Bounds()));
    // The null argument is reported even though rendering is impossible, so the argument check
    // comes before the library check.
    EXPECT_EQ(E_INVALIDARG, blocks[0]->Draw(nullptr));
    EXPECT_EQ(S_OK, container->Draw(draw_info.Get()));
    // The translation by (20, 30) moves the square from 150..170 to x 170..190 and y 180..200, and
    // this point lies inside it.
    EXPECT_EQ(RGB(0, 255, 0), probe.Pixel(180, 190));
    // A rendered page would have covered this point, since it would span x 20 to 119 and y 30 to
    // 79.
    EXPECT_EQ(RGB(255, 255, 255), probe.Pixel(40, 40));
    EXPECT_EQ(before, test::GdiObjectCount());

    // Every reference the test holds is dropped before the container lets go of its children.
    blocks[0].Reset();
    blocks[1].Reset();
    draw_info.Reset();
    info.Reset();
    EXPECT_EQ(S_OK, container->RemoveAllChildren());
}

TEST_F(PdfWithoutLibraryTest, SaveSendsTheAttributesAndFinishAndAnswersSFalse) {
    // One of the two abilities may be present, as with the copy that lacks its render function,
    // but not both.
    EXPECT_FALSE(PdfLibrary().CanParse() && PdfLibrary().CanRender());
    auto block = test::Create<IKqVectorBlockDNative>(CLSID_KqVectorBlockD);
    UniqueVariant handle;
    handle.Ptr()->vt = VT_I8;
    handle.Ptr()->llVal = 0x1234;
    test::Put(block.Get(), L"DynaPDF", handle);
    test::Put(block.Get(), L"DynaPage", UniqueVariant::FromLong(2));
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, block.As(&persist));
    // The log is shared with the sink, so its lines can still be read after the temporary sink is
    // released.
    auto log = std::make_shared<test::SaveLog>();
    // Saving depends on parsing and not on rendering, so the two runs may give different results
    // here.
    const HRESULT expected = PdfLibrary().CanParse() ? S_OK : S_FALSE;
    EXPECT_EQ(expected, persist->Save(test::RecordingSaveSink::Create(log).Get()));
    if (!PdfLibrary().CanParse()) {
        // VT 20 is VT_I8, the type the handle was stored with. Just the two attributes set above
        // are sent, and Finish follows although the result is S_FALSE.
        EXPECT_EQ((std::vector<std::string>{"PutAttribute DynaPDF=<VT 20>", "PutAttribute DynaPage=2", "Finish"}),
                  log->lines);
    }
    // A failing Finish is the result.
    auto failing = std::make_shared<test::SaveLog>();
    failing->finish = E_ACCESSDENIED;
    // The error from Finish takes the place of the S_OK or S_FALSE expected above.
    EXPECT_EQ(E_ACCESSDENIED, persist->Save(test::RecordingSaveSink::Create(failing).Get()));
}

}  // namespace
