// KqMetaBlock: announcing and filling the storage, Update, drawing a WMF and an EMF plain and
// under a turned descriptor (by what reached a metafile device context), layers, the fill-back
// colour, text extraction and the save.
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/emf_trace.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/metafile_bits.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/recording_save_sink.h"
#include "tests/support/time_limit.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;
using Lines = std::vector<std::string>;

// An EMF with two texts and a line, recorded without a reference device's frame.
std::vector<BYTE> TextEmf() {
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    // The two start points are far enough apart for the tests to tell the texts from each other.
    // The search test expects MinX 10 and then 300, and the rectangle from (250, 350) takes in the
    // second text but not the first.
    ExtTextOutW(dc, 10, 20, 0, nullptr, L"Kitchen", 7, nullptr);
    ExtTextOutW(dc, 300, 400, 0, nullptr, L"Hall", 4, nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 50, 50);
    return test::EmfBits(CloseEnhMetaFile(dc));
}

// A WMF holding one line from (0, 0) to (999, 499). It sets no map mode, window or viewport of its
// own, so its scale comes wholly from whoever plays it.
std::vector<BYTE> LineWmf() {
    HDC dc = CreateMetaFileW(nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 999, 499);
    return test::WmfBits(CloseMetaFile(dc));
}

// Carries a device context as a 64-bit integer, the form in which these tests pass it under the
// name HDC. The variant holds only the handle's value, so the caller must keep dc open until the
// draw is over.
UniqueVariant HandleValue(HDC dc) {
    UniqueVariant v;
    v.Ptr()->vt = VT_I8;
    v.Ptr()->llVal = reinterpret_cast<LONGLONG>(dc);
    return v;
}

// Sets one attribute on any object that offers IKqAttribute. The ASSERT leaves only this helper,
// so a test goes on after a failed query; the failure is still recorded. EXPECT names the
// attribute because many tests set several.
void Put(IUnknown* object, const wchar_t* name, const UniqueVariant& value, long type = 0) {
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(&bag)));
    const UniqueBstr bstr = UniqueBstr::Copy(name);
    EXPECT_EQ(S_OK, bag->PutAttribute(bstr.Get(), value.Get(), type)) << test::Narrow(name);
}

using test::RecordsOf;

// Gives each test an empty block and a descriptor that serves as its DrawInfo. The usual order is
// Fill, then changes to info_, then one of the draw helpers, which put the HDC into info_
// themselves.
class MetaBlockTest : public ServerTest {
protected:
    void SetUp() override {
        block_ = test::Create<IKqMetaBlockNative>(CLSID_KqMetaBlock);
        ASSERT_TRUE(block_);
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_TRUE(info_);
        // Wide enough not to cut the small drawings of most tests. It also shows up in the
        // turned-descriptor test, where the inclusive 2000 is expected as the exclusive 2001.
        RECT clip{-1000, -1000, 2000, 2000};
        ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
    }
    // The references are dropped before the base class tears down. Left to the member destructors,
    // they would last until the fixture object itself is destroyed, which is later.
    void TearDown() override {
        block_.Reset();
        info_dispatch_.Reset();
        info_.Reset();
        ServerTest::TearDown();
    }

    // Announces exactly bytes.size() and delivers it in one call, so the block is complete
    // afterwards. It may be called again in the same test, and the new storage replaces the old.
    // extent is a copy, so the caller's rectangle is not at stake; the const_cast is there because
    // AppendMetaData takes a non-const pointer.
    void Fill(const std::vector<BYTE>& bytes, RECT extent, long map_mode, bool enhanced) {
        ASSERT_EQ(S_OK, block_->CreateMetaStorage(static_cast<long>(bytes.size()), &extent, map_mode,
                                                  enhanced ? VARIANT_TRUE : VARIANT_FALSE));
        ASSERT_EQ(S_OK, block_->AppendMetaData(static_cast<long>(bytes.size()), const_cast<BYTE*>(bytes.data())));
    }

    // The returned pointer is borrowed from info_dispatch_, which keeps the reference. Callers
    // must not release it.
    IDispatch* Info() {
        info_.As(&info_dispatch_);
        return info_dispatch_.Get();
    }

    // Draws into a new metafile and returns its bytes; checks the result and that no GDI object
    // is left. The block makes its metafile handle at the first draw and keeps it, so the draw
    // that counts comes after one into a scratch metafile.
    std::vector<BYTE> DrawToBytes(HRESULT expected) {
        HDC scratch = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        Put(info_.Get(), L"HDC", HandleValue(scratch));
        // The result is ignored on purpose: this draw only gets the block to make its lasting
        // handle, and the draw below is the one whose result is checked.
        block_->Draw(Info());
        DeleteEnhMetaFile(CloseEnhMetaFile(scratch));
        HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        Put(info_.Get(), L"HDC", HandleValue(dc));
        // Counted after dc exists and before it is closed, so the target metafile is in both
        // counts and cancels out.
        const long before = test::GdiObjectCount();
        EXPECT_EQ(expected, block_->Draw(Info()));
        EXPECT_EQ(before, test::GdiObjectCount()) << "a GDI object was left";
        return test::EmfBits(CloseEnhMetaFile(dc));
    }

    // Draws the block into a 200 x 200 DIB within a second, twice (the first draw makes the
    // metafile handle, which the block keeps), checks that the second leaves no GDI object, and
    // gives the middle pixel.
    COLORREF DrawFarBeyondThePage() {
        // Declared first and so destroyed last: the second covers the making of the probe, both
        // draws and the release of the probe. Running over it does not fail an expectation but
        // ends the whole test program.
        test::TimeLimit limit("drawing a metafile far beyond the page", 1000);
        test::PixelProbe probe(200, 200, RGB(255, 255, 255));
        Put(info_.Get(), L"HDC", HandleValue(probe.Dc()));
        EXPECT_EQ(S_OK, block_->Draw(Info()));
        // Painted white again, so that the pixel returned at the end can only come from the second
        // draw.
        probe.Fill(RGB(255, 255, 255));
        const long before = test::GdiObjectCount();
        EXPECT_EQ(S_OK, block_->Draw(Info()));
        EXPECT_EQ(before, test::GdiObjectCount()) << "a GDI object was left";
        return probe.Pixel(100, 100);
    }

    // The same checked draw as DrawToBytes, given as readable trace lines. Tests that need a
    // record's raw numbers call DrawToBytes and RecordsOf instead.
    Lines DrawToTrace(HRESULT expected) {
        const std::vector<BYTE> bytes = DrawToBytes(expected);
        return test::TraceEmfBits(bytes.data(), bytes.size());
    }

    // Reads a published extent value from the block's attributes and checks that it is a protected
    // double. A missing attribute gives -12345, which no extent in these tests uses, so "not
    // published" stays distinct from a real 0.
    double Crop(const wchar_t* name) {
        ComPtr<IKqAttribute> bag;
        EXPECT_EQ(S_OK, block_.As(&bag));
        UniqueBstr key = UniqueBstr::Copy(name);
        UniqueVariant type, value;
        if (FAILED(bag->GetAttribute(key.Get(), type.Ptr(), value.Receive()))) return -12345;
        EXPECT_EQ(VT_R8, value.Type());
        EXPECT_EQ(KQ_PROTECTED, type.Get().lVal);
        return value.Get().dblVal;
    }

    ComPtr<IKqMetaBlockNative> block_;
    ComPtr<IKqDescriptorNative> info_;
    ComPtr<IDispatch> info_dispatch_;
};

TEST_F(MetaBlockTest, CreateMetaStorageNormalizesTheExtentAndUpdatePublishesIt) {
    VARIANT_BOOL empty = VARIANT_FALSE;
    ASSERT_EQ(S_OK, block_->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty);
    EXPECT_EQ(E_POINTER, block_->IsEmpty(nullptr));
    EXPECT_EQ(S_OK, block_->Update()) << "nothing to publish";
    EXPECT_EQ(-12345, Crop(L"CropMinX"));

    // Right and bottom are smaller than left and top. The block has to sort each pair, so that
    // {100, 50, 0, 0} is published as 0 to 100 across and 0 to 50 down.
    RECT extent{100, 50, 0, 0};
    ASSERT_EQ(S_OK, block_->CreateMetaStorage(16, &extent, MM_ANISOTROPIC, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block_->Update());
    EXPECT_EQ(0, Crop(L"CropMinX"));
    EXPECT_EQ(100, Crop(L"CropMaxX"));
    EXPECT_EQ(0, Crop(L"CropMinY"));
    EXPECT_EQ(50, Crop(L"CropMaxY"));
    ASSERT_EQ(S_OK, block_->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_FALSE, empty);

    // Arguments that must be refused before anything is changed. The storage made above has
    // CropMaxX 100, and the loop reads it again after every refusal to show that the old extent is
    // still published.
    struct Case {
        const char* label;
        long size;
        RECT* rect;
        long mode;
        HRESULT hr;
    } cases[] = {
        {"mode 9", 16, &extent, 9, E_INVALIDARG},
        {"mode 0", 16, &extent, 0, E_INVALIDARG},
        {"size 0", 0, &extent, MM_TEXT, E_INVALIDARG},
        {"negative size", -5, &extent, MM_TEXT, E_INVALIDARG},
        {"no rectangle", 16, nullptr, MM_TEXT, E_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.hr, block_->CreateMetaStorage(c.size, c.rect, c.mode, VARIANT_TRUE));
        EXPECT_EQ(100, Crop(L"CropMaxX")) << "nothing changes";
    }
    // A successful call, unlike the refused ones, does discard the published extent. CropMaxX
    // stays missing because Update has not been called for the new storage.
    RECT other{0, 0, 10, 10};
    ASSERT_EQ(S_OK, block_->CreateMetaStorage(8, &other, MM_TEXT, VARIANT_FALSE));
    EXPECT_EQ(-12345, Crop(L"CropMaxX")) << "a new storage drops the published extent";
}

TEST_F(MetaBlockTest, AnIncompleteBlockNeitherDrawsNorSaves) {
    RECT extent{0, 0, 10, 10};
    // 25 bytes are announced. Two pieces of 10 leave room for 5, so a third piece of 10 is refused
    // with E_FAIL. The block stays incomplete, which is what the draw and the save below run into.
    ASSERT_EQ(S_OK, block_->CreateMetaStorage(25, &extent, MM_TEXT, VARIANT_TRUE));
    BYTE ten[10] = {};
    EXPECT_EQ(S_OK, block_->AppendMetaData(10, ten));
    EXPECT_EQ(S_OK, block_->AppendMetaData(10, ten));
    EXPECT_EQ(E_FAIL, block_->AppendMetaData(10, ten));
    // An empty piece or a null pointer is a harmless no-op reported as S_FALSE, not an error, even
    // when the count would still have fitted, as 5 does here.
    EXPECT_EQ(S_FALSE, block_->AppendMetaData(0, ten));
    EXPECT_EQ(S_FALSE, block_->AppendMetaData(5, nullptr));
    DrawToBytes(E_FAIL);
    auto log = std::make_shared<test::SaveLog>();
    auto sink = test::RecordingSaveSink::Create(log);
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, block_.As(&persist));
    EXPECT_EQ(E_FAIL, persist->Save(sink.Get()));
    // The save must find the block incomplete before its first sink call; otherwise the receiver
    // would be left with a half-written object.
    EXPECT_TRUE(log->lines.empty());
    auto fresh = test::Create<IKqMetaBlockNative>(CLSID_KqMetaBlock);
    EXPECT_EQ(E_FAIL, fresh->AppendMetaData(1, ten)) << "nothing announced";
}

// A WMF with extent (0, 0, 999, 499) drawn to (10, 10, 109, 59): the window takes the extent's
// inclusive size, the viewport the destination's.
TEST_F(MetaBlockTest, AWmfIsPlayedFromItsExtentIntoTheMappedDestination) {
    Fill(LineWmf(), RECT{0, 0, 999, 499}, MM_ANISOTROPIC, false);
    // Scaled by a tenth, then moved by (10, 10).
    ASSERT_EQ(S_OK, info_->Translate(KQ_POST_MULTIPLY, 10, 10, 0));
    // With KQ_POST_MULTIPLY the later call acts on a point first. The corner (999, 499) becomes
    // (99.9, 49.9) and then (109.9, 59.9), which counts as (109, 59). In the other order the
    // origin would land at (1, 1) instead of (10, 10).
    ASSERT_EQ(S_OK, info_->Scale(KQ_POST_MULTIPLY, 0.1, 0.1, 1));
    const std::vector<BYTE> bytes = DrawToBytes(S_OK);
    const auto window_ext = RecordsOf(bytes, EMR_SETWINDOWEXTEX);
    const auto viewport_ext = RecordsOf(bytes, EMR_SETVIEWPORTEXTEX);
    const auto viewport_org = RecordsOf(bytes, EMR_SETVIEWPORTORGEX);
    ASSERT_FALSE(window_ext.empty());
    ASSERT_FALSE(viewport_ext.empty());
    ASSERT_FALSE(viewport_org.empty());
    // Both sizes count the last unit too: 999 - 0 + 1 = 1000 and 499 - 0 + 1 = 500 for the window,
    // 109 - 10 + 1 = 100 and 59 - 10 + 1 = 50 for the viewport. Without the added one the scale
    // would be slightly off.
    EXPECT_EQ((std::vector<int32_t>{1000, 500}), window_ext.front());
    EXPECT_EQ((std::vector<int32_t>{100, 50}), viewport_ext.front());
    EXPECT_EQ((std::vector<int32_t>{10, 10}), viewport_org.front());
    const Lines trace = test::TraceEmfBits(bytes.data(), bytes.size());
    EXPECT_EMF_TRACE((Lines{"SAVEDC", "TEXTALIGN 0", "MAPMODE 8"}),
                     test::TraceLinesStartingWith(trace, {"SAVEDC", "TEXTALIGN", "MAPMODE"}));
    // The line keeps its own coordinates, because the scaling lies entirely in the window and
    // viewport records. RESTOREDC -1 undoes the one SAVEDC, so the caller's map mode and alignment
    // come back.
    EXPECT_EMF_TRACE((Lines{"MOVETO 0,0", "LINETO 999,499", "RESTOREDC -1"}),
                     test::TraceLinesStartingWith(trace, {"MOVETO", "LINETO", "RESTOREDC"}));
}

TEST_F(MetaBlockTest, UnderATurnedDescriptorAWmfDrawsItsRedOutlineAndAnEmfPlaysTurned) {
    ASSERT_EQ(S_OK, info_->Rotate(KQ_POST_MULTIPLY, 90, 0, 0, 1));
    // Called second, so it moves the point before the turn. (0, 0) goes to (500, 0) and then to
    // (0, -500); (100, 50) goes to (600, 50) and then to (50, -600).
    ASSERT_EQ(S_OK, info_->Translate(KQ_POST_MULTIPLY, 500, 0, 0));
    Fill(LineWmf(), RECT{0, 0, 100, 50}, MM_TEXT, false);
    // S_FALSE tells that the WMF itself was not played. MOVETO and LINETO are in the filter below
    // so that its line would show up if it had been; only the outline of the extent may appear.
    const Lines wmf = DrawToTrace(S_FALSE);
    // The corners (0,0), (0,50), (100,50), (100,0) as this descriptor maps them.
    EXPECT_EMF_TRACE((Lines{"PEN style=0 w=0 rgb=c80000", "POLYLINE16 0,-500 50,-500 50,-600 0,-600 0,-500"}),
                     test::TraceLinesStartingWith(wmf, {"PEN", "POLYLINE", "MOVETO", "LINETO"}));

    Fill(TextEmf(), RECT{0, 0, 100, 50}, MM_TEXT, true);
    const std::vector<BYTE> emf = DrawToBytes(S_OK);
    EXPECT_FALSE(RecordsOf(emf, EMR_SETWORLDTRANSFORM).empty()) << "played under a world transform";
    // Exactly one clip record is expected, holding the untransformed clip rectangle from SetUp
    // with 1 added to right and bottom. Set after the world transform, the same numbers would be
    // turned along with the picture.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{-1000, -1000, 2001, 2001}}), RecordsOf(emf, EMR_INTERSECTCLIPRECT))
        << "clipped before the turn, as the upright road is";
}

TEST_F(MetaBlockTest, AnEmfIsPlayedIntoItsDestinationUnderTheClipRectangle) {
    Fill(TextEmf(), RECT{0, 0, 100, 50}, MM_TEXT, true);
    RECT clip{0, 0, 80, 40};
    ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
    const std::vector<BYTE> bytes = DrawToBytes(S_OK);
    const auto intersect = RecordsOf(bytes, EMR_INTERSECTCLIPRECT);
    ASSERT_FALSE(intersect.empty());
    // DrawInfo's rectangle includes its right and bottom edges while IntersectClipRect leaves them
    // out, so 80 and 40 are passed on as 81 and 41.
    EXPECT_EQ((std::vector<int32_t>{0, 0, 81, 41}), intersect.front()) << "right and bottom inclusive";
    const Lines trace = test::TraceEmfBits(bytes.data(), bytes.size());
    const Lines texts = test::TraceLinesStartingWith(trace, {"TEXT "});
    // Both texts are expected in spite of the small clip: a clip region limits what is inked, but
    // a metafile device context still records the calls.
    ASSERT_EQ(2u, texts.size());
    EXPECT_NE(std::string::npos, texts[0].find("\"Kitchen\""));
    EXPECT_NE(std::string::npos, texts[1].find("\"Hall\""));
    RECT after{};
    ASSERT_EQ(S_OK, info_->GetClipRect(KQ_RECT_DEST, &after));
    EXPECT_EQ(80, after.right) << "DrawInfo's clip rectangles are put back after the draw";
    EXPECT_EQ(40, after.bottom);
}

TEST_F(MetaBlockTest, TheFillBackColourFillsTheMappedExtentFirst) {
    Fill(TextEmf(), RECT{0, 0, 100, 50}, MM_TEXT, true);
    ASSERT_EQ(S_OK, info_->Scale(KQ_POST_MULTIPLY, 2, 2, 1));
    Put(info_.Get(), L"FillBackColor", UniqueVariant::FromLong(RGB(10, 20, 30)));
    const Lines trace = DrawToTrace(S_OK);
    // The extent 100 x 50 doubles to 200 x 100, and pen and brush both take the fill colour, 10,
    // 20, 30 being 0a, 14, 1e. SAVEDC comes first, so the pen and brush can be undone with the
    // rest of the state.
    EXPECT_EMF_TRACE((Lines{"SAVEDC", "PEN style=0 w=1 rgb=0a141e", "BRUSH style=0 rgb=0a141e hatch=0",
                            "POLYGON16 0,0 200,0 200,100 0,100"}),
                     test::TraceLinesStartingWith(trace, {"SAVEDC", "PEN", "BRUSH", "POLYGON"}));
}

TEST_F(MetaBlockTest, ABlockOnAHiddenLayerIsNotDrawn) {
    Fill(TextEmf(), RECT{0, 0, 100, 50}, MM_TEXT, true);
    auto layers = test::Create<IKqLayers>(CLSID_KqLayers);
    UniqueBstr name = UniqueBstr::Copy(L"Notes");
    // Layer 3 is added as not visible. That alone does not hide the block: it is still drawn until
    // its own LayerIndex names this layer, and then the draw reports S_FALSE.
    ASSERT_EQ(S_OK, layers->AddLayer(3, name.Get(), 0, VARIANT_FALSE));
    ComPtr<IDispatch> layers_dispatch;
    ASSERT_EQ(S_OK, layers.As(&layers_dispatch));
    Put(info_.Get(), L"Layers", UniqueVariant::FromDispatch(layers_dispatch.Get()));
    EXPECT_FALSE(test::TraceLinesStartingWith(DrawToTrace(S_OK), {"TEXT"}).empty()) << "no LayerIndex: drawn";
    Put(block_.Get(), L"LayerIndex", UniqueVariant::FromLong(3));
    EXPECT_TRUE(test::TraceLinesStartingWith(DrawToTrace(S_FALSE), {"TEXT"}).empty());
    Put(block_.Get(), L"Visible", UniqueVariant::FromBool(false));
    DrawToBytes(S_FALSE);
}

TEST_F(MetaBlockTest, ABadDrawInfoIsRefusedAndBadBytesDrawNothing) {
    Fill(TextEmf(), RECT{0, 0, 100, 50}, MM_TEXT, true);
    // This check has to come before any draw helper runs, because the helpers leave an HDC
    // attribute behind in info_.
    EXPECT_EQ(E_INVALIDARG, block_->Draw(Info())) << "no HDC";
    EXPECT_EQ(E_INVALIDARG, block_->Draw(nullptr));
    auto bag = test::Create<IDispatch>(CLSID_KqAttribute);
    EXPECT_EQ(E_INVALIDARG, block_->Draw(bag.Get())) << "no descriptor";

    // The announced size is met, so the block counts as complete, but the bytes are no metafile.
    // The draw then succeeds without playing anything, unlike the incomplete block, which fails.
    std::vector<BYTE> garbage(200, 0x41);
    Fill(garbage, RECT{0, 0, 100, 50}, MM_TEXT, true);
    EXPECT_TRUE(test::TraceLinesStartingWith(DrawToTrace(S_OK), {"TEXT", "MOVETO", "LINETO"}).empty());
    // Starts as a non-null marker, so that the null found afterwards proves the block wrote the
    // output itself.
    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(S_OK, block_->TextExtract(&text));
    EXPECT_EQ(nullptr, text);
}

TEST_F(MetaBlockTest, TextExtractionJoinsTheTextRecordsInOrder) {
    Fill(TextEmf(), RECT{0, 0, 1000, 1000}, MM_TEXT, true);
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, block_->TextExtract(&text));
    // Each text is followed by a space, the last one too, hence the trailing blank.
    EXPECT_STREQ(L"Kitchen Hall ", text);
    SysFreeString(text);
    // The rectangle starts right of and below (10, 20), where the first text stands, and contains
    // (300, 400), where the second does.
    ASSERT_EQ(S_OK, block_->TextExtractRect(250, 350, 2000, 2000, &text));
    EXPECT_STREQ(L"Hall ", text);
    SysFreeString(text);
    // No text in the rectangle is a success with a null string, so callers must allow for null
    // after S_OK.
    ASSERT_EQ(S_OK, block_->TextExtractRect(5000, 5000, 6000, 6000, &text));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(E_POINTER, block_->TextExtract(nullptr));

    Fill(LineWmf(), RECT{0, 0, 10, 10}, MM_TEXT, false);
    text = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(S_OK, block_->TextExtract(&text));
    EXPECT_EQ(nullptr, text) << "a WMF has no text here";
}

TEST_F(MetaBlockTest, TheSaveSendsTheVisibleAttributesAndTheBytesInOnePiece) {
    const std::vector<BYTE> emf = TextEmf();
    Fill(emf, RECT{100, 50, 0, 0}, MM_ISOTROPIC, true);
    ASSERT_EQ(S_OK, block_->Update());
    // Title is an ordinary attribute and is expected in the save, while Secret is put with
    // KQ_HIDDEN and must be missing from it. The protected Crop values that Update publishes are
    // sent as well.
    Put(block_.Get(), L"Title", UniqueVariant::FromString(L"Stamp"));
    Put(block_.Get(), L"Secret", UniqueVariant::FromLong(7), KQ_HIDDEN);
    auto log = std::make_shared<test::SaveLog>();
    auto sink = test::RecordingSaveSink::Create(log);
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, block_.As(&persist));
    EXPECT_EQ(S_OK, persist->Save(sink.Get()));
    char append[64];
    // The log line shows the byte count and the first four bytes. An EMF begins with its header
    // record, whose type is 1, stored as a little-endian 32-bit number.
    snprintf(append, sizeof append, "AppendMetaData %zu 01 00 00 00", emf.size());
    char create[96];
    snprintf(create, sizeof create, "CreateMetaStorage %zu (0,0,100,50) mode=7 emf", emf.size());
    // Attributes arrive in name order, then the storage is announced, then its bytes, then Finish.
    // The rectangle is the sorted one, (0,0,100,50), although Fill was given its corners swapped.
    EXPECT_EQ((Lines{"PutAttribute CropMaxX=100", "PutAttribute CropMaxY=50", "PutAttribute CropMinX=0",
                     "PutAttribute CropMinY=0", "PutAttribute Title=\"Stamp\"", create, append, "Finish"}),
              log->lines);

    log->lines.clear();
    log->finish = E_ABORT;
    EXPECT_EQ(E_ABORT, persist->Save(sink.Get())) << "Finish's result is the save's";
    log->finish = S_OK;

    // A sink call that fails ends the save with its result, and no Finish follows.
    const struct {
        const char* call;
        HRESULT hr;
        size_t calls;  // the lines logged, the failing call's included
    } failing[] = {{"CreateMetaStorage", E_OUTOFMEMORY, 6}, {"AppendMetaData", STG_E_MEDIUMFULL, 7}};
    for (const auto& f : failing) {
        SCOPED_TRACE(f.call);
        log->lines.clear();
        log->fail = {{f.call, f.hr}};
        EXPECT_EQ(f.hr, persist->Save(sink.Get()));
        ASSERT_EQ(f.calls, log->lines.size());
        // rfind with position 0 looks only at the start of the line, so 0 means that the line
        // begins with the failing call's name.
        EXPECT_EQ(0u, log->lines.back().rfind(f.call, 0)) << log->lines.back();
    }
    // The planned failure is taken away first, so that the S_FALSE below can only come from the
    // block being invisible. Nothing at all is sent in that case, not even Finish.
    log->fail.clear();
    Put(block_.Get(), L"Visible", UniqueVariant::FromBool(false));
    log->lines.clear();
    EXPECT_EQ(S_FALSE, persist->Save(sink.Get()));
    EXPECT_TRUE(log->lines.empty());
    // An attribute bag is a valid object but no save sink, and it is refused just as null is.
    auto bag = test::Create<IUnknown>(CLSID_KqAttribute);
    EXPECT_EQ(E_INVALIDARG, persist->Save(bag.Get()));
    EXPECT_EQ(E_INVALIDARG, persist->Save(nullptr));
}

}  // namespace

namespace {

// A container draws and saves a meta block among its children as it does any block.
TEST_F(MetaBlockTest, AContainerDrawsAndSavesItsMetaBlock) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    UniqueVariant key, type = UniqueVariant::FromLong(KQ_META_BLOCK);
    ComPtr<IDispatch> child;
    ASSERT_EQ(S_OK, node->CreateChild(key.Get(), type.Get(), VARIANT_FALSE, nullptr, &child));
    // Points the fixture's block_ at the container's child in place of the block from SetUp, so
    // that Fill and Update work on the child. TearDown releases it like any other.
    ASSERT_EQ(S_OK, child.As(&block_));
    const std::vector<BYTE> emf = TextEmf();
    Fill(emf, RECT{0, 0, 500, 500}, MM_TEXT, true);
    ASSERT_EQ(S_OK, block_->Update());

    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    Put(info_.Get(), L"HDC", HandleValue(dc));
    // Drawn through the container, not through block_, so the two texts can only appear if the
    // container passes the draw on to its child.
    ASSERT_EQ(S_OK, node->Draw(Info()));
    const std::vector<BYTE> bytes = test::EmfBits(CloseEnhMetaFile(dc));
    EXPECT_EQ(2u, test::TraceLinesStartingWith(test::TraceEmfBits(bytes.data(), bytes.size()), {"TEXT "}).size());

    auto log = std::make_shared<test::SaveLog>();
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, node.As(&persist));
    EXPECT_EQ(S_OK, persist->Save(test::RecordingSaveSink::Create(log).Get()));
    // Keeps only the lines about the child's sink and its metafile, so the attributes that the
    // container and the block send do not matter here.
    const Lines meta = [&] {
        Lines l;
        for (const std::string& line : log->lines)
            if (line.find("MetaStorage") != std::string::npos || line.find("MetaData") != std::string::npos ||
                line.find("CreateChildSink") != std::string::npos)
                l.push_back(line);
        return l;
    }();
    ASSERT_EQ(3u, meta.size());
    EXPECT_EQ("CreateChildSink 1201 0 link", meta[0]);
    // The leading blanks set the child's calls apart from the container's own line above, and the
    // order shows that the child's sink is made before it is used.
    EXPECT_EQ(0u, meta[1].rfind("  CreateMetaStorage", 0)) << meta[1];
    EXPECT_EQ(0u, meta[2].rfind("  AppendMetaData", 0)) << meta[2];
}

}  // namespace

namespace {

// The value of a result object's entry as text ("" when missing).
std::string Entry(IKqAttribute* bag, const wchar_t* name) {
    UniqueBstr key = UniqueBstr::Copy(name);
    UniqueVariant value;
    if (FAILED(bag->GetAttribute(key.Get(), nullptr, value.Receive()))) return "";
    // Uses the save log's notation, so a string comes back inside quotes and a number without
    // them. That is why the expectations below read "\"found\"" but "10".
    return test::RecordingSaveSink::Text(value.Get());
}

TEST_F(MetaBlockTest, TextSearchWalksTheMatchingRecordsOneCallAtATime) {
    Fill(TextEmf(), RECT{0, 0, 1000, 1000}, MM_TEXT, true);
    auto params = test::Create<IKqAttribute>(CLSID_KqAttribute);
    auto result = test::Create<IKqAttribute>(CLSID_KqAttribute);
    ComPtr<IDispatch> p, r;
    ASSERT_EQ(S_OK, params.As(&p));
    ASSERT_EQ(S_OK, result.As(&r));
    Put(params.Get(), L"Search", UniqueVariant::FromString(L"*"));
    // Each call finds one more record. The same result object is passed every time and gains a
    // numbered entry per hit, "1" and then "2", while MinX is overwritten with the latest hit's
    // left edge. The third call has no record left and fails.
    EXPECT_EQ(S_OK, block_->TextSearch(p.Get(), r.Get()));
    EXPECT_EQ("\"found\"", Entry(result.Get(), L"1"));
    EXPECT_EQ("10", Entry(result.Get(), L"MinX")) << "the first record's bounds";
    EXPECT_EQ(S_OK, block_->TextSearch(p.Get(), r.Get()));
    EXPECT_EQ("\"found\"", Entry(result.Get(), L"2"));
    EXPECT_EQ("300", Entry(result.Get(), L"MinX"));
    EXPECT_EQ(E_FAIL, block_->TextSearch(p.Get(), r.Get())) << "no hit left";

    // A plain pattern may match part of a text, so "itch" hits "Kitchen". A pattern with wildcards
    // must cover the whole text: "h?l" is three characters and misses "Hall", "h?ll" fits it.
    // MatchWord rules out "hal" because it is only part of a word.
    struct Case {
        const char* label;
        const wchar_t* pattern;
        bool match_case;
        bool match_word;
        HRESULT hr;
    } cases[] = {
        {"part of a text", L"itch", false, false, S_OK},
        {"folded", L"HALL", false, false, S_OK},
        {"case kept", L"hall", true, false, E_FAIL},
        {"a wildcard matches whole texts only", L"h?l", false, false, E_FAIL},
        {"a wildcard matching a whole text", L"h?ll", false, false, S_OK},
        {"a word", L"hal", false, true, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new result object for each case lets its search start from the first record, whatever
        // earlier cases have found.
        auto fresh = test::Create<IDispatch>(CLSID_KqAttribute);
        Put(params.Get(), L"Search", UniqueVariant::FromString(c.pattern));
        Put(params.Get(), L"MatchCase", UniqueVariant::FromBool(c.match_case));
        Put(params.Get(), L"MatchWord", UniqueVariant::FromBool(c.match_word));
        EXPECT_EQ(c.hr, block_->TextSearch(p.Get(), fresh.Get()));
    }
    EXPECT_EQ(E_POINTER, block_->TextSearch(p.Get(), nullptr));

    Fill(LineWmf(), RECT{0, 0, 10, 10}, MM_TEXT, false);
    auto fresh = test::Create<IDispatch>(CLSID_KqAttribute);
    // The last case left the pattern "hal" and MatchWord set. Going back to "*" with both options
    // off matches any text, so the failure below is due to the WMF alone.
    Put(params.Get(), L"Search", UniqueVariant::FromString(L"*"));
    Put(params.Get(), L"MatchCase", UniqueVariant::FromBool(false));
    Put(params.Get(), L"MatchWord", UniqueVariant::FromBool(false));
    EXPECT_EQ(E_FAIL, block_->TextSearch(p.Get(), fresh.Get())) << "a WMF is not searched";
}

// Curves, a polygon, a line and a text, then a red rectangle over most of them, to be mapped far
// beyond the page.
std::vector<BYTE> ShapesEmf() {
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    Ellipse(dc, 0, 0, 100, 100);
    RoundRect(dc, 0, 0, 100, 100, 50, 50);
    Arc(dc, 0, 0, 100, 100, 0, 0, 100, 100);
    const POINT bezier[] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    PolyBezier(dc, bezier, 4);
    const POINT triangle[] = {{0, 0}, {100, 10}, {10, 100}};
    Polygon(dc, triangle, 3);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 100, 100);
    ExtTextOutW(dc, 50, 50, 0, nullptr, L"Hall", 4, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    // Drawn last, so it covers the middle of the shapes, from 10 to 90 of about 100 units. The
    // middle pixel is therefore red if everything was played in order.
    Rectangle(dc, 10, 10, 90, 90);
    // The old brush goes back in first, because GDI does not delete an object that is still
    // selected into a device context.
    SelectObject(dc, old);
    DeleteObject(red);
    return test::EmfBits(CloseEnhMetaFile(dc));
}

// A metafile whose extent is mapped to 10^8 device units and more is clipped on the turned road
// as on the upright one, its fill-back polygon held to the device range and its curves that
// reach beyond the range left out: both roads draw at once.
TEST_F(MetaBlockTest, AnExtentFarBeyondThePageDrawsTurnedAndUprightAtOnce) {
    struct Case {
        const char* label;
        std::vector<BYTE> emf;
        COLORREF middle;
        // Beyond this size the rectangle's device corners leave the coordinate space GDI
        // documents (27 bits), and what it draws of it is its own affair: only the time is
        // checked.
        long exact_up_to;
    };
    // No shape of the first picture fills the middle, so the green fill-back polygon shows there,
    // at both sizes. The second is judged only up to 10^8, which is below 2^27 = 134217728; 10^9
    // is above it.
    const Case cases[] = {
        {"texts and a line over the fill-back colour", TextEmf(), RGB(0, 255, 0), 1000000000L},
        {"curves and polygons under a red rectangle", ShapesEmf(), RGB(255, 0, 0), 100000000L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const long size : {100000000L, 1000000000L}) {
            SCOPED_TRACE(size);
            // Centred on the origin, the extent covers the whole 200 x 200 page, turned or not. At
            // 10^9 its width of 2 * 10^9 still fits a 32-bit long, whose limit is 2147483647, so a
            // larger size could overflow.
            Fill(c.emf, RECT{-size, -size, size, size}, MM_TEXT, true);
            Put(info_.Get(), L"FillBackColor", UniqueVariant::FromLong(0x00ff00));
            for (const bool turned : {false, true}) {
                SCOPED_TRACE(turned ? "turned" : "upright");
                double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                // Rotate adds to the matrix already there and info_ lives through all the loops,
                // so each pass has to start again from the identity.
                ASSERT_EQ(S_OK, info_->SetMatrix(KQ_MATRIX_NORMAL, identity));
                if (turned) {
                    ASSERT_EQ(S_OK, info_->Rotate(KQ_POST_MULTIPLY, 30, 0, 0, 1));
                }
                const COLORREF middle = DrawFarBeyondThePage();
                if (size <= c.exact_up_to) {
                    EXPECT_EQ(c.middle, middle);
                }
            }
        }
    }
}

// The clip rectangle of DrawInfo holds on a DIB section whether it cuts into the page, covers
// it or lies beyond it, and a clip region of the caller's own still holds inside it: a block
// filling its whole extent black inks exactly the pixels inside both, played upright as an EMF
// and as a WMF.
TEST_F(MetaBlockTest, ClipsToDrawInfoAndToTheCallersClipOnADibSection) {
    const auto black_emf = [] {
        HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        RECT all{0, 0, 200, 200};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return test::EmfBits(CloseEnhMetaFile(dc));
    };
    const auto black_wmf = [] {
        HDC dc = CreateMetaFileW(nullptr);
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        SelectObject(dc, GetStockObject(NULL_PEN));
        // With the null pen GDI fills one pixel less at the right and bottom, so 201 is needed to
        // ink 0 to 199, the same square that the EMF fills.
        Rectangle(dc, 0, 0, 201, 201);
        return test::WmfBits(CloseMetaFile(dc));
    };
    // The inked area is the overlap of both clips. In the last case 50 to 150 meets 20 to 120
    // across, giving 50 to 120, and 50 to 150 meets 30 to 90 down, giving 50 to 90: 70 x 40 = 2800
    // pixels.
    const struct Case {
        const char* what;
        RECT clip;       // DrawInfo's, right and bottom inclusive
        RECT region;     // the caller's clip region, right and bottom exclusive; empty for none
        RECT inked;      // right and bottom exclusive
    } cases[] = {
        {"inside the page", {50, 60, 149, 139}, {0, 0, 0, 0}, {50, 60, 150, 140}},
        {"the page", {0, 0, 199, 199}, {0, 0, 0, 0}, {0, 0, 200, 200}},
        {"beyond the page", {-1000, -1000, 2000, 2000}, {0, 0, 0, 0}, {0, 0, 200, 200}},
        {"the page, the caller's region inside", {0, 0, 199, 199}, {20, 30, 120, 90}, {20, 30, 120, 90}},
        {"inside the page, across the caller's region", {50, 50, 149, 149}, {20, 30, 120, 90}, {50, 50, 120, 90}},
    };
    for (const bool enhanced : {true, false}) {
        SCOPED_TRACE(enhanced ? "EMF" : "WMF");
        Fill(enhanced ? black_emf() : black_wmf(), RECT{0, 0, 199, 199}, enhanced ? MM_TEXT : MM_ANISOTROPIC, enhanced);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // A new probe for each case, so that neither ink nor a clip region from the case
            // before carries over.
            test::PixelProbe probe(200, 200, RGB(255, 255, 255));
            RECT clip = c.clip;
            ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
            Put(info_.Get(), L"HDC", HandleValue(probe.Dc()));
            // An all-zero region stands for "none" and must be skipped: intersecting with an empty
            // rectangle would clip everything away.
            if (c.region.right > c.region.left) {
                IntersectClipRect(probe.Dc(), c.region.left, c.region.top, c.region.right, c.region.bottom);
            }
            EXPECT_EQ(S_OK, block_->Draw(Info()));
            const int area = (c.inked.right - c.inked.left) * (c.inked.bottom - c.inked.top);
            // Two counts are needed. The first shows that every pixel of the expected area is
            // black, the second that no other pixel on the page was touched.
            EXPECT_EQ(area, probe.Count(RGB(0, 0, 0), c.inked)) << probe.Picture(probe.Bounds(), RGB(255, 255, 255));
            EXPECT_EQ(area, probe.CountOther(RGB(255, 255, 255), probe.Bounds()));
        }
    }
}

}  // namespace

namespace {

// A WMF of its own window, mapped far beyond the page: its curves that reach beyond the device
// range are left out and its polygons and rectangles held to it, so that it draws at once.
TEST_F(MetaBlockTest, AWmfOfItsOwnWindowMappedFarBeyondThePageDrawsAtOnce) {
    HDC dc = CreateMetaFileW(nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    // The file brings its own 100 x 100 window, so its coordinates are scaled by that window and
    // not by the extent it is announced with, unlike LineWmf, which sets none.
    SetWindowExtEx(dc, 100, 100, nullptr);
    Ellipse(dc, 0, 0, 100, 100);
    RoundRect(dc, 0, 0, 100, 100, 50, 50);
    Arc(dc, 0, 0, 100, 100, 0, 0, 100, 100);
    const POINT triangle[] = {{0, 0}, {100, 10}, {10, 100}};
    Polygon(dc, triangle, 3);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    Rectangle(dc, 10, 10, 90, 90);
    SelectObject(dc, old);
    DeleteObject(red);
    const std::vector<BYTE> wmf = test::WmfBits(CloseMetaFile(dc));
    const long size = 100000000L;
    // The 100 units spread over 2 * 10^8, so the rectangle from 10 to 90 reaches about 8 * 10^7 to
    // either side of the origin. The page lies well inside it, which makes the middle pixel red.
    Fill(wmf, RECT{-size, -size, size, size}, MM_ANISOTROPIC, false);
    EXPECT_EQ(RGB(255, 0, 0), DrawFarBeyondThePage()) << "the rectangle, held to the range, covers the page";
}

}  // namespace
