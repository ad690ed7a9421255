// DIBs from outside filters: a table of bad headers and cut-off buffers, each handed to every
// DIB function in a buffer that ends at an inaccessible page. None may be read past its end,
// drawn, or accepted.
#include "core/color_reduction.h"
#include "core/dib.h"
#include "core/dib_draw.h"
#include "tests/support/dib_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using test::DibBuilder;
using test::GuardedBuffer;
using test::Quad;

// One row of the table: a label for the trace and the exact bytes handed to the functions.
struct Bad {
    const char* label;
    std::vector<BYTE> dib;
    // The header and colour table are sound and only the rows are cut off, so functions that
    // read no rows may accept the DIB.
    bool rows_only;
};

// Takes the builder by value, so a change stays in this copy and the shared builders in BadDibs()
// remain sound. The header is altered after the rows were set up, which is how it comes to
// disagree with the data behind it.
std::vector<BYTE> WithHeader(DibBuilder d, const std::function<void(BITMAPINFOHEADER&)>& change) {
    change(d.Header());
    return d.Packed();
}

// Drops bytes from the end. The count must not exceed the size, because the unsigned subtraction
// would wrap to a huge length.
std::vector<BYTE> Cut(std::vector<BYTE> bytes, size_t by) {
    bytes.resize(bytes.size() - by);
    return bytes;
}

std::vector<Bad> BadDibs() {
    // The sound 8-bit base: 40 bytes of header, two entries of 4 bytes and four rows of 4 bytes,
    // 64 bytes in all. Most cases below spoil one header field of it.
    const DibBuilder eight = [] {
        DibBuilder d(4, 4, 8);
        d.ClrUsed(2).Colors({Quad(0, 0, 0), Quad(255, 255, 255)});
        return d;
    }();
    const DibBuilder one = [] {
        // Nine pixels need two bytes, padded to a 4-byte row, so cutting 4 bytes from the packed
        // form removes exactly one of the three rows.
        DibBuilder d(9, 3, 1);
        d.Colors({Quad(255, 255, 255), Quad(0, 0, 0)});
        return d;
    }();
    // Some cases are wrong only in relation to the buffer. With biClrUsed 0 an 8-bit DIB announces
    // 256 entries, 1024 bytes, but just 24 bytes follow the header. A case marked true must have a
    // header and colour table that fit, since the test then skips the checks of the header-only
    // functions.
    std::vector<Bad> bad = {
        {"empty buffer", {}, false},
        {"shorter than a header", std::vector<BYTE>(39, 0), false},
        {"core header", WithHeader(eight, [](auto& h) { h.biSize = 12; }), false},
        {"header size 39", WithHeader(eight, [](auto& h) { h.biSize = 39; }), false},
        {"header larger than the buffer", WithHeader(eight, [](auto& h) { h.biSize = 4000; }), false},
        {"header size 0xFFFFFFFF", WithHeader(eight, [](auto& h) { h.biSize = 0xFFFFFFFF; }), false},
        {"0 bits per pixel", WithHeader(eight, [](auto& h) { h.biBitCount = 0; }), false},
        {"2 bits per pixel", WithHeader(eight, [](auto& h) { h.biBitCount = 2; }), false},
        {"7 bits per pixel", WithHeader(eight, [](auto& h) { h.biBitCount = 7; }), false},
        {"48 bits per pixel", WithHeader(eight, [](auto& h) { h.biBitCount = 48; }), false},
        {"RLE8", WithHeader(eight, [](auto& h) { h.biCompression = BI_RLE8; }), false},
        {"RLE4", WithHeader(eight, [](auto& h) { h.biCompression = BI_RLE4; }), false},
        {"JPEG", WithHeader(eight, [](auto& h) { h.biCompression = BI_JPEG; }), false},
        {"bitfields at 8 bits", WithHeader(eight, [](auto& h) { h.biCompression = BI_BITFIELDS; }), false},
        {"bitfields at 24 bits", WithHeader(DibBuilder(2, 2, 24), [](auto& h) { h.biCompression = BI_BITFIELDS; }), false},
        {"bitfields whose masks are cut off", Cut(DibBuilder(1, 1, 16).Bitfields(0xF800, 0x7E0, 0x1F).Info(), 1), false},
        {"width 0", WithHeader(eight, [](auto& h) { h.biWidth = 0; }), false},
        {"negative width", WithHeader(eight, [](auto& h) { h.biWidth = -4; }), false},
        {"height 0", WithHeader(eight, [](auto& h) { h.biHeight = 0; }), false},
        {"height LONG_MIN", WithHeader(eight, [](auto& h) { h.biHeight = LONG_MIN; }), false},
        {"3 colours at 1 bit", WithHeader(one, [](auto& h) { h.biClrUsed = 3; }), false},
        {"17 colours at 4 bits", WithHeader(DibBuilder(2, 2, 4), [](auto& h) { h.biClrUsed = 17; }), false},
        {"257 colours at 8 bits", WithHeader(eight, [](auto& h) { h.biClrUsed = 257; }), false},
        {"257 colours at 24 bits", WithHeader(DibBuilder(2, 2, 24), [](auto& h) { h.biClrUsed = 257; }), false},
        {"0xFFFFFFFF colours", WithHeader(eight, [](auto& h) { h.biClrUsed = 0xFFFFFFFF; }), false},
        {"colour table cut off", Cut(eight.Info(), 1), false},
        {"full 8-bit table announced, two given", WithHeader(eight, [](auto& h) { h.biClrUsed = 0; }), false},
        {"last row cut off by a byte", Cut(eight.Packed(), 1), true},
        {"1-bit rows cut off", Cut(one.Packed(), 4), true},
        {"1-bit without rows", one.Info(), true},
        {"rows announced beyond the address space",
         WithHeader(DibBuilder(1, 1, 32), [](auto& h) {
             // The rows would take 4 * 0x7FFFFFFF * 0x7FFFFFFF bytes, which is 2^64 - 2^34 + 4.
             // Cut to 32 bits that product is 4, exactly the row bytes of the 1 x 1 image in the
             // buffer, so a size check in 32-bit arithmetic would accept it.
             h.biWidth = 0x7FFFFFFF;
             h.biHeight = 0x7FFFFFFF;
         }),
         true},
        {"a tall top-down image in a short buffer", WithHeader(eight, [](auto& h) { h.biHeight = -400; }), true},
    };
    return bad;
}

TEST(MalformedDibs, AreRefusedByEveryFunctionWithoutReadingPastTheirBuffer) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(nullptr, dc);
    for (const Bad& b : BadDibs()) {
        SCOPED_TRACE(b.label);
        const GuardedBuffer buffer(b.dib);
        const BYTE* dib = buffer.Data();
        const size_t size = buffer.Size();
        DibLayout layout;
        EXPECT_EQ(E_INVALIDARG, CheckPackedDib(dib, size, &layout));
        EXPECT_EQ(nullptr, DibBits(dib, size));
        // These calls read no rows, so a DIB that lacks only rows may pass them and is left out.
        if (!b.rows_only) {
            // A marker value: on failure the index must be left as it was, which the check after
            // the calls confirms.
            UINT index = 0xDEADBEEF;
            EXPECT_EQ(E_INVALIDARG, CheckDibHeader(dib, size, &layout));
            EXPECT_EQ(E_INVALIDARG, DibNearestColorIndex(dib, size, 1, 2, 3, &index));
            EXPECT_EQ(0xDEADBEEFu, index);
        }
        GrayDib gray;
        EXPECT_EQ(E_INVALIDARG, ScaleDibToGray(dib, size, 0.5, 0.5, 0, &gray));
        for (UINT depth : {1u, 4u, 8u}) {
            // Non-null markers, because here the rule is the opposite of the one for the index: a
            // failed reduction must set both handles to null, so that a caller can release them
            // without checking the result first.
            HPALETTE palette = reinterpret_cast<HPALETTE>(0xDEADBEEF);
            HGLOBAL result = reinterpret_cast<HGLOBAL>(0xDEADBEEF);
            EXPECT_EQ(E_INVALIDARG, ReduceDibColors(dib, size, depth, &palette, nullptr, 0, &result));
            EXPECT_EQ(nullptr, palette);
            EXPECT_EQ(nullptr, result);
        }
        EXPECT_EQ(E_INVALIDARG, DrawTransparentPackedDib(dc, dib, size, 0, 0, 4, 4, 0, 0, 4, 4, 1, 0));
        // The same buffer as a header with its rows apart: whatever follows the colour table.
        DibLayout header;
        // info_size is used only if the header check succeeded. Otherwise the whole buffer stands
        // in for the rows, which gives a valid pointer while the header is what must be refused.
        // For the 1-bit DIB without rows, rows points at the end of the buffer and rows_size is 0.
        const bool header_ok = SUCCEEDED(CheckDibHeader(dib, size, &header));
        const BYTE* rows = header_ok ? dib + header.info_size : dib;
        const size_t rows_size = header_ok ? size - header.info_size : size;
        const auto* info = reinterpret_cast<const BITMAPINFO*>(dib);
        EXPECT_EQ(E_INVALIDARG, DrawTransparentDib(dc, info, size, rows, rows_size, 0, 0, 4, 4, 0, 0, 4, 4, 1, 0));
        EXPECT_EQ(E_INVALIDARG, AlphaBlendDib(dc, info, size, rows, rows_size, 0, 0, 4, 4, 0, 0, 4, 4, 255));
        HPALETTE palette = nullptr;
        HGLOBAL result = nullptr;
        // The same reduction with the rows passed separately instead of following the colour
        // table.
        EXPECT_EQ(E_INVALIDARG, ReduceDibColors(dib, size, 1, &palette, rows, rows_size, &result));
    }
    DeleteDC(dc);
}

// The counterpart to the table of bad DIBs: buffers with no spare byte must pass, so a check that
// is too strict fails here and a read past the last row hits the guard page.
TEST(MalformedDibs, SoundDibsAtTheEdgeOfTheirBufferAreAccepted) {
    struct Good {
        const char* label;
        std::vector<BYTE> dib;
    };
    // The widths bring in row padding: 3 pixels of 24 bits are 9 bytes in a 12-byte row, and 3
    // pixels of 16 bits are 6 bytes in an 8-byte row. The bitfields case also has 12 bytes of
    // masks between header and rows.
    const Good good[] = {
        {"1 bit, 9 pixels wide", DibBuilder(9, 3, 1).Colors({Quad(255, 255, 255), Quad(0, 0, 0)}).Packed()},
        {"8 bits with two colours", DibBuilder(4, 4, 8).ClrUsed(2).Colors({Quad(0, 0, 0), Quad(9, 9, 9)}).Packed()},
        {"24 bits, 3 wide (padded rows)", DibBuilder(3, 2, 24).Packed()},
        {"16-bit bitfields", DibBuilder(3, 2, 16).Bitfields(0xF800, 0x7E0, 0x1F).Packed()},
        {"32 bits top-down", DibBuilder(2, 2, 32, true).Packed()},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Good& g : good) {
        SCOPED_TRACE(g.label);
        const GuardedBuffer buffer(g.dib);
        DibLayout layout;
        EXPECT_EQ(S_OK, CheckPackedDib(buffer.Data(), buffer.Size(), &layout));
        // image_size has to include the padding of the last row for this to come out exactly at
        // the end.
        EXPECT_EQ(buffer.Data() + buffer.Size(), layout.bits + layout.image_size) << "the rows end the buffer";
        for (UINT depth : {1u, 4u, 8u}) {
            HPALETTE palette = nullptr;
            HGLOBAL result = nullptr;
            EXPECT_EQ(S_OK, ReduceDibColors(buffer.Data(), buffer.Size(), depth, &palette, nullptr, 0, &result));
            // Both results belong to the caller: the palette is a GDI object and the reduced DIB a
            // global memory block.
            DeleteObject(palette);
            GlobalFree(result);
        }
        // The 2 x 2 source rectangle fits inside the smallest image of the table. A new memory
        // device context holds a 1 x 1 monochrome bitmap, so only the return value is worth
        // checking.
        EXPECT_EQ(S_OK, DrawTransparentPackedDib(dc, buffer.Data(), buffer.Size(), 0, 0, 4, 4, 0, 0, 2, 2, 1, 0));
    }
    DeleteDC(dc);
}

}  // namespace
