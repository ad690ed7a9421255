// KqRasterBlock through its interfaces: identity, storage creation with refused calls leaving
// the old storage, run lists from outside, the DIB hand-over with malformed DIBs, the DIB
// handles in both widths, Update with packing, clip regions, Snap and PreRotate.
#include "raster/kq_raster_block.h"

#include "com/unique_bstr.h"
#include "com/unique_hglobal.h"
#include "com/unique_variant.h"
#include "tests/raster/raster_images.h"
#include "tests/support/block_test.h"
#include "tests/support/com_test.h"
#include "tests/support/dib_builder.h"
#include "tests/support/recording_listener.h"

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;
using test::DibBuilder;
using test::Quad;
using test::List16;
using Bytes = std::vector<BYTE>;

// Creates the block by its class identifier, so a test that uses it sees only interfaces. Tests
// that must look at the storage itself, such as whether it is packed, take NewLocalBlock instead.
ComPtr<IKqRasterBlockNative> NewBlock() { return test::Create<IKqRasterBlockNative>(CLSID_KqRasterBlock); }

// A block built in the test program, for looking at its storage.
using LocalBlock = test::LocalBlock<CKqRasterBlock, IKqRasterBlockNative>;
// Gives both the interface, as native, and the C++ object, as object. The calls go through native
// and the checks on Storage() through object, so the two must stay on the same instance.
LocalBlock NewLocalBlock() { return LocalBlock::Make(); }

// What one attribute read gave. The defaults are failure values: hr starts as E_FAIL and type as
// -1, so an attribute type that did not come back as VT_I4 can't be taken for type 0.
struct Value {
    HRESULT hr = E_FAIL;
    VARTYPE vt = VT_EMPTY;
    double number = 0;
    std::wstring text;
    LONG type = -1;
};
// Numbers, flags and text land in one struct, so a test can compare without unpacking a VARIANT. A
// VARIANT_TRUE arrives as -1, which is why flags are compared with VARIANT_TRUE and not with 1. An
// attribute that isn't there leaves number at 0, the same as a stored 0, so tests for absence look
// at hr.
Value Read(IKqRasterBlockNative* block, const wchar_t* name) {
    UniqueVariant type, v;
    Value r;
    r.hr = block->GetAttribute(UniqueBstr::Copy(name).Get(), type.Ptr(), v.Ptr());
    r.vt = v.Type();
    if (v.Type() == VT_R8) r.number = v.Get().dblVal;
    if (v.Type() == VT_I4) r.number = v.Get().lVal;
    if (v.Type() == VT_BOOL) r.number = v.Get().boolVal;
    if (v.Type() == VT_BSTR && v.Get().bstrVal) r.text = v.Get().bstrVal;
    if (type.Type() == VT_I4) r.type = type.Get().lVal;
    return r;
}

// Writes the flag with attribute type 0. The flags set here take effect at a later call:
// AllowRasterCompression and SetClipExtents are acted on by Update, Visible by Draw.
void PutBool(IKqRasterBlockNative* block, const wchar_t* name, bool value) {
    EXPECT_EQ(S_OK, block->PutAttribute(UniqueBstr::Copy(name).Get(), UniqueVariant::FromBool(value).Get(), 0));
}

// The 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). If IsEmpty returned without writing,
// the result would be false, and the checks that expect an empty block would fail instead of
// passing by luck.
bool Empty(IKqRasterBlockNative* block) {
    VARIANT_BOOL empty = 7;
    EXPECT_EQ(S_OK, block->IsEmpty(&empty));
    return empty == VARIANT_TRUE;
}

// The list of one line of 16-bit run storage.
Bytes Line16(IKqRasterBlockNative* block, long line) {
    // The filler 0xAB can't be mistaken for a terminator, so the search below ends only at one the
    // block wrote. The buffer has room for 15 runs and the terminator.
    Bytes out(64, 0xAB);
    EXPECT_EQ(S_OK, block->GetScanline1(KQ_RASTER_RLC_16, line, 1, 64, out.data()));
    // Steps by four bytes, one start and end pair, because the terminator stands where the next
    // start would be. For {2, 5, 0xFFFF} the bytes are 02 00 05 00 FF FF: n goes from 0 to 4 and
    // stops there.
    size_t n = 0;
    while (n + 2 <= out.size() && !(out[n] == 0xFF && out[n + 1] == 0xFF)) n += 4;
    // Keeps one terminator word, so {2, 5} comes back as 6 bytes and a blank line as 2. If no
    // terminator was found, n is 64 and the result grows to 66 bytes, which no list that ends
    // properly within the buffer can equal.
    out.resize(n + 2);
    return out;
}

// Every image line of DIB storage, top first.
Bytes DibLines(IKqRasterBlockNative* block) {
    // Needs an Update before it: the number of lines comes from CropMaxY, which Update publishes.
    // Without it the height reads as 0 and just one line is fetched. With CropMaxY 1 and a pitch
    // of 4 the result is 8 bytes, row padding included.
    long type = 0, pitch = 0;
    EXPECT_EQ(S_OK, block->GetRasterInfo(&type, &pitch));
    UniqueVariant crop;
    const Value height = Read(block, L"CropMaxY");
    Bytes out(static_cast<size_t>(pitch) * (static_cast<size_t>(height.number) + 1));
    EXPECT_EQ(S_OK, block->GetScanline1(type, 0, static_cast<long>(height.number) + 1, pitch, out.data()));
    return out;
}

// The bytes of a global block that a DIB handle call handed out; the block is freed.
Bytes TakeHandle(ULONGLONG handle) {
    // The owner is declared before the lock, so on return the lock is released first and the
    // memory freed after it. The bytes are copied into the result before either happens. Calling
    // this twice with one handle would free it twice.
    com::UniqueHGlobal owned(reinterpret_cast<HGLOBAL>(static_cast<ULONG_PTR>(handle)));
    const com::GlobalLockScope lock(owned.Get());
    if (!lock.Data()) return {};
    const BYTE* p = static_cast<const BYTE*>(lock.Data());
    return Bytes(p, p + lock.Size());
}

// The block is unlocked again when this returns, and the handle then belongs to whoever receives
// it; nothing here frees it. Its size is exactly that of the bytes, which lets a test pass a DIB
// that is one byte short.
HGLOBAL HandleOf(const Bytes& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    const com::GlobalLockScope lock(h);
    std::memcpy(lock.Data(), bytes.data(), bytes.size());
    return h;
}

// Sends the whole DIB as a single piece. The DIB is judged when the last byte arrives, so for a
// malformed one the failure comes from AppendDibData, while CreateDibStorage sees only a length.
// If that call refuses, nothing is appended and its code is returned.
HRESULT HandOver(IKqRasterBlockNative* block, Bytes dib) {
    const HRESULT created = block->CreateDibStorage(static_cast<long>(dib.size()));
    if (FAILED(created)) return created;
    return block->AppendDibData(static_cast<long>(dib.size()), dib.data());
}

using RasterBlockTest = ServerTest;

// Walks through a block on which no storage was ever created, to pin what each call answers in
// that state, then checks that the interfaces can be reached from one another.
TEST_F(RasterBlockTest, IsARasterBlockWithHiddenDirectionsAndNoStorage) {
    auto block = NewBlock();
    ASSERT_TRUE(block);
    const Value id = Read(block.Get(), L"ObjectID");
    EXPECT_EQ(1202, id.number);
    EXPECT_EQ(static_cast<LONG>(0x80000001), id.type);
    EXPECT_EQ(L"KqRasterBlock", Read(block.Get(), L"ObjectType").text);
    const Value x = Read(block.Get(), L"DirectionX"), y = Read(block.Get(), L"DirectionY");
    EXPECT_EQ(VARIANT_TRUE, x.number);
    EXPECT_EQ(KQ_HIDDEN, x.type);
    EXPECT_EQ(VARIANT_FALSE, y.number);
    EXPECT_EQ(KQ_HIDDEN, y.type);
    long count = -1;
    EXPECT_EQ(S_OK, block->get_AttributeCount(&count));
    EXPECT_EQ(0, count);

    EXPECT_TRUE(Empty(block.Get()));
    EXPECT_EQ(S_OK, block->IsEmpty(nullptr));
    EXPECT_EQ(S_FALSE, block->Draw(nullptr)) << "nothing to draw";
    BYTE line[4] = {};
    EXPECT_EQ(E_NOTIMPL, block->AddScanline2(KQ_RASTER_BW, 0, 1, 4, line));
    long type = 0, pitch = 0;
    EXPECT_EQ(E_FAIL, block->GetRasterInfo(&type, &pitch));
    EXPECT_EQ(E_POINTER, block->GetRasterInfo(nullptr, &pitch));
    // Reading and writing differ when there is no storage: GetScanline1 succeeds and leaves the
    // buffer alone, while AddScanline1 on the next line fails.
    EXPECT_EQ(S_OK, block->GetScanline1(KQ_RASTER_RLC_16, 0, 0, 4, line)) << "no storage: nothing written";
    EXPECT_EQ(E_FAIL, block->AddScanline1(KQ_RASTER_BW, 0, 0, 4, line));

    for (const IID* iid : {&IID_IKqRasterBlock, &IID_IKqAttribute, &IID_IKqParentCollection, &IID_IKqVisual,
                           &IID_IKqPersistNative, &IID_IConnectionPointContainer}) {
        ComPtr<IUnknown> other;
        EXPECT_EQ(S_OK, block->QueryInterface(*iid, &other));
    }
    ComPtr<IKqRasterBlock> dual;
    ASSERT_EQ(S_OK, block.As(&dual));
    VARIANT_BOOL empty = 7;
    EXPECT_EQ(S_OK, dual->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty);
    // Two references remain, those of block and dual. The ones taken in the loop were released at
    // the end of each pass, so a larger number would mean that a QueryInterface or a call leaked
    // one.
    EXPECT_REF(block.Get(), 2);
}

// Takes the path of a script client: the name is looked up first and the number found is then
// invoked. The number itself is pinned to 2 because clients may have it compiled in and would call
// something else if it moved.
TEST_F(RasterBlockTest, LateBoundClientsReachIsEmptyThroughTheTypeLibrary) {
    auto block = NewBlock();
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, block.As(&dispatch));
    LPOLESTR name = const_cast<LPOLESTR>(L"IsEmpty");
    DISPID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(2, id);
    DISPPARAMS none{};
    UniqueVariant result;
    // Passes the method and property-get flags together, as some Automation clients do when they
    // can't tell a call from a property read. Accepting only one exact flag value would break
    // them.
    ASSERT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                     &none, result.Ptr(), nullptr, nullptr));
    EXPECT_EQ(VT_BOOL, result.Type());
    EXPECT_EQ(VARIANT_TRUE, result.Get().boolVal);
}

// Pins the order of the checks in Draw with the same null argument three times. Without storage
// the answer is S_FALSE, with storage E_INVALIDARG, and once Visible is false S_FALSE again. So
// the question whether there is anything to draw comes before the look at the argument.
TEST_F(RasterBlockTest, DrawTellsNothingToDrawFromABadDrawInfo) {
    auto block = NewBlock();
    ComPtr<IKqVisual> visual;
    ASSERT_EQ(S_OK, block.As(&visual));
    EXPECT_EQ(S_FALSE, visual->Draw(nullptr));
    ASSERT_EQ(S_OK, block->CreateRasterStorage(4, 4, 1, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, visual->Draw(nullptr));
    EXPECT_EQ(E_INVALIDARG, block->Draw(nullptr));
    PutBool(block.Get(), L"Visible", false);
    EXPECT_EQ(S_FALSE, visual->Draw(nullptr));
}

// Each refused call carries other values than the stored ones, 72 dpi and G4 against 300, 150 and
// CCITT, so a creation that wrote some members before refusing would show. Unsupported depths
// answer E_FAIL, while sizes and counts out of range answer E_INVALIDARG.
TEST_F(RasterBlockTest, ARefusedCreationLeavesThePreviousStorageByteForByte) {
    auto block = NewBlock();
    long colors[] = {0x112233, 0x445566};
    ASSERT_EQ(S_OK, block->CreateRasterStorage(5, 3, 8, 300, 150, UniqueBstr::Copy(L"CCITT").Get(), 2, colors));
    // Five pixels of 8 bits take 5 bytes, padded to a pitch of 8 in this buffer. The pixel values
    // run from 1 to 15, so a shifted or swapped row can't compare equal.
    const Bytes rows = {1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10, 0, 0, 0, 11, 12, 13, 14, 15, 0, 0, 0};
    ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_INDEX_8, 0, 3, 8, const_cast<BYTE*>(rows.data())));
    struct Case {
        const char* label;
        long width, height, bpp, no_colors;
        HRESULT hr;
    } cases[] = {
        {"2 bits per pixel", 5, 3, 2, 0, E_FAIL},
        {"40 bits per pixel", 5, 3, 40, 0, E_FAIL},
        {"width 0", 0, 3, 8, 0, E_INVALIDARG},
        {"negative height", 5, -3, 8, 0, E_INVALIDARG},
        {"negative width of a 1-bit image", -5, 3, 1, 0, E_INVALIDARG},
        {"negative colour count", 5, 3, 8, -4, E_INVALIDARG},
        {"rows past 2 GB", 100000, 100000, 24, 0, E_INVALIDARG},
        {"a row of more bits than a long holds", LONG_MAX, 1, 24, 0, E_INVALIDARG},
    };
    // For the rows past 2 GB, 100000 pixels of 24 bits make 300000 bytes, and 100000 such rows
    // make 30 billion. In the last case LONG_MAX times 24 already overflows a 32-bit long while
    // the row is being measured, before the height matters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.hr, block->CreateRasterStorage(c.width, c.height, c.bpp, 72, 72, UniqueBstr::Copy(L"G4").Get(),
                                                   c.no_colors, colors));
        long type = 0, pitch = 0;
        EXPECT_EQ(S_OK, block->GetRasterInfo(&type, &pitch));
        EXPECT_EQ(KQ_RASTER_INDEX_8, type);
        EXPECT_EQ(8, pitch);
        Bytes out(24, 0xAB);
        EXPECT_EQ(S_OK, block->GetScanline1(type, 0, 3, 8, out.data()));
        EXPECT_EQ(rows, out);
    }
    // Update runs for the first time here, after the refusals. BitsPerPixel, LpiX and Compression
    // become protected once published and a later Update keeps them, so an earlier Update would
    // hide values that a refused call had left behind.
    ASSERT_EQ(S_OK, block->Update());
    EXPECT_EQ(8, Read(block.Get(), L"BitsPerPixel").number);
    EXPECT_EQ(L"CCITT", Read(block.Get(), L"Compression").text);
    EXPECT_EQ(300, Read(block.Get(), L"LpiX").number);
    EXPECT_EQ(4, Read(block.Get(), L"CropMaxX").number);
}

TEST_F(RasterBlockTest, MalformedRunListsAreRefusedAndStoreNothing) {
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->CreateRasterStorage(10, 2, 1, 0, 0, nullptr, 0, nullptr));
    Bytes good = List16({2, 5, 0xFFFF});
    ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_RLC_16, 0, 1, 6, good.data()));
    struct Case {
        const char* label;
        Bytes list;
    } cases[] = {
        {"no terminator", List16({2, 5, 7, 9})},
        {"descending", List16({7, 9, 2, 5, 0xFFFF})},
        {"past the width", List16({2, 11, 0xFFFF})},
        {"terminator past the bytes given", [] {
             // Six bytes become five, so the terminator is half there. A reader that counted words
             // without looking at the odd byte would read one byte past the buffer.
             Bytes b = List16({2, 5, 0xFFFF});
             b.pop_back();
             return b;
         }()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(E_INVALIDARG,
                  block->AddScanline1(KQ_RASTER_RLC_16, 0, 1, static_cast<long>(c.list.size()), c.list.data()));
        EXPECT_EQ(good, Line16(block.Get(), 0));
    }
    Bytes empty(6, 0xAB);
    EXPECT_EQ(S_OK, block->GetScanline1(KQ_RASTER_RLC_16, 1, 1, 6, empty.data()));
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xAB, 0xAB}), empty) << "a line without list: one terminator pair";
}

// --- the DIB hand-over ----------------------------------------------------------------------

std::vector<BYTE> WithHeader(DibBuilder d, const std::function<void(BITMAPINFOHEADER&)>& change) {
    // The builder is taken by value, so the change stays in this copy and the same base DIB can
    // serve many cases, each with one wrong field.
    change(d.Header());
    return d.Packed();
}

TEST_F(RasterBlockTest, MalformedPackedDibsAreRefusedAndTheStorageStays) {
    // The base DIBs are well formed, so each refusal is due to the one change made. The first has
    // 4 by 4 pixels: a header of 40 bytes, two colours in 8 and rows in 16. The second has rows of
    // 9 bits padded to 4 bytes, so cutting 4 bytes takes away exactly one row.
    DibBuilder eight(4, 4, 8);
    eight.ClrUsed(2).Colors({Quad(0, 0, 0), Quad(255, 255, 255)});
    DibBuilder one(9, 3, 1);
    one.Colors({Quad(255, 255, 255), Quad(0, 0, 0)});
    auto cut = [](Bytes b, size_t by) {
        b.resize(b.size() - by);
        return b;
    };
    struct Case {
        const char* label;
        Bytes dib;
    } cases[] = {
        {"shorter than a header", Bytes(39, 0)},
        {"core header", WithHeader(eight, [](auto& h) { h.biSize = 12; })},
        {"header larger than the buffer", WithHeader(eight, [](auto& h) { h.biSize = 4000; })},
        {"2 bits per pixel", WithHeader(eight, [](auto& h) { h.biBitCount = 2; })},
        {"7 bits per pixel", WithHeader(eight, [](auto& h) { h.biBitCount = 7; })},
        {"RLE8", WithHeader(eight, [](auto& h) { h.biCompression = BI_RLE8; })},
        {"bitfields at 16 bits", DibBuilder(3, 2, 16).Bitfields(0xF800, 0x7E0, 0x1F).Packed()},
        {"width 0", WithHeader(eight, [](auto& h) { h.biWidth = 0; })},
        {"height 0", WithHeader(eight, [](auto& h) { h.biHeight = 0; })},
        {"height LONG_MIN", WithHeader(eight, [](auto& h) { h.biHeight = LONG_MIN; })},
        {"257 colours", WithHeader(eight, [](auto& h) { h.biClrUsed = 257; })},
        {"colour table cut off", cut(eight.Info(), 1)},
        {"last row cut off by a byte", cut(eight.Packed(), 1)},
        {"1-bit rows cut off", cut(one.Packed(), 4)},
        {"1-bit without rows", one.Info()},
        {"rows announced beyond the address space", WithHeader(DibBuilder(1, 1, 32), [](auto& h) {
             // Arithmetic that is too narrow would let this one through. The rows need (2^31 - 1)
             // squared times 4 bytes, which is 2^64 - 2^34 + 4. Cut to 32 bits that is 4, just the
             // one pixel the buffer really holds, and as a signed 64-bit number it is negative.
             h.biWidth = 0x7FFFFFFF;
             h.biHeight = 0x7FFFFFFF;
         })},
        {"a tall top-down image in a short buffer", WithHeader(eight, [](auto& h) { h.biHeight = -400; })},
    };
    // Each DIB is tried twice: on a new block, which must stay empty, and on a block that already
    // has an image, which must keep it.
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto fresh = NewBlock();
        EXPECT_EQ(E_INVALIDARG, HandOver(fresh.Get(), c.dib));
        EXPECT_TRUE(Empty(fresh.Get()));
        // A refused DIB ends the transfer and gives up its buffer, so the sender must begin again
        // with CreateDibStorage. This is told apart from a block on which no transfer was ever
        // begun, where AppendDibData answers E_FAIL.
        EXPECT_EQ(E_OUTOFMEMORY, fresh->AppendDibData(0, c.dib.data())) << "the transfer is over";

        auto kept = NewBlock();
        ASSERT_EQ(S_OK, kept->CreateRasterStorage(3, 1, 24, 0, 0, nullptr, 0, nullptr));
        BYTE row[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        ASSERT_EQ(S_OK, kept->AddScanline1(KQ_RASTER_RGB, 0, 1, 9, row));
        EXPECT_EQ(E_INVALIDARG, HandOver(kept.Get(), c.dib));
        BYTE out[9] = {};
        EXPECT_EQ(S_OK, kept->GetScanline1(KQ_RASTER_RGB, 0, 1, 9, out));
        EXPECT_EQ(0, std::memcmp(row, out, 9));
    }
}

// The DIB has 64 bytes: a header of 40 and two rows of 12. Pieces that would go past the announced
// length are refused without ending the transfer, so the right piece can still follow; the storage
// appears only with the 64th byte.
TEST_F(RasterBlockTest, PiecesCompleteTheTransferOnTheLastByteAndNeverOverrun) {
    DibBuilder d(3, 2, 24);
    d.Pixel24(0, 0, 1, 2, 3).Pixel24(1, 2, 4, 5, 6);
    Bytes dib = d.Packed();
    const long size = static_cast<long>(dib.size());

    auto block = NewBlock();
    EXPECT_EQ(E_FAIL, block->AppendDibData(4, dib.data())) << "no transfer begun";
    EXPECT_EQ(E_INVALIDARG, block->CreateDibStorage(-1));
    ASSERT_EQ(S_OK, block->CreateDibStorage(size));
    EXPECT_EQ(E_INVALIDARG, block->AppendDibData(-1, dib.data()));
    EXPECT_EQ(E_INVALIDARG, block->AppendDibData(4, nullptr));
    EXPECT_EQ(E_FAIL, block->AppendDibData(size + 1, dib.data())) << "one byte more";
    EXPECT_EQ(S_OK, block->AppendDibData(10, dib.data()));
    EXPECT_TRUE(Empty(block.Get()));
    // Ten bytes are already in, and 10 + LONG_MAX wraps to a negative number in 32 bits, which a
    // plain test of the sum against the size would accept.
    EXPECT_EQ(E_FAIL, block->AppendDibData(LONG_MAX, dib.data() + 10)) << "no overflow in the sum";
    // 55 bytes after the first 10 would make 65, one too many. The next call sends 54 and
    // completes the 64.
    EXPECT_EQ(E_FAIL, block->AppendDibData(size - 9, dib.data() + 10));
    EXPECT_EQ(S_OK, block->AppendDibData(size - 10, dib.data() + 10));
    EXPECT_FALSE(Empty(block.Get()));
    EXPECT_EQ(E_OUTOFMEMORY, block->AppendDibData(1, dib.data()));

    long type = 0, pitch = 0;
    EXPECT_EQ(S_OK, block->GetRasterInfo(&type, &pitch));
    EXPECT_EQ(KQ_RASTER_RGB, type);
    EXPECT_EQ(12, pitch);
    BYTE top[12] = {};
    EXPECT_EQ(S_OK, block->GetScanline1(type, 0, 1, 12, top));
    // Pixels are stored as blue, green, red, so the colour 1, 2, 3 of the top left pixel begins
    // with 3 and has its red value at offset 2.
    EXPECT_EQ(3, top[0]);
    EXPECT_EQ(1, top[2]);
}

TEST_F(RasterBlockTest, MonoDibsStoreTheirDarkerColourAsBlackRuns) {
    // Runs are half open. The row 0x38 0x40 has bits 2, 3, 4 and 9 set, which gives {2, 5} and {9,
    // 10}; the clear bits of the 10 pixels give {0, 2} and {5, 9}. With red and blue, whose
    // channel sums are equal, the clear bits are stored, as they are when the first colour is
    // black.
    struct Case {
        const char* label;
        RGBQUAD first, second;
        Bytes runs;
    } cases[] = {
        {"white, black: the set bits", Quad(255, 255, 255), Quad(0, 0, 0), List16({2, 5, 9, 10, 0xFFFF})},
        {"black, white: the clear bits", Quad(0, 0, 0), Quad(255, 255, 255), List16({0, 2, 5, 9, 0xFFFF})},
        {"red, blue: not inverted", Quad(255, 0, 0), Quad(0, 0, 255), List16({0, 2, 5, 9, 0xFFFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DibBuilder d(10, 2, 1);
        d.Colors({c.first, c.second}).Bytes(0, {0x38, 0x40}).Bytes(1, {0xFF, 0xC0});
        auto block = NewBlock();
        ASSERT_EQ(S_OK, HandOver(block.Get(), d.Packed()));
        EXPECT_EQ(c.runs, Line16(block.Get(), 0));
    }
}

// Follows one top-down DIB through each way out of the block: attributes, scan lines, the DIB
// handle and the palette object. The rows differ from each other, so their order can be checked at
// each stage.
TEST_F(RasterBlockTest, HandedDibsKeepTheirResolutionColoursAndTopDownRows) {
    DibBuilder d(3, 2, 8, /*top_down=*/true);
    d.ClrUsed(3).Colors({Quad(1, 2, 3), Quad(4, 5, 6), Quad(7, 8, 9)}).Bytes(0, {0, 1, 2}).Bytes(1, {2, 2, 1});
    d.Header().biXPelsPerMeter = 2835;
    d.Header().biYPelsPerMeter = 11811;
    auto block = NewBlock();
    ASSERT_EQ(S_OK, HandOver(block.Get(), d.Packed()));
    ASSERT_EQ(S_OK, block->Update());
    // 2835 pixels per metre times 0.0254 is 72.009, and 11811 gives 299.9994. The second number
    // shows that the result is rounded, since cutting off the fraction would publish 299.
    EXPECT_EQ(72, Read(block.Get(), L"LpiX").number);
    EXPECT_EQ(300, Read(block.Get(), L"LpiY").number);
    EXPECT_EQ(L"None", Read(block.Get(), L"Compression").text);
    EXPECT_EQ(1, Read(block.Get(), L"CropMaxY").number) << "a positive height";
    EXPECT_EQ((Bytes{0, 1, 2, 0, 2, 2, 1, 0}), DibLines(block.Get()));

    ULONGLONG handle = 0;
    ASSERT_EQ(S_OK, block->GetDIBHandle64(&handle));
    const Bytes out = TakeHandle(handle);
    // The DIB that goes out has a full table of 256 colours although the one handed in had three:
    // 40 bytes of header, 1024 of colours and two rows of 4. The pixels therefore start at 1064.
    ASSERT_EQ(40u + 256 * 4 + 8, out.size());
    BITMAPINFOHEADER h;
    std::memcpy(&h, out.data(), sizeof(h));
    EXPECT_EQ(2, h.biHeight) << "stored bottom-up";
    EXPECT_EQ(256u, h.biClrUsed);
    EXPECT_EQ(8u, h.biSizeImage);
    // Entry 1 is the colour 4, 5, 6, held as blue, green, red and a zero byte.
    EXPECT_EQ(0, std::memcmp(out.data() + 40 + 4, "\x06\x05\x04\x00", 4));
    EXPECT_EQ(0, out[40 + 3 * 4]) << "entries past the colours given are zero";
    EXPECT_EQ((Bytes{2, 2, 1, 0, 0, 1, 2, 0}), Bytes(out.end() - 8, out.end()));

    UniqueVariant table;
    ASSERT_EQ(S_OK, block->GetAttribute(UniqueBstr::Copy(L"ColorTable").Get(), nullptr, table.Ptr()));
    ASSERT_EQ(VT_DISPATCH, table.Type());
    ComPtr<IKqPalette> palette;
    ASSERT_EQ(S_OK, table.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&palette)));
    long size = 0;
    EXPECT_EQ(S_OK, palette->GetSize(&size));
    // The palette object keeps the number of colours the DIB announced, unlike the handle, whose
    // table is filled up to 256. Its indexes start at 0, so colour 2 below is the last one, 7, 8,
    // 9.
    EXPECT_EQ(3, size);
    UniqueVariant red, green, blue;
    EXPECT_EQ(S_OK, palette->GetColor(2, red.Ptr(), green.Ptr(), blue.Ptr()));
    EXPECT_EQ(7, red.Get().lVal);
    EXPECT_EQ(9, blue.Get().lVal);
}

TEST_F(RasterBlockTest, PixelsOfALargerHeaderAreFoundBehindIt) {
    // A 56-byte header: the pixels lie at biSize plus the colour table, not at 40.
    DibBuilder d(2, 1, 24);
    // The 16 bytes put between header and pixels are 0xEE, so a reader that took the pixels from
    // offset 40 would return 0xEE in place of the expected colours. The header is copied out,
    // changed and copied back because the byte vector gives no promise of alignment for the
    // struct.
    d.Pixel24(0, 0, 10, 20, 30).Pixel24(0, 1, 40, 50, 60);
    Bytes plain = d.Packed();
    Bytes dib(plain.begin(), plain.begin() + 40);
    dib.insert(dib.end(), 16, 0xEE);
    dib.insert(dib.end(), plain.begin() + 40, plain.end());
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), 40);
    h.biSize = 56;
    std::memcpy(dib.data(), &h, 40);
    auto block = NewBlock();
    ASSERT_EQ(S_OK, HandOver(block.Get(), dib));
    BYTE row[8] = {};
    ASSERT_EQ(S_OK, block->GetScanline1(KQ_RASTER_RGB, 0, 1, 8, row));
    EXPECT_EQ((Bytes{30, 20, 10, 60, 50, 40, 0, 0}), Bytes(row, row + 8));
}

// --- the DIB handles ------------------------------------------------------------------------

TEST_F(RasterBlockTest, HandlesCarryTheWholeDibOutAndSameShapedPixelsIn) {
    // The handle starts with a nonzero value so that the check for 0 proves the failing call
    // cleared it. A caller that ignores the result then can't free or lock a stray value.
    auto block = NewBlock();
    ULONGLONG handle = 0xDEADBEEF;
    EXPECT_EQ(E_FAIL, block->GetDIBHandle64(&handle));
    EXPECT_EQ(0u, handle);
    EXPECT_EQ(E_POINTER, block->GetDIBHandle64(nullptr));
    ASSERT_EQ(S_OK, block->CreateRasterStorage(20, 2, 1, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(E_FAIL, block->GetDIBHandle64(&handle)) << "run storage has no DIB";

    ASSERT_EQ(S_OK, block->CreateRasterStorage(3, 2, 24, 0, 0, nullptr, 0, nullptr));
    BYTE rows[24] = {};
    // Each row is 9 bytes of pixels and 3 of padding, and all 24 bytes get different values. The
    // comparison with the packed DIB below therefore also requires the padding to come back
    // unchanged.
    for (int i = 0; i < 24; ++i) rows[i] = static_cast<BYTE>(i);
    ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_RGB, 0, 2, 12, rows));
    ASSERT_EQ(S_OK, block->GetDIBHandle64(&handle));
    const Bytes out = TakeHandle(handle);
    DibBuilder expected(3, 2, 24);
    std::memcpy(expected.Row(0), rows, 12);
    std::memcpy(expected.Row(1), rows + 12, 12);
    expected.Header().biSizeImage = 24;
    EXPECT_EQ(expected.Packed(), out);

    // In: the same shape, top-down, replaces the pixels and the block frees the handle.
    DibBuilder same(3, 2, 24, /*top_down=*/true);
    same.Pixel24(0, 0, 9, 9, 9);
    EXPECT_EQ(S_OK, block->SetDIBHandle64(reinterpret_cast<ULONG_PTR>(HandleOf(same.Packed()))));
    BYTE top[12] = {};
    ASSERT_EQ(S_OK, block->GetScanline1(KQ_RASTER_RGB, 0, 1, 12, top));
    EXPECT_EQ((Bytes{9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Bytes(top, top + 12));

    // SetDIBHandle64 replaces pixels only in a storage of the same width, height and depth; it
    // does not create another one. After each refusal the 9 written above must still be there, so
    // the DIB has to be checked before any pixel is copied.
    struct Bad {
        const char* label;
        Bytes dib;
    } bad[] = {
        {"another width", DibBuilder(4, 2, 24).Packed()},
        {"another height", DibBuilder(3, 3, 24).Packed()},
        {"another depth", DibBuilder(3, 2, 32).Packed()},
        {"rows cut off", [] {
             Bytes b = DibBuilder(3, 2, 24).Packed();
             b.resize(b.size() - 1);
             return b;
         }()},
        {"a bad header", WithHeader(DibBuilder(3, 2, 24), [](auto& h) { h.biSize = 4000; })},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.label);
        EXPECT_EQ(E_INVALIDARG, block->SetDIBHandle64(reinterpret_cast<ULONG_PTR>(HandleOf(b.dib))));
        ASSERT_EQ(S_OK, block->GetScanline1(KQ_RASTER_RGB, 0, 1, 12, top));
        EXPECT_EQ(9, top[0]);
    }
    EXPECT_EQ(E_FAIL, block->SetDIBHandle64(0));
    EXPECT_EQ(E_FAIL, block->SetDIBHandle(0));
}

// Whether a global handle fits into a long depends on where the memory lies in a 64-bit process,
// so both outcomes are accepted. Either the call refuses and clears the result, or the handle
// makes the full round trip.
TEST_F(RasterBlockTest, TheLongHandleFormsRoundTripOrRefuseHandlesBeyondThirtyTwoBits) {
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->CreateRasterStorage(2, 2, 8, 0, 0, nullptr, 0, nullptr));
    BYTE rows[8] = {1, 2, 0, 0, 3, 4, 0, 0};
    ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_INDEX_8, 0, 2, 4, rows));
    long handle = 0x5A5A;
    const HRESULT hr = block->GetDIBHandle(&handle);
    if (hr == E_FAIL) {
        EXPECT_EQ(0, handle);
        return;
    }
    ASSERT_EQ(S_OK, hr);
    // The cast through LONG_PTR extends the sign, which restores a handle whose top bit was set
    // when it was cut to a long.
    const HGLOBAL h = reinterpret_cast<HGLOBAL>(static_cast<LONG_PTR>(handle));
    ASSERT_EQ(40u + 1024 + 8, GlobalSize(h));
    {
        const com::GlobalLockScope lock(h);
        BYTE* bits = static_cast<BYTE*>(lock.Data()) + 40 + 1024;
        bits[0] = 77;  // the bottom row
    }
    EXPECT_EQ(S_OK, block->SetDIBHandle(handle));
    BYTE bottom[2] = {};
    ASSERT_EQ(S_OK, block->GetScanline1(KQ_RASTER_INDEX_8, 1, 1, 2, bottom));
    EXPECT_EQ(77, bottom[0]);
}

// --- Update ---------------------------------------------------------------------------------

TEST_F(RasterBlockTest, UpdatePublishesExtentsAndImageFactsOnceAndFiresUpdate) {
    auto block = NewBlock();
    test::RecordingListener listener;
    ASSERT_EQ(S_OK, listener.Advise(block.Get()));
    EXPECT_EQ(S_OK, block->Update());
    EXPECT_TRUE(listener.log.empty()) << "an empty block fires nothing";
    EXPECT_EQ(E_FAIL, Read(block.Get(), L"CropMaxX").hr);

    long colors[] = {0xFF0000, 0x00FF00};
    ASSERT_EQ(S_OK, block->CreateRasterStorage(7, 5, 4, 200, 0, UniqueBstr::Copy(L"LZW").Get(), 2, colors));
    ASSERT_EQ(S_OK, block->Update());
    EXPECT_EQ((std::vector<std::string>{"Update child"}), listener.log);
    struct Expect {
        const wchar_t* name;
        VARTYPE vt;
        double number;
        LONG type;
    } expected[] = {
        {L"CropMinX", VT_R8, 0, 0},          {L"CropMinY", VT_R8, 0, 0},
        {L"CropMaxX", VT_R8, 6, 0},          {L"CropMaxY", VT_R8, 4, 0},
        {L"BitsPerPixel", VT_I4, 4, KQ_PROTECTED}, {L"LpiX", VT_R8, 200, KQ_PROTECTED},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(test::Narrow(e.name));
        const Value v = Read(block.Get(), e.name);
        EXPECT_EQ(S_OK, v.hr);
        EXPECT_EQ(e.vt, v.vt);
        EXPECT_EQ(e.number, v.number);
        EXPECT_EQ(e.type, v.type);
    }
    EXPECT_EQ(E_FAIL, Read(block.Get(), L"LpiY").hr) << "a resolution of 0 is not published";
    EXPECT_EQ(L"LZW", Read(block.Get(), L"Compression").text);
    EXPECT_EQ(KQ_PROTECTED, Read(block.Get(), L"ColorTable").type);
    EXPECT_EQ(E_FAIL, Read(block.Get(), L"ClipMinX").hr);

    // A second Update after a new storage rewrites the extents, not the protected facts.
    ASSERT_EQ(S_OK, block->CreateRasterStorage(9, 3, 24, 50, 60, UniqueBstr::Copy(L"JPEG").Get(), 0, nullptr));
    ASSERT_EQ(S_OK, block->Update());
    EXPECT_EQ(8, Read(block.Get(), L"CropMaxX").number);
    EXPECT_EQ(2, Read(block.Get(), L"CropMaxY").number);
    EXPECT_EQ(4, Read(block.Get(), L"BitsPerPixel").number);
    EXPECT_EQ(L"LZW", Read(block.Get(), L"Compression").text);
    EXPECT_EQ(200, Read(block.Get(), L"LpiX").number);
    // LpiY does take the new value: the first storage had a resolution of 0, so nothing had been
    // published that could be protected.
    EXPECT_EQ(60, Read(block.Get(), L"LpiY").number);
    EXPECT_EQ(2u, listener.log.size());
    EXPECT_EQ(S_OK, listener.Unadvise());
}

TEST_F(RasterBlockTest, UpdatePacksAWhitePageButNotNoiseAndReadersStillSeeTheWholeImage) {
    // Uses a local block because packing can't be seen through the interfaces: lines and handles
    // give the same bytes either way. A white page shrinks well and random bytes don't, so the two
    // images stand for the two decisions Update can make.
    LocalBlock page = NewLocalBlock();
    ASSERT_EQ(S_OK, page.native->CreateRasterStorage(300, 200, 24, 0, 0, nullptr, 0, nullptr));
    Bytes white(900, 0xFF);
    for (long y = 0; y < 200; ++y) ASSERT_EQ(S_OK, page.native->AddScanline1(KQ_RASTER_RGB, y, 1, 900, white.data()));
    ASSERT_EQ(S_OK, page.native->Update());
    EXPECT_FALSE(page.object->Storage().IsPacked()) << "only when allowed";
    PutBool(page.native.Get(), L"AllowRasterCompression", true);
    ASSERT_EQ(S_OK, page.native->Update());
    EXPECT_TRUE(page.object->Storage().IsPacked());
    // Code that works on Pixels() directly must be ready for a null pointer while the storage is
    // packed.
    EXPECT_EQ(nullptr, page.object->Storage().Pixels());

    ULONGLONG handle = 0;
    ASSERT_EQ(S_OK, page.native->GetDIBHandle64(&handle));
    const Bytes out = TakeHandle(handle);
    ASSERT_EQ(40u + 900 * 200, out.size());
    EXPECT_EQ(Bytes(900 * 200, 0xFF), Bytes(out.begin() + 40, out.end()));

    // A line written while packed is kept: the packed copy goes.
    BYTE black[3] = {};
    // Only the first pixel is written, 3 bytes of a 900-byte line. The white pixel next to it must
    // survive, so the page has to be unpacked before the change goes in; writing into a blank
    // buffer would lose the rest.
    ASSERT_EQ(S_OK, page.native->AddScanline1(KQ_RASTER_RGB, 10, 1, 3, black));
    EXPECT_FALSE(page.object->Storage().IsPacked());
    BYTE line[6] = {};
    ASSERT_EQ(S_OK, page.native->GetScanline1(KQ_RASTER_RGB, 10, 1, 6, line));
    EXPECT_EQ((Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF}), Bytes(line, line + 6));

    LocalBlock noise = NewLocalBlock();
    ASSERT_EQ(S_OK, noise.native->CreateRasterStorage(64, 64, 24, 0, 0, nullptr, 0, nullptr));
    std::mt19937 rng(3);
    Bytes row(192);
    for (long y = 0; y < 64; ++y) {
        for (BYTE& b : row) b = static_cast<BYTE>(rng());
        ASSERT_EQ(S_OK, noise.native->AddScanline1(KQ_RASTER_RGB, y, 1, 192, row.data()));
    }
    PutBool(noise.native.Get(), L"AllowRasterCompression", true);
    ASSERT_EQ(S_OK, noise.native->Update());
    EXPECT_FALSE(noise.object->Storage().IsPacked());
    BYTE last[192] = {};
    ASSERT_EQ(S_OK, noise.native->GetScanline1(KQ_RASTER_RGB, 63, 1, 192, last));
    EXPECT_EQ(row, Bytes(last, last + 192));
}

TEST_F(RasterBlockTest, ClipExtentsArePublishedOnlyForStartedRegionsWhenAsked) {
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->CreateRasterStorage(10, 10, 1, 0, 0, nullptr, 0, nullptr));
    // Four points, but the count of 3 uses only the first three, so 100, 100 must not reach the
    // extents. Those are -3 to 8 and 1 to 9, and the -3 shows that they are not cut to the image.
    long points[] = {-3, 4, 8, 1, 5, 9, 100, 100};
    long counts[] = {3};
    PutBool(block.Get(), L"SetClipExtents", true);
    ASSERT_EQ(S_OK, block->AppendPolyClipRegion(4, points, 1, counts, 0));
    ASSERT_EQ(S_OK, block->Update());
    EXPECT_EQ(E_FAIL, Read(block.Get(), L"ClipMinX").hr) << "appended without a start: not used";

    ASSERT_EQ(S_OK, block->StartPolyClipRegion(4, points, 1, counts, 1));
    ASSERT_EQ(S_OK, block->Update());
    const struct {
        const wchar_t* name;
        double value;
    } expected[] = {{L"ClipMinX", -3}, {L"ClipMinY", 1}, {L"ClipMaxX", 8}, {L"ClipMaxY", 9}};
    for (const auto& e : expected) {
        SCOPED_TRACE(test::Narrow(e.name));
        const Value v = Read(block.Get(), e.name);
        EXPECT_EQ(VT_R8, v.vt);
        EXPECT_EQ(e.value, v.number);
        EXPECT_EQ(0, v.type);
    }

    // A region that was started without points leaves the search for the smallest and largest
    // values at its starting numbers, so the minimum is greater than the maximum. Whoever reads
    // these attributes has to expect that.
    auto none = NewBlock();
    ASSERT_EQ(S_OK, none->CreateRasterStorage(10, 10, 1, 0, 0, nullptr, 0, nullptr));
    PutBool(none.Get(), L"SetClipExtents", true);
    ASSERT_EQ(S_OK, none->StartPolyClipRegion(0, nullptr, 0, nullptr, 0));
    ASSERT_EQ(S_OK, none->Update());
    EXPECT_EQ(2147483647, Read(none.Get(), L"ClipMinX").number);
    EXPECT_EQ(-2147483648.0, Read(none.Get(), L"ClipMaxX").number);
}

// The polygon counts must not be negative nor ask for more points than were passed: a count of 4
// with 3 points would read beyond the array. The limit is 50 regions, the started one included.
TEST_F(RasterBlockTest, ClipRegionsRefuseBadCountsAndAFiftyFirstRegion) {
    auto block = NewBlock();
    long points[] = {0, 0, 5, 0, 5, 5};
    long three[] = {3}, four[] = {4}, negative[] = {-1};
    EXPECT_EQ(E_INVALIDARG, block->StartPolyClipRegion(-1, points, 1, three, 0));
    EXPECT_EQ(E_INVALIDARG, block->StartPolyClipRegion(3, points, -1, three, 0));
    EXPECT_EQ(E_INVALIDARG, block->StartPolyClipRegion(3, points, 1, four, 0));
    EXPECT_EQ(E_INVALIDARG, block->StartPolyClipRegion(3, points, 1, negative, 0));
    EXPECT_EQ(E_INVALIDARG, block->StartPolyClipRegion(3, nullptr, 1, three, 0));
    ASSERT_EQ(S_OK, block->StartPolyClipRegion(3, points, 1, three, 0));
    EXPECT_EQ(E_INVALIDARG, block->AppendPolyClipRegion(3, points, 1, four, 1));
    EXPECT_EQ(E_INVALIDARG, block->AppendPolyClipRegion(3, points, -2, four, 1));
    // One start and 49 appends fill the 50 places. The two refused appends before this must not
    // have used any, or the loop would fail early.
    for (int i = 1; i < 50; ++i) ASSERT_EQ(S_OK, block->AppendPolyClipRegion(3, points, 1, three, 1)) << i;
    EXPECT_EQ(E_FAIL, block->AppendPolyClipRegion(3, points, 1, three, 1)) << "the 51st";
}

// --- Snap -----------------------------------------------------------------------------------

TEST_F(RasterBlockTest, SnapAnswersRunEndsOfSixteenBitRunsOnly) {
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->CreateRasterStorage(30, 10, 1, 0, 0, nullptr, 0, nullptr));
    Bytes list = List16({5, 8, 12, 20, 0xFFFF});
    ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_RLC_16, 4, 1, 10, list.data()));
    long primitive = -1, x = -1, y = -1;
    KQ_SNAP_TYPE actual = KQ_SNAP_NONE;
    // From x = 10 both 8 and 12 are exactly 2 away. The distance is inclusive, and on this tie the
    // smaller x is answered.
    EXPECT_EQ(S_OK, block->Snap(10, 4, KQ_SNAP_ENDPOINT, 2, &primitive, &actual, &x, &y));
    EXPECT_EQ(2, primitive);
    EXPECT_EQ(KQ_SNAP_ENDPOINT, actual);
    EXPECT_EQ(8, x);
    EXPECT_EQ(4, y);
    EXPECT_EQ(S_OK, block->Snap(13, 6, KQ_SNAP_ENDPOINT, 3, &primitive, &actual, &x, &y));
    EXPECT_EQ(12, x);
    EXPECT_EQ(6, y) << "the line asked for";
    EXPECT_EQ(E_FAIL, block->Snap(13, 6, KQ_SNAP_NEAREST, 3, &primitive, &actual, &x, &y));
    EXPECT_EQ(E_POINTER, block->Snap(13, 4, KQ_SNAP_ENDPOINT, 3, nullptr, &actual, &x, &y));
    EXPECT_EQ(E_POINTER, block->Snap(13, 4, KQ_SNAP_ENDPOINT, 3, &primitive, &actual, &x, nullptr));

    auto dib = NewBlock();
    ASSERT_EQ(S_OK, dib->CreateRasterStorage(4, 4, 8, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(E_NOTIMPL, dib->Snap(0, 0, KQ_SNAP_ENDPOINT, 3, &primitive, &actual, &x, &y));
    auto wide = NewBlock();
    // A width of 70000 doesn't fit into 16 bits, so such an image has no 16-bit runs to search and
    // the call fails. That differs from DIB storage above, where it answers E_NOTIMPL.
    ASSERT_EQ(S_OK, wide->CreateRasterStorage(70000, 4, 1, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(E_FAIL, wide->Snap(0, 0, KQ_SNAP_ENDPOINT, 3, &primitive, &actual, &x, &y));
}

// Linked with a scale of 2: the container's point and distance are halved into the image, and
// the run end found there comes back doubled.
TEST_F(RasterBlockTest, SnapThroughAContainerWithAScaledLinkFindsRunEnds) {
    auto container = test::Create<IKqContainer>(CLSID_KqContainer);
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->CreateRasterStorage(30, 10, 1, 0, 0, nullptr, 0, nullptr));
    Bytes list = List16({5, 8, 12, 20, 0xFFFF});
    ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_RLC_16, 4, 1, 10, list.data()));
    ASSERT_EQ(S_OK, block->Update());
    ComPtr<IDispatch> child;
    ASSERT_EQ(S_OK, block.As(&child));
    UniqueVariant link;
    ASSERT_EQ(S_OK, container->AddChild(UniqueVariant().Get(), child.Get(), VARIANT_FALSE, link.Ptr()));
    ASSERT_EQ(VT_DISPATCH, link.Type());
    ComPtr<IKqDescriptorNative> descriptor;
    ASSERT_EQ(S_OK, link.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&descriptor)));
    // Without this scale the container and image coordinates would be equal, and a container that
    // forgot to convert the point, the distance or the answer would still pass.
    ASSERT_EQ(S_OK, descriptor->Scale(KQ_POST_MULTIPLY, 2, 2, 1));

    struct Case {
        const char* label;
        long x, y, dist;
        HRESULT hr;
        long snap_x, snap_y;
    } cases[] = {
        {"(10, 4) within 2 in the image: the end of the first run", 20, 8, 4, S_OK, 16, 8},
        {"(13, 6) within 3: a start on the line two above", 26, 12, 6, S_OK, 24, 12},
        {"(15, 4) within 1: no run end in reach", 30, 8, 2, E_FAIL, 0, 0},
        {"below the image", 20, 40, 4, E_FAIL, 0, 0},
    };
    // The results start at 7 so that a failed snap must have cleared them. In the third case the
    // point becomes 15, 4 with a reach of 1, while the nearest run ends are at 12 and 20. In the
    // fourth, y becomes 20 in an image of 10 lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        long primitive = 7, x = 7, y = 7;
        KQ_SNAP_TYPE actual = static_cast<KQ_SNAP_TYPE>(7);
        EXPECT_EQ(c.hr, container->Snap(c.x, c.y, KQ_SNAP_ENDPOINT, c.dist, &primitive, &actual, &x, &y));
        EXPECT_EQ(c.snap_x, x);
        EXPECT_EQ(c.snap_y, y);
        EXPECT_EQ(SUCCEEDED(c.hr) ? 2 : 0, primitive);
        EXPECT_EQ(SUCCEEDED(c.hr) ? KQ_SNAP_ENDPOINT : KQ_SNAP_NONE, actual);

        double dx = 7, dy = 7;
        EXPECT_EQ(c.hr, container->SnapD(c.x, c.y, KQ_SNAP_ENDPOINT, c.dist, &primitive, &actual, &dx, &dy));
        EXPECT_EQ(c.snap_x, dx);
        EXPECT_EQ(c.snap_y, dy);
    }
    EXPECT_EQ(S_OK, container->RemoveAllChildren());
}

// --- PreRotate ------------------------------------------------------------------------------

TEST_F(RasterBlockTest, PreRotateTurnsRunStoragePixelForPixelAndExchangesTheResolutions) {
    // Width and height differ, so a turn that mixed them up can't pass, and the expected picture
    // comes from a separate pixel-by-pixel turn. The run lists are built from the same bitmap.
    const test::Bitmap image = test::RandomBitmap(37, 23, 2, 11, 40);
    for (const int angle : {90, 180, 270}) {
        SCOPED_TRACE(angle);
        auto block = NewBlock();
        ASSERT_EQ(S_OK, block->CreateRasterStorage(37, 23, 1, 300, 600, nullptr, 0, nullptr));
        const RunTable table = test::RunTableOf(image, false);
        for (long y = 0; y < 23; ++y) {
            Bytes list = table.lines[y];
            // A blank line is not sent at all; a line without a list reads back as blank, so the
            // stored image is still complete.
            if (list.empty()) continue;
            ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_RLC_16, y, 1, static_cast<long>(list.size()), list.data()));
        }
        ASSERT_EQ(S_OK, block->Update());
        // The refused angle must leave the image as it was, which the old extent of 36 on the next
        // line shows.
        EXPECT_EQ(E_INVALIDARG, block->PreRotate(45));
        EXPECT_EQ(36, Read(block.Get(), L"CropMaxX").number);
        ASSERT_EQ(S_OK, block->PreRotate(angle));

        const test::Bitmap expected = test::Turned(image, angle);
        RunTable turned;
        turned.width = expected.width;
        for (long y = 0; y < static_cast<long>(expected.height); ++y) {
            Bytes line = Line16(block.Get(), y);
            // Line16 gives a blank line as the 2 bytes of its terminator, while the table stands
            // for it with an empty list, so it is translated before the pictures are compared.
            turned.lines.push_back(line.size() == 2 ? Bytes{} : line);
        }
        EXPECT_EQ(expected, test::BitmapOf(turned));
        // The test does not call Update after the turn: PreRotate republishes the extents itself.
        // It also exchanges the two resolutions on a quarter turn, though they are protected and a
        // plain Update would keep them, and leaves them protected.
        EXPECT_EQ(expected.width - 1.0, Read(block.Get(), L"CropMaxX").number);
        EXPECT_EQ(angle == 180 ? 300 : 600, Read(block.Get(), L"LpiX").number);
        EXPECT_EQ(angle == 180 ? 600 : 300, Read(block.Get(), L"LpiY").number);
        EXPECT_EQ(KQ_PROTECTED, Read(block.Get(), L"LpiX").type);
    }
}

TEST_F(RasterBlockTest, PreRotateTurnsDibsPixelForPixelAndLeavesThemUnpacked) {
    for (const long bpp : {4L, 8L, 16L, 24L, 32L}) {
        for (const int angle : {90, 180, 270}) {
            SCOPED_TRACE(std::to_string(bpp) + " bits by " + std::to_string(angle));
            // Shifting a 32-bit one by 32 is undefined, so the deepest format gets its limit
            // written out. For 4 bits the expression gives 15.
            const uint32_t limit = bpp == 32 ? 0xFFFFFFFF : (1u << bpp) - 1;
            const test::Bitmap image = test::RandomBitmap(5, 3, limit, static_cast<unsigned>(bpp + angle));
            LocalBlock b = NewLocalBlock();
            ASSERT_EQ(S_OK, b.native->CreateRasterStorage(5, 3, bpp, 0, 0, nullptr, 0, nullptr));
            Bytes rows = test::DibRowsOf(image, static_cast<uint32_t>(bpp));
            const long pitch = static_cast<long>(test::PitchOf(5, static_cast<uint32_t>(bpp)));
            for (long y = 0; y < 3; ++y) {
                ASSERT_EQ(S_OK, b.native->AddScanline1(KQ_RASTER_RGB, y, 1, pitch, rows.data() + (2 - y) * pitch));
            }
            ASSERT_EQ(S_OK, b.native->PreRotate(angle));
            const test::Bitmap expected = test::Turned(image, angle);
            const RasterStorage& s = b.object->Storage();
            ASSERT_EQ(static_cast<int32_t>(expected.width), s.Width());
            ASSERT_NE(nullptr, s.Pixels());
            EXPECT_EQ(expected, test::BitmapOfDibRows(s.Pixels(), expected.width, expected.height,
                                                      static_cast<uint32_t>(bpp)));
        }
    }

    // A packed 24-bit page turned by 270 is held unpacked, and its new width is the old height.
    LocalBlock page = NewLocalBlock();
    ASSERT_EQ(S_OK, page.native->CreateRasterStorage(300, 120, 24, 0, 0, nullptr, 0, nullptr));
    Bytes white(900, 0xFF);
    for (long y = 0; y < 120; ++y) ASSERT_EQ(S_OK, page.native->AddScanline1(KQ_RASTER_RGB, y, 1, 900, white.data()));
    PutBool(page.native.Get(), L"AllowRasterCompression", true);
    ASSERT_EQ(S_OK, page.native->Update());
    ASSERT_TRUE(page.object->Storage().IsPacked());
    // PreRotate runs Update at its end, which would pack the white page again at once. With
    // packing switched off, the check below sees the state the turn itself leaves.
    PutBool(page.native.Get(), L"AllowRasterCompression", false);
    ASSERT_EQ(S_OK, page.native->PreRotate(270));
    EXPECT_FALSE(page.object->Storage().IsPacked());
    EXPECT_EQ(119, Read(page.native.Get(), L"CropMaxX").number);
    EXPECT_EQ(299, Read(page.native.Get(), L"CropMaxY").number);
    // Allowed again, the turn's own Update packs the turned pixels.
    PutBool(page.native.Get(), L"AllowRasterCompression", true);
    // The page was 120 wide after the first turn, so this one makes it 300 wide again and CropMaxX
    // returns to 299.
    ASSERT_EQ(S_OK, page.native->PreRotate(90));
    EXPECT_TRUE(page.object->Storage().IsPacked());
    EXPECT_EQ(299, Read(page.native.Get(), L"CropMaxX").number);
}

TEST_F(RasterBlockTest, PreRotateOfATallImageSwitchesToThirtyTwoBitRuns) {
    auto block = NewBlock();
    // A quarter turn makes the height of 66000 the new width, which 16-bit positions can't hold.
    // The runs go in as 16-bit lists, because the width is 2, and must come out as 32-bit ones.
    ASSERT_EQ(S_OK, block->CreateRasterStorage(2, 66000, 1, 0, 0, nullptr, 0, nullptr));
    Bytes list = List16({0, 2, 0xFFFF});
    ASSERT_EQ(S_OK, block->AddScanline1(KQ_RASTER_RLC_16, 65999, 1, 6, list.data()));
    ASSERT_EQ(S_OK, block->PreRotate(90));
    long type = 0, pitch = -1;
    ASSERT_EQ(S_OK, block->GetRasterInfo(&type, &pitch));
    EXPECT_EQ(KQ_RASTER_RLC_32, type);
    BYTE out[12] = {};
    ASSERT_EQ(S_OK, block->GetScanline1(KQ_RASTER_RLC_32, 0, 1, 12, out));
    const uint32_t expected[] = {65999, 66000, 0xFFFFFFFF};
    EXPECT_EQ(0, std::memcmp(expected, out, 12));
    EXPECT_EQ(65999, Read(block.Get(), L"CropMaxX").number);

    // Turning a block without storage succeeds and creates none.
    auto empty = NewBlock();
    EXPECT_EQ(S_OK, empty->PreRotate(90));
    EXPECT_TRUE(Empty(empty.Get()));
}

}  // namespace
