// The save of raster blocks: the calls a save filter's sink receives, the results, a sink
// that rebuilds an equal block from them, and the save of a raster block inside a container.
#include "com/unique_bstr.h"
#include "com/unique_hglobal.h"
#include "com/unique_variant.h"
#include "tests/raster/raster_images.h"
#include "tests/support/com_test.h"
#include "tests/support/recording_save_sink.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;
using test::List16;
using Bytes = std::vector<BYTE>;
using Lines = std::vector<std::string>;

// A new block has no storage yet, and saving it in that state gives S_FALSE and no calls, so tests
// that expect output create the storage first.
ComPtr<IKqRasterBlockNative> NewBlock() { return test::Create<IKqRasterBlockNative>(CLSID_KqRasterBlock); }

// The sink is handed over as a plain IUnknown. The save has to find out for itself whether the
// object is a sink it can use, which lets the tests pass null or an object of the wrong kind.
HRESULT Save(IUnknown* node, IUnknown* sink) {
    ComPtr<IKqPersistNative> persist;
    EXPECT_EQ(S_OK, node->QueryInterface(IID_PPV_ARGS(&persist)));
    return persist->Save(sink);
}

// A save filter's raster sink that fills a block of its own with every call it receives, as a
// load filter would, and answers fail_result from its fail_at-th call (1-based; 0: never).
class ForwardingSink : public IKqRasterBlockSaveSink {
public:
    // The sink holds its own reference to the target, while the test keeps another to inspect the
    // block after the save.
    explicit ForwardingSink(ComPtr<IKqRasterBlockNative> target) : target_(std::move(target)) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IKqRasterBlockSaveSink)) {
            *out = static_cast<IKqRasterBlockSaveSink*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The sink lives on the test's stack, so Release only counts and must not delete. The count
    // starts at 0, and a save that gives back each reference it took leaves it at 0 again.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }

    STDMETHOD(PutAttribute)(BSTR name, VARIANT value) override {
        // The target is called before Step runs, here and in the other forwarding methods. A call
        // chosen to fail has therefore already changed the target, and only the answer to the save
        // is replaced.
        return Step("PutAttribute", target_->PutAttribute(name, value, 0));
    }
    // There is nothing to forward: the test itself calls Update on the target once the save has
    // returned.
    STDMETHOD(Finish)() override { return Step("Finish", S_OK); }
    STDMETHOD(CreateRasterStorage)(long width, long height, long bpp, long dpi_x, long dpi_y, BSTR compression,
                                   long no_colors, long* colors) override {
        return Step("CreateRasterStorage",
                    target_->CreateRasterStorage(width, height, bpp, dpi_x, dpi_y, compression, no_colors, colors));
    }
    STDMETHOD(AddScanline1)(long type, long start, long count, long bytes_per_line, BYTE* lines) override {
        return Step("AddScanline1", target_->AddScanline1(type, start, count, bytes_per_line, lines));
    }
    // A save is expected to send its lines through AddScanline1. A call that arrives here is still
    // recorded, and its error ends up in the result of the save.
    STDMETHOD(AddScanline2)(long, long, long, long, BYTE*) override { return Step("AddScanline2", E_UNEXPECTED); }
    STDMETHOD(StartPolyClipRegion)(long point_count, long* points, long polygon_count, long* polygon_counts,
                                   long even_odd) override {
        return Step("StartPolyClipRegion",
                    target_->StartPolyClipRegion(point_count, points, polygon_count, polygon_counts, even_odd));
    }
    STDMETHOD(AppendPolyClipRegion)(long point_count, long* points, long polygon_count, long* polygon_counts,
                                    long even_odd) override {
        return Step("AppendPolyClipRegion",
                    target_->AppendPolyClipRegion(point_count, points, polygon_count, polygon_counts, even_odd));
    }

    ULONG refs = 0;
    int fail_at = 0;
    HRESULT fail_result = E_ABORT;
    // Names only, in order of arrival, including the call that was made to fail.
    Lines calls;

private:
    HRESULT Step(const char* name, HRESULT hr) {
        calls.push_back(name);
        // The name is added before the comparison, so the size is the 1-based number of the
        // current call, and a fail_at of 0 never matches.
        if (fail_at == static_cast<int>(calls.size())) return fail_result;
        return hr;
    }
    ComPtr<IKqRasterBlockNative> target_;
};

class RasterSaveTest : public ServerTest {
protected:
    void SetUp() override { log = std::make_shared<test::SaveLog>(); }
    // The temporary sink lives until the end of the full expression, so it outlasts the save. The
    // log belongs to the fixture and remains readable afterwards. Several calls in one test write
    // to the same log.
    HRESULT Record(IUnknown* node) { return Save(node, test::RecordingSaveSink::Create(log).Get()); }
    std::shared_ptr<test::SaveLog> log;
};

TEST_F(RasterSaveTest, RunStorageSavesAttributesRegionsStorageAndTheLinesWithRuns) {
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->CreateRasterStorage(10, 3, 1, 300, 200, UniqueBstr::Copy(L"G4").Get(), 0, nullptr));
    Bytes first = List16({2, 5, 0xFFFF, 7});  // bytes after the terminator travel too
    // Four values of two bytes make the 8 bytes per line. They come out unchanged as
    // 02000500ffff0700, with the 7 behind the terminator.
    ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_RLC_16, 0, 1, 8, first.data()));
    BYTE row[2] = {0x00, 0x40};
    ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_BW, 2, 1, 2, row));
    long points[] = {0, 0, 9, 0, 9, 2, 1, 1};
    // The counts split the points among the polygons: the first three form one, and the fourth
    // stands alone.
    long counts[] = {3, 1};
    ASSERT_EQ(S_OK, block->AppendPolyClipRegion(4, points, 2, counts, 0)) << "dropped by the start";
    ASSERT_EQ(S_OK, block->StartPolyClipRegion(4, points, 2, counts, 1));
    // With one polygon only the first count is read, so the same arrays serve for a region of
    // three points.
    ASSERT_EQ(S_OK, block->AppendPolyClipRegion(3, points, 1, counts, 0));
    // A hidden attribute is kept out of the save, so Secret must not show up in the log.
    ASSERT_EQ(S_OK, block->PutAttribute(UniqueBstr::Copy(L"Secret").Get(), UniqueVariant::FromLong(1).Get(),
                                        KQ_HIDDEN));
    // Update puts the values derived from the storage among the attributes, such as CropMaxX = 10
    // - 1 = 9. The DIB test below skips it, and its log has no attribute calls.
    ASSERT_EQ(S_OK, block->Update());
    EXPECT_EQ(S_OK, Record(block.Get()));
    // The order matters to a sink: attributes sorted by name, then the regions, then the storage,
    // then the lines, and Finish last. The region appended before the start is absent.
    EXPECT_EQ((Lines{
                  "PutAttribute BitsPerPixel=1",
                  "PutAttribute Compression=\"G4\"",
                  "PutAttribute CropMaxX=9",
                  "PutAttribute CropMaxY=2",
                  "PutAttribute CropMinX=0",
                  "PutAttribute CropMinY=0",
                  "PutAttribute LpiX=300",
                  "PutAttribute LpiY=200",
                  "StartPolyClipRegion 0,0,9,0,9,2,1,1 polygons=3,1 even-odd=1",
                  "AppendPolyClipRegion 0,0,9,0,9,2 polygons=3 even-odd=0",
                  "CreateRasterStorage 10x3 bpp=1 dpi=300,200 compression=\"G4\" colors=0 ",
                  "AddScanline1 type=2 line=0 n=1 02000500ffff0700",
                  "AddScanline1 type=2 line=2 n=1 09000a00ffff",
                  "Finish",
              }),
              log->lines);
}

TEST_F(RasterSaveTest, DibStorageSavesEveryRowFromTheTopWithTheColourTableInFull) {
    auto block = NewBlock();
    long colors[] = {0x010203, 0x040506, 0x070809};
    // Three colours are given, but 4 bits per pixel address 16, so the saved table is filled up
    // with zero entries.
    ASSERT_EQ(S_OK, block->CreateRasterStorage(2, 2, 4, 0, 0, nullptr, 3, colors));
    // Two pixels of 4 bits fill one byte, and each row is padded to 4 bytes. Both rows go in with
    // one call and come out as one call per row.
    BYTE rows[8] = {0x12, 0, 0, 0, 0x21, 0, 0, 0};
    ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_INDEX_4, 0, 2, 4, rows));
    EXPECT_EQ(S_OK, Record(block.Get()));
    // Each colour appears as its four bytes in memory, lowest first: 0x010203 reads 03020100.
    std::string table = "030201000605040009080700";
    for (int i = 3; i < 16; ++i) table += "00000000";
    EXPECT_EQ((Lines{
                  "CreateRasterStorage 2x2 bpp=4 dpi=0,0 compression=null colors=16 " + table,
                  "AddScanline1 type=5 line=0 n=1 12000000",
                  "AddScanline1 type=5 line=1 n=1 21000000",
                  "Finish",
              }),
              log->lines);
}

TEST_F(RasterSaveTest, InvisibleEmptyOrSinklessSavesWriteNothing) {
    auto empty = NewBlock();
    // S_FALSE is a success code, so a caller that tests only with SUCCEEDED cannot tell a skipped
    // save from a written one.
    EXPECT_EQ(S_FALSE, Record(empty.Get()));
    EXPECT_TRUE(log->lines.empty());

    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->CreateRasterStorage(4, 4, 24, 0, 0, nullptr, 0, nullptr));
    ASSERT_EQ(S_OK, block->PutAttribute(UniqueBstr::Copy(L"Visible").Get(), UniqueVariant::FromBool(false).Get(), 0));
    EXPECT_EQ(S_FALSE, Record(block.Get()));
    EXPECT_TRUE(log->lines.empty());

    EXPECT_EQ(E_INVALIDARG, Save(block.Get(), nullptr));
    // The block is still invisible here, yet the answer is E_INVALIDARG and not S_FALSE: the sink
    // is checked before visibility.
    EXPECT_EQ(E_INVALIDARG, Save(block.Get(), block.Get())) << "a block is no sink";
}

TEST_F(RasterSaveTest, RegionsAppendedWithoutAStartAreNotSent) {
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->CreateRasterStorage(2, 1, 32, 0, 0, nullptr, 0, nullptr));
    long points[] = {0, 0, 1, 0, 1, 1};
    long counts[] = {3};
    // The append itself succeeds, but without a start there is no region to send, and the log
    // holds no region call.
    ASSERT_EQ(S_OK, block->AppendPolyClipRegion(3, points, 1, counts, 0));
    // No pixels were written, yet the DIB row is sent as 2 x 4 = 8 zero bytes. Run storage
    // differs: it leaves out lines without runs.
    EXPECT_EQ(S_OK, Record(block.Get()));
    EXPECT_EQ((Lines{
                  "CreateRasterStorage 2x1 bpp=32 dpi=0,0 compression=null colors=0 ",
                  "AddScanline1 type=8 line=0 n=1 0000000000000000",
                  "Finish",
              }),
              log->lines);
}

TEST_F(RasterSaveTest, OnlyLinesWithRunsAreSent) {
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->CreateRasterStorage(50, 100, 1, 0, 0, nullptr, 0, nullptr));
    Bytes list = List16({1, 3, 0xFFFF});
    for (long y = 0; y < 100; ++y) {
        // Two lines in each group of five get a run, which makes 2 x 20 = 40 of the 100.
        if (y % 5 < 2) {
            ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_RLC_16, y, 1, 6, list.data()));
        }
    }
    EXPECT_EQ(S_OK, Record(block.Get()));
    size_t creates = 0, lines = 0;
    for (const std::string& l : log->lines) {
        // rfind with position 0 can match only at the start of the string, so this counts the
        // lines with that prefix.
        creates += l.rfind("CreateRasterStorage", 0) == 0;
        lines += l.rfind("AddScanline1", 0) == 0;
    }
    EXPECT_EQ(1u, creates);
    EXPECT_EQ(40u, lines);
    EXPECT_EQ("Finish", log->lines.back());
}

// The block as its interfaces show it, for comparing a rebuilt block with its original.
std::string Describe(IKqRasterBlockNative* block) {
    std::string out;
    long type = -1, pitch = -1;
    if (FAILED(block->GetRasterInfo(&type, &pitch))) return "empty";
    out += "type=" + std::to_string(type) + " pitch=" + std::to_string(pitch);
    UniqueVariant crop;
    block->GetAttribute(UniqueBstr::Copy(L"CropMaxY").Get(), nullptr, crop.Ptr());
    // CropMaxY is the index of the last line, hence the + 1. It has to be there already, so Update
    // must have run on the block; without it the height is 0 and no lines are compared.
    const long height = crop.Type() == VT_R8 ? static_cast<long>(crop.Get().dblVal) + 1 : 0;
    if (type == KQ_RASTER_RLC_16) {
        for (long y = 0; y < height; ++y) {
            // The buffer starts as zeros, so bytes that the call leaves alone compare equal
            // between two blocks.
            Bytes line(64, 0);
            block->GetScanline1(type, y, 1, 64, line.data());
            // Building the string from iterators keeps zero bytes, which a C string would end at.
            out += " [" + std::string(line.begin(), line.end()) + "]";
        }
        return out;
    }
    ULONGLONG handle = 0;
    if (FAILED(block->GetDIBHandle64(&handle))) return out + " no DIB";
    // The caller owns the memory behind the handle. The lock is declared after the owner and so is
    // destroyed first, which unlocks the memory before it is freed.
    com::UniqueHGlobal owned(reinterpret_cast<HGLOBAL>(static_cast<ULONG_PTR>(handle)));
    const com::GlobalLockScope lock(owned.Get());
    const BYTE* p = static_cast<const BYTE*>(lock.Data());
    return out + " dib=" + std::string(p, p + lock.Size());
}

TEST_F(RasterSaveTest, AForwardingSinkRebuildsAnEqualBlock) {
    struct Case {
        const char* label;
        long width, height, bpp;
    } cases[] = {{"16-bit runs", 40, 12, 1}, {"8-bit DIB", 7, 5, 8}, {"24-bit DIB", 6, 4, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto original = NewBlock();
        long colors[] = {0x102030, 0x405060};
        ASSERT_EQ(S_OK, original->CreateRasterStorage(c.width, c.height, c.bpp, 96, 120,
                                                      UniqueBstr::Copy(L"Packed").Get(), 2, colors));
        for (long y = 0; y < c.height; ++y) {
            Bytes row(64);
            // Neighbouring rows and bytes differ, so swapped or shifted lines would show. The cast
            // keeps the low 8 bits: row 1, byte 2 is 37 + 22 = 59.
            for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<BYTE>(y * 37 + i * 11);
            // Bit rows are passed without padding, 40 / 8 = 5 bytes. DIB rows are rounded up to 4
            // bytes: 7 pixels of 8 bits take 8 bytes, 6 pixels of 24 bits take 20.
            const long bytes = c.bpp == 1 ? 5 : (c.width * c.bpp + 31) / 32 * 4;
            ASSERT_EQ(S_OK, original->AddScanline1(c.bpp == 1 ? KQ_RASTER_BW : KQ_RASTER_RGB, y, 1, bytes, row.data()));
        }
        long points[] = {1, 1, 5, 1, 5, 5};
        long counts[] = {3};
        ASSERT_EQ(S_OK, original->StartPolyClipRegion(3, points, 1, counts, 1));
        ASSERT_EQ(S_OK, original->PutAttribute(UniqueBstr::Copy(L"AllowRasterCompression").Get(),
                                               UniqueVariant::FromBool(true).Get(), 0));
        ASSERT_EQ(S_OK, original->Update());

        auto copy = NewBlock();
        ForwardingSink sink(copy);
        EXPECT_EQ(S_OK, Save(original.Get(), &sink));
        EXPECT_EQ("Finish", sink.calls.back());
        // The copy needs its own Update, since Describe reads the height from an attribute and
        // Finish passes nothing on to the block.
        ASSERT_EQ(S_OK, copy->Update());
        EXPECT_EQ(Describe(original.Get()), Describe(copy.Get()));
        UniqueBstr name = UniqueBstr::Copy(L"SetClipExtents");
        for (auto* b : {original.Get(), copy.Get()}) {
            // Describe does not cover the regions, so they are compared through the extents that
            // Update computes from them once this attribute is set.
            ASSERT_EQ(S_OK, b->PutAttribute(name.Get(), UniqueVariant::FromBool(true).Get(), 0));
            ASSERT_EQ(S_OK, b->Update());
        }
        UniqueVariant a, b;
        EXPECT_EQ(S_OK, original->GetAttribute(UniqueBstr::Copy(L"ClipMaxX").Get(), nullptr, a.Ptr()));
        EXPECT_EQ(S_OK, copy->GetAttribute(UniqueBstr::Copy(L"ClipMaxX").Get(), nullptr, b.Ptr()));
        // 5 is the largest x among the region's points. The region reached the copy before its
        // storage was created, so this also shows that CreateRasterStorage keeps it.
        EXPECT_EQ(5.0, b.Get().dblVal);
        EXPECT_EQ(0u, sink.refs);
    }
}

TEST_F(RasterSaveTest, AFailingRegionStorageOrLineCallEndsTheSaveWithItsResult) {
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->CreateRasterStorage(3, 3, 24, 0, 0, nullptr, 0, nullptr));
    long points[] = {0, 0, 1, 1, 2, 0};
    long counts[] = {3};
    ASSERT_EQ(S_OK, block->StartPolyClipRegion(3, points, 1, counts, 0));
    ASSERT_EQ(S_OK, block->AppendPolyClipRegion(3, points, 1, counts, 0));
    // No visible attribute: the calls are the regions, the storage, three lines, Finish.
    struct Case {
        // Call 5 is the second of three lines: neither the third line nor Finish may follow it.
        // Call 7 is Finish itself, whose failure is returned as well.
        int fail_at;
        Lines calls;
    } cases[] = {
        {1, {"StartPolyClipRegion"}},
        {2, {"StartPolyClipRegion", "AppendPolyClipRegion"}},
        {3, {"StartPolyClipRegion", "AppendPolyClipRegion", "CreateRasterStorage"}},
        {5, {"StartPolyClipRegion", "AppendPolyClipRegion", "CreateRasterStorage", "AddScanline1", "AddScanline1"}},
        {7,
         {"StartPolyClipRegion", "AppendPolyClipRegion", "CreateRasterStorage", "AddScanline1", "AddScanline1",
          "AddScanline1", "Finish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        // Each case needs a fresh target, because the sink fills it even when the save is cut
        // short.
        auto copy = NewBlock();
        ForwardingSink sink(copy);
        sink.fail_at = c.fail_at;
        // The sink's own code comes back unchanged, not turned into a general failure.
        EXPECT_EQ(E_ABORT, Save(block.Get(), &sink));
        EXPECT_EQ(c.calls, sink.calls);
    }
}

TEST_F(RasterSaveTest, AContainerSavesItsRasterChildThroughTheChildsSink) {
    auto container = test::Create<IKqContainer>(CLSID_KqContainer);
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->CreateRasterStorage(4, 1, 1, 0, 0, nullptr, 0, nullptr));
    // 0x60 is 01100000, so pixels 1 and 2 are black and the line is saved as {1, 3, terminator},
    // 01000300ffff.
    BYTE row[1] = {0x60};
    ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_BW, 0, 1, 1, row));
    ComPtr<IDispatch> child;
    ASSERT_EQ(S_OK, block.As(&child));
    ASSERT_EQ(S_OK, container->AddChild(UniqueVariant::FromString(L"Scan").Get(), child.Get(), VARIANT_FALSE, nullptr));
    EXPECT_EQ(S_OK, Record(container.Get()));
    // The indented calls went to the sink made for the child. The child's Finish comes before the
    // EndNode of the container, so nested nodes are complete before their parent closes.
    EXPECT_EQ((Lines{
                  "CreateChildSink 1202 \"Scan\" link",
                  "  CreateRasterStorage 4x1 bpp=1 dpi=0,0 compression=null colors=0 ",
                  "  AddScanline1 type=2 line=0 n=1 01000300ffff",
                  "  Finish",
                  "EndNode",
              }),
              log->lines);
    EXPECT_EQ(S_OK, container->RemoveAllChildren());
}

}  // namespace
