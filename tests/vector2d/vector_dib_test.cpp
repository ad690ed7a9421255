// VR_DIB records: every output choice through metafile traces, what a metafile cannot show by
// pixels, packed entries, malformed headers and entries, and RotateDib bit by bit. No GDI object
// may be left over after any draw.
#include "vector2d/vector_dib.h"

#include "core/dib.h"
#include "core/lzf.h"
#include "tests/support/com_test.h"
#include "tests/support/dib_builder.h"
#include "tests/support/emf_trace.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/pixel_probe.h"
#include "vector2d/vector_block.h"

#include "com/unique_bstr.h"
#include "com/unique_variant.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using test::DibBuilder;
using test::Quad;

// Draws DIB records with DrawDibRecord and compares either the GDI calls, as lines of a metafile
// trace, or the pixels left in a probe. DibTable owns the stored pictures, while DibRecordTest
// keeps the descriptor, clip box and drawing state and bundles them all in Context for each draw.
// Place has to come before Context, because it creates the descriptor and finds out whether the
// rotated path applies. The RotateDib tests call that function directly and read its output back
// through Pixels, and the last test goes through a block's own Draw.
constexpr DWORD kSrcCopy = SRCCOPY;

const RGBQUAD kRed = Quad(0xFF, 0, 0);
const RGBQUAD kBlue = Quad(0, 0, 0xFF);
const RGBQUAD kWhite = Quad(0xFF, 0xFF, 0xFF);
const RGBQUAD kBlack = Quad(0, 0, 0);
const RGBQUAD kGreen = Quad(0, 0xFF, 0);

// A DIB table whose entries own their global memory, as a block's table does.
class DibTable {
public:
    DibTable() = default;
    // The destructor frees the handles, so a copied table would free each of them a second time.
    DibTable(const DibTable&) = delete;
    DibTable& operator=(const DibTable&) = delete;
    ~DibTable() {
        for (const VectorDibEntry& entry : entries_) GlobalFree(entry.Memory);
    }

    // An entry of the bytes as they are.
    int32_t Add(const std::vector<BYTE>& bytes) {
        return AddRaw(bytes, 0, 0, static_cast<int32_t>(bytes.size()));
    }
    // An entry of the LZF stream of bytes.
    int32_t AddPacked(const std::vector<BYTE>& bytes) {
        std::vector<BYTE> packed(bytes.size() + 16);
        uint32_t length = static_cast<uint32_t>(packed.size());
        EXPECT_EQ(LzfOk, LzfCompress(bytes.data(), static_cast<uint32_t>(bytes.size()), packed.data(), &length));
        packed.resize(length);
        return AddRaw(packed, 1, static_cast<int32_t>(length), static_cast<int32_t>(bytes.size()));
    }
    // An entry with the stored bytes and the fields as given.
    int32_t AddRaw(const std::vector<BYTE>& stored, uint8_t packed, int32_t packed_size, int32_t size) {
        // GHND gives movable, zeroed memory. A movable block of 0 bytes would come back already
        // discarded, so an empty entry still gets one byte.
        HGLOBAL memory = GlobalAlloc(GHND, stored.empty() ? 1 : stored.size());
        EXPECT_NE(nullptr, memory);
        if (!stored.empty()) {
            // A movable handle is not an address: it must be locked to be written, and it is
            // unlocked again so that the lock count is back at 0 when the table frees it.
            std::memcpy(GlobalLock(memory), stored.data(), stored.size());
            GlobalUnlock(memory);
        }
        VectorDibEntry entry;
        entry.Memory = memory;
        entry.Packed = packed;
        entry.PackedSize = packed_size;
        entry.Size = size;
        entries_.push_back(entry);
        // This index is what a DibRecord names in its Index field. Entries are not removed, so it
        // stays valid as the table grows.
        return static_cast<int32_t>(entries_.size() - 1);
    }

    // The span points into the vector, so adding an entry can leave it dangling. Context takes a
    // new one for each draw.
    std::span<const VectorDibEntry> Entries() const { return entries_; }
    VectorDibEntry& Entry(int32_t index) { return entries_[static_cast<size_t>(index)]; }

private:
    std::vector<VectorDibEntry> entries_;
};

enum class Placement { Identity, Scaled, Halved, Mirrored, Rotated90, Rotated45, Projected };

class DibRecordTest : public ServerTest {
protected:
    void SetUp() override { Place(Placement::Identity); }

    // Starts from a new descriptor each time, so the transforms of one case do not pile up on
    // those of the case before. An ASSERT that fails in here leaves only this function.
    void Place(Placement placement) {
        descriptor_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_TRUE(descriptor_);
        switch (placement) {
            case Placement::Identity:
                break;
            case Placement::Scaled:
                ASSERT_EQ(S_OK, descriptor_->Scale(KQ_POST_MULTIPLY, 2, 2, 1));
                break;
            case Placement::Halved:
                ASSERT_EQ(S_OK, descriptor_->Scale(KQ_POST_MULTIPLY, 0.5, 0.5, 1));
                break;
            case Placement::Mirrored:
                ASSERT_EQ(S_OK, descriptor_->Scale(KQ_POST_MULTIPLY, -1, 1, 1));
                // The move takes effect after the mirroring, which gives x' = 100 - x: 10 lands on
                // 90. In the other order it would land on -110, outside the clip box.
                ASSERT_EQ(S_OK, descriptor_->Translate(KQ_PRE_MULTIPLY, 100, 0, 0));
                break;
            case Placement::Rotated90:
                ASSERT_EQ(S_OK, descriptor_->Rotate(KQ_PRE_MULTIPLY, 90, 0, 0, 1));
                // With the turn this gives (x, y) -> (100 + y, 50 - x), which brings the small
                // test pictures back inside the clip box; the turn alone would give them negative
                // y.
                ASSERT_EQ(S_OK, descriptor_->Translate(KQ_PRE_MULTIPLY, 100, 50, 0));
                break;
            case Placement::Rotated45:
                ASSERT_EQ(S_OK, descriptor_->Rotate(KQ_PRE_MULTIPLY, 45, 0, 0, 1));
                ASSERT_EQ(S_OK, descriptor_->Translate(KQ_PRE_MULTIPLY, 50, 30, 0));
                break;
            case Placement::Projected: {
                // A projecting matrix whose z term alone is set: the plane z = 0 maps as the
                // identity, so the rotated path draws where the plain one would.
                double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.001, 1};
                ASSERT_EQ(S_OK, descriptor_->SetMatrix(KQ_MATRIX_NORMAL, m));
                break;
            }
        }
        // The flag is asked of the finished descriptor and not derived from the placement, so it
        // follows the matrix that the draw will use. Comparing with VARIANT_FALSE matters because
        // VARIANT_TRUE is -1, not 1.
        VARIANT_BOOL rotated = VARIANT_FALSE;
        ASSERT_EQ(S_OK, descriptor_->IsRotated(&rotated));
        rotated_ = rotated != VARIANT_FALSE;
    }

    void TearDown() override {
        // The references are dropped before the base class tears down. Left to the destructor, the
        // descriptor would be released only after TearDown had finished.
        state_.Reset();
        descriptor_.Reset();
        ServerTest::TearDown();
    }

    // The context only borrows: the raw descriptor pointer, the address of state_ and the span are
    // good as long as the fixture lives and the table does not grow. Because the method is const,
    // the state is handed over as a const object.
    DibRecordContext Context(HDC dc) const {
        DibRecordContext context;
        context.Dc = dc;
        context.Descriptor = descriptor_.Get();
        context.Clip = clip_;
        context.Rotated = rotated_;
        context.State = &state_;
        context.Dibs = table_.Entries();
        return context;
    }

    // Draws a record into a metafile: the result, and the trace in *lines.
    HRESULT Record(const DibRecord& record, Lines* lines) {
        test::EmfRecorder recorder;
        EXPECT_NE(nullptr, recorder.Dc());
        // Counted once the recorder exists and compared before it finishes, so the recorder's own
        // objects cancel out and a difference comes from the draw alone.
        const long before = test::GdiObjectCount();
        const HRESULT hr = DrawDibRecord(Context(recorder.Dc()), record);
        EXPECT_EQ(before, test::GdiObjectCount()) << "GDI objects left over";
        *lines = recorder.Finish();
        return hr;
    }
    // Draws a record into a probe.
    HRESULT Paint(test::PixelProbe& probe, const DibRecord& record) {
        // The probe was made by the caller, so its bitmap and DC are in both counts.
        const long before = test::GdiObjectCount();
        const HRESULT hr = DrawDibRecord(Context(probe.Dc()), record);
        EXPECT_EQ(before, test::GdiObjectCount()) << "GDI objects left over";
        return hr;
    }

    // Sets just the three transparency fields; halftone and scaling keep their values. The
    // table-driven tests reset the state first and then call this, so that nothing is left over
    // from the previous case.
    void Transparent(COLORREF color, bool allow = true) {
        state_.TransparentColor = color;
        state_.TransparentColorSet = true;
        state_.AllowTransparentRaster = allow;
    }

    ComPtr<IKqDescriptorNative> descriptor_;
    bool rotated_ = false;
    RECT clip_{0, 0, 199, 199};
    CVectorBlockCommon state_;
    DibTable table_;
};

// Both corners belong to the picture: at identity, 10 to 41 covers 32 pixels, which is why the
// traces show 32x32 for a difference of 31. The raster operation defaults to a plain copy.
DibRecord At(double x1, double y1, double x2, double y2, int32_t index, DWORD rop = kSrcCopy) {
    DibRecord r;
    r.X1 = x1;
    r.Y1 = y1;
    r.X2 = x2;
    r.Y2 = y2;
    r.Rop = rop;
    r.Index = index;
    return r;
}

// 8 x 8 pictures of each depth, bottom-up.
std::vector<BYTE> Dib1() {
    DibBuilder b(8, 8, 1);
    b.Colors({kRed, kWhite});
    // The highest bit is the leftmost pixel, so odd rows have their left four pixels in entry 1,
    // white, and even rows their right four.
    for (LONG y = 0; y < 8; ++y) b.Bytes(y, {static_cast<BYTE>(y & 1 ? 0xF0 : 0x0F)});
    return b.Packed();
}
// ClrUsed keeps the colour table at three entries, and the trace then lists three colours. With
// biClrUsed at 0 a 4-bit DIB has a table of 16.
std::vector<BYTE> Dib4() { return DibBuilder(8, 8, 4).Colors({kRed, kWhite, kBlue}).ClrUsed(3).Packed(); }
std::vector<BYTE> Dib8() { return DibBuilder(8, 8, 8).Colors({kRed, kBlue}).ClrUsed(2).Packed(); }
std::vector<BYTE> Dib16() { return DibBuilder(8, 8, 16).Packed(); }
std::vector<BYTE> Dib24() { return DibBuilder(8, 8, 24).Packed(); }
std::vector<BYTE> Dib32() { return DibBuilder(8, 8, 32).Packed(); }

// The lines of a whole-image stretch of an 8 x 8 DIB to (10, 20), 32 x 32.
std::string Stretch(const char* rop, const char* bitmap) {
    return std::string("STRETCHDIBITS 10,20 32x32 src=0,0 8x8 rop=") + rop + " " + bitmap;
}

// These are SRCCOPY, SRCAND, SRCPAINT and SRCINVERT as the trace prints them. AND followed by
// PAINT is the transparent pair: the first pass keeps the background where the mask is white and
// blackens it elsewhere, the second adds the colours, with black where the background must stay.
constexpr const char* kCopy = "00cc0020";
constexpr const char* kAnd = "008800c6";
constexpr const char* kPaint = "00ee0086";
constexpr const char* kInvert = "00660046";

TEST_F(DibRecordTest, OutputChoices) {
    struct Case {
        const char* label;
        std::vector<BYTE> dib;
        DWORD rop;
        bool transparent;
        bool allow;
        bool halftone;
        Lines expected;
    };
    // Stretch mode 3 is COLORONCOLOR and 4 is HALFTONE. Three things switch the two-pass draw on:
    // a transparent colour, permission to use it, and a plain copy; with SRCINVERT the same DIB
    // goes out in one pass with its own colours. The 32-bit rows show the same alpha blend with
    // and without a transparent colour.
    const Case cases[] = {
        {"8 bits, opaque", Dib8(), kSrcCopy, false, true, false,
         {"STRETCHMODE 3", Stretch(kCopy, "bpp=8 colors=ff0000,0000ff")}},
        {"8 bits, halftone", Dib8(), kSrcCopy, false, true, true,
         {"STRETCHMODE 4", Stretch(kCopy, "bpp=8 colors=ff0000,0000ff")}},
        {"8 bits, raster operation", Dib8(), SRCINVERT, false, true, false,
         {"STRETCHMODE 3", Stretch(kInvert, "bpp=8 colors=ff0000,0000ff")}},
        // Transparent 1-bit: the mask pass with the white entry white, the colour pass with it
        // black.
        {"1 bit, transparent", Dib1(), kSrcCopy, true, true, false,
         {"STRETCHMODE 3", Stretch(kAnd, "bpp=1 colors=000000,ffffff"),
          Stretch(kPaint, "bpp=1 colors=ff0000,000000")}},
        {"1 bit, transparency not allowed", Dib1(), kSrcCopy, true, false, false,
         {"STRETCHMODE 3", Stretch(kCopy, "bpp=1 colors=ff0000,ffffff")}},
        {"1 bit, transparent, other raster operation", Dib1(), SRCINVERT, true, true, false,
         {"STRETCHMODE 3", Stretch(kInvert, "bpp=1 colors=ff0000,ffffff")}},
        {"4 bits, transparent", Dib4(), kSrcCopy, true, true, false,
         {"STRETCHMODE 3", Stretch(kAnd, "bpp=4 colors=000000,ffffff,000000"),
          Stretch(kPaint, "bpp=4 colors=ff0000,000000,0000ff")}},
        {"8 bits, transparent, other raster operation", Dib8(), SRCINVERT, true, true, false,
         {"STRETCHMODE 3", Stretch(kInvert, "bpp=8 colors=ff0000,0000ff")}},
        // 16 bits: the mask of the pixels that show the colour, then the pixels with those
        // set to black.
        {"16 bits, transparent", Dib16(), kSrcCopy, true, true, false,
         {"STRETCHMODE 3", Stretch(kAnd, "bpp=1 colors=000000,ffffff"), Stretch(kPaint, "bpp=16")}},
        {"16 bits, opaque", Dib16(), kSrcCopy, false, true, false, {"STRETCHMODE 3", Stretch(kCopy, "bpp=16")}},
        {"32 bits, opaque", Dib32(), kSrcCopy, false, true, false,
         {"STRETCHMODE 3", "ALPHABLEND 10,20 32x32 src=0,0 8x8 blend=01ff0000 bpp=32"}},
        {"32 bits, transparent", Dib32(), kSrcCopy, true, true, false,
         {"STRETCHMODE 3", "ALPHABLEND 10,20 32x32 src=0,0 8x8 blend=01ff0000 bpp=32"}},
        {"24 bits, opaque", Dib24(), kSrcCopy, false, true, false, {"STRETCHMODE 3", Stretch(kCopy, "bpp=24")}},
        // Stretched into a section of the destination's size first; the transparent colour is
        // TransparentColor.
        {"24 bits, transparent", Dib24(), kSrcCopy, true, true, false,
         {"STRETCHMODE 3", "TRANSPARENTBLT 10,20 32x32 src=0,0 32x32 transparent=00ff00 bpp=24"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the previous case set. Without it an opaque row would inherit the
        // transparent colour of the row before it.
        state_.Reset();
        // Green is the value that the TRANSPARENTBLT row shows as 00ff00. For the shallow DIBs it
        // is replaced next: byte 14 of the packed header is the low byte of biBitCount, and F0F0F0
        // is not in their tables, so the nearest entry, white, has to be found.
        if (c.transparent) Transparent(RGB(0, 0xFF, 0), c.allow);
        // The 1-bit and 4-bit DIBs have white as their transparent entry.
        if (c.transparent && (c.dib[14] == 1 || c.dib[14] == 4)) state_.TransparentColor = RGB(0xF0, 0xF0, 0xF0);
        state_.Halftone = c.halftone;
        // Each case adds an entry and draws by the index it got, so earlier entries stay in the
        // table and do no harm.
        const int32_t index = table_.Add(c.dib);
        Lines lines;
        EXPECT_EQ(S_OK, Record(At(10, 20, 41, 51, index, c.rop), &lines));
        EXPECT_EMF_TRACE(c.expected, lines);
    }
}


TEST_F(DibRecordTest, ShrinkingOneBitImagesToGrey) {
    // 16 x 16 pixels drawn 8 x 8: cells of 2 x 2 pixels, an 8-bit image of 8 x 8.
    DibBuilder b(16, 16, 1);
    // No ClrUsed is needed here: a 1-bit table has two entries anyway, and the unshrunk traces
    // list both.
    b.Colors({kWhite, kBlack});
    const std::vector<BYTE> dib = b.Packed();
    struct Case {
        const char* label;
        Placement placement;
        int32_t scaling;
        bool transparent;
        bool halftone;
        Lines expected;
    };
    // The halved record runs from 0 to 7.5, truncated to 7, so it covers 8 pixels. The first mode
    // line follows Halftone; the second comes with the grey image and is 3 even where the first
    // was 4. The grey path needs both the scaling mode and a real reduction: without either, the
    // 1-bit pixels go out as they are with their two colours.
    const Case cases[] = {
        {"shrunk", Placement::Halved, kRasterScaleToGray, false, false,
         {"STRETCHMODE 3", "STRETCHMODE 3", "STRETCHDIBITS 0,0 8x8 src=0,0 8x8 rop=00cc0020 bpp=8 colors=256"}},
        {"shrunk, halftone", Placement::Halved, kRasterScaleToGray, false, true,
         {"STRETCHMODE 4", "STRETCHMODE 3", "STRETCHDIBITS 0,0 8x8 src=0,0 8x8 rop=00cc0020 bpp=8 colors=256"}},
        {"shrunk, transparent", Placement::Halved, kRasterScaleToGray, true, false,
         {"STRETCHMODE 3", "STRETCHMODE 3", "STRETCHDIBITS 0,0 8x8 src=0,0 8x8 rop=008800c6 bpp=8 colors=256",
          "STRETCHDIBITS 0,0 8x8 src=0,0 8x8 rop=00ee0086 bpp=8 colors=256"}},
        {"not shrunk", Placement::Identity, kRasterScaleToGray, false, false,
         {"STRETCHMODE 3", "STRETCHDIBITS 0,0 16x16 src=0,0 16x16 rop=00cc0020 bpp=1 colors=ffffff,000000"}},
        {"another scaling mode", Placement::Halved, 1, false, false,
         {"STRETCHMODE 3", "STRETCHDIBITS 0,0 8x8 src=0,0 16x16 rop=00cc0020 bpp=1 colors=ffffff,000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Place(c.placement);
        state_.Reset();
        state_.RasterScaling = c.scaling;
        state_.Halftone = c.halftone;
        // White is an entry of the table, and making it transparent turns the single copy into an
        // AND and a PAINT pass, both with 8-bit grey images.
        if (c.transparent) Transparent(RGB(0xFF, 0xFF, 0xFF));
        const int32_t index = table_.Add(dib);
        Lines lines;
        EXPECT_EQ(S_OK, Record(At(0, 0, 15, 15, index), &lines));
        EXPECT_EMF_TRACE(c.expected, lines);
    }
}

TEST_F(DibRecordTest, Placement) {
    const int32_t index = table_.Add(Dib8());
    struct Case {
        const char* label;
        Placement placement;
        DibRecord record;
        HRESULT hr;
        Lines expected;
    };
    // The corners are transformed first and the last pixel is added after: scaled by 2, 5 to 20
    // becomes 10 to 40, which is 31 pixels and not 32. A record that covers a single pixel is
    // skipped, while 1 x 2 is drawn. The clip test includes the edge: a right side at 0 still
    // touches the box, one at -1 does not, and y = 200 is past its bottom at 199.
    const Case cases[] = {
        {"identity", Placement::Identity, At(10, 20, 41, 51, index), S_OK,
         {"STRETCHMODE 3", Stretch(kCopy, "bpp=8 colors=ff0000,0000ff")}},
        {"corners swapped", Placement::Identity, At(41, 51, 10, 20, index), S_OK,
         {"STRETCHMODE 3", Stretch(kCopy, "bpp=8 colors=ff0000,0000ff")}},
        {"scaled", Placement::Scaled, At(5, 10, 20, 25, index), S_OK,
         {"STRETCHMODE 3", "STRETCHDIBITS 10,20 31x31 src=0,0 8x8 rop=00cc0020 bpp=8 colors=ff0000,0000ff"}},
        // x' = 100 - x: from 90 down to 59, placed from 59 over the 32 pixels of the span.
        {"mirrored", Placement::Mirrored, At(10, 20, 41, 51, index), S_OK,
         {"STRETCHMODE 3", "STRETCHDIBITS 59,20 32x32 src=0,0 8x8 rop=00cc0020 bpp=8 colors=ff0000,0000ff"}},
        {"one pixel", Placement::Identity, At(5, 5, 5, 5, index), S_FALSE, {}},
        {"one pixel wide", Placement::Identity, At(5, 5, 5, 6, index), S_OK,
         {"STRETCHMODE 3", "STRETCHDIBITS 5,5 1x2 src=0,0 8x8 rop=00cc0020 bpp=8 colors=ff0000,0000ff"}},
        {"left of the clip", Placement::Identity, At(-40, 20, -1, 51, index), S_FALSE, {}},
        {"touching the clip", Placement::Identity, At(-40, 20, 0, 51, index), S_OK,
         {"STRETCHMODE 3", "STRETCHDIBITS -40,20 41x32 src=0,0 8x8 rop=00cc0020 bpp=8 colors=ff0000,0000ff"}},
        {"below the clip", Placement::Identity, At(10, 200, 41, 251, index), S_FALSE, {}},
        {"beyond the long range", Placement::Identity, At(10, 20, 3e9, 51, index), S_FALSE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Place(c.placement);
        Lines lines;
        // S_FALSE stands for a valid record with nothing to draw. Its trace lacks even the stretch
        // mode line, so the draw gives up before it touches the DC.
        EXPECT_EQ(c.hr, Record(c.record, &lines));
        EXPECT_EMF_TRACE(c.expected, lines);
    }
}

// On the rotated path the picture is first turned into a new DIB and then stretched over the
// bounding box. Size is judged after mapping: (0,0)-(1,1) spans one unit each way and is skipped,
// while (0,0)-(0,2) maps to x 100 to 102 and is drawn 3 x 1. Scaling to grey does not make an
// 8-bit image here; the 1-bit DIB keeps its depth and is stretched with mode 4.
TEST_F(DibRecordTest, RotatedAndProjected) {
    // 8 x 4 pixels; turned by 90 degrees they take 4 x 8.
    const int32_t wide8 = table_.Add(DibBuilder(8, 4, 8).Colors({kRed, kBlue}).ClrUsed(2).Packed());
    const int32_t wide1 = table_.Add(DibBuilder(8, 4, 1).Colors({kRed, kWhite}).Packed());
    const int32_t wide32 = table_.Add(DibBuilder(8, 4, 32).Packed());
    const int32_t wide24 = table_.Add(DibBuilder(8, 4, 24).Packed());
    // Colour masks are refused by RotateDib, as the Refusals test shows. The draw reports that as
    // E_FAIL, unlike the E_INVALIDARG it gives for a malformed entry.
    const int32_t fields = table_.Add(DibBuilder(8, 4, 32).Bitfields(0xFF0000, 0xFF00, 0xFF).Packed());
    struct Case {
        const char* label;
        Placement placement;
        DibRecord record;
        bool transparent;
        int32_t scaling;
        HRESULT hr;
        Lines expected;
    };
    // (x, y) -> (100 + y, 50 - x): the model box 0..31 x 0..15 maps to 100..115 x 19..50.
    const Case cases[] = {
        {"8 bits", Placement::Rotated90, At(0, 0, 31, 15, wide8), false, 0, S_OK,
         {"STRETCHMODE 3", "STRETCHDIBITS 100,19 16x32 src=0,0 4x8 rop=00cc0020 bpp=8 colors=ff0000,0000ff"}},
        {"8 bits, raster operation", Placement::Rotated90, At(0, 0, 31, 15, wide8, SRCINVERT), false, 0, S_OK,
         {"STRETCHMODE 3", "STRETCHDIBITS 100,19 16x32 src=0,0 4x8 rop=00660046 bpp=8 colors=ff0000,0000ff"}},
        {"1 bit, transparent", Placement::Rotated90, At(0, 0, 31, 15, wide1), true, 0, S_OK,
         {"STRETCHMODE 3", "STRETCHDIBITS 100,19 16x32 src=0,0 4x8 rop=008800c6 bpp=1 colors=000000,ffffff",
          "STRETCHDIBITS 100,19 16x32 src=0,0 4x8 rop=00ee0086 bpp=1 colors=ff0000,000000"}},
        {"1 bit, scaled to grey", Placement::Rotated90, At(0, 0, 31, 15, wide1), false, kRasterScaleToGray, S_OK,
         {"STRETCHMODE 4", "STRETCHDIBITS 100,19 16x32 src=0,0 4x8 rop=00cc0020 bpp=1 colors=ff0000,ffffff"}},
        {"32 bits", Placement::Rotated90, At(0, 0, 31, 15, wide32), false, 0, S_OK,
         {"STRETCHMODE 3", "ALPHABLEND 100,19 16x32 src=0,0 4x8 blend=01ff0000 bpp=32"}},
        // No transparent colour on this path: the corners are white.
        {"24 bits, transparent", Placement::Rotated90, At(0, 0, 31, 15, wide24), true, 0, S_OK,
         {"STRETCHMODE 3", "STRETCHDIBITS 100,19 16x32 src=0,0 4x8 rop=00cc0020 bpp=24"}},
        {"projected", Placement::Projected, At(10, 20, 41, 51, wide8), false, 0, S_OK,
         {"STRETCHMODE 3", "STRETCHDIBITS 10,20 32x32 src=0,0 8x4 rop=00cc0020 bpp=8 colors=ff0000,0000ff"}},
        {"under 2 pixels", Placement::Rotated90, At(0, 0, 1, 1, wide8), false, 0, S_FALSE, {}},
        {"2 pixels wide", Placement::Rotated90, At(0, 0, 0, 2, wide8), false, 0, S_OK,
         {"STRETCHMODE 3", "STRETCHDIBITS 100,50 3x1 src=0,0 4x8 rop=00cc0020 bpp=8 colors=ff0000,0000ff"}},
        {"outside the clip", Placement::Rotated90, At(0, -300, 31, -290, wide8), false, 0, S_FALSE, {}},
        {"masks are not rotated", Placement::Rotated90, At(0, 0, 31, 15, fields), false, 0, E_FAIL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Place(c.placement);
        state_.Reset();
        state_.RasterScaling = c.scaling;
        // Set for the 24-bit case too, whose trace is still a plain copy: on this path only the
        // shallow DIB turns a transparent colour into two passes.
        if (c.transparent) Transparent(RGB(0xFF, 0xFF, 0xFF));
        Lines lines;
        EXPECT_EQ(c.hr, Record(c.record, &lines));
        EXPECT_EMF_TRACE(c.expected, lines);
    }
}

TEST_F(DibRecordTest, PackedEntries) {
    // More than 102400 bytes of a plain picture: the block keeps it packed.
    DibBuilder b(400, 300, 8);
    b.Colors({kRed, kBlue}).ClrUsed(2);
    // Row 0 is the top row. Every third row is entry 1, blue: rows 0, 3 and so on up to 297, 100
    // rows in all, which the pixel count at the end relies on.
    for (LONG y = 0; y < 300; y += 3) std::memset(b.Row(y), 1, 400);
    const std::vector<BYTE> dib = b.Packed();
    CVectorBlockWriter<LongVectorCoords> block;
    ASSERT_TRUE(block.Init());
    // 10 to 409 and 20 to 319 are 400 x 300 pixels, the size of the picture, so it is drawn 1:1
    // and each source row can be found on its own line.
    ASSERT_EQ(S_OK, block.AppendDib(10, 20, 409, 319, static_cast<long>(dib.size()), dib.data(), SRCCOPY, true));
    ASSERT_EQ(1u, block.Dibs.size());
    // Makes sure that the block really packed the picture. If it had not, the rest would pass
    // without unpacking anything.
    ASSERT_EQ(1, block.Dibs[0].Packed);
    ASSERT_EQ(static_cast<int32_t>(dib.size()), block.Dibs[0].Size);

    VectorRecordReader<LongVectorCoords> reader(block.Stream);
    VectorRecordView view;
    ASSERT_TRUE(reader.Next(&view));
    ASSERT_EQ(VR_DIB, view.Opcode());
    const DibRecord record = ReadDibRecord<LongVectorCoords>(view);
    EXPECT_EQ(10, record.X1);
    EXPECT_EQ(319, record.Y2);
    EXPECT_EQ(static_cast<int32_t>(dib.size()), record.Size);
    EXPECT_EQ(0, record.Index);

    // The picture reaches x = 409 and y = 319, past the fixture's usual clip box that ends at 199.
    clip_ = RECT{0, 0, 999, 999};
    DibRecordContext context = Context(nullptr);
    // The record's index counts in the block's own table, so the fixture's empty one is replaced.
    context.Dibs = block.Dibs;
    {
        test::EmfRecorder recorder;
        context.Dc = recorder.Dc();
        const long before = test::GdiObjectCount();
        EXPECT_EQ(S_OK, DrawDibRecord(context, record));
        EXPECT_EQ(before, test::GdiObjectCount());
        EXPECT_EMF_TRACE(
            (Lines{"STRETCHMODE 3", "STRETCHDIBITS 10,20 400x300 src=0,0 400x300 rop=00cc0020 bpp=8 colors=ff0000,0000ff"}),
            recorder.Finish());
    }
    // The same rows come out as the unpacked picture's.
    test::PixelProbe probe(420, 330, RGB(0, 0xFF, 0));
    ASSERT_TRUE(probe.Ok());
    context.Dc = probe.Dc();
    EXPECT_EQ(S_OK, DrawDibRecord(context, record));
    EXPECT_EQ(RGB(0xFF, 0, 0), probe.Pixel(11, 21));
    EXPECT_EQ(RGB(0, 0, 0xFF), probe.Pixel(11, 20));
    EXPECT_EQ(RGB(0, 0, 0xFF), probe.Pixel(409, 317));
    EXPECT_EQ(RGB(0, 0xFF, 0), probe.Pixel(410, 20));
    EXPECT_EQ(100 * 400, probe.Count(RGB(0, 0, 0xFF), probe.Bounds()));
}

TEST_F(DibRecordTest, DoubleBlockRecords) {
    const std::vector<BYTE> dib = Dib8();
    CVectorBlockWriter<DoubleVectorCoords> block;
    ASSERT_TRUE(block.Init());
    // The fractions are chosen so that rounding would show: 10.75 would become 11 and 51.9 would
    // become 52, and the stretch would no longer be 32 x 32 at (10, 20).
    ASSERT_EQ(S_OK, block.AppendDib(10.75, 20.5, 41.25, 51.9, static_cast<long>(dib.size()), dib.data(), SRCCOPY, true));
    VectorRecordReader<DoubleVectorCoords> reader(block.Stream);
    VectorRecordView view;
    ASSERT_TRUE(reader.Next(&view));
    const DibRecord record = ReadDibRecord<DoubleVectorCoords>(view);
    // The record keeps the fractions. They are dropped only when the draw turns the corners into
    // device pixels.
    EXPECT_EQ(10.75, record.X1);
    EXPECT_EQ(51.9, record.Y2);
    EXPECT_EQ(static_cast<DWORD>(SRCCOPY), record.Rop);
    DibRecordContext context = Context(nullptr);
    context.Dibs = block.Dibs;
    test::EmfRecorder recorder;
    context.Dc = recorder.Dc();
    EXPECT_EQ(S_OK, DrawDibRecord(context, record));
    // Truncated: 10 .. 41 and 20 .. 51.
    EXPECT_EMF_TRACE((Lines{"STRETCHMODE 3", Stretch(kCopy, "bpp=8 colors=ff0000,0000ff")}), recorder.Finish());
}

// A header changed after building.
std::vector<BYTE> WithHeader(std::vector<BYTE> dib, void (*change)(BITMAPINFOHEADER&)) {
    // The header is copied out and back because a byte vector is no BITMAPINFOHEADER object. The
    // DIB comes in by value, so the caller's own bytes stay intact, and lambdas without captures
    // convert to the plain function pointer.
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    change(h);
    std::memcpy(dib.data(), &h, sizeof h);
    return dib;
}

TEST_F(DibRecordTest, MalformedEntriesDrawNothing) {
    const std::vector<BYTE> good = Dib8();
    std::vector<BYTE> packed(good.size() + 16);
    uint32_t packed_length = static_cast<uint32_t>(packed.size());
    ASSERT_EQ(LzfOk, LzfCompress(good.data(), static_cast<uint32_t>(good.size()), packed.data(), &packed_length));
    packed.resize(packed_length);
    const int32_t size = static_cast<int32_t>(good.size());
    const int32_t packed_size = static_cast<int32_t>(packed_length);

    struct Case {
        const char* label;
        std::vector<BYTE> stored;
        uint8_t is_packed;
        int32_t packed_size;
        int32_t size;
    };
    // Each row breaks one thing in an otherwise good entry. A height of 100000 asks for 800000
    // bytes of 8-byte rows, and 300 colours are more than 8 bits can index. The sizes beyond the
    // memory overshoot by 4096 bytes because GlobalAlloc may give a block slightly larger than
    // requested. A packed stream must unpack to exactly the stated size: one byte more or less is
    // refused.
    const Case cases[] = {
        {"shorter than a header", std::vector<BYTE>(good.begin(), good.begin() + 20), 0, 0, 20},
        {"header size beyond the buffer", WithHeader(good, [](BITMAPINFOHEADER& h) { h.biSize = 0x7FFFFFFF; }), 0, 0,
         size},
        {"7 bits per pixel", WithHeader(good, [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }), 0, 0, size},
        {"rows beyond the buffer", WithHeader(good, [](BITMAPINFOHEADER& h) { h.biHeight = 100000; }), 0, 0, size},
        {"width 0", WithHeader(good, [](BITMAPINFOHEADER& h) { h.biWidth = 0; }), 0, 0, size},
        {"height 0", WithHeader(good, [](BITMAPINFOHEADER& h) { h.biHeight = 0; }), 0, 0, size},
        {"300 colours", WithHeader(good, [](BITMAPINFOHEADER& h) { h.biClrUsed = 300; }), 0, 0, size},
        {"run-length coded", WithHeader(good, [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }), 0, 0, size},
        {"width times depth overflows", WithHeader(good, [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF; }), 0, 0,
         size},
        {"size beyond the memory", good, 0, 0, size + 4096},
        {"size 0", good, 0, 0, 0},
        {"negative size", good, 0, 0, -1},
        {"packed, size one more", packed, 1, packed_size, size + 1},
        {"packed, size one less", packed, 1, packed_size, size - 1},
        {"packed, stream cut short", packed, 1, packed_size - 3, size},
        {"packed, stream beyond the memory", packed, 1, packed_size + 4096, size},
        {"packed, stream length 0", packed, 1, 0, size},
        {"packed, not a stream", std::vector<BYTE>(64, 0xFF), 1, 64, size},
        {"packed, unpacks to a bad header",
         [&] {
             // The stream itself is sound and only the unpacked header is bad, so the header check
             // has to run on the unpacked bytes.
             const std::vector<BYTE> bad = WithHeader(good, [](BITMAPINFOHEADER& h) { h.biHeight = 100000; });
             std::vector<BYTE> out(bad.size() + 16);
             uint32_t length = static_cast<uint32_t>(out.size());
             LzfCompress(bad.data(), static_cast<uint32_t>(bad.size()), out.data(), &length);
             out.resize(length);
             return out;
         }(),
         1, -1, size},
    };
    // The plain and the rotated path must both refuse these entries, so the whole table runs
    // twice.
    for (const Placement placement : {Placement::Identity, Placement::Rotated90}) {
        Place(placement);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (placement == Placement::Identity ? "" : ", rotated"));
            // -1 in the table means the length of the stored stream, which is not known beforehand
            // for the row that packs its DIB in a lambda.
            int32_t stream_size = c.packed_size;
            if (stream_size < 0) stream_size = static_cast<int32_t>(c.stored.size());
            const int32_t index = table_.AddRaw(c.stored, c.is_packed, stream_size, c.size);
            Lines lines;
            // The refusal has to come before the first GDI call: the trace must be empty, without
            // a stretch mode line.
            EXPECT_EQ(E_INVALIDARG, Record(At(0, 0, 31, 31, index), &lines));
            EXPECT_EMF_TRACE(Lines{}, lines);
        }
    }
}

TEST_F(DibRecordTest, BadRecordsAndContexts) {
    const int32_t index = table_.Add(Dib8());
    table_.AddRaw({}, 0, 0, 40);
    table_.Entry(1).Memory = nullptr;
    Lines lines;
    // The table holds entries 0 and 1. Index 2 is one past the end, -1 is before the start, and
    // entry 1 exists but has no memory.
    EXPECT_EQ(E_INVALIDARG, Record(At(0, 0, 31, 31, 2), &lines));
    EXPECT_EQ(E_INVALIDARG, Record(At(0, 0, 31, 31, -1), &lines));
    EXPECT_EQ(E_INVALIDARG, Record(At(0, 0, 31, 31, 1), &lines));
    EXPECT_EMF_TRACE(Lines{}, lines);

    test::EmfRecorder recorder;
    // The context is built anew for each check so that exactly one pointer is null at a time. The
    // record is a good one, which leaves the null pointer as the only cause of the refusal.
    DibRecordContext context = Context(recorder.Dc());
    context.Dc = nullptr;
    EXPECT_EQ(E_INVALIDARG, DrawDibRecord(context, At(0, 0, 31, 31, index)));
    context = Context(recorder.Dc());
    context.Descriptor = nullptr;
    EXPECT_EQ(E_INVALIDARG, DrawDibRecord(context, At(0, 0, 31, 31, index)));
    context = Context(recorder.Dc());
    context.State = nullptr;
    EXPECT_EQ(E_INVALIDARG, DrawDibRecord(context, At(0, 0, 31, 31, index)));
    EXPECT_EMF_TRACE(Lines{}, recorder.Finish());
}

// --- pixels, where a metafile cannot show the result -------------------------------------------

constexpr COLORREF kPaper = RGB(0x10, 0x80, 0x20);

// 4 x 4 pixels: the left half in the first entry (or colour), the right half in the second.
std::vector<BYTE> Halves(WORD bpp, RGBQUAD left, RGBQUAD right) {
    DibBuilder b(4, 4, bpp);
    if (bpp == 1) b.Colors({left, right});
    for (LONG y = 0; y < 4; ++y) {
        // 0x30 is 0011 0000: the first pixel is the highest bit, so pixels 0 and 1 take entry 0
        // and pixels 2 and 3 take entry 1.
        if (bpp == 1) b.Bytes(y, {0x30});
        // The depth test sits in the loop condition, so the body runs for 24 bits alone. Only 1
        // and 24 bits get their halves here.
        for (LONG x = 0; bpp == 24 && x < 4; ++x) {
            const RGBQUAD& q = x < 2 ? left : right;
            b.Pixel24(y, x, q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
    }
    return b.Packed();
}

TEST_F(DibRecordTest, TransparentPixels) {
    struct Case {
        const char* label;
        std::vector<BYTE> dib;
        COLORREF transparent;
        bool allow;
        COLORREF left, right;  // as drawn
    };
    const Case cases[] = {
        // The entry nearest the colour stays transparent.
        {"1 bit, near white", Halves(1, kRed, kWhite), RGB(0xF0, 0xF8, 0xF0), true, RGB(0xFF, 0, 0), kPaper},
        {"1 bit, transparency not allowed", Halves(1, kRed, kWhite), RGB(0xF0, 0xF8, 0xF0), false, RGB(0xFF, 0, 0),
         RGB(0xFF, 0xFF, 0xFF)},
        // A 24-bit DIB leaves TransparentColor transparent, not white.
        {"24 bits, black transparent", Halves(24, kBlack, kWhite), RGB(0, 0, 0), true, kPaper, RGB(0xFF, 0xFF, 0xFF)},
        {"24 bits, white transparent", Halves(24, kBlack, kWhite), RGB(0xFF, 0xFF, 0xFF), true, RGB(0, 0, 0), kPaper},
        {"24 bits, transparency not allowed", Halves(24, kBlack, kWhite), RGB(0, 0, 0), false, RGB(0, 0, 0),
         RGB(0xFF, 0xFF, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The previous case may have set a colour or taken permission away, so the state is
        // cleared before both are set again.
        state_.Reset();
        Transparent(c.transparent, c.allow);
        const int32_t index = table_.Add(c.dib);
        test::PixelProbe probe(8, 8, kPaper);
        ASSERT_TRUE(probe.Ok());
        // Drawn 1:1 at (2, 2).
        EXPECT_EQ(S_OK, Paint(probe, At(2, 2, 5, 5, index)));
        // Each half is 2 pixels wide and 4 high. A half that should be transparent is expected to
        // show the paper, whose colour appears in none of the pictures.
        EXPECT_EQ(4 * 2, probe.Count(c.left, RECT{2, 2, 4, 6})) << probe.Picture(probe.Bounds(), kPaper);
        EXPECT_EQ(4 * 2, probe.Count(c.right, RECT{4, 2, 6, 6})) << probe.Picture(probe.Bounds(), kPaper);
        // Outside the 4 x 4 picture 64 - 16 = 48 pixels must still be paper. A transparent half
        // adds 8 paper pixels inside the picture, which are taken off first: 56 - 8 = 48.
        EXPECT_EQ(64 - 16, probe.Count(kPaper, probe.Bounds()) - (c.left == kPaper ? 8 : 0) -
                               (c.right == kPaper ? 8 : 0));
    }
}

TEST_F(DibRecordTest, AlphaPixels) {
    DibBuilder b(2, 1, 32);
    // AlphaBlend expects colours already multiplied by their alpha. All zeros is thus a fully
    // transparent pixel that leaves the paper alone, and red with alpha FF replaces it.
    b.Pixel32(0, 0, 0, 0, 0, 0).Pixel32(0, 1, 0xFF, 0, 0, 0xFF);
    const int32_t index = table_.Add(b.Packed());
    test::PixelProbe probe(4, 4, kPaper);
    ASSERT_TRUE(probe.Ok());
    EXPECT_EQ(S_OK, Paint(probe, At(0, 0, 1, 0, index)));
    EXPECT_EQ(kPaper, probe.Pixel(0, 0));
    EXPECT_EQ(RGB(0xFF, 0, 0), probe.Pixel(1, 0));
}

TEST_F(DibRecordTest, RotatedCornersAreWhite) {
    Place(Placement::Rotated45);
    DibBuilder b(20, 20, 24);
    for (LONG y = 0; y < 20; ++y) {
        for (LONG x = 0; x < 20; ++x) b.Pixel24(y, x, 0xFF, 0, 0);
    }
    const int32_t index = table_.Add(b.Packed());
    // White is made transparent on purpose: the rotated 24-bit path does not use the colour, so
    // the corners must come out white all the same and not as paper.
    Transparent(RGB(0xFF, 0xFF, 0xFF));
    test::PixelProbe probe(100, 100, kPaper);
    ASSERT_TRUE(probe.Ok());
    EXPECT_EQ(S_OK, Paint(probe, At(0, 0, 19, 19, index)));
    // The corners of the box around the turned square lie outside the picture.
    RECTD box{0, 0, 19, 19};
    // The same mapping that the draw uses gives the box, about 50 to 76.9 across and 16.6 to 43.4
    // down. The casts below drop the fractions, so the picture covers 50 to 76 and 16 to 43.
    ASSERT_EQ(S_OK, descriptor_->TransformRectD(KQ_MATRIX_NORMAL, &box));
    const LONG left = static_cast<LONG>(box.left), top = static_cast<LONG>(box.top);
    const LONG right = static_cast<LONG>(box.right), bottom = static_cast<LONG>(box.bottom);
    const std::string picture = probe.Picture(probe.Bounds(), kPaper);
    EXPECT_EQ(RGB(0xFF, 0xFF, 0xFF), probe.Pixel(left, top)) << picture;
    EXPECT_EQ(RGB(0xFF, 0xFF, 0xFF), probe.Pixel(right, top)) << picture;
    EXPECT_EQ(RGB(0xFF, 0xFF, 0xFF), probe.Pixel(left, bottom)) << picture;
    EXPECT_EQ(RGB(0xFF, 0xFF, 0xFF), probe.Pixel(right, bottom)) << picture;
    EXPECT_EQ(RGB(0xFF, 0, 0), probe.Pixel((left + right) / 2, (top + bottom) / 2)) << picture;
    // One pixel beyond the box is paper again, so the white does not spill past the last included
    // column.
    EXPECT_EQ(kPaper, probe.Pixel(left - 1, top)) << picture;
    EXPECT_EQ(kPaper, probe.Pixel(right + 1, bottom)) << picture;
}

TEST_F(DibRecordTest, MirroredPixels) {
    Place(Placement::Mirrored);
    const int32_t index = table_.Add(Halves(24, kRed, kBlue));
    test::PixelProbe probe(100, 8, kPaper);
    ASSERT_TRUE(probe.Ok());
    // x' = 100 - x: model 4 .. 11 maps to 96 .. 89; drawn unmirrored over 89 .. 96.
    EXPECT_EQ(S_OK, Paint(probe, At(4, 2, 11, 5, index)));
    EXPECT_EQ(kPaper, probe.Pixel(88, 2));
    // Four source columns are stretched over 8 pixels, two for each. Red, the left half of the
    // source, fills 89 to 92 and is still on the left: a mirrored placement moves the rectangle
    // and does not flip the picture.
    EXPECT_EQ(RGB(0xFF, 0, 0), probe.Pixel(89, 2));
    EXPECT_EQ(RGB(0xFF, 0, 0), probe.Pixel(92, 5));
    EXPECT_EQ(RGB(0, 0, 0xFF), probe.Pixel(93, 2));
    EXPECT_EQ(RGB(0, 0, 0xFF), probe.Pixel(96, 5));
    EXPECT_EQ(kPaper, probe.Pixel(97, 2));
    // 8 pixels across and 4 down, all of them red or blue.
    EXPECT_EQ(32, probe.CountOther(kPaper, probe.Bounds()));
}

// --- RotateDib ----------------------------------------------------------------------------------

// The pixels of a packed DIB from the top row, as hex numbers per pixel.
std::string Pixels(const std::vector<BYTE>& dib) {
    DibLayout layout;
    // The text matches no expected picture, so output that is not a valid packed DIB fails the
    // comparison instead of being read out of bounds.
    if (FAILED(CheckPackedDib(dib.data(), dib.size(), &layout))) return "bad DIB";
    std::string out;
    char text[12];
    for (LONG y = 0; y < layout.height; ++y) {
        if (y) out += " / ";
        const BYTE* row = layout.Row(y);
        for (LONG x = 0; x < layout.width; ++x) {
            uint32_t v = 0;
            switch (layout.bit_count) {
                // The leftmost pixel of a byte is its highest bit: x = 0 shifts by 7 and x = 7 by
                // 0. With 4 bits the even pixel is the upper half of the byte.
                case 1: v = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
                case 4: v = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF; break;
                case 8: v = row[x]; break;
                // The bytes go to the low end of v, which is right on a little-endian machine. A
                // 24-bit pixel fills three of them, and the fourth keeps its 0.
                default: std::memcpy(&v, row + x * (layout.bit_count / 8), layout.bit_count / 8);
            }
            std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(v));
            if (x) out += ' ';
            out += text;
        }
    }
    return out;
}

// A 3 x 3 picture with pixel values 1 .. 9 from the top left (1 bit: the parity), in a DIB of
// the depth, with 16 colour entries where it has a table: entry 5 is near white.
std::vector<BYTE> Numbered(WORD bpp, bool top_down = false) {
    DibBuilder b(3, 3, bpp, top_down);
    // Entry 1 is white, so in the 1-bit picture the odd numbers are white and a white background
    // reads as 1 too.
    if (bpp == 1) b.Colors({kBlack, kWhite});
    if (bpp == 4 || bpp == 8) {
        b.Colors({kBlack, kBlack, kBlack, kBlack, kBlack, Quad(0xF0, 0xF0, 0xF0), kBlack, kBlack, kBlack, kBlack,
                  kBlack, kBlack, kBlack, kBlack, kBlack, kBlack})
            .ClrUsed(16);
    }
    for (LONG y = 0; y < 3; ++y) {
        BYTE* row = b.Row(y);
        for (LONG x = 0; x < 3; ++x) {
            const uint32_t n = static_cast<uint32_t>(y * 3 + x + 1);
            switch (bpp) {
                // Pixels that share a byte are merged with OR, which counts on the rows being zero
                // at the start. The parities of 1 to 9 give 1 0 1 / 0 1 0 / 1 0 1.
                case 1: row[0] |= static_cast<BYTE>((n & 1) << (7 - x)); break;
                case 4: row[x >> 1] |= static_cast<BYTE>(n << ((x & 1) ? 0 : 4)); break;
                case 8: row[x] = static_cast<BYTE>(n); break;
                default: std::memcpy(row + x * (bpp / 8), &n, bpp / 8);
            }
        }
    }
    return b.Packed();
}

TEST(RotateDib, TurnsThePicture) {
    struct Case {
        const char* label;
        WORD bpp;
        bool top_down;
        double angle;
        LONG width, height;
        const char* expected;
    };
    // At 90 degrees the bottom-left 7 moves to the top left and the 1 to the top right. On a
    // larger canvas the background is the value nearest to white: entry 5 with 4 or 8 bits, where
    // the other entries are black, entry 1 with 1 bit, and 7fff, ffffff or ffffffff without a
    // table.
    const Case cases[] = {
        {"8 bits, 0 degrees", 8, false, 0, 3, 3, "1 2 3 / 4 5 6 / 7 8 9"},
        {"8 bits, top-down, 0 degrees", 8, true, 0, 3, 3, "1 2 3 / 4 5 6 / 7 8 9"},
        // Clockwise on a device whose y grows downwards.
        {"8 bits, 90 degrees", 8, false, 90, 3, 3, "7 4 1 / 8 5 2 / 9 6 3"},
        {"8 bits, top-down, 90 degrees", 8, true, 90, 3, 3, "7 4 1 / 8 5 2 / 9 6 3"},
        {"8 bits, 180 degrees", 8, false, 180, 3, 3, "9 8 7 / 6 5 4 / 3 2 1"},
        {"8 bits, -90 degrees", 8, false, -90, 3, 3, "3 6 9 / 2 5 8 / 1 4 7"},
        {"24 bits, 90 degrees", 24, false, 90, 3, 3, "7 4 1 / 8 5 2 / 9 6 3"},
        {"32 bits, 180 degrees", 32, false, 180, 3, 3, "9 8 7 / 6 5 4 / 3 2 1"},
        {"16 bits, 90 degrees", 16, false, 90, 3, 3, "7 4 1 / 8 5 2 / 9 6 3"},
        {"4 bits, 90 degrees", 4, false, 90, 3, 3, "7 4 1 / 8 5 2 / 9 6 3"},
        {"1 bit, 90 degrees", 1, false, 90, 3, 3, "1 0 1 / 0 1 0 / 1 0 1"},
        // A larger canvas: the picture in the middle, background around it.
        {"8 bits, on 5 x 5", 8, false, 0, 5, 5, "5 5 5 5 5 / 5 1 2 3 5 / 5 4 5 6 5 / 5 7 8 9 5 / 5 5 5 5 5"},
        {"4 bits, on 5 x 3", 4, false, 0, 5, 3, "5 1 2 3 5 / 5 4 5 6 5 / 5 7 8 9 5"},
        {"1 bit, on 5 x 3", 1, false, 0, 5, 3, "1 1 0 1 1 / 1 0 1 0 1 / 1 1 0 1 1"},
        {"16 bits, on 5 x 3", 16, false, 0, 5, 3, "7fff 1 2 3 7fff / 7fff 4 5 6 7fff / 7fff 7 8 9 7fff"},
        {"24 bits, on 5 x 3", 24, false, 0, 5, 3, "ffffff 1 2 3 ffffff / ffffff 4 5 6 ffffff / ffffff 7 8 9 ffffff"},
        {"32 bits, on 5 x 3", 32, false, 0, 5, 3,
         "ffffffff 1 2 3 ffffffff / ffffffff 4 5 6 ffffffff / ffffffff 7 8 9 ffffffff"},
        {"8 bits, onto 1 x 1", 8, false, 0, 1, 1, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<BYTE> dib = Numbered(c.bpp, c.top_down);
        const test::GuardedBuffer guarded(dib);
        // The output starts with stray bytes, so a result that was appended to and not replaced
        // would fail.
        std::vector<BYTE> out{1, 2, 3};
        ASSERT_EQ(S_OK, RotateDib(guarded.Data(), guarded.Size(), c.angle, c.width, c.height, RGB(0xFF, 0xFF, 0xFF),
                                  &out));
        EXPECT_EQ(c.expected, Pixels(out));
        BITMAPINFOHEADER h;
        std::memcpy(&h, out.data(), sizeof h);
        EXPECT_EQ(c.width, h.biWidth);
        EXPECT_EQ(c.height, h.biHeight);
        // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored in 16,
        // which makes 48 for three rows.
        EXPECT_EQ(DibStride(c.width, c.bpp) * c.height, h.biSizeImage);
        // Header and colour table as the source's.
        const size_t table = c.bpp == 1 ? 8 : (c.bpp <= 8 ? 64 : 0);
        EXPECT_EQ(0, std::memcmp(dib.data() + sizeof h, out.data() + sizeof h, table));
        // Nothing may follow the rows, and nothing may lie between the header, the table and the
        // rows.
        EXPECT_EQ(sizeof h + table + h.biSizeImage, out.size());
    }
}

TEST(RotateDib, BackgroundNearestBackColor) {
    std::vector<BYTE> out;
    // Fifteen entries are equally near to black, and the expected background is 0, the first of
    // them. Both temporaries live until the call has returned, so the pointer taken from the first
    // stays valid.
    ASSERT_EQ(S_OK, RotateDib(Numbered(8).data(), Numbered(8).size(), 0, 5, 3, RGB(0, 0, 0), &out));
    EXPECT_EQ("0 1 2 3 0 / 0 4 5 6 0 / 0 7 8 9 0", Pixels(out));
}

TEST(RotateDib, Refusals) {
    const std::vector<BYTE> good = Numbered(8);
    std::vector<BYTE> v4 = Numbered(32);
    {
        // A 108-byte header: the 40 bytes, then 68 more before the rows.
        BITMAPINFOHEADER h;
        std::memcpy(&h, v4.data(), sizeof h);
        // The DIB stays consistent, with a stated header size of 108 and 68 zero bytes put in
        // after the first 40. It is refused for the kind of header alone.
        h.biSize = sizeof(BITMAPV4HEADER);
        std::memcpy(v4.data(), &h, sizeof h);
        v4.insert(v4.begin() + sizeof h, sizeof(BITMAPV4HEADER) - sizeof h, 0);
    }
    const std::vector<BYTE> fields = DibBuilder(3, 3, 32).Bitfields(0xFF0000, 0xFF00, 0xFF).Packed();
    // One byte short is enough: the last row no longer lies wholly within the buffer.
    const std::vector<BYTE> cut(good.begin(), good.end() - 1);
    struct Case {
        const char* label;
        const std::vector<BYTE>* dib;
        LONG width, height;
        HRESULT hr;
    };
    const Case cases[] = {
        {"larger header", &v4, 3, 3, E_INVALIDARG},
        {"colour masks", &fields, 3, 3, E_INVALIDARG},
        {"rows cut short", &cut, 3, 3, E_INVALIDARG},
        {"width 0", &good, 0, 3, E_INVALIDARG},
        {"height -1", &good, 3, -1, E_INVALIDARG},
        {"more than 2^31 bytes", &good, 0x7FFFFFFF, 0x7FFFFFFF, E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const test::GuardedBuffer guarded(*c.dib);
        // A refused call has to empty the output, so it starts with a byte that must be gone
        // afterwards.
        std::vector<BYTE> out{1};
        EXPECT_EQ(c.hr, RotateDib(guarded.Data(), guarded.Size(), 30, c.width, c.height, 0, &out));
        EXPECT_TRUE(out.empty());
    }
    std::vector<BYTE> out;
    // A null source and a null output are told apart from bad contents: both give E_POINTER, not
    // E_INVALIDARG.
    EXPECT_EQ(E_POINTER, RotateDib(nullptr, 0, 0, 3, 3, 0, &out));
    EXPECT_EQ(E_POINTER, RotateDib(good.data(), good.size(), 0, 3, 3, 0, nullptr));
}

// --- through the block's Draw -----------------------------------------------------------------

TEST_F(DibRecordTest, DrawnByTheBlock) {
    ComPtr<IKqVectorBlockNative> block = test::Create<IKqVectorBlockNative>(CLSID_KqVectorBlock);
    ASSERT_TRUE(block);
    std::vector<BYTE> good = Dib8();
    // Appending does not look into the header, so this DIB gets into the block and its height is
    // found out only when the block is drawn.
    std::vector<BYTE> bad = WithHeader(Dib8(), [](BITMAPINFOHEADER& h) { h.biHeight = 100000; });
    ASSERT_EQ(S_OK, block->AppendDib(10, 20, 41, 51, static_cast<long>(good.size()), good.data(), SRCCOPY));
    // A DIB that fails its check is stepped over; the records after it are drawn.
    ASSERT_EQ(S_OK, block->AppendDib(0, 0, 31, 31, static_cast<long>(bad.size()), bad.data(), SRCCOPY));
    ASSERT_EQ(S_OK, block->AppendDib(50, 60, 81, 91, static_cast<long>(good.size()), good.data(), SRCINVERT));

    RECT clip{0, 0, 199, 199};
    // Here the clip box and the DC reach the draw through the descriptor, not through a
    // DibRecordContext that the test fills in.
    ASSERT_EQ(S_OK, descriptor_->SetClipRect(KQ_RECT_DEST, &clip));
    test::EmfRecorder recorder;
    {
        ComPtr<IKqAttribute> bag;
        ASSERT_EQ(S_OK, descriptor_.As(&bag));
        com::UniqueVariant dc;
        dc.Ptr()->vt = VT_I8;
        // The DC handle travels as a 64-bit integer in the attribute named HDC, so it has to be
        // put there before Draw is called.
        dc.Ptr()->llVal = reinterpret_cast<LONGLONG>(recorder.Dc());
        const com::UniqueBstr name = com::UniqueBstr::Copy(L"HDC");
        ASSERT_EQ(S_OK, bag->PutAttribute(name.Get(), dc.Get(), 0));
    }
    ComPtr<IDispatch> info;
    ASSERT_EQ(S_OK, descriptor_.As(&info));
    const long before = test::GdiObjectCount();
    // The bad record in the middle does not change the result of Draw. That it drew nothing shows
    // in the trace below, which has lines for the first and the third record only.
    EXPECT_EQ(S_OK, block->Draw(info.Get()));
    EXPECT_EQ(before, test::GdiObjectCount()) << "GDI objects left over";
    info.Reset();
    block.Reset();
    // The filter keeps the STRETCHMODE and STRETCHDIBITS lines, so other calls that Draw may make
    // around the records do not matter. Each drawn record sets the stretch mode again, which is
    // why the line appears twice.
    EXPECT_EMF_TRACE((Lines{"STRETCHMODE 3", Stretch(kCopy, "bpp=8 colors=ff0000,0000ff"), "STRETCHMODE 3",
                            "STRETCHDIBITS 50,60 32x32 src=0,0 8x8 rop=00660046 bpp=8 colors=ff0000,0000ff"}),
                     test::TraceLinesStartingWith(recorder.Finish(), {"STRETCH"}));
}

}  // namespace
