// KqContainer: extents and entity counts merged on Update, progress weighting, the frame
// settings, and the tree save into a recording save filter.
#include "scene/kq_container.h"

#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/fake_nodes.h"
#include "tests/support/recording_listener.h"
#include "tests/support/recording_save_sink.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;
using test::FakeBlock;

ComPtr<IKqContainer> NewContainer() { return test::Create<IKqContainer>(CLSID_KqContainer); }

// holder owns the reference that keeps the fake alive; object is a plain pointer to the same fake,
// used to set entries and fire events. It is valid only while a reference to the fake remains.
struct Block {
    ComPtr<IKqParentCollection> holder;
    FakeBlock* object = nullptr;
};

// A block stand-in with crop (x0..x1, y0..y1) and an entity count.
Block NewBlock(double x0, double x1, double y0, double y1, long count) {
    // No Clip or Z entries are set here, so a test that needs them has to put them on the object
    // before the Update that should read them.
    Block b;
    b.holder = test::MakeFake<FakeBlock, IKqParentCollection>(&b.object);
    b.object->Put(L"CropMinX", UniqueVariant::FromDouble(x0));
    b.object->Put(L"CropMaxX", UniqueVariant::FromDouble(x1));
    b.object->Put(L"CropMinY", UniqueVariant::FromDouble(y0));
    b.object->Put(L"CropMaxY", UniqueVariant::FromDouble(y1));
    b.object->Put(L"EntityCount", UniqueVariant::FromLong(count));
    return b;
}

// EntityCount stays as it was, so the next Update sees new extents with an unchanged count.
void SetCrop(FakeBlock* b, double x0, double x1, double y0, double y1) {
    b->Put(L"CropMinX", UniqueVariant::FromDouble(x0));
    b->Put(L"CropMaxX", UniqueVariant::FromDouble(x1));
    b->Put(L"CropMinY", UniqueVariant::FromDouble(y0));
    b->Put(L"CropMaxY", UniqueVariant::FromDouble(y1));
}

// Links child under node and hands back the link descriptor.
ComPtr<IKqDescriptorNative> Link(IKqContainer* node, IUnknown* child, UniqueVariant key = UniqueVariant()) {
    // AddChild takes an IDispatch, hence the query first. With the default empty key the container
    // picks the key: the tree save below shows 0 for a first child and 1 for the child linked
    // after "Plan".
    ComPtr<IDispatch> d;
    child->QueryInterface(IID_PPV_ARGS(&d));
    UniqueVariant link;
    EXPECT_EQ(S_OK, node->AddChild(key.Get(), d.Get(), VARIANT_FALSE, link.Ptr()));
    ComPtr<IKqDescriptorNative> native;
    // QueryInterface takes a reference of its own, so the result does not depend on how long the
    // link variant lives. If AddChild hands back no object, the result is a null pointer.
    if (link.Type() == VT_DISPATCH) link.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&native));
    return native;
}

// Two marker results stand for the cases without a number: -999999 when the read fails, which is
// how the tests recognise a missing entry, and -888888 when the entry is neither VT_R8 nor VT_I4.
// A boolean such as DirectionY would give -888888, so it is read directly instead.
double Number(IKqContainer* node, const wchar_t* name) {
    UniqueVariant v;
    if (FAILED(node->GetAttribute(UniqueBstr::Copy(name).Get(), nullptr, v.Ptr()))) return -999999;
    if (v.Type() == VT_R8) return v.Get().dblVal;
    if (v.Type() == VT_I4) return v.Get().lVal;
    return -888888;
}

// Gives the type word stored with an entry, or -1 when the read fails. The word has an effect on
// saving: EntityCount carries 2 and is written in the tree save, EntityCountDelta carries 3 and is
// not.
LONG TypeWord(IKqContainer* node, const wchar_t* name) {
    UniqueVariant type, v;
    if (FAILED(node->GetAttribute(UniqueBstr::Copy(name).Get(), type.Ptr(), v.Ptr()))) return -1;
    return type.Get().lVal;
}

// The order is min X, max X, min Y, max Y, the same as in CUBE. A missing entry leaves -999999 in
// its place, so comparing the whole vector also checks that the four entries exist.
std::vector<double> Crop(IKqContainer* node) {
    return {Number(node, L"CropMinX"), Number(node, L"CropMaxX"), Number(node, L"CropMinY"), Number(node, L"CropMaxY")};
}
std::vector<double> Media(IKqContainer* node) {
    return {Number(node, L"MediaMinX"), Number(node, L"MediaMaxX"), Number(node, L"MediaMinY"), Number(node, L"MediaMaxY")};
}

using ContainerTest = ServerTest;

TEST_F(ContainerTest, RecordsItsKindAndAxisDirections) {
    auto node = NewContainer();
    EXPECT_EQ(KQ_CONTAINER, Number(node.Get(), L"ObjectID"));
    EXPECT_EQ(1, TypeWord(node.Get(), L"DirectionX"));
    UniqueVariant v;
    node->GetAttribute(UniqueBstr::Copy(L"DirectionY").Get(), nullptr, v.Ptr());
    EXPECT_EQ(VARIANT_FALSE, v.Get().boolVal);
    long count = -1;
    // ObjectID, DirectionX and DirectionY are already stored at this point, yet the count is 0:
    // AttributeCount does not include them.
    node->get_AttributeCount(&count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(S_OK, node->put_ProtectChildren(VARIANT_TRUE));
    // Protection works one way. Once it is switched on, the request to switch it off fails.
    EXPECT_EQ(E_FAIL, node->put_ProtectChildren(VARIANT_FALSE));
}

TEST_F(ContainerTest, OneBlockGivesItsCropCountAndMedia) {
    auto node = NewContainer();
    Block b = NewBlock(0, 100, 0, 50, 12);
    Link(node.Get(), b.holder.Get());
    // Linking made the container a listener of the block, so the event alone leads to its Update.
    ASSERT_EQ(S_OK, b.object->Fire_Update(b.object->Self()));
    EXPECT_EQ((std::vector<double>{0, 100, 0, 50}), Crop(node.Get()));
    EXPECT_EQ(12, Number(node.Get(), L"EntityCount"));
    // The delta is the change made by the latest update: 12 - 0 = 12 here, 12 - 12 = 0 after the
    // repeated update, and 15 - 12 = 3 once the block's count is raised.
    EXPECT_EQ(12, Number(node.Get(), L"EntityCountDelta"));
    EXPECT_EQ(2, TypeWord(node.Get(), L"EntityCount"));
    EXPECT_EQ(3, TypeWord(node.Get(), L"EntityCountDelta"));
    EXPECT_EQ(0, TypeWord(node.Get(), L"CropMinX"));
    EXPECT_EQ((std::vector<double>{0, 100, 0, 50}), Media(node.Get())) << "no parent relays the update";
    EXPECT_EQ(-999999, Number(node.Get(), L"CropMinZ"));

    // The new crop lies inside the old one. A union with the stored extents would still read
    // 0..100 and 0..50, so the smaller result can only come from replacing them.
    SetCrop(b.object, 10, 20, 10, 20);
    ASSERT_EQ(S_OK, node->Update(b.object->Self()));
    EXPECT_EQ((std::vector<double>{10, 20, 10, 20}), Crop(node.Get())) << "a single child replaces the extents";
    EXPECT_EQ(12, Number(node.Get(), L"EntityCount")) << "a repeated update adds only the change";
    EXPECT_EQ(0, Number(node.Get(), L"EntityCountDelta"));
    b.object->Put(L"EntityCount", UniqueVariant::FromLong(15));
    ASSERT_EQ(S_OK, node->Update(b.object->Self()));
    EXPECT_EQ(15, Number(node.Get(), L"EntityCount"));
    EXPECT_EQ(3, Number(node.Get(), L"EntityCountDelta"));
}

TEST_F(ContainerTest, TwoBlocksWidenTheExtentsAndRemovalTakesACountAway) {
    auto node = NewContainer();
    Block a = NewBlock(0, 100, 0, 50, 10);
    Block b = NewBlock(200, 300, -10, 10, 30);
    Link(node.Get(), a.holder.Get(), UniqueVariant::FromString(L"A"));
    Link(node.Get(), b.holder.Get());
    ASSERT_EQ(S_OK, node->Update(a.object->Self()));
    ASSERT_EQ(S_OK, node->Update(b.object->Self()));
    // With two children the boxes are united: X runs from min(0, 200) to max(100, 300), Y from
    // min(0, -10) to max(50, 10). The gap between 100 and 200 is not kept.
    EXPECT_EQ((std::vector<double>{0, 300, -10, 50}), Crop(node.Get()));
    EXPECT_EQ(40, Number(node.Get(), L"EntityCount"));
    ASSERT_EQ(S_OK, node->RemoveChild(UniqueVariant::FromString(L"A").Get()));
    // Removal subtracts what that child had contributed, 40 - 10 = 30, without another Update.
    EXPECT_EQ(30, Number(node.Get(), L"EntityCount"));
}

TEST_F(ContainerTest, TheLinkDescriptorMapsTheChildsCrop) {
    auto node = NewContainer();
    Block b = NewBlock(0, 100, 0, 50, 1);
    auto link = Link(node.Get(), b.holder.Get());
    ASSERT_TRUE(link);
    // The link's matrix is applied to the child's crop before it is stored, so 0..100 becomes
    // 0..200 and 0..50 becomes 0..100.
    ASSERT_EQ(S_OK, link->Scale(KQ_POST_MULTIPLY, 2, 2, 1));
    ASSERT_EQ(S_OK, node->Update(b.object->Self()));
    EXPECT_EQ((std::vector<double>{0, 200, 0, 100}), Crop(node.Get()));
}

TEST_F(ContainerTest, ABlockLinkedTwiceIsMappedByTheLinkWithTheLowerKeyUntilThatOneGoes) {
    auto node = NewContainer();
    std::vector<Block> siblings;
    for (int i = 0; i < 20; ++i) {
        siblings.push_back(NewBlock(0, 1, 0, 1, 1));
        Link(node.Get(), siblings.back().holder.Get(), UniqueVariant::FromLong(10 + i));
    }
    Block b = NewBlock(0, 100, 0, 50, 1);
    auto later = Link(node.Get(), b.holder.Get(), UniqueVariant::FromLong(5));
    auto lower = Link(node.Get(), b.holder.Get(), UniqueVariant::FromLong(2));
    ASSERT_TRUE(later && lower);
    ASSERT_EQ(S_OK, later->Scale(KQ_POST_MULTIPLY, 3, 3, 1));
    ASSERT_EQ(S_OK, lower->Scale(KQ_POST_MULTIPLY, 2, 2, 1));
    for (int i = 0; i < 20; ++i) ASSERT_EQ(S_OK, node->RemoveChild(UniqueVariant::FromLong(10 + i).Get()));
    siblings.clear();

    struct Step {
        long removed;  // -1: none
        HRESULT hr;
        std::vector<double> crop;
    };
    const Step steps[] = {
        {-1, S_OK, {0, 200, 0, 100}},
        {2, S_OK, {0, 300, 0, 150}},
        {5, E_UNEXPECTED, {0, 300, 0, 150}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.removed);
        if (step.removed >= 0) {
            ASSERT_EQ(S_OK, node->RemoveChild(UniqueVariant::FromLong(step.removed).Get()));
        }
        EXPECT_EQ(step.hr, node->Update(b.object->Self()));
        EXPECT_EQ(step.crop, Crop(node.Get()));
    }
}

TEST_F(ContainerTest, ClipValuesAreTakenUnmappedAndWithoutZ) {
    auto node = NewContainer();
    Block b = NewBlock(0, 100, 0, 50, 1);
    for (auto [name, value] : {std::pair{L"ClipMinX", 5.0}, {L"ClipMaxX", 6.0}, {L"ClipMinY", 7.0}, {L"ClipMaxY", 8.0},
                               {L"CropMinZ", 1.0}, {L"CropMaxZ", 2.0}}) {
        b.object->Put(name, UniqueVariant::FromDouble(value));
    }
    auto link = Link(node.Get(), b.holder.Get());
    // If the clip values went through this matrix they would read 50, 60, 70, 80. The block also
    // has a crop of 0..100 by 0..50, which the clip values take precedence over, and its Z pair is
    // ignored along with it.
    link->Scale(KQ_POST_MULTIPLY, 10, 10, 10);
    ASSERT_EQ(S_OK, node->Update(b.object->Self()));
    EXPECT_EQ((std::vector<double>{5, 6, 7, 8}), Crop(node.Get()));
    EXPECT_EQ(-999999, Number(node.Get(), L"CropMinZ"));
}

TEST_F(ContainerTest, ZExtentsAreMergedWhenTheChildHasBoth) {
    auto node = NewContainer();
    Block b = NewBlock(0, 1, 0, 1, 1);
    // Z is optional: NewBlock sets none, and the extents are then stored without it. With both
    // ends present the pair is taken into the crop and, as no parent relays the update, into the
    // media values too.
    b.object->Put(L"CropMinZ", UniqueVariant::FromDouble(-4));
    b.object->Put(L"CropMaxZ", UniqueVariant::FromDouble(9));
    Link(node.Get(), b.holder.Get());
    ASSERT_EQ(S_OK, node->Update(b.object->Self()));
    EXPECT_EQ(-4, Number(node.Get(), L"CropMinZ"));
    EXPECT_EQ(9, Number(node.Get(), L"CropMaxZ"));
    EXPECT_EQ(2, TypeWord(node.Get(), L"CropMaxZ"));
    EXPECT_EQ(9, Number(node.Get(), L"MediaMaxZ"));
}

TEST_F(ContainerTest, AChildWithoutUsableExtentsAddsItsCountButNoExtents) {
    auto node = NewContainer();
    FakeBlock* object = nullptr;
    auto holder = test::MakeFake<FakeBlock, IKqParentCollection>(&object);
    object->Put(L"EntityCount", UniqueVariant::FromLong(4));
    object->Put(L"CropMinX", UniqueVariant::FromDouble(3));
    auto link = Link(node.Get(), holder.Get());
    // Only CropMinX of the four needed values exists. The shift is there so that a box made up
    // from zeros would land at 50, where the check for a missing CropMinX would notice it.
    link->Translate(KQ_POST_MULTIPLY, 50, 50, 0);
    // The failure concerns the extents alone. The count of 4 has been added by the time Update
    // returns, so a caller must not read E_FAIL as "nothing changed".
    EXPECT_EQ(E_FAIL, node->Update(object->Self()));
    EXPECT_EQ(4, Number(node.Get(), L"EntityCount"));
    EXPECT_EQ(-999999, Number(node.Get(), L"CropMinX")) << "no box around the mapped origin";
}

TEST_F(ContainerTest, ClipCubesOnTheLinkGiveTheBox) {
    auto node = NewContainer();
    Block b = NewBlock(0, 100, 0, 100, 1);
    auto link = Link(node.Get(), b.holder.Get());
    // Members are min X, max X, min Y, max Y, min Z, max Z. The box lies inside the block's crop
    // of 0..100, and the container ends up with 10..20 by 30..40 rather than with the full crop.
    CUBE dest = {10, 20, 30, 40, -1, 1};
    ASSERT_EQ(S_OK, link->SetClipCube(KQ_CUBE_DEST, &dest));
    ASSERT_EQ(S_OK, node->Update(b.object->Self()));
    EXPECT_EQ((std::vector<double>{10, 20, 30, 40}), Crop(node.Get()));
}

TEST_F(ContainerTest, UnlinkedChildrenAndNullAreRefused) {
    auto node = NewContainer();
    Block b = NewBlock(0, 1, 0, 1, 3);
    // A child that was not added through AddChild is turned away before its count is taken, so no
    // EntityCount entry appears.
    EXPECT_EQ(E_UNEXPECTED, node->Update(b.object->Self()));
    EXPECT_EQ(-999999, Number(node.Get(), L"EntityCount"));
    Link(node.Get(), b.holder.Get());
    ASSERT_EQ(S_OK, node->Update(b.object->Self()));
    // Null has an effect besides the error code: the crop entries and EntityCount, which the
    // update before it had stored, are removed.
    EXPECT_EQ(E_FAIL, node->Update(nullptr));
    EXPECT_EQ(-999999, Number(node.Get(), L"CropMinX"));
    EXPECT_EQ(-999999, Number(node.Get(), L"EntityCount"));
    EXPECT_EQ(3, Number(node.Get(), L"EntityCountDelta")) << "the delta and the media values stay";
    EXPECT_EQ(1, Number(node.Get(), L"MediaMaxX"));
}

TEST_F(ContainerTest, ANestedContainerAddsEachBlockOnceAtEveryLevel) {
    auto outer = NewContainer();
    auto inner = NewContainer();
    // The outer link is made first, so the block's event can travel the whole way: block to inner
    // container, inner to outer, outer to the client.
    Link(outer.Get(), inner.Get());
    Block b = NewBlock(0, 10, 0, 10, 5);
    Link(inner.Get(), b.holder.Get());
    test::RecordingListener client;
    ASSERT_EQ(S_OK, client.Advise(outer.Get()));
    ASSERT_EQ(S_OK, b.object->Fire_Update(b.object->Self()));
    EXPECT_EQ(5, Number(inner.Get(), L"EntityCount"));
    EXPECT_EQ(5, Number(outer.Get(), L"EntityCount"));
    EXPECT_EQ(std::vector<std::string>{"Update child"}, client.log) << "the outer container tells its listeners";
    EXPECT_EQ(-999999, Number(inner.Get(), L"MediaMinX")) << "the outer container relayed the update";
    // Each level adds the change of 2 to its 5. Adding the full count again would give 12, and an
    // outer container that counted both the inner container and the block would drift away from
    // the inner one.
    b.object->Put(L"EntityCount", UniqueVariant::FromLong(7));
    ASSERT_EQ(S_OK, b.object->Fire_Update(b.object->Self()));
    EXPECT_EQ(7, Number(inner.Get(), L"EntityCount"));
    EXPECT_EQ(7, Number(outer.Get(), L"EntityCount"));
    client.Unadvise();
}

TEST(ProgressWeighting, FollowsTheCountsOfTheChildren) {
    // The child's progress is weighted by its share of the total. In the first case 50% of 10 is
    // 5, plus 30 done is 35, and 35 of 40 is 87.5, rounded to 88. In the second, 40 of 30 would
    // exceed 100 and is held there. With a total of 0 or -3 there is nothing to divide by, and the
    // progress comes back unchanged.
    struct Case {
        long progress, child, done, total, expected;
    } cases[] = {
        {50, 10, 30, 40, 88},
        {100, 40, 0, 30, 100},
        {37, 5, 0, 0, 37},
        {0, 10, 0, 10, 0},
        {100, 10, 30, 40, 100},
        {50, 1, 0, -3, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.progress) + " " + std::to_string(c.child) + " " + std::to_string(c.done) +
                     " " + std::to_string(c.total));
        EXPECT_EQ(c.expected, WeightProgress(c.progress, c.child, c.done, c.total));
    }
}

TEST_F(ContainerTest, ProgressIsFiredWeightedWithTheTotalCountAndAbortReachesTheChild) {
    auto node = NewContainer();
    Block a = NewBlock(0, 1, 0, 1, 30);
    Block b = NewBlock(0, 1, 0, 1, 10);
    Link(node.Get(), a.holder.Get());
    Link(node.Get(), b.holder.Get());
    // The updates give the container its total of 30 + 10 = 40, the second number in both logged
    // events.
    node->Update(a.object->Self());
    node->Update(b.object->Self());
    test::RecordingListener client;
    ASSERT_EQ(S_OK, client.Advise(node.Get()));
    CKqContainer* container = static_cast<CKqContainer*>(node.Get());
    // Acts as if the first block's 30 entities had been drawn. The field belongs to the class and
    // not to the interface, hence the cast above.
    container->DrawDoneCount = 30;
    VARIANT_BOOL abort = VARIANT_FALSE;
    client.set_abort = true;
    ASSERT_EQ(S_OK, b.object->Fire_DrawProgress(50, 10, &abort));
    EXPECT_EQ(VARIANT_TRUE, abort);
    // Saving does not use DrawDoneCount: with nothing done, 5 of 40 is 12.5, which rounds to 13,
    // against 88 for the same input while drawing.
    ASSERT_EQ(S_OK, b.object->Fire_SaveProgress(50, 10, &abort));
    EXPECT_EQ((std::vector<std::string>{"DrawProgress 88 40", "SaveProgress 13 40"}), client.log);
    client.Unadvise();
}

TEST_F(ContainerTest, ExtentSettingsComeFromDrawInfoAndTheContainersBoxes) {
    auto node = NewContainer();
    CKqContainer* container = static_cast<CKqContainer*>(node.Get());
    auto info = test::Create<IKqAttribute>(CLSID_KqAttribute);
    // The boxes are left incomplete on purpose of the checks below: an absent side such as
    // CropMinY has to come out as 0.
    for (auto [name, value] : {std::pair{L"CropMinX", 1.0}, {L"CropMaxX", 2.0}, {L"MediaMinY", 3.0}}) {
        node->PutAttribute(UniqueBstr::Copy(name).Get(), UniqueVariant::FromDouble(value).Get(), 0);
    }
    ExtentSettings settings;
    EXPECT_FALSE(container->ReadExtentSettings(info.Get(), &settings, false)) << "no HDC";

    // The device context travels in the bag as a number and is turned back into a handle. The
    // value is merely compared here, so it need not name a real one.
    info->PutAttribute(UniqueBstr::Copy(L"HDC").Get(), UniqueVariant::FromLong(0x1234).Get(), 0);
    info->PutAttribute(UniqueBstr::Copy(L"DrawExtents").Get(), UniqueVariant::FromBool(true).Get(), 0);
    // The top byte is dropped on reading, so 0x7F112233 becomes 0x00112233. ExtentColor applies to
    // the crop box; the media box has no colour set here and gets its default.
    info->PutAttribute(UniqueBstr::Copy(L"ExtentColor").Get(), UniqueVariant::FromLong(0x7F112233).Get(), 0);
    info->PutAttribute(UniqueBstr::Copy(L"DrawMediaExtents").Get(), UniqueVariant::FromBool(true).Get(), 0);
    settings = ExtentSettings();
    EXPECT_TRUE(container->ReadExtentSettings(info.Get(), &settings, false));
    EXPECT_EQ(reinterpret_cast<HDC>(0x1234), settings.Hdc);
    EXPECT_TRUE(settings.DrawCrop);
    EXPECT_EQ(0x00112233u, settings.CropColor);
    EXPECT_EQ(1.0, settings.CropCube.minX);
    EXPECT_EQ(2.0, settings.CropCube.maxX);
    EXPECT_EQ(0.0, settings.CropCube.minY);
    EXPECT_TRUE(settings.DrawMedia);
    EXPECT_EQ(0x0000E600u, settings.MediaColor);
    EXPECT_EQ(3.0, settings.MediaCube.minY);
    EXPECT_FALSE(settings.Is3D);
}

// --- the tree save --------------------------------------------------------------------------

class ContainerSaveTest : public ServerTest {
protected:
    // Each test starts with a new log. It is shared because the sink writes into it while the test
    // still reads it after the sink is gone.
    void SetUp() override { log = std::make_shared<test::SaveLog>(); }
    HRESULT Save(IUnknown* node) {
        ComPtr<IKqPersistNative> persist;
        EXPECT_EQ(S_OK, node->QueryInterface(IID_PPV_ARGS(&persist)));
        return persist->Save(test::RecordingSaveSink::Create(log).Get());
    }
    std::shared_ptr<test::SaveLog> log;
};

TEST_F(ContainerSaveTest, AnEmptyContainerWritesItsVisibleAttributesAndEndNode) {
    auto node = NewContainer();
    node->PutAttribute(UniqueBstr::Copy(L"Title").Get(), UniqueVariant::FromString(L"plan").Get(), 0);
    node->PutAttribute(UniqueBstr::Copy(L"Secret").Get(), UniqueVariant::FromLong(1).Get(), KQ_HIDDEN);
    // The result of EndNode is handed through as the result of the whole save.
    log->end_node = S_FALSE;
    EXPECT_EQ(S_FALSE, Save(node.Get()));
    EXPECT_EQ((std::vector<std::string>{"PutAttribute Title=\"plan\"", "EndNode"}), log->lines);
}

TEST_F(ContainerSaveTest, ATreeIsWrittenInKeyOrderWithItsKeys) {
    auto top = NewContainer();
    auto inner = NewContainer();
    Block a = NewBlock(0, 10, 0, 10, 2);
    Block b = NewBlock(0, 5, 0, 5, 1);
    Link(top.Get(), inner.Get(), UniqueVariant::FromString(L"Plan"));
    Link(inner.Get(), a.holder.Get());
    Link(top.Get(), b.holder.Get());
    // Only this block fires, so the top container's count is 2 and its extents end at 10; the
    // second block's entity is not in them. Both links above must exist by now for the update to
    // reach the top.
    a.object->Fire_Update(a.object->Self());
    // Attributes come first in name order, then the children, then EndNode. This block returns
    // early and writes nothing beneath its CreateChildSink line, yet the top container still
    // reaches EndNode.
    b.object->save_result = S_FALSE;
    EXPECT_EQ(S_OK, Save(top.Get()));
    EXPECT_EQ((std::vector<std::string>{
                  "PutAttribute CropMaxX=10",
                  "PutAttribute CropMaxY=10",
                  "PutAttribute CropMinX=0",
                  "PutAttribute CropMinY=0",
                  "PutAttribute EntityCount=2",
                  "PutAttribute MediaMaxX=10",
                  "PutAttribute MediaMaxY=10",
                  "PutAttribute MediaMinX=0",
                  "PutAttribute MediaMinY=0",
                  "CreateChildSink 1102 \"Plan\" link",
                  "  PutAttribute CropMaxX=10",
                  "  PutAttribute CropMaxY=10",
                  "  PutAttribute CropMinX=0",
                  "  PutAttribute CropMinY=0",
                  "  PutAttribute EntityCount=2",
                  "  CreateChildSink 1203 0 link",
                  "    PutAttribute CropMaxX=10",
                  "    PutAttribute CropMaxY=10",
                  "    PutAttribute CropMinX=0",
                  "    PutAttribute CropMinY=0",
                  "    PutAttribute EntityCount=2",
                  "    Finish",
                  "  EndNode",
                  "CreateChildSink 1203 1 link",
                  "EndNode",
              }),
              log->lines)
        << "the block's S_FALSE does not stop the save";
}

TEST_F(ContainerSaveTest, AMetaBlockRefusedWithInvalidArgIsLeftOut) {
    auto node = NewContainer();
    Block meta = NewBlock(0, 1, 0, 1, 1);
    // Replaces the kind under which the container announces this child to the sink, so the refusal
    // set up below applies to it and not to the other block.
    meta.object->Put(L"ObjectID", UniqueVariant::FromLong(KQ_META_BLOCK), AttributeTypeSystemHidden);
    Block b = NewBlock(0, 1, 0, 1, 1);
    Link(node.Get(), meta.holder.Get());
    Link(node.Get(), b.holder.Get());
    log->refuse_children[KQ_META_BLOCK] = E_INVALIDARG;
    EXPECT_EQ(S_OK, Save(node.Get()));
    EXPECT_EQ(std::string("EndNode"), log->lines.back());

    // The log keeps its lines between saves. With this error the save ends at the refused child:
    // its CreateChildSink is the last line, the second block is not reached and no EndNode
    // follows.
    log->lines.clear();
    log->refuse_children[KQ_META_BLOCK] = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, Save(node.Get())) << "any other refusal fails the save";
    EXPECT_EQ(std::string("CreateChildSink 1201 0 link"), log->lines.back());
}

TEST_F(ContainerSaveTest, AChildThatCannotSaveFailsWithoutEndNode) {
    auto node = NewContainer();
    // A bare attribute bag can be linked but not saved. The empty log shows that the container
    // finds this out before it asks the sink for a child.
    Link(node.Get(), test::Create<IKqAttribute>(CLSID_KqAttribute).Get());
    EXPECT_EQ(E_FAIL, Save(node.Get()));
    EXPECT_TRUE(log->lines.empty());
    ComPtr<IKqPersistNative> persist;
    node.As(&persist);
    EXPECT_EQ(E_INVALIDARG, persist->Save(nullptr));
    // An object that is not a save filter is refused in the same way as null.
    EXPECT_EQ(E_INVALIDARG, persist->Save(node.Get()));
}

}  // namespace
