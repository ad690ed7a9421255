// A native stress driver for the raster storage, built with the address and undefined-behaviour
// sanitizers by tools/native-check (not part of the Windows build or of CTest).
//
// Random line calls with well-formed and malformed run lists, bit rows and DIB rows go into
// run and DIB storages alongside a reference image kept here pixel by pixel; reads, packing,
// snapping, turns and clip regions are checked against it. Every buffer handed to the code
// under test is a heap block of exactly the size it is told, so that any read or write past it
// is reported.
//
//   raster_stress [iterations] [seed]
#include "raster/raster_clip.h"
#include "raster/raster_rotate.h"
#include "raster/raster_runs.h"
#include "raster/raster_storage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// All three rounds draw from this generator, so a change to the draws in one round also changes
// the inputs of the others for a given seed.
std::mt19937_64 rng;
long iteration = 0;

uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(rng() % n) : 0; }

// Marked noreturn because it exits at once; nothing after a failed check runs on a storage that no
// longer agrees with its reference.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "raster_stress: %s (iteration %ld)\n", what, iteration);
    std::exit(1);
}
void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// A heap block of exactly n bytes (n may be 0).
struct Block {
    // A block of 0 bytes still has a non-null pointer, and touching even its first byte is an
    // error the sanitizer reports. The bytes start out uninitialized, so callers fill them before
    // they are read.
    explicit Block(size_t n) : size(n), data(new uint8_t[n]) {}
    // Copies the list out of its vector, whose spare capacity could otherwise hide a read just
    // past the end.
    Block(const std::vector<uint8_t>& bytes) : Block(bytes.size()) {
        if (size) std::memcpy(data.get(), bytes.data(), size);
    }
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

// The image as pixel values, line by line from the top.
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t& At(uint32_t x, uint32_t y) { return px[static_cast<size_t>(y) * width + x]; }
};

// Moves each pixel to its new place; 90 turns anticlockwise. In an image 3 wide and 2 high, the
// top right pixel (2,0) goes to (0,0) and the top left one to (0,2). Angles other than 90, 180 and
// 270 would leave the result blank.
Image Turn(const Image& in, int angle) {
    Image out;
    const bool quarter = angle != 180;
    out.width = quarter ? in.height : in.width;
    out.height = quarter ? in.width : in.height;
    out.px.assign(in.px.size(), 0);
    for (uint32_t y = 0; y < in.height; ++y) {
        for (uint32_t x = 0; x < in.width; ++x) {
            const uint32_t v = in.px[static_cast<size_t>(y) * in.width + x];
            if (angle == 90) out.At(y, in.width - 1 - x) = v;
            if (angle == 180) out.At(in.width - 1 - x, in.height - 1 - y) = v;
            if (angle == 270) out.At(in.height - 1 - y, x) = v;
        }
    }
    return out;
}

// Writes the low byte first, so 0x1234 becomes 34 12 in a narrow list. A narrow list keeps just
// the low 16 bits of v.
void PutValue(std::vector<uint8_t>& out, uint32_t v, bool wide) {
    for (int i = 0; i < (wide ? 4 : 2); ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A list for one line: well-formed (and the line it describes) or broken in one of several ways.
std::vector<uint8_t> RandomList(uint32_t width, bool wide, std::vector<uint32_t>* line, bool* valid) {
    std::vector<uint8_t> out;
    line->assign(width, 0);
    uint32_t x = 0;
    const uint32_t runs = Below(6);
    for (uint32_t r = 0; r < runs && x < width; ++r) {
        const uint32_t start = x + Below(width - x);
        if (start >= width) break;
        // The end is exclusive and may equal the width: with width 10 and start 7 it is 8, 9 or
        // 10.
        const uint32_t end = start + 1 + Below(width - start);
        PutValue(out, start, wide);
        PutValue(out, end, wide);
        for (uint32_t i = start; i < end; ++i) (*line)[i] = 1;
        // A gap of 0 is possible, so a run that begins exactly where the last one ended counts as
        // well-formed.
        x = end + Below(3);
    }
    PutValue(out, wide ? kRunTerminator32 : kRunTerminator16, wide);
    *valid = true;
    // Half the lists, values 4 to 7, stay as built. The caller relies on the valid flag to know
    // which result to expect from the storage.
    switch (Below(8)) {
    case 0:  // cut before or inside the terminator
        // Removes at least one byte and at most all of them, so the terminator is never whole. A
        // narrow list with one run has 6 bytes and keeps 0 to 5.
        out.resize(out.size() - 1 - Below(static_cast<uint32_t>(out.size())));
        *valid = false;
        break;
    case 1:  // an end past the width
        // This needs one run and the terminator, three values in all. The second value, the first
        // run's end, is overwritten; a list without runs is left as it is and stays valid.
        if (out.size() >= 3 * (wide ? 4u : 2u)) {
            std::vector<uint8_t> bad;
            PutValue(bad, width + 1 + Below(5), wide);
            std::memcpy(out.data() + (wide ? 4 : 2), bad.data(), bad.size());
            *valid = false;
        }
        break;
    case 2:  // random bytes
        // Nothing here knows what random bytes mean, so IsValidRunList decides, and the storage is
        // held to the same verdict.
        for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
        *valid = IsValidRunList(out.data(), out.size(), wide, width);
        break;
    case 3:  // bytes after the terminator
        // The list stays valid: the storage has to stop at the terminator and ignore what follows.
        for (uint32_t i = Below(5); i > 0; --i) out.push_back(static_cast<uint8_t>(rng()));
        break;
    default:
        break;
    }
    return out;
}

// Compares the stored lines with the reference by decoding the run table, then reads each line
// back through GetScanlines. It is used after the random calls and again after every turn.
void CheckRunsAgainst(RasterStorage& s, const Image& ref) {
    const RunTable& t = s.Runs();
    // Checked first because the loop below indexes the lines by the reference's height.
    Check(t.width == ref.width && t.lines.size() == ref.height, "run table size");
    for (uint32_t y = 0; y < ref.height; ++y) {
        const RunLineBytes& list = t.lines[y];
        // An empty list is allowed and stands for a blank line, so it is not passed to the
        // validity test.
        if (!list.empty()) Check(IsValidRunList(list.data(), list.size(), t.wide, t.width), "stored list invalid");
        std::vector<uint32_t> line(ref.width, 0);
        for (const auto& [start, end] : RunPairs(list, t.wide)) {
            for (uint32_t x = start; x < end; ++x) line[x] = 1;
        }
        Check(std::memcmp(line.data(), &ref.px[static_cast<size_t>(y) * ref.width], ref.width * 4) == 0,
              "run line differs from the reference");
        // Read back into a buffer of exactly the size needed, and one byte less.
        const size_t needed = list.empty() ? 2 * RunValueSize(t.wide) : list.size();
        const int32_t type = t.wide ? kRasterRlc32 : kRasterRlc16;
        // A line stored as an empty list still reads back as two values, so the buffer needs that
        // much room rather than 0 bytes.
        Block exact(needed);
        Check(s.GetScanlines(type, static_cast<int32_t>(y), 1, static_cast<int32_t>(needed), exact.data.get()) ==
                  RasterStatus::Ok,
              "reading a line back");
        // One byte too few has to be refused as a whole. The block really is that short, so a
        // partial write past its end would be reported too.
        Block short_block(needed - 1);
        Check(s.GetScanlines(type, static_cast<int32_t>(y), 1, static_cast<int32_t>(needed - 1),
                             short_block.data.get()) == RasterStatus::OutOfMemory,
              "a short buffer was not refused");
    }
}

// Applies the same random calls to a storage and to a plain reference image, compares the two,
// then tries a snap and some turns. The reference changes only where the storage is expected to
// accept a line, so the comparison also shows that refused calls left the storage alone.
void RunStorageRound() {
    const bool wide = Below(8) == 0;
    const uint32_t width = wide ? kWideRunWidth + Below(300) : 1 + Below(Below(4) == 0 ? 70000 : 90);
    const uint32_t height = 1 + Below(wide ? 4 : 60);
    RasterStorage s;
    Check(s.Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 1, 100, 200, 0, nullptr) ==
              RasterStatus::Ok,
          "create runs");
    // Starts all zero: a new storage has to read as blank until lines are added.
    Image ref{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0)};
    // The lists are encoded in the width the storage actually chose; the local wide flag only
    // steers the size that is drawn.
    const bool table_wide = s.Runs().wide;
    for (uint32_t op = Below(12); op > 0; --op) {
        const uint32_t y = Below(height + 1);  // sometimes one past the last line
        if (Below(2)) {
            std::vector<uint32_t> line;
            bool valid = false;
            const std::vector<uint8_t> list = RandomList(width, table_wide, &line, &valid);
            Block block(list);
            const RasterStatus st = s.AddScanlines(table_wide ? kRasterRlc32 : kRasterRlc16, static_cast<int32_t>(y),
                                                   1, static_cast<int32_t>(block.size), block.data.get());
            // The order of these tests matters. A line past the end is refused whatever its list
            // holds, and a list of fewer than two values is ignored with Ok even if it is damaged.
            // A list of just the terminator is such a short list, so it leaves the old line in
            // place instead of clearing it.
            const bool long_enough = block.size >= 2 * RunValueSize(table_wide);
            if (y >= height) {
                Check(st == RasterStatus::InvalidArgument, "a line past the end was taken");
            } else if (!long_enough) {
                Check(st == RasterStatus::Ok, "a short list was not ignored");
            } else if (!valid) {
                Check(st == RasterStatus::InvalidArgument, "a bad list was taken");
            } else {
                Check(st == RasterStatus::Ok, "a good list was refused");
                // An accepted list replaces the whole line; old runs are not merged with it.
                std::memcpy(&ref.px[static_cast<size_t>(y) * width], line.data(), width * 4);
            }
        } else {
            // Up to two surplus bytes follow the pixels. They and the unused bits of the last
            // pixel byte are random, and the storage has to ignore them.
            const size_t bytes = (width + 7) / 8 + Below(3);
            Block row(bytes);
            // Combining two random bytes leaves about a quarter of the bits set.
            for (size_t i = 0; i < bytes; ++i) row.data[i] = static_cast<uint8_t>(rng() & rng());
            const bool bw = Below(2);
            const RasterStatus st = s.AddScanlines(bw ? kRasterBw : kRasterWb, static_cast<int32_t>(y), 1,
                                                   static_cast<int32_t>(bytes), row.data.get());
            if (y >= height) {
                Check(st == RasterStatus::InvalidArgument, "a row past the end was taken");
                // The reference has no line at this y, so the update below must be skipped.
                continue;
            }
            Check(st == RasterStatus::Ok, "a bit row was refused");
            for (uint32_t x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 is in byte 1, bit 5.
                const bool set = (row.data[x / 8] >> (7 - x % 8)) & 1;
                // With kRasterBw a set bit becomes 1 in the reference, with kRasterWb a clear bit
                // does.
                ref.At(x, y) = set == bw ? 1 : 0;
            }
        }
    }
    CheckRunsAgainst(s, ref);

    if (!s.Runs().wide) {
        int32_t sx = -1;
        // The query point runs from 2 left of the line to 1 past its width.
        const int32_t qx = static_cast<int32_t>(Below(width + 4)) - 2, qy = static_cast<int32_t>(Below(height));
        const int32_t dist = static_cast<int32_t>(Below(6));
        // A snap that finds nothing is not judged. A found point has to lie within dist of the
        // query, and it may equal the width, since that is the largest end a run can have.
        if (s.Snap(qx, qy, 2, dist, &sx) == RasterStatus::Ok) {
            Check(sx >= qx - dist && sx <= qx + dist, "snap point out of reach");
            Check(sx >= 0 && static_cast<uint32_t>(sx) <= width, "snap point outside the line");
        }
    }

    // Turns against the reference; tall or wide images change their value width.
    if (width * static_cast<uint64_t>(height) <= 200000) {
        for (int turns = 1 + Below(3); turns > 0; --turns) {
            const int angle = 90 * (1 + static_cast<int>(Below(3)));
            Check(s.Rotate(angle) == RasterStatus::Ok, "rotate runs");
            // The turns add up, so each one starts from the result of the last and both sides have
            // to be turned together.
            ref = Turn(ref, angle);
            // A quarter turn makes the old height the new width, so the lists may have to change
            // between narrow and wide values.
            Check(s.Runs().wide == (ref.width >= kWideRunWidth), "value width after a turn");
            CheckRunsAgainst(s, ref);
        }
    }
}

// Mixes writes, packing, unpacking and reads in random order on one storage while rows holds the
// expected pixels, then turns both. Packing never changes rows, because the stored picture has to
// stay the same through it.
void DibStorageRound() {
    static const int32_t depths[] = {4, 8, 16, 24, 32};
    const int32_t bpp = depths[Below(5)];
    const uint32_t width = 1 + Below(40), height = 1 + Below(40);
    RasterStorage s;
    // The two resolutions, 1 and 2, differ so that an exchange after a quarter turn can be seen.
    Check(s.Create(static_cast<int32_t>(width), static_cast<int32_t>(height), bpp, 1, 2, 0, nullptr) ==
              RasterStatus::Ok,
          "create DIB");
    const size_t pitch = s.Pitch();
    Check(pitch == RasterPitch(width, static_cast<uint64_t>(bpp)), "pitch");
    std::vector<uint8_t> rows(pitch * height, 0);  // bottom-up, as the storage keeps them
    for (uint32_t op = Below(30); op > 0; --op) {
        switch (Below(4)) {
        case 0: {  // lines
            const uint32_t start = Below(height + 1), count = Below(3);
            // Lengths run from 0 to one byte more than the pitch, so partial, full and overlong
            // lines all occur.
            const size_t bytes = Below(static_cast<uint32_t>(pitch) + 2);
            Block lines(count * bytes);
            for (size_t i = 0; i < lines.size; ++i) lines.data[i] = static_cast<uint8_t>(rng());
            const RasterStatus st = s.AddScanlines(kRasterRgb, static_cast<int32_t>(start), static_cast<int32_t>(count),
                                                   static_cast<int32_t>(bytes), lines.data.get());
            // A start equal to the height is fine when count is 0, but an overlong line is refused
            // even then.
            if (start + count > height || bytes > pitch) {
                Check(st == RasterStatus::InvalidArgument, "bad DIB lines taken");
                break;
            }
            Check(st == RasterStatus::Ok, "DIB lines refused");
            for (uint32_t i = 0; i < count; ++i) {
                std::memcpy(rows.data() + (height - 1 - (start + i)) * pitch, lines.data.get() + i * bytes, bytes);
            }
            break;
        }
        case 1:
            // Also reached when the storage is already packed, and has to succeed then too. The
            // calls that follow work on the packed state.
            Check(s.Pack() == RasterStatus::Ok, "pack");
            break;
        case 2: {
            Check(s.Unpack() == RasterStatus::Ok, "unpack");
            Check(std::memcmp(s.Pixels(), rows.data(), rows.size()) == 0, "pixels differ");
            // Released only half the time, so later calls meet the storage in both states.
            if (Below(2)) s.ReleaseUnpacked();
            break;
        }
        default: {
            const uint32_t line = Below(height);
            Block out(pitch);
            // No Unpack comes first: a line has to be readable in whatever state the calls before
            // left the storage.
            Check(s.GetScanlines(kRasterRgb, static_cast<int32_t>(line), 1, static_cast<int32_t>(pitch),
                                 out.data.get()) == RasterStatus::Ok,
                  "read DIB line");
            Check(std::memcmp(out.data.get(), rows.data() + (height - 1 - line) * pitch, pitch) == 0,
                  "DIB line differs");
            break;
        }
        }
    }
    const int angle = 90 * (1 + static_cast<int>(Below(3)));
    // The pixel turn itself is checked against an independent one by the unit tests; here the
    // point is the storage's bookkeeping around it.
    const std::vector<uint8_t> turned = RotatePixels(rows.data(), width, height, static_cast<uint32_t>(bpp), angle);
    Check(s.Rotate(angle) == RasterStatus::Ok, "rotate DIB");
    Check(!s.IsPacked(), "still packed after a turn");
    // The size is checked before the comparison, which reads that many bytes from both sides.
    Check(s.ImageSize() == turned.size(), "turned size");
    Check(std::memcmp(s.Pixels(), turned.data(), turned.size()) == 0, "turned pixels differ");
    const bool quarter = angle != 180;
    // A half turn keeps the horizontal resolution at 1; a quarter turn makes it 2.
    Check(s.DpiX() == (quarter ? 2 : 1), "resolutions not exchanged");
}

// Builds up one region table with valid and invalid calls. Start leaves a single region, Append
// adds one, and the size before each call tells what to expect after it.
void ClipRound() {
    PolyClipRegions regions;
    for (uint32_t op = Below(60); op > 0; --op) {
        // Both counts can be -1, which has to be refused, or 0, which goes with a null pointer
        // below.
        const int32_t points = static_cast<int32_t>(Below(8)) - 1, polys = static_cast<int32_t>(Below(4)) - 1;
        Block pts(points > 0 ? static_cast<size_t>(points) * 8 : 0);
        Block counts(polys > 0 ? static_cast<size_t>(polys) * 4 : 0);
        for (size_t i = 0; i < pts.size; ++i) pts.data[i] = static_cast<uint8_t>(rng());
        int64_t sum = 0;
        bool negative = false;
        for (int32_t i = 0; i < polys; ++i) {
            // One count in ten is lowered by 3 and can so become negative.
            const int32_t c = static_cast<int32_t>(Below(5)) - (Below(10) == 0 ? 3 : 0);
            std::memcpy(counts.data.get() + i * 4, &c, 4);
            sum += c;
            negative |= c < 0;
        }
        const size_t before = regions.Regions().size();
        const bool start = Below(5) == 0;
        const auto* p = reinterpret_cast<const int32_t*>(pts.size ? pts.data.get() : nullptr);
        const auto* c = reinterpret_cast<const int32_t*>(counts.size ? counts.data.get() : nullptr);
        const auto result = start ? regions.Start(points, p, polys, c, 1) : regions.Append(points, p, polys, c, 0);
        // Points left over are allowed: 5 points with counts 2 and 2 are good, while 3 and 3 ask
        // for 6 and are bad.
        const bool bad = points < 0 || polys < 0 || negative || sum > points;
        // A full table is reported before bad counts are. Start is exempt from the limit because
        // it replaces the table.
        if (!start && before >= PolyClipRegions::kMaxRegions) {
            Check(result == PolyClipRegions::Result::TableFull, "a 51st region was taken");
        } else if (bad) {
            Check(result == PolyClipRegions::Result::InvalidArgument, "bad region counts taken");
            // This holds for Start as well: a refused Start must not clear the regions already
            // there.
            Check(regions.Regions().size() == before, "a refused region changed the table");
        } else {
            Check(result == PolyClipRegions::Result::Ok, "a good region was refused");
            Check(regions.Regions().size() == (start ? 1 : before + 1), "region count");
        }
        (void)regions.FirstRegionExtents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    rng.seed(seed);
    // Uses the global counter so that Fail can print it.
    for (iteration = 0; iteration < iterations; ++iteration) {
        RunStorageRound();
        DibStorageRound();
        ClipRound();
    }
    std::printf("raster_stress: %ld iterations, seed %llu: ok\n", iterations, seed);
    return 0;
}
