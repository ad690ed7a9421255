// KqContainer::Draw: children through merged draw descriptors, skipping and stopping rules,
// frames, and bitmap printing on a raster printer presented through the device seam.
#include "scene/kq_container.h"

#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "core/device_caps.h"
#include "tests/support/com_test.h"
#include "tests/support/fake_nodes.h"
#include "tests/support/gdi_objects.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;
using test::FakeBlock;

// ASSERT_EQ returns only from this helper, so when a step fails the failure is recorded and the
// calling test runs on. Without a type the attribute is stored with type 0.
void Put(IUnknown* object, const wchar_t* name, const UniqueVariant& value, long type = 0) {
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(&bag)));
    ASSERT_EQ(S_OK, bag->PutAttribute(UniqueBstr::Copy(name).Get(), value.Get(), type));
}

// A value of an object's bag, or VT_EMPTY.
UniqueVariant Get(IUnknown* object, const wchar_t* name, LONG* type = nullptr) {
    // The result of QueryInterface is not checked here; a null bag skips the read, and both
    // variants stay empty.
    ComPtr<IKqAttribute> bag;
    object->QueryInterface(IID_PPV_ARGS(&bag));
    UniqueVariant t, v;
    // GetAttribute hands back two variants, first the attribute's type and then its value.
    if (bag) bag->GetAttribute(UniqueBstr::Copy(name).Get(), t.Ptr(), v.Ptr());
    // -1 stands for "no type came back as VT_I4", which is also the outcome when the object has no
    // bag. Seen starts its layers_type at the same -1.
    if (type) *type = t.Type() == VT_I4 ? t.Get().lVal : -1;
    return v;
}

// Builds the descriptor that the tests hand to Draw: the clip in destination coordinates and the
// device context as the attribute "HDC". The matrix is left alone, so a test that wants a view
// scale applies it to the returned descriptor afterwards.
ComPtr<IKqDescriptorNative> DrawInfo(HDC dc, const RECT& clip) {
    auto info = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    // The interface takes a non-const pointer, so the const has to be cast away to accept
    // temporaries such as RECT{0, 0, 100, 100}.
    info->SetClipRect(KQ_RECT_DEST, const_cast<RECT*>(&clip));
    // The handle travels as a 32-bit VT_I4, which is enough because Windows handles have only 32
    // significant bits. Readers widen it back through intptr_t, so that the sign extension
    // matches.
    Put(info.Get(), L"HDC", UniqueVariant::FromLong(static_cast<LONG>(reinterpret_cast<intptr_t>(dc))));
    return info;
}

// holder keeps the fake alive; object is a plain pointer to the same fake and holds no reference,
// so it must not be used after holder is gone.
struct Block {
    ComPtr<IKqParentCollection> holder;
    FakeBlock* object = nullptr;
};

// The arguments come in the order min x, max x, min y, max y, not as two corners: NewBlock(2, 6,
// 2, 6) is the square from (2, 2) to (6, 6). Four zeros make a block that the container skips.
Block NewBlock(double x0, double x1, double y0, double y1) {
    Block b;
    b.holder = test::MakeFake<FakeBlock, IKqParentCollection>(&b.object);
    b.object->Put(L"CropMinX", UniqueVariant::FromDouble(x0));
    b.object->Put(L"CropMaxX", UniqueVariant::FromDouble(x1));
    b.object->Put(L"CropMinY", UniqueVariant::FromDouble(y0));
    b.object->Put(L"CropMaxY", UniqueVariant::FromDouble(y1));
    return b;
}

// Adds the child with an empty index and returns its link descriptor. Transformations put on that
// descriptor afterwards still place the child, which is why tests write Link(...)->Translate(...).
// The result is null when no descriptor came back, and most callers dereference it without a
// check.
ComPtr<IKqDescriptorNative> Link(IKqContainer* node, IUnknown* child) {
    ComPtr<IDispatch> d;
    child->QueryInterface(IID_PPV_ARGS(&d));
    UniqueVariant link;
    EXPECT_EQ(S_OK, node->AddChild(UniqueVariant().Get(), d.Get(), VARIANT_FALSE, link.Ptr()));
    ComPtr<IKqDescriptorNative> native;
    if (link.Type() == VT_DISPATCH) link.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&native));
    return native;
}

// What a child saw of its draw descriptor.
struct Seen {
    // The translation sits in the fourth column: x in m[3], y in m[7]. The scale in x is m[0].
    double m[16] = {};
    HDC hdc = nullptr;
    bool parent_descriptor = false;
    LONG layers_type = -1;
    // 0x1234 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a child that saw no
    // AllowDithering key can be told from one that saw it set to false.
    VARIANT_BOOL dithering = 0x1234;
    bool extents_handled = false;
};

// Copies what the tests need while the child's Draw call is running, so the checks afterwards
// don't depend on the draw descriptor still existing or being unchanged. An object that is no
// descriptor gives E_INVALIDARG and adds no entry.
HRESULT Record(IDispatch* draw_info, std::vector<Seen>* seen) {
    ComPtr<IKqDescriptorNative> d;
    if (FAILED(draw_info->QueryInterface(IID_PPV_ARGS(&d)))) return E_INVALIDARG;
    Seen s;
    d->GetMatrix(KQ_MATRIX_NORMAL, s.m);
    const UniqueVariant hdc = Get(d.Get(), L"HDC");
    s.hdc = reinterpret_cast<HDC>(static_cast<intptr_t>(hdc.Get().lVal));
    // Only the presence of the attribute as VT_UNKNOWN is noted; which object it points to is not
    // compared.
    s.parent_descriptor = Get(d.Get(), L"ParentDescriptor").Type() == VT_UNKNOWN;
    Get(d.Get(), L"Layers", &s.layers_type);
    const UniqueVariant dithering = Get(d.Get(), L"AllowDithering");
    if (dithering.Type() == VT_BOOL) s.dithering = dithering.Get().boolVal;
    // The type alone is tested, so a value of false would count as present too.
    s.extents_handled = Get(d.Get(), L"ExtentsHandledAbove").Type() == VT_BOOL;
    seen->push_back(s);
    return S_OK;
}

// The lines of a metafile as "MOVETO x,y" / "LINETO x,y" / "PEN rgb".
std::vector<std::string> LineRecords(HENHMETAFILE emf) {
    std::vector<std::string> out;
    // The callback is a lambda without captures, as only such a lambda converts to the C function
    // pointer that GDI wants. The vector therefore travels through the LPARAM.
    EnumEnhMetaFile(
        nullptr, emf,
        [](HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM data) -> int {
            auto* lines = reinterpret_cast<std::vector<std::string>*>(data);
            char text[64];
            // iType tells which record structure the bytes hold, so it must be tested before the
            // cast. Records of other kinds, such as the selecting or deleting of a pen, leave no
            // line in the result.
            if (r->iType == EMR_MOVETOEX) {
                const auto* m = reinterpret_cast<const EMRMOVETOEX*>(r);
                snprintf(text, sizeof text, "MOVETO %ld,%ld", m->ptl.x, m->ptl.y);
                lines->push_back(text);
            } else if (r->iType == EMR_LINETO) {
                const auto* l = reinterpret_cast<const EMRLINETO*>(r);
                snprintf(text, sizeof text, "LINETO %ld,%ld", l->ptl.x, l->ptl.y);
                lines->push_back(text);
            } else if (r->iType == EMR_CREATEPEN) {
                const auto* p = reinterpret_cast<const EMRCREATEPEN*>(r);
                // lopnColor is a COLORREF with red in the lowest byte, so pure red prints as "PEN
                // 0000ff".
                snprintf(text, sizeof text, "PEN %06lx", p->lopn.lopnColor);
                lines->push_back(text);
            }
            // A non-zero return keeps the enumeration going; 0 would end it after the first
            // record.
            return 1;
        },
        &out, nullptr);
    return out;
}

// Declared ahead because SetUp needs it, while its body uses Page, which is defined further down.
void WarmUpGdi();

// Compares the number of GDI objects before and after each test, so a device context, bitmap,
// brush or pen that a draw leaves behind fails the test that caused it. Whatever a test makes
// itself has to be freed before TearDown, or it counts as left over.
class ContainerDrawTest : public ServerTest {
protected:
    void SetUp() override {
        // Taken before the count and given back after the comparison, so the screen device context
        // is held at both counts and cancels out.
        screen = GetDC(nullptr);
        // The first memory device context and DIB section of a process make objects that
        // live on; count after them.
        WarmUpGdi();
        // The server module's own GDI objects live as long as it is loaded: load it first.
        test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        // The count has to come last in SetUp: objects made by the steps above would otherwise
        // show up as left over.
        gdi_before = test::GdiObjectCount();
    }
    void TearDown() override {
        // Compared before ReleaseDC, in the same state in which gdi_before was taken.
        EXPECT_EQ(gdi_before, test::GdiObjectCount()) << "a GDI object was left over";
        ReleaseDC(nullptr, screen);
        ServerTest::TearDown();
    }
    HDC screen = nullptr;
    long gdi_before = 0;
};

TEST_F(ContainerDrawTest, ChildrenDrawInOrderThroughTheMergedPlacement) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    Put(node.Get(), L"Layers", UniqueVariant::FromLong(7));
    std::vector<Seen> seen;
    // Block b has no width and only CropMaxY is non-zero. That is enough to escape the skipping
    // rule, which needs all four values to be 0.0.
    Block a = NewBlock(0, 10, 0, 10), b = NewBlock(0, 0, 0, 10);
    a.object->on_draw = [&](IDispatch* d) { return Record(d, &seen); };
    b.object->on_draw = [&](IDispatch* d) { return Record(d, &seen); };
    // The link moves by (5, 6) and DrawInfo then scales by 2, so the child sees a translation of
    // (10, 12). In the opposite order it would stay (5, 6).
    Link(node.Get(), a.holder.Get())->Translate(KQ_POST_MULTIPLY, 5, 6, 0);
    Link(node.Get(), b.holder.Get())->Scale(KQ_POST_MULTIPLY, 3, 3, 1);
    auto info = DrawInfo(screen, RECT{0, 0, 100, 100});
    info->Scale(KQ_POST_MULTIPLY, 2, 2, 1);
    ComPtr<IDispatch> info_dispatch;
    info.As(&info_dispatch);
    ASSERT_EQ(S_OK, node->Draw(info_dispatch.Get()));
    ASSERT_EQ(2u, seen.size()) << "a child with only its CropMaxY set is still drawn";
    EXPECT_EQ(2.0, seen[0].m[0]);
    EXPECT_EQ(10.0, seen[0].m[3]) << "DrawInfo's scale applies after the link's translation";
    EXPECT_EQ(12.0, seen[0].m[7]);
    // The link's scale of 3 times DrawInfo's 2.
    EXPECT_EQ(6.0, seen[1].m[0]);
    EXPECT_EQ(0.0, seen[1].m[3]);
    EXPECT_EQ(screen, seen[0].hdc);
    EXPECT_TRUE(seen[0].parent_descriptor);
    // The container's Layers reach the child with an attribute type of their own, although Put
    // stored them with type 0. The next test checks this type by its name, KQ_PROTECTED.
    EXPECT_EQ(2, seen[0].layers_type);
    EXPECT_EQ(0x1234, seen[0].dithering) << "no bitmap keys on a screen";
    // The child sees ParentDescriptor on the descriptor it is given; DrawInfo itself must not keep
    // one after the call.
    EXPECT_EQ(Get(info.Get(), L"ParentDescriptor").Type(), VT_EMPTY);
}

// Each child gets DrawInfo's attributes as they are when it is placed, whatever an earlier
// child did to its own draw descriptor or to DrawInfo, and whatever an earlier link carried.
TEST_F(ContainerDrawTest, EveryChildSeesDrawInfoAsItIsWhenPlaced) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    Put(node.Get(), L"Layers", UniqueVariant::FromLong(7));
    // One entry for each drawn child. The flags say whether an attribute was there; layers is a
    // double so that it can hold both the VT_I4 value 7 and the later VT_R8 value 8.
    struct Saw {
        bool scratch, late, link_note, parent, hdc;
        LONG layers_type;
        double layers;
    };
    std::vector<Saw> saw;
    const auto record = [&](IDispatch* d) {
        Saw s{};
        s.scratch = Get(d, L"Scratch").Type() != VT_EMPTY;
        s.late = Get(d, L"Late").Type() != VT_EMPTY;
        s.link_note = Get(d, L"LinkNote").Type() != VT_EMPTY;
        s.parent = Get(d, L"ParentDescriptor").Type() == VT_UNKNOWN;
        s.hdc = Get(d, L"HDC").Type() == VT_I4;
        const UniqueVariant layers = Get(d, L"Layers", &s.layers_type);
        // -1 marks a value of another type, or none, and matches neither expected number.
        s.layers = layers.Type() == VT_R8 ? layers.Get().dblVal : (layers.Type() == VT_I4 ? layers.Get().lVal : -1);
        saw.push_back(s);
    };
    Block a = NewBlock(0, 10, 0, 10), b = NewBlock(0, 10, 0, 10), c = NewBlock(0, 10, 0, 10), e = NewBlock(0, 10, 0, 10),
          f = NewBlock(0, 10, 0, 10);
    a.object->on_draw = [&](IDispatch* d) {
        record(d);
        // Left behind on the draw descriptor, and put on DrawInfo through ParentDescriptor.
        Put(d, L"Scratch", UniqueVariant::FromLong(1));
        ComPtr<IKqAttribute> bag;
        d->QueryInterface(IID_PPV_ARGS(&bag));
        // Takes the attribute away from the first child's draw descriptor. The later children must
        // still find ParentDescriptor, so it has to be supplied again for each of them.
        bag->RemoveAttribute(UniqueBstr::Copy(L"ParentDescriptor").Get());
        return S_OK;
    };
    const auto recorded = [&](IDispatch* d) {
        record(d);
        return S_OK;
    };
    for (Block* block : {&b, &c, &e, &f}) block->object->on_draw = recorded;
    Link(node.Get(), a.holder.Get());
    Link(node.Get(), b.holder.Get());
    // Only the third link carries the note: the entry at index 2 must show it, and those at 3 and
    // 4 must not, or it would have leaked from one child's descriptor into the next.
    Put(Link(node.Get(), c.holder.Get()).Get(), L"LinkNote", UniqueVariant::FromLong(2));
    Link(node.Get(), e.holder.Get());
    Link(node.Get(), f.holder.Get());
    auto info = DrawInfo(screen, RECT{0, 0, 100, 100});
    ComPtr<IDispatch> info_dispatch;
    info.As(&info_dispatch);
    // DrawInfo changes after the first child, and the container's layers after the fourth:
    // the later ones see the changes.
    const auto first_draw = a.object->on_draw;
    // Wraps the first callback through the copy made above. Calling a.object->on_draw from in here
    // instead would call this lambda again without end.
    a.object->on_draw = [&](IDispatch* d) {
        const HRESULT hr = first_draw(d);
        // Put after first_draw has recorded, so the entry at index 0 lacks Late while those from
        // index 1 on have it.
        Put(info.Get(), L"Late", UniqueVariant::FromLong(3));
        return hr;
    };
    // Replaces the shared callback for the fourth child. It records before it changes the layers,
    // so index 3 still shows 7 and index 4 is the first to show 8.
    e.object->on_draw = [&](IDispatch* d) {
        record(d);
        Put(node.Get(), L"Layers", UniqueVariant::FromDouble(8));
        return S_OK;
    };
    ASSERT_EQ(S_OK, node->Draw(info_dispatch.Get()));
    ASSERT_EQ(5u, saw.size());
    // One row for each child in drawing order. Scratch is false in all of them: the first child
    // sets it only after recording, and nobody after it may see it.
    const struct {
        bool scratch, late, link_note;
    } expected[] = {
        {false, false, false}, {false, true, false}, {false, true, true}, {false, true, false}, {false, true, false}};
    for (size_t i = 0; i < saw.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].scratch, saw[i].scratch);
        EXPECT_EQ(expected[i].late, saw[i].late);
        EXPECT_EQ(expected[i].link_note, saw[i].link_note);
        EXPECT_TRUE(saw[i].parent);
        EXPECT_TRUE(saw[i].hdc);
        EXPECT_EQ(KQ_PROTECTED, saw[i].layers_type);
        EXPECT_EQ(i < 4 ? 7.0 : 8.0, saw[i].layers);
    }
    // A second draw starts over as the first did.
    saw.clear();
    // Back to the callback that doesn't put Late. The attribute is still on DrawInfo from the
    // first draw, so this time even the first child sees it.
    a.object->on_draw = first_draw;
    ASSERT_EQ(S_OK, node->Draw(info_dispatch.Get()));
    ASSERT_EQ(5u, saw.size());
    EXPECT_TRUE(saw[0].late);
    EXPECT_FALSE(saw[1].scratch);
    EXPECT_TRUE(saw[1].parent);
    EXPECT_TRUE(saw[2].link_note);
    EXPECT_FALSE(saw[3].link_note);
    EXPECT_FALSE(saw[4].link_note);
    EXPECT_TRUE(saw[4].parent);
    EXPECT_TRUE(saw[4].late);
}

TEST_F(ContainerDrawTest, SkippingAndStoppingFollowTheChildren) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    Block zero = NewBlock(0, 0, 0, 0), first = NewBlock(0, 1, 0, 1), second = NewBlock(0, 1, 0, 1),
          third = NewBlock(0, 1, 0, 1);
    for (Block* b : {&zero, &first, &second, &third}) Link(node.Get(), b->holder.Get());
    auto info = DrawInfo(screen, RECT{0, 0, 10, 10});
    ComPtr<IDispatch> d;
    info.As(&d);

    // S_FALSE is a success code, so it doesn't stop the loop; coming from the last child, it
    // becomes the container's own result.
    third.object->on_draw = [](IDispatch*) { return S_FALSE; };
    EXPECT_EQ(S_FALSE, node->Draw(d.Get()));
    EXPECT_EQ(0, zero.object->draws) << "all four crop values 0.0 skip a child";
    EXPECT_EQ(1, third.object->draws);

    // Now the second child fails, ahead of the third. The counters run on across both draws, so a
    // count still at 1 for the third child means that it was not reached again.
    second.object->on_draw = [](IDispatch*) { return E_ABORT; };
    EXPECT_EQ(E_ABORT, node->Draw(d.Get()));
    EXPECT_EQ(1, third.object->draws) << "the first failure ends the loop";
    EXPECT_EQ(E_INVALIDARG, node->Draw(nullptr));
    // An attribute bag supports IDispatch but doesn't pass as a draw descriptor, so it is refused
    // just like null.
    EXPECT_EQ(E_INVALIDARG, node->Draw(test::Create<IDispatch>(CLSID_KqAttribute).Get()));
}

TEST_F(ContainerDrawTest, AChildOutsideTheClipIsNotDrawnAtAnyDepth) {
    auto outer = test::Create<IKqContainer>(CLSID_KqContainer);
    auto inner = test::Create<IKqContainer>(CLSID_KqContainer);
    // With CropMaxX at 1 the four crop values can't all be 0.0. The inner container is thus not
    // left out by the skipping rule, and only the clip can explain why the block isn't drawn.
    Put(inner.Get(), L"CropMinX", UniqueVariant::FromDouble(0));
    Put(inner.Get(), L"CropMaxX", UniqueVariant::FromDouble(1));
    auto inner_link = Link(outer.Get(), inner.Get());
    // From 500 to 600 in x and y, while DrawInfo's clip ends at 100, so the two don't overlap.
    CUBE far_away = {500, 600, 500, 600, -1, 1};
    // The clip is set on the link of the inner container, not on the block. The block must be left
    // out because of a limit one level above it.
    inner_link->SetClipCube(KQ_CUBE_DEST, &far_away);
    Block b = NewBlock(0, 1, 0, 1);
    Link(inner.Get(), b.holder.Get());
    auto info = DrawInfo(screen, RECT{0, 0, 100, 100});
    ComPtr<IDispatch> d;
    info.As(&d);
    EXPECT_EQ(S_OK, outer->Draw(d.Get()));
    EXPECT_EQ(0, b.object->draws);
}

TEST_F(ContainerDrawTest, OnlyTheOutermostContainerDrawsTheFrames) {
    auto outer = test::Create<IKqContainer>(CLSID_KqContainer);
    auto inner = test::Create<IKqContainer>(CLSID_KqContainer);
    // Both containers get the same box, so a frame drawn by the inner one as well would add a
    // second pen and five more line records to the list below.
    for (auto [name, value] : {std::pair{L"CropMinX", 10.0}, {L"CropMaxX", 20.0}, {L"CropMinY", 30.0},
                               {L"CropMaxY", 40.0}}) {
        Put(outer.Get(), name, UniqueVariant::FromDouble(value));
        Put(inner.Get(), name, UniqueVariant::FromDouble(value));
    }
    Link(outer.Get(), inner.Get());
    std::vector<Seen> seen;
    Block b = NewBlock(0, 1, 0, 1);
    b.object->on_draw = [&](IDispatch* d) { return Record(d, &seen); };
    Link(inner.Get(), b.holder.Get());

    const RECT bounds = {0, 0, 1000, 1000};
    // Drawing into a metafile turns the frame into records that can be compared exactly, without
    // reading pixels.
    HDC emf_dc = CreateEnhMetaFileW(screen, nullptr, &bounds, nullptr);
    auto info = DrawInfo(emf_dc, RECT{0, 0, 100, 100});
    Put(info.Get(), L"DrawExtents", UniqueVariant::FromBool(true));
    Put(info.Get(), L"ExtentColor", UniqueVariant::FromLong(0x0000FF));
    ComPtr<IDispatch> d;
    info.As(&d);
    EXPECT_EQ(S_OK, outer->Draw(d.Get()));
    // Closing ends the recording and gives the handle that can be enumerated, so it has to follow
    // Draw. It also does away with emf_dc, which info still names: no further draw may use info.
    HENHMETAFILE emf = CloseEnhMetaFile(emf_dc);
    // A single pen and one closed path: from (10, 30) along the top, down, back, and up to the
    // start. The coordinates are the crop values, as no link or view scales them.
    EXPECT_EQ((std::vector<std::string>{"PEN 0000ff", "MOVETO 10,30", "LINETO 20,30", "LINETO 20,40",
                                        "LINETO 10,40", "LINETO 10,30"}),
              LineRecords(emf));
    DeleteEnhMetaFile(emf);
    ASSERT_EQ(1u, seen.size());
    EXPECT_TRUE(seen[0].extents_handled) << "children see that an outer container draws the frames";
    EXPECT_EQ(VT_EMPTY, Get(info.Get(), L"ExtentsHandledAbove").Type()) << "removed after the call";
}

// --- bitmap printing through the device seam ------------------------------------------------

struct Printer {
    // What the pretended printer reports. The default is 600 dpi and 32 bits; -1 colours is what
    // GetDeviceCaps gives for devices with more than 8 bits per pixel.
    int dpi = 600;
    int bits = 32;
    int colors = -1;
};
// Global because PrinterCaps is a plain function without a context argument. Tests change it
// before drawing, and TearDown puts the defaults back.
Printer g_printer;

// Stands in for GetDeviceCaps. The same answers go out for each device context, including a memory
// one, and only indexes not listed here reach the real device.
int PrinterCaps(HDC dc, int index) {
    switch (index) {
        case TECHNOLOGY: return DT_RASPRINTER;
        case LOGPIXELSX:
        case LOGPIXELSY: return g_printer.dpi;
        case BITSPIXEL: return g_printer.bits;
        case PLANES: return 1;
        case NUMCOLORS: return g_printer.colors;
        default: return GetDeviceCaps(dc, index);
    }
}

// A 32-bit top-down DIB section standing for the printer's page.
class Page {
public:
    Page(int width, int height) : width_(width) {
        BITMAPINFO bi = {};
        // The negative height makes the rows run from top to bottom, which the index y * width_ +
        // x in At relies on. With a positive height the page would be upside down.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels_), nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
        // Grey is a colour that no test paints, so a pixel still grey was never written, whereas
        // white comes from the copied bitmap.
        for (int i = 0; i < width * height; ++i) pixels_[i] = 0x00808080;
    }
    ~Page() {
        // A bitmap can't be deleted while it is selected into a device context, so the earlier one
        // goes back in first.
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    DWORD At(int x, int y) const {
        // GDI may hold drawing calls back in a batch. Without the flush, reading the pixels
        // straight from memory could miss the latest of them.
        GdiFlush();
        // The top byte carries no colour in this format and is masked off. The rest reads as
        // RRGGBB, so red is 0xFF0000 here, although the COLORREF from RGB(255, 0, 0) is 0x0000FF.
        return pixels_[y * width_ + x] & 0xFFFFFF;
    }

private:
    int width_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
    // This memory belongs to bitmap_ and goes away with it, so it is never freed separately.
    DWORD* pixels_ = nullptr;
};

// Makes one of each kind of GDI object that printing through a bitmap can involve, and runs a fill
// and a stretch. All of it is released again, so that only what GDI itself keeps remains.
void WarmUpGdi() {
    Page page(2, 2);
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    RECT r = {0, 0, 1, 1};
    FillRect(page.Dc(), &r, brush);
    DeleteObject(brush);
    // At 24 bits there is no colour table, so a bare header can be passed where a BITMAPINFO is
    // expected.
    BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, dib);
    StretchDIBits(page.Dc(), 0, 0, 2, 2, 0, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                  SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(dib);
}

class BitmapPrintingTest : public ContainerDrawTest {
protected:
    void SetUp() override {
        // The base class comes first: its GDI count must be taken before the container exists.
        ContainerDrawTest::SetUp();
        previous_caps = SetDeviceCapsFunction(&PrinterCaps);
        CKqContainer* object = nullptr;
        // In the test program, so that the device seam reaches it.
        ASSERT_EQ(S_OK, (com::CreateInternal<CKqContainer, IKqContainer>(node.GetAddressOf(), &object)));
        Put(node.Get(), L"UseBitmapPrinting", UniqueVariant::FromBool(true));
    }
    void TearDown() override {
        // The container goes before the base class compares the GDI count; anything it still held
        // would be reported as left over.
        node.Reset();
        SetDeviceCapsFunction(previous_caps);
        g_printer = Printer();
        ContainerDrawTest::TearDown();
    }
    // A block at (2..6, 2..6) that fills its box in red on whatever device it is given.
    Block RedBlock(std::vector<Seen>* seen) {
        // The crop values match the box that the callback fills.
        Block b = NewBlock(2, 6, 2, 6);
        b.object->on_draw = [seen](IDispatch* d) {
            // Must come first: the fill below takes its device context from seen->back(), which is
            // the entry this call adds.
            Record(d, seen);
            ComPtr<IKqDescriptorNative> native;
            d->QueryInterface(IID_PPV_ARGS(&native));
            RECT box = {2, 2, 6, 6};
            // Turns the box into device pixels. With a scale of 2 it becomes 4 to 12, and FillRect
            // leaves out the right and bottom edges, so pixels 4 to 11 turn red.
            native->TransformRect(KQ_MATRIX_NORMAL, &box);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(seen->back().hdc, &box, red);
            DeleteObject(red);
            return S_OK;
        };
        return b;
    }

    DeviceCapsFunction previous_caps = nullptr;
    ComPtr<IKqContainer> node;
};

TEST_F(BitmapPrintingTest, At200DpiTheBitmapIsCopiedPixelForPixel) {
    g_printer.dpi = 200;
    std::vector<Seen> seen;
    Block b = RedBlock(&seen);
    Link(node.Get(), b.holder.Get());
    Page page(40, 40);
    auto info = DrawInfo(page.Dc(), RECT{0, 0, 20, 20});
    info->Scale(KQ_POST_MULTIPLY, 2, 2, 1);
    // An unrelated attribute with a type of its own, there to show that the draw leaves the rest
    // of DrawInfo alone.
    Put(info.Get(), L"Keep", UniqueVariant::FromLong(1), KQ_HIDDEN);
    ComPtr<IDispatch> d;
    info.As(&d);
    ASSERT_EQ(S_OK, node->Draw(d.Get()));
    ASSERT_EQ(1u, seen.size());
    EXPECT_NE(page.Dc(), seen[0].hdc) << "children draw into the memory device context";
    EXPECT_EQ(VARIANT_FALSE, seen[0].dithering);
    EXPECT_EQ(2.0, seen[0].m[0]) << "no scaling at or below 300 dpi";
    // The block covers device pixels 4..11 in both axes; the page outside the clip is untouched.
    EXPECT_EQ(0xFFFFFFu, page.At(3, 3));
    EXPECT_EQ(0xFF0000u, page.At(4, 4)) << "not shifted";
    EXPECT_EQ(0xFF0000u, page.At(11, 11));
    EXPECT_EQ(0xFFFFFFu, page.At(12, 12)) << "not squeezed";
    // (19, 19) is the last pixel inside the 20 by 20 clip and white from the bitmap's background;
    // (20, 20) is the first one outside and keeps the page's grey.
    EXPECT_EQ(0xFFFFFFu, page.At(19, 19));
    EXPECT_EQ(0x808080u, page.At(20, 20));
    // The children saw a memory device context, so DrawInfo must name the page again once the call
    // is over. In the same way AllowDithering, which the child did see, must be gone.
    EXPECT_EQ(page.Dc(), reinterpret_cast<HDC>(static_cast<intptr_t>(Get(info.Get(), L"HDC").Get().lVal)));
    EXPECT_EQ(VT_EMPTY, Get(info.Get(), L"AllowDithering").Type());
    EXPECT_EQ(1, Get(info.Get(), L"Keep").Get().lVal);
}

TEST_F(BitmapPrintingTest, Above300DpiTheDrawingIsScaledAndDrawInfoRestored) {
    g_printer.dpi = 600;
    std::vector<Seen> seen;
    Block b = RedBlock(&seen);
    Link(node.Get(), b.holder.Get());
    Page page(40, 40);
    auto info = DrawInfo(page.Dc(), RECT{0, 0, 20, 20});
    info->Scale(KQ_POST_MULTIPLY, 2, 2, 1);
    ComPtr<IDispatch> d;
    info.As(&d);
    ASSERT_EQ(S_OK, node->Draw(d.Get()));
    ASSERT_EQ(1u, seen.size());
    // The scale is reduced by sqrt(0.5), about 0.707, so the child sees about 1.414 instead of 2.
    // The value is a rounded product, hence the comparison with a tolerance.
    EXPECT_DOUBLE_EQ(2.0 * std::sqrt(0.5), seen[0].m[0]);
    double m[16];
    info->GetMatrix(KQ_MATRIX_NORMAL, m);
    EXPECT_EQ(2.0, m[0]) << "DrawInfo's matrix is popped";
    RECT clip = {};
    info->GetClipRect(KQ_RECT_DEST, &clip);
    EXPECT_EQ(20, clip.right);
    // Pop fails when the stack is empty, so this also catches a push that was never matched, which
    // the matrix comparison alone could miss.
    EXPECT_EQ(E_FAIL, info->Pop(KQ_TARGET_MATRIX)) << "nothing left pushed";
    // The block was drawn smaller, and the copy enlarges it back to about 4 to 12. (6, 6) lies
    // well inside, so rounding at the edges doesn't matter.
    EXPECT_EQ(0xFF0000u, page.At(6, 6));
    EXPECT_EQ(0x808080u, page.At(25, 25));
}

TEST_F(BitmapPrintingTest, AOneBitPrinterGetsTheBitmapReducedAndIgnoreCancelsUse) {
    g_printer.dpi = 200;
    g_printer.bits = 1;
    g_printer.colors = 2;
    std::vector<Seen> seen;
    Block b = RedBlock(&seen);
    Link(node.Get(), b.holder.Get());
    Page page(40, 40);
    auto info = DrawInfo(page.Dc(), RECT{0, 0, 20, 20});
    info->Scale(KQ_POST_MULTIPLY, 2, 2, 1);
    ComPtr<IDispatch> d;
    info.As(&d);
    ASSERT_EQ(S_OK, node->Draw(d.Get()));
    const DWORD inside = page.At(6, 6);
    // Red has no place in a 1-bit bitmap. Which of the two colours it turns into is left open.
    EXPECT_TRUE(inside == 0x000000u || inside == 0xFFFFFFu) << "only the two colours of a 1-bit bitmap";
    EXPECT_EQ(0xFFFFFFu, page.At(15, 15));

    Put(info.Get(), L"IgnoreBitmapPrinting", UniqueVariant::FromBool(true));
    // The vector collects across draws, so without this seen[0] would still be the entry of the
    // draw before.
    seen.clear();
    ASSERT_EQ(S_OK, node->Draw(d.Get()));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(page.Dc(), seen[0].hdc) << "IgnoreBitmapPrinting cancels UseBitmapPrinting";
    // IgnoreBitmapPrinting is still set on DrawInfo at this point, so the bitmap is used in spite
    // of it.
    Put(node.Get(), L"NeedBitmapPrinting", UniqueVariant::FromBool(true));
    seen.clear();
    ASSERT_EQ(S_OK, node->Draw(d.Get()));
    EXPECT_NE(page.Dc(), seen[0].hdc) << "but not NeedBitmapPrinting";
}

TEST_F(BitmapPrintingTest, AnEmptyClipDrawsDirectlyOnTheDevice) {
    std::vector<Seen> seen;
    Block b = RedBlock(&seen);
    Link(node.Get(), b.holder.Get());
    Page page(10, 10);
    // The right and bottom edges lie before the left and top ones, so the clip has no area from
    // which a bitmap could get its size. The child still has to be drawn, straight onto the page.
    auto info = DrawInfo(page.Dc(), RECT{1, 1, -1, -1});
    ComPtr<IDispatch> d;
    info.As(&d);
    ASSERT_EQ(S_OK, node->Draw(d.Get()));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(page.Dc(), seen[0].hdc);
}

}  // namespace
