// Raster storage without a device: creation with its checks, the line calls of both storage
// forms, packing, snapping, turning DIB pixels and whole storages, and the clip regions.
#include "raster/raster_storage.h"

#include "raster/raster_clip.h"
#include "raster/raster_rotate.h"
#include "tests/raster/raster_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using S = RasterStatus;
using test::List16;
using Bytes = std::vector<uint8_t>;

// Everything a storage shows, for comparing one storage with another byte for byte.
struct Snapshot {
    // Compared along with the pixels, so a refused Create that only switched the storage form
    // would still show up as a difference.
    RasterStorageKind kind;
    int32_t width, height, bpp, dpi_x, dpi_y, no_colors;
    std::vector<uint32_t> colors;
    size_t pitch;
    Bytes pixels;
    std::vector<RunLineBytes> lines;
    // The defaulted comparison covers every member declared here, so a new member is compared
    // without further work, but Take has to fill it in the same position.
    bool operator==(const Snapshot&) const = default;
};
// Builds the snapshot by copying, so it stays valid when the storage is created anew afterwards.
// The initialiser follows the declaration order of Snapshot, with the pixel bytes left empty at
// first.
Snapshot Take(const RasterStorage& s) {
    Snapshot shot{s.Kind(), s.Width(), s.Height(), s.BitsPerPixel(), s.DpiX(), s.DpiY(), s.NoColors(), s.Colors(),
                  s.Pitch(), {}, s.Runs().lines};
    // Pixels() can be null, as it is for a packed DIB, so the bytes are copied only when there is
    // a pointer; the snapshot then keeps an empty pixel list.
    if (s.Pixels()) shot.pixels.assign(s.Pixels(), s.Pixels() + s.ImageSize());
    return shot;
}

// Each case starts from a good 2x2 storage with two colours, so that a refused Create has
// something it could damage. The accepted cases then check the form, pitch, colour count and
// resolution that replace it.
TEST(RasterStorage, CreationChoosesTheFormAndRefusesBadSizesBeforeChangingAnything) {
    const uint32_t colors[] = {0x000000, 0xFFFFFF, 0x123456};
    // The last three fields are read only when status is Ok. DIB rows are padded to 4 bytes: 5
    // pixels of 4 bits need 3 bytes and get a pitch of 4, 3 pixels of 24 bits need 9 and get 12.
    // The limit for 1 bit lies at 2^31 - 1 bytes: 524288 / 8 = 65536 bytes a row, times 32768 rows
    // is exactly 2^31 and refused, times 32767 is 2147418112 and accepted.
    struct Case {
        const char* label;
        int32_t width, height, bpp, no_colors;
        S status;
        RasterStorageKind kind;
        size_t pitch;
        // Without given colours a 1-bit storage reports 2 and a 4-bit one 16, while 16 bits and
        // more report 0. Given colours are counted as given: three for the 8-bit case, not 256.
        int32_t stored_colors;
    } cases[] = {
        {"1 bit, 65,535 wide", 65535, 3, 1, 0, S::Ok, RasterStorageKind::Runs16, 0, 2},
        {"1 bit, 65,536 wide", 65536, 3, 1, 0, S::Ok, RasterStorageKind::Runs32, 0, 2},
        {"4 bits", 5, 2, 4, 0, S::Ok, RasterStorageKind::Dib, 4, 16},
        {"8 bits, three colours", 5, 2, 8, 3, S::Ok, RasterStorageKind::Dib, 8, 3},
        {"16 bits", 3, 2, 16, 0, S::Ok, RasterStorageKind::Dib, 8, 0},
        {"24 bits", 3, 2, 24, 0, S::Ok, RasterStorageKind::Dib, 12, 0},
        {"32 bits", 3, 2, 32, 0, S::Ok, RasterStorageKind::Dib, 12, 0},
        {"2 bits", 4, 4, 2, 0, S::Fail, RasterStorageKind::None, 0, 0},
        {"33 bits", 4, 4, 33, 0, S::Fail, RasterStorageKind::None, 0, 0},
        {"12 bits", 4, 4, 12, 0, S::Fail, RasterStorageKind::None, 0, 0},
        {"width 0", 0, 4, 8, 0, S::InvalidArgument, RasterStorageKind::None, 0, 0},
        {"height 0", 4, 0, 8, 0, S::InvalidArgument, RasterStorageKind::None, 0, 0},
        {"bits per pixel 0", 4, 4, 0, 0, S::InvalidArgument, RasterStorageKind::None, 0, 0},
        {"negative width", -4, 4, 8, 0, S::InvalidArgument, RasterStorageKind::None, 0, 0},
        {"negative height", 4, -4, 1, 0, S::InvalidArgument, RasterStorageKind::None, 0, 0},
        {"negative bits per pixel", 4, 4, -8, 0, S::InvalidArgument, RasterStorageKind::None, 0, 0},
        {"negative colour count", 4, 4, 8, -1, S::InvalidArgument, RasterStorageKind::None, 0, 0},
        {"bits of a row past the long range", 0x7FFFFFFF, 1, 32, 0, S::InvalidArgument, RasterStorageKind::None, 0, 0},
        {"bytes of the rows past the long range", 65536, 65536, 8, 0, S::InvalidArgument, RasterStorageKind::None,
         0, 0},
        {"1-bit rows of more bytes than a long holds", 524288, 32768, 1, 0, S::InvalidArgument,
         RasterStorageKind::None, 0, 0},
        {"1-bit rows just inside the long range", 524288, 32767, 1, 0, S::Ok, RasterStorageKind::Runs32, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RasterStorage s;
        // The same object is created twice; the second call meets a storage that already has
        // pixels, colours and a resolution of 300 by 200.
        ASSERT_EQ(S::Ok, s.Create(2, 2, 8, 300, 200, 2, colors));
        const Snapshot before = Take(s);
        // The colour pointer is null only for a count of 0. The case with -1 therefore passes a
        // real array, so its refusal comes from the count and not from a missing table.
        EXPECT_EQ(c.status, s.Create(c.width, c.height, c.bpp, 72, 96, c.no_colors, c.no_colors ? colors : nullptr));
        if (c.status != S::Ok) {
            EXPECT_EQ(before, Take(s)) << "a refused call changed the storage";
            // After a refusal the storage is still the 2x2 one, so the expectations below, written
            // for the new sizes, would not fit it.
            continue;
        }
        EXPECT_EQ(c.kind, s.Kind());
        EXPECT_EQ(c.pitch, s.Pitch());
        EXPECT_EQ(c.stored_colors, s.NoColors());
        EXPECT_EQ(72, s.DpiX());
        EXPECT_EQ(96, s.DpiY());
        // For a DIB the image size is pitch times height, for example 4 * 2 = 8 bytes for the 5x2
        // picture at 4 bits. Run storages have to come out as 0, and a null Pixels() counts as 0
        // too.
        EXPECT_EQ(c.kind == RasterStorageKind::Dib ? c.pitch * c.height : 0u, s.Pixels() ? s.ImageSize() : 0u);
    }
}

// Two views of the colours are told apart here: Colors() gives back just the three that were
// passed, DibColorTable() is filled up to the full size for the depth.
TEST(RasterStorage, TheColourTableOfTheDibHoldsTheGivenColoursThenZeros) {
    const uint32_t colors[] = {0x112233, 0x445566, 0x778899};
    RasterStorage s;
    ASSERT_EQ(S::Ok, s.Create(2, 2, 4, 0, 0, 3, colors));
    EXPECT_EQ(16, s.PaletteEntries());
    // At 4 bits the table has 2^4 = 16 entries, so 13 zeros follow the three given colours.
    std::vector<uint32_t> expected(16, 0);
    expected[0] = 0x112233;
    expected[1] = 0x445566;
    expected[2] = 0x778899;
    EXPECT_EQ(expected, s.DibColorTable());
    EXPECT_EQ(std::vector<uint32_t>(colors, colors + 3), s.Colors());
    // Creating again on the same object replaces the 4-bit table. At 24 bits there is no table
    // even though three colours are passed.
    ASSERT_EQ(S::Ok, s.Create(2, 2, 24, 0, 0, 3, colors));
    EXPECT_EQ(0, s.PaletteEntries());
    EXPECT_TRUE(s.DibColorTable().empty());
}

// Every case writes to a fresh storage 10 pixels wide and 3 lines high and compares all three
// lines, so a write to the wrong line fails as well. A refused call has to leave all of them
// empty.
TEST(RasterStorage, RunLinesTakeCheckedListsAndBitRows) {
    // A list holds pairs of start and end, the end not included, closed by 0xFFFF. The bit row
    // 0x38 0x40 is 00111000 01000000: pixels 2 to 4 and pixel 9 are set, which gives the runs 2-5
    // and 9-10. An end of 10 equals the width and is allowed, 11 is not.
    struct Case {
        const char* label;
        // bytes_per_line is the distance from one line to the next in the data. A 16-bit list of
        // one run takes 6 bytes: start, end and terminator.
        int32_t type, start, count, bytes_per_line;
        Bytes lines;
        S status;
        std::vector<Bytes> stored;  // lines 0 .. 2 afterwards
    } cases[] = {
        {"one list", kRasterRlc16, 1, 1, 6, List16({2, 5, 0xFFFF}), S::Ok, {{}, List16({2, 5, 0xFFFF}), {}}},
        {"a list with bytes after its terminator", kRasterRlc16, 0, 1, 8, List16({2, 5, 0xFFFF, 9}), S::Ok,
         {List16({2, 5, 0xFFFF, 9}), {}, {}}},
        {"two lists", kRasterRlc16, 1, 2, 6, [] {
             // Both lists lie back to back at 6 bytes each, so the second is found by
             // bytes_per_line and not by looking for the first terminator.
             Bytes b = List16({0, 1, 0xFFFF});
             Bytes c = List16({3, 10, 0xFFFF});
             b.insert(b.end(), c.begin(), c.end());
             return b;
         }(),
         S::Ok, {{}, List16({0, 1, 0xFFFF}), List16({3, 10, 0xFFFF})}},
        {"the second of two lists past the width: nothing stored", kRasterRlc16, 0, 2, 6, [] {
             // This first list is valid by itself. It must still not be stored, which means the
             // whole block has to be checked before the first line is written.
             Bytes b = List16({0, 1, 0xFFFF});
             Bytes c = List16({3, 11, 0xFFFF});
             b.insert(b.end(), c.begin(), c.end());
             return b;
         }(),
         S::InvalidArgument, {{}, {}, {}}},
        {"no terminator", kRasterRlc16, 0, 1, 8, List16({2, 5, 6, 7}), S::InvalidArgument, {{}, {}, {}}},
        {"descending", kRasterRlc16, 0, 1, 10, List16({6, 7, 2, 5, 0xFFFF}), S::InvalidArgument, {{}, {}, {}}},
        {"past the width", kRasterRlc16, 0, 1, 6, List16({2, 11, 0xFFFF}), S::InvalidArgument, {{}, {}, {}}},
        {"shorter than 4 bytes: taken and ignored", kRasterRlc16, 0, 1, 2, List16({0xFFFF}), S::Ok, {{}, {}, {}}},
        {"32-bit lists on 16-bit storage: ignored", kRasterRlc32, 0, 1, 4, List16({0xFFFF, 0xFFFF}), S::Ok,
         {{}, {}, {}}},
        {"a bit row", kRasterBw, 2, 1, 2, {0x38, 0x40}, S::Ok, {{}, {}, List16({2, 5, 9, 10, 0xFFFF})}},
        {"a clear bit row in white-on-black", kRasterWb, 0, 1, 2, {0x00, 0x00}, S::Ok,
         {List16({0, 10, 0xFFFF}), {}, {}}},
        {"a bit row shorter than the width", kRasterBw, 0, 1, 1, {0xFF}, S::InvalidArgument, {{}, {}, {}}},
        {"a negative start", kRasterBw, -1, 1, 2, {0, 0}, S::InvalidArgument, {{}, {}, {}}},
        {"past the last line", kRasterBw, 2, 2, 2, {0, 0, 0, 0}, S::InvalidArgument, {{}, {}, {}}},
        {"a negative count", kRasterBw, 0, -1, 2, {0, 0}, S::InvalidArgument, {{}, {}, {}}},
        {"no lines at the end", kRasterBw, 3, 0, 2, {0, 0}, S::Ok, {{}, {}, {}}},
        {"a negative line size", kRasterRlc16, 0, 1, -6, List16({2, 5, 0xFFFF}), S::InvalidArgument, {{}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RasterStorage s;
        ASSERT_EQ(S::Ok, s.Create(10, 3, 1, 0, 0, 0, nullptr));
        EXPECT_EQ(c.status, s.AddScanlines(c.type, c.start, c.count, c.bytes_per_line, c.lines.data()));
        // Stored lists are compared byte for byte, so a list handed in with extra bytes after its
        // terminator has to keep them, whereas bit rows arrive as newly built lists.
        EXPECT_EQ(c.stored, s.Runs().lines);
    }
    // A storage on which Create was never called has no form to write to and answers Fail, not
    // InvalidArgument, although the arguments themselves are in order.
    RasterStorage none;
    const uint8_t row[2] = {};
    EXPECT_EQ(S::Fail, none.AddScanlines(kRasterBw, 0, 1, 2, row));
    RasterStorage s;
    ASSERT_EQ(S::Ok, s.Create(10, 3, 1, 0, 0, 0, nullptr));
    EXPECT_EQ(S::InvalidArgument, s.AddScanlines(kRasterBw, 0, 1, 2, nullptr));
}

// A row without black pixels is stored as an empty line, not as a list with only a terminator. The
// line has to be emptied explicitly, or the earlier run 0-10 would remain.
TEST(RasterStorage, AWhiteBitRowClearsALineThatHadRuns) {
    RasterStorage s;
    ASSERT_EQ(S::Ok, s.Create(10, 1, 1, 0, 0, 0, nullptr));
    // 0xFF 0xC0 sets the first ten bits, exactly the width; the six bits left in the second byte
    // are padding.
    const uint8_t black[2] = {0xFF, 0xC0}, white[2] = {};
    ASSERT_EQ(S::Ok, s.AddScanlines(kRasterBw, 0, 1, 2, black));
    EXPECT_EQ(List16({0, 10, 0xFFFF}), s.Runs().lines[0]);
    ASSERT_EQ(S::Ok, s.AddScanlines(kRasterBw, 0, 1, 2, white));
    EXPECT_TRUE(s.Runs().lines[0].empty());
}

TEST(RasterStorage, RunLinesAreReadBackOnlyIntoBuffersThatHoldThem) {
    const Bytes sentinel(12, 0xAB);
    // The order of the checks shows in the 32-bit case with two lines and 4 bytes: it is wrong in
    // both ways and reports OutOfMemory, because the size is tested first. With 12 bytes the same
    // count gives InvalidArgument.
    struct Case {
        const char* label;
        bool wide;
        int32_t type, start, count, bytes_per_line;
        S status;
        Bytes written;  // the first bytes of the buffer afterwards
    } cases[] = {
        {"a list", false, kRasterRlc16, 0, 1, 12, S::Ok, List16({2, 5, 0xFFFF})},
        {"a list into its exact size", false, kRasterRlc16, 0, 1, 6, S::Ok, List16({2, 5, 0xFFFF})},
        {"a list into a byte less", false, kRasterRlc16, 0, 1, 5, S::OutOfMemory, {}},
        {"a line without list", false, kRasterRlc16, 1, 1, 12, S::Ok, List16({0xFFFF, 0xFFFF})},
        {"a line without list into 3 bytes", false, kRasterRlc16, 1, 1, 3, S::OutOfMemory, {}},
        {"a line without list into nothing", false, kRasterRlc16, 1, 1, 0, S::OutOfMemory, {}},
        {"two lines of 16-bit runs", false, kRasterRlc16, 0, 2, 2, S::InvalidArgument, {}},
        {"32-bit lists of 16-bit runs", false, kRasterRlc32, 0, 1, 12, S::Ok, {}},
        {"bit rows", false, kRasterBw, 0, 1, 12, S::NotImplemented, {}},
        {"white-on-black bit rows", false, kRasterWb, 0, 1, 12, S::NotImplemented, {}},
        {"no line at the end", false, kRasterRlc16, 2, 0, 12, S::Ok, {}},
        {"past the last line", false, kRasterRlc16, 1, 2, 12, S::InvalidArgument, {}},
        {"32-bit: a line without list", true, kRasterRlc32, 1, 1, 12, S::Ok, Bytes(8, 0xFF)},
        {"32-bit: a line without list into 7 bytes", true, kRasterRlc32, 1, 1, 7, S::OutOfMemory, {}},
        {"32-bit: the buffer is tested before the count", true, kRasterRlc32, 0, 2, 4, S::OutOfMemory, {}},
        {"32-bit: two lines", true, kRasterRlc32, 0, 2, 12, S::InvalidArgument, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RasterStorage s;
        // A width of 70000 is past the 65535 limit of 16-bit runs and so selects the 32-bit form.
        ASSERT_EQ(S::Ok, s.Create(c.wide ? 70000 : 10, 2, 1, 0, 0, 0, nullptr));
        // 70000 pixels need 70000 / 8 = 8750 bytes. Only the first byte is set: 0x38 is 00111000,
        // the run 2-5. The narrow storage reads just the first 2 bytes of the same row.
        const uint8_t row[8750] = {0x38};
        ASSERT_EQ(S::Ok, s.AddScanlines(kRasterBw, 0, 1, c.wide ? 8750 : 2, row));
        Bytes buffer = sentinel;
        EXPECT_EQ(c.status, s.GetScanlines(c.type, c.start, c.count, c.bytes_per_line, buffer.data()));
        // The expected buffer is the sentinel with the written bytes laid over it. This catches
        // bytes written by a refused call as well as bytes written past the end of a list.
        Bytes expected = sentinel;
        std::copy(c.written.begin(), c.written.end(), expected.begin());
        EXPECT_EQ(expected, buffer);
    }
}

// Callers count lines from the top while the pixel memory begins with the bottom row. The 3-pixel
// rows have a pitch of 4, so up to 4 bytes a line are accepted and 5 are refused in both
// directions.
TEST(RasterStorage, DibLinesAreRowsFromTheTopAndRefuseRowsLongerThanThePitch) {
    RasterStorage s;
    ASSERT_EQ(S::Ok, s.Create(3, 2, 8, 0, 0, 0, nullptr));
    const uint8_t top[4] = {1, 2, 3, 4}, bottom[2] = {9, 8};
    EXPECT_EQ(S::Ok, s.AddScanlines(kRasterIndex8, 0, 1, 4, top));
    // Two bytes are fewer than the three pixels of the row. The rest of the row keeps its zeros
    // from creation.
    EXPECT_EQ(S::Ok, s.AddScanlines(kRasterIndex8, 1, 1, 2, bottom));
    EXPECT_EQ(S::InvalidArgument, s.AddScanlines(kRasterIndex8, 0, 1, 5, top));
    EXPECT_EQ((Bytes{9, 8, 0, 0, 1, 2, 3, 4}), Bytes(s.Pixels(), s.Pixels() + 8));
    Bytes out(8, 0xAB);
    // With 3 bytes a line the rows are written 3 bytes apart, without the padding: 1, 2, 3 and
    // then 9, 8, 0. Two rows fill 6 bytes, and the last two must keep the sentinel.
    EXPECT_EQ(S::Ok, s.GetScanlines(kRasterIndex8, 0, 2, 3, out.data()));
    EXPECT_EQ((Bytes{1, 2, 3, 9, 8, 0, 0xAB, 0xAB}), out);
    EXPECT_EQ(S::InvalidArgument, s.GetScanlines(kRasterIndex8, 0, 1, 5, out.data()));
}

// The value -7 stands for a result that was not written. At 16 bits the call succeeds and gives
// the pitch 8, but leaves the type alone, so a caller has to preset it.
TEST(RasterStorage, InfoNamesTheDataTypeAndPitch) {
    struct Case {
        int32_t width, bpp;
        int32_t type, pitch;
    } cases[] = {{10, 1, kRasterRlc16, 0},  {70000, 1, kRasterRlc32, 0}, {3, 4, kRasterIndex4, 4},
                 {3, 8, kRasterIndex8, 4},  {3, 16, -7, 8},                 {3, 24, kRasterRgb, 12},
                 {3, 32, kRasterRgba, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        RasterStorage s;
        ASSERT_EQ(S::Ok, s.Create(c.width, 2, c.bpp, 0, 0, 0, nullptr));
        int32_t type = -7, pitch = -7;
        EXPECT_EQ(S::Ok, s.GetInfo(&type, &pitch));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.pitch, pitch);
    }
    RasterStorage none;
    int32_t type = -7, pitch = -7;
    // On an empty storage the call fails and leaves the caller's type as it was.
    EXPECT_EQ(S::Fail, none.GetInfo(&type, &pitch));
    EXPECT_EQ(-7, type);
}

// Packing may replace the pixels, reading must not undo it, and writing must. The second half
// shows that Pack also answers Ok when it leaves the pixels unpacked, so callers have to ask
// IsPacked().
TEST(RasterStorage, AWhitePagePacksNoiseDoesNotAndWritingUnpacksForGood) {
    RasterStorage page;
    ASSERT_EQ(S::Ok, page.Create(200, 100, 24, 0, 0, 0, nullptr));
    // 200 pixels of 3 bytes make 600, already a multiple of 4, so each line fills its row without
    // padding.
    const Bytes white(600, 0xFF);
    for (int32_t y = 0; y < 100; ++y) ASSERT_EQ(S::Ok, page.AddScanlines(kRasterRgb, y, 1, 600, white.data()));
    ASSERT_EQ(S::Ok, page.Pack());
    EXPECT_TRUE(page.IsPacked());
    EXPECT_EQ(nullptr, page.Pixels());
    EXPECT_LE(page.PackedSize(), page.ImageSize() / 2);

    Bytes line(600, 0);
    EXPECT_EQ(S::Ok, page.GetScanlines(kRasterRgb, 50, 1, 600, line.data()));
    EXPECT_EQ(white, line);
    EXPECT_TRUE(page.IsPacked()) << "reading keeps the packed copy";
    // Drops what reading may have unpacked. The write that follows then has only the packed copy
    // to start from, and has to restore the whole page before it changes a line.
    page.ReleaseUnpacked();

    const Bytes black(6, 0);
    ASSERT_EQ(S::Ok, page.AddScanlines(kRasterRgb, 0, 1, 6, black.data()));
    EXPECT_FALSE(page.IsPacked()) << "a written line makes the unpacked pixels the only ones";
    // With no packed copy left, the same call must not free anything: these pixels are the only
    // ones, and the next line checks that they are still there.
    page.ReleaseUnpacked();
    ASSERT_NE(nullptr, page.Pixels());
    EXPECT_EQ(S::Ok, page.GetScanlines(kRasterRgb, 0, 1, 600, line.data()));
    // The 6 black bytes cover two pixels. Byte 5 is the last of them, and byte 6 still being white
    // shows that the rest of the line survived packing and unpacking.
    EXPECT_EQ(0, line[5]);
    EXPECT_EQ(0xFF, line[6]);

    RasterStorage noise;
    ASSERT_EQ(S::Ok, noise.Create(64, 64, 24, 0, 0, 0, nullptr));
    // The fixed seed gives the same noise in every run, so the outcome of Pack cannot change from
    // one run to the next.
    std::mt19937 rng(5);
    Bytes row(192);
    for (int32_t y = 0; y < 64; ++y) {
        for (uint8_t& b : row) b = static_cast<uint8_t>(rng());
        ASSERT_EQ(S::Ok, noise.AddScanlines(kRasterRgb, y, 1, 192, row.data()));
    }
    const Bytes before(noise.Pixels(), noise.Pixels() + noise.ImageSize());
    ASSERT_EQ(S::Ok, noise.Pack());
    EXPECT_FALSE(noise.IsPacked());
    ASSERT_NE(nullptr, noise.Pixels());
    // An attempt to pack that is given up must leave the pixels exactly as they were.
    EXPECT_EQ(before, Bytes(noise.Pixels(), noise.Pixels() + noise.ImageSize()));
}

TEST(RasterStorage, SnapFindsRunEndsOnTheLineOrItsNeighbours) {
    RasterStorage s;
    ASSERT_EQ(S::Ok, s.Create(30, 10, 1, 0, 0, 0, nullptr));
    const Bytes list = List16({5, 8, 12, 20, 0xFFFF});
    ASSERT_EQ(S::Ok, s.AddScanlines(kRasterRlc16, 2, 1, 10, list.data()));
    const Bytes other = List16({25, 30, 0xFFFF});
    ASSERT_EQ(S::Ok, s.AddScanlines(kRasterRlc16, 7, 1, 6, other.data()));
    struct Case {
        const char* label;
        // type is a set of bits, and the bit of value 2 asks for end points: 1 lacks it and fails,
        // -1 has every bit and works.
        int32_t x, y, type, dist;
        S status;
        int32_t snap_x;
    } cases[] = {
        {"the end of the first run", 10, 2, 2, 2, S::Ok, 8},
        {"a neighbouring line below", 10, 5, 2, 3, S::Ok, 8},
        {"the first line with runs is taken, though a later one would answer", 26, 5, 2, 3, S::Fail, -1},
        {"a line below when those above have none", 26, 9, 2, 3, S::Ok, 25},
        {"y - dist is looked at", 8, 4, 2, 2, S::Ok, 8},
        {"y + dist is not", 26, 5, 2, 2, S::Fail, -1},
        {"distance 0 on a line without runs", 8, 3, 2, 0, S::Fail, -1},
        {"no end-point bit", 10, 2, 1, 2, S::Fail, -1},
        {"all bits", 10, 2, -1, 2, S::Ok, 8},
        {"above the image", 10, -1, 2, 2, S::Fail, -1},
        {"below the image", 10, 10, 2, 2, S::Fail, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A failed call has to leave x alone, which the expected -1 checks.
        int32_t x = -1;
        EXPECT_EQ(c.status, s.Snap(c.x, c.y, c.type, c.dist, &x));
        EXPECT_EQ(c.snap_x, x);
    }
    // The widest reach walks only the image's lines (a walk over every line the distance names
    // would take billions of steps).
    RasterStorage tall;
    ASSERT_EQ(S::Ok, tall.Create(30, 100000, 1, 0, 0, 0, nullptr));
    int32_t far_x = -1;
    // 50000 + 2147483647 does not fit in 32 bits, so the range must be limited to the image
    // without forming that sum in an int32_t. No line has runs yet, hence Fail.
    EXPECT_EQ(S::Fail, tall.Snap(10, 50000, 2, 2147483647, &far_x));
    ASSERT_EQ(S::Ok, tall.AddScanlines(kRasterRlc16, 99999, 1, 10, list.data()));
    EXPECT_EQ(S::Ok, tall.Snap(10, 3, 2, 2147483647, &far_x));
    // 8 and 12 lie nearer to 10, but with this distance every end is in reach and the first one in
    // list order wins. The result is not the nearest end.
    EXPECT_EQ(5, far_x);

    RasterStorage wide;
    ASSERT_EQ(S::Ok, wide.Create(70000, 2, 1, 0, 0, 0, nullptr));
    int32_t x = -1;
    // The 32-bit form without any runs answers Fail, while a DIB below answers NotImplemented.
    EXPECT_EQ(S::Fail, wide.Snap(0, 0, 2, 5, &x));
    RasterStorage dib;
    ASSERT_EQ(S::Ok, dib.Create(4, 2, 8, 0, 0, 0, nullptr));
    EXPECT_EQ(S::NotImplemented, dib.Snap(0, 0, 2, 5, &x));
}

// Turns random pictures as DIB rows and compares them with the same picture turned as a plain
// bitmap and only then laid out as rows. The sizes include odd widths, where a row ends inside a
// byte at 4 bits: 5 pixels take 20 bits, and the rest up to 32 is padding.
TEST(RasterPixels, TurnPixelForPixelAtEveryDepth) {
    for (const uint32_t bpp : {4u, 8u, 16u, 24u, 32u}) {
        for (const auto& [w, h] : {std::pair{1u, 1u}, {5u, 3u}, {3u, 7u}, {8u, 8u}, {13u, 2u}}) {
            for (const int angle : {90, 180, 270}) {
                SCOPED_TRACE(std::to_string(bpp) + " bits, " + std::to_string(w) + "x" + std::to_string(h) + " by " +
                             std::to_string(angle));
                // Shifting a 32-bit value by 32 is undefined in C++, so the full range for 32 bits
                // is written out. The other depths follow from the shift, for example 15 for 4
                // bits.
                const uint32_t limit = bpp == 32 ? 0xFFFFFFFF : (1u << bpp) - 1;
                // The last argument is made from depth and size, for example 853 for 5x3 at 8
                // bits, so a combination gets the same value in each run and for all three angles.
                const test::Bitmap image = test::RandomBitmap(w, h, limit, bpp * 100 + w * 10 + h);
                const Bytes rows = test::DibRowsOf(image, bpp);
                const Bytes turned = RotatePixels(rows.data(), w, h, bpp, angle);
                const test::Bitmap expected = test::Turned(image, angle);
                EXPECT_EQ(test::DibRowsOf(expected, bpp), turned) << "padding zero, pixels moved";
            }
        }
    }
}

// Follows one marked pixel through the turns, first in a packed DIB and then in run lines whose
// form has to change because the width does.
TEST(RasterStorage, TurningExchangesSizesAndResolutionsAndUnpacksDibs) {
    RasterStorage s;
    ASSERT_EQ(S::Ok, s.Create(300, 200, 24, 150, 75, 0, nullptr));
    const Bytes white(900, 0xFF);
    for (int32_t y = 0; y < 200; ++y) ASSERT_EQ(S::Ok, s.AddScanlines(kRasterRgb, y, 1, 900, white.data()));
    // The bytes of a 24-bit DIB pixel are in the order blue, green, red.
    const uint8_t red[3] = {0, 0, 0xFF};
    ASSERT_EQ(S::Ok, s.AddScanlines(kRasterRgb, 199, 1, 3, red));  // bottom-left pixel
    ASSERT_EQ(S::Ok, s.Pack());
    ASSERT_TRUE(s.IsPacked());
    EXPECT_EQ(S::InvalidArgument, s.Rotate(45));
    EXPECT_TRUE(s.IsPacked()) << "a refused turn changes nothing";
    // The storage is still packed here, so the turn has to unpack first and leaves plain pixels
    // behind.
    ASSERT_EQ(S::Ok, s.Rotate(270));
    EXPECT_FALSE(s.IsPacked());
    EXPECT_EQ(200, s.Width());
    EXPECT_EQ(300, s.Height());
    EXPECT_EQ(75, s.DpiX());
    EXPECT_EQ(150, s.DpiY());
    EXPECT_EQ(600u, s.Pitch());
    // (0, H - 1) moves to (0, 0) by 270 degrees: the top row of the new image, its last DIB row.
    Bytes top(3);
    ASSERT_EQ(S::Ok, s.GetScanlines(kRasterRgb, 0, 1, 3, top.data()));
    EXPECT_EQ(Bytes(red, red + 3), top);
    // Half a turn keeps width, height and resolutions as they are; only quarter turns exchange
    // them.
    ASSERT_EQ(S::Ok, s.Rotate(180));
    EXPECT_EQ(200, s.Width());
    EXPECT_EQ(75, s.DpiX());

    RasterStorage runs;
    // At 3 pixels wide the runs are 16-bit, however high the picture is. A quarter turn makes the
    // height of 70000 the width, which needs 32-bit runs.
    ASSERT_EQ(S::Ok, runs.Create(3, 70000, 1, 300, 600, 0, nullptr));
    const Bytes line = List16({0, 1, 0xFFFF});
    ASSERT_EQ(S::Ok, runs.AddScanlines(kRasterRlc16, 69999, 1, 6, line.data()));
    ASSERT_EQ(S::Ok, runs.Rotate(90));
    EXPECT_EQ(RasterStorageKind::Runs32, runs.Kind());
    EXPECT_EQ(70000, runs.Width());
    EXPECT_EQ(3, runs.Height());
    EXPECT_EQ(600, runs.DpiX());
    Bytes out(12, 0);
    // The black pixel at (0, 69999) moves by 90 degrees to (69999, 2): the old line becomes the
    // column, and the leftmost column becomes the bottom line.
    ASSERT_EQ(S::Ok, runs.GetScanlines(kRasterRlc32, 2, 1, 12, out.data()));
    EXPECT_EQ((Bytes{0x6F, 0x11, 0x01, 0x00, 0x70, 0x11, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), out)
        << "69999, 70000, terminator";
    // Undoes the turn by 90. The width is 3 again, so the lists have to return to the 16-bit form
    // with their original bytes.
    ASSERT_EQ(S::Ok, runs.Rotate(270));
    EXPECT_EQ(RasterStorageKind::Runs16, runs.Kind());
    EXPECT_EQ(line, runs.Runs().lines[69999]);

    RasterStorage none;
    // Turning an empty storage is accepted and does nothing, unlike AddScanlines and GetInfo,
    // which answer Fail there.
    EXPECT_EQ(S::Ok, none.Rotate(90));
    EXPECT_TRUE(none.Empty());
}

// A metre has about 39.37 inches: 11811 pixels per metre are 299.9994 per inch, which cutting off
// would turn into 299, so the result is rounded to 300.
TEST(RasterDibArithmetic, ResolutionsRoundAndMonoRowsInvertOnlyForALighterFirstColour) {
    EXPECT_EQ(72, DpiFromPelsPerMeter(2835));
    EXPECT_EQ(300, DpiFromPelsPerMeter(11811));
    EXPECT_EQ(0, DpiFromPelsPerMeter(0));
    const uint32_t white_black[] = {0xFFFFFF, 0x000000}, black_white[] = {0x000000, 0xFFFFFF};
    const uint32_t red_blue[] = {0xFF0000, 0x0000FF}, light_dark[] = {0x808080, 0x7F7F7F};
    EXPECT_TRUE(InvertMonoRows(white_black, 2));
    EXPECT_FALSE(InvertMonoRows(black_white, 2));
    // As plain numbers 0xFF0000 is greater than 0x0000FF, yet the rows are not inverted: the
    // comparison is of lightness, not of the raw colour values.
    EXPECT_FALSE(InvertMonoRows(red_blue, 2));
    EXPECT_TRUE(InvertMonoRows(light_dark, 2));
    // With a count of 1 the second colour does not take part, even though the array holds one, and
    // there is nothing to compare.
    EXPECT_FALSE(InvertMonoRows(white_black, 1));
    EXPECT_FALSE(InvertMonoRows(nullptr, 2));
}

TEST(RasterClipRegions, AreCheckedBeforeTheyAreKeptAndHoldFiftyAtMost) {
    // Five points as x, y pairs. The counts 3 and 1 use the first four, so points may be left
    // over, while needing more than there are is refused.
    const int32_t points[] = {0, 0, 10, 0, 10, 10, -5, 20, 7, 7};
    const int32_t counts[] = {3, 1};
    const int32_t negative[] = {3, -1};
    struct Case {
        const char* label;
        int32_t point_count;
        const int32_t* pts;
        int32_t polygon_count;
        const int32_t* polys;
        PolyClipRegions::Result result;
    } cases[] = {
        {"two polygons", 5, points, 2, counts, PolyClipRegions::Result::Ok},
        {"no points", 0, nullptr, 0, nullptr, PolyClipRegions::Result::Ok},
        {"negative point count", -1, points, 2, counts, PolyClipRegions::Result::InvalidArgument},
        {"negative polygon count", 5, points, -2, counts, PolyClipRegions::Result::InvalidArgument},
        {"a negative vertex count", 5, points, 2, negative, PolyClipRegions::Result::InvalidArgument},
        {"vertex counts beyond the points", 3, points, 2, counts, PolyClipRegions::Result::InvalidArgument},
        {"null points", 5, nullptr, 2, counts, PolyClipRegions::Result::InvalidArgument},
        {"null counts", 5, points, 2, nullptr, PolyClipRegions::Result::InvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PolyClipRegions r;
        // Puts one region in first, so that a refused call can be seen to keep it. counts + 1
        // points at the 1, a single polygon of one point.
        ASSERT_EQ(PolyClipRegions::Result::Ok, r.Start(1, points, 1, counts + 1, 0));
        EXPECT_EQ(c.result, r.Start(c.point_count, c.pts, c.polygon_count, c.polys, 1));
        EXPECT_EQ(c.result, r.Append(c.point_count, c.pts, c.polygon_count, c.polys, 1));
        // An accepted Start replaces the first region and Append adds another, which makes 2. When
        // both are refused, the region from before is the only one.
        const size_t expected = c.result == PolyClipRegions::Result::Ok ? 2 : 1;
        EXPECT_EQ(expected, r.Regions().size());
        EXPECT_TRUE(r.InUse());
    }

    PolyClipRegions r;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(PolyClipRegions::Result::Ok, r.Append(5, points, 2, counts, 0));
    EXPECT_EQ(PolyClipRegions::Result::TableFull, r.Append(5, points, 2, counts, 0));
    EXPECT_EQ(50u, r.Regions().size());
    EXPECT_FALSE(r.InUse()) << "appended regions are held, not used";
    // Start works on a full table because it discards the 50 held regions. It also puts the new
    // one in use, which Append alone does not.
    ASSERT_EQ(PolyClipRegions::Result::Ok, r.Start(5, points, 2, counts, 1));
    EXPECT_EQ(1u, r.Regions().size());
    EXPECT_TRUE(r.InUse());
    EXPECT_TRUE(r.Regions()[0].even_odd);

    // The bounds of the first region count its polygons' points only: the fifth point is none.
    const ClipExtents e = r.FirstRegionExtents();
    EXPECT_EQ(-5, e.min_x);
    EXPECT_EQ(0, e.min_y);
    EXPECT_EQ(10, e.max_x);
    EXPECT_EQ(20, e.max_y);
    // A region may have no polygons at all. Its bounds keep their starting values with the minimum
    // above the maximum, which a caller has to recognise as empty.
    ASSERT_EQ(PolyClipRegions::Result::Ok, r.Start(5, points, 0, nullptr, 1));
    const ClipExtents none = r.FirstRegionExtents();
    EXPECT_EQ(2147483647, none.min_x);
    // The smallest 32-bit integer is written as a difference because 2147483648 by itself does not
    // fit in an int.
    EXPECT_EQ(-2147483647 - 1, none.max_x);
}

}  // namespace
