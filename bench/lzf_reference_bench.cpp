// LzfCompress and LzfDecompress against the reference LZF library, natively, on the same data
// in 64 KiB chunks: a 32-bit bitmap of a drawing, text and random bytes (16 MiB of each), and a
// file when one is named. Built and run by tools/lzf-reference-bench; never part of the Windows
// build.
//
//   lzf_reference_bench [rounds] [file]
//
// For each kind of data: the packed sizes of both (and ours against the reference's), and
// for packing and unpacking the median, least and greatest of the per-round speed ratio ours /
// reference, rounds taking turns (default 11). Every stream is unpacked by both libraries
// (ours by the reference and the reference's by ours); the program fails when any result
// differs from the data.
#include "bench/harness.h"
#include "bench/lzf_data.h"
#include "core/lzf.h"

#include <lzf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kKindBytes = 16u * 1024 * 1024;

using bench::Bytes;

size_t Bound(size_t n) { return n + n / 32 + 16; }

// One library's packed chunks of one kind of data, each in a slot of Bound(kChunk) bytes.
struct Packed {
    explicit Packed(size_t size)
        : chunks((size + kChunk - 1) / kChunk), bytes(chunks * Bound(kChunk)), length(chunks) {}
    size_t chunks;
    Bytes bytes;
    std::vector<size_t> length;

    uint8_t* Slot(size_t c) { return bytes.data() + c * Bound(kChunk); }
    size_t Total() const {
        size_t n = 0;
        for (size_t l : length) n += l;
        return n;
    }
};

size_t ChunkSize(const Bytes& data, size_t c) { return std::min(kChunk, data.size() - c * kChunk); }

bool PackOurs(const Bytes& data, Packed& p) {
    bool ok = true;
    for (size_t c = 0; c < p.chunks; ++c) {
        uint32_t n = static_cast<uint32_t>(Bound(kChunk));
        ok &= LzfCompress(data.data() + c * kChunk, static_cast<uint32_t>(ChunkSize(data, c)), p.Slot(c), &n) == LzfOk;
        p.length[c] = n;
    }
    return ok;
}

bool PackReference(const Bytes& data, Packed& p) {
    bool ok = true;
    for (size_t c = 0; c < p.chunks; ++c) {
        const unsigned n = lzf_compress(data.data() + c * kChunk, static_cast<unsigned>(ChunkSize(data, c)),
                                        p.Slot(c), static_cast<unsigned>(Bound(kChunk)));
        ok &= n != 0;
        p.length[c] = n;
    }
    return ok;
}

bool UnpackOurs(const Bytes& data, Packed& p, Bytes& out) {
    bool ok = true;
    for (size_t c = 0; c < p.chunks; ++c) {
        uint32_t n = static_cast<uint32_t>(ChunkSize(data, c));
        ok &= LzfDecompress(p.Slot(c), static_cast<uint32_t>(p.length[c]), out.data() + c * kChunk, &n) == LzfOk &&
              n == ChunkSize(data, c);
    }
    return ok;
}

bool UnpackReference(const Bytes& data, Packed& p, Bytes& out) {
    bool ok = true;
    for (size_t c = 0; c < p.chunks; ++c) {
        const unsigned n = lzf_decompress(p.Slot(c), static_cast<unsigned>(p.length[c]), out.data() + c * kChunk,
                                          static_cast<unsigned>(ChunkSize(data, c)));
        ok &= n == ChunkSize(data, c);
    }
    return ok;
}

// Unpacks p with unpack into a cleared buffer and compares with the data.
template <class Unpack>
bool Restores(const Bytes& data, Packed& p, Unpack unpack) {
    Bytes out(data.size(), 0);
    return unpack(data, p, out) && out == data;
}

void PrintSpread(const char* what, const bench::Spread& s) {
    std::printf("  %-34s %.3f (%.3f .. %.3f)\n", what, s.median, s.min, s.max);
}

// Measures and prints one kind of data; false when a stream does not restore the data.
bool Measure(const char* kind, const Bytes& data, int rounds) {
    Packed ours(data.size()), reference(data.size());
    if (!PackOurs(data, ours) || !PackReference(data, reference)) {
        std::printf("%s: packing failed\n", kind);
        return false;
    }
    const bool ours_ok = Restores(data, ours, UnpackOurs) && Restores(data, ours, UnpackReference);
    const bool reference_ok = Restores(data, reference, UnpackReference) && Restores(data, reference, UnpackOurs);

    bool ok = true;
    const bench::Pairs pack = bench::Alternate(
        rounds, [&] { ok &= PackReference(data, reference); }, [&] { ok &= PackOurs(data, ours); });
    Bytes out(data.size());
    const bench::Pairs unpack = bench::Alternate(
        rounds, [&] { ok &= UnpackReference(data, reference, out); }, [&] { ok &= UnpackOurs(data, ours, out); });

    const double size = static_cast<double>(data.size());
    const double ours_packed = static_cast<double>(ours.Total());
    const double reference_packed = static_cast<double>(reference.Total());
    std::printf("%s, %zu bytes\n", kind, data.size());
    std::printf("  packed: ours %.2f%%, reference %.2f%%, ours / reference %.4f\n", 100 * ours_packed / size,
                100 * reference_packed / size, reference_packed > 0 ? ours_packed / reference_packed : 0);
    std::printf("  pack MB/s (median): ours %.1f, reference %.1f\n",
                bench::MegabytesPerSecond(data.size(), bench::SpreadOf(pack.b).median),
                bench::MegabytesPerSecond(data.size(), bench::SpreadOf(pack.a).median));
    std::printf("  unpack MB/s (median): ours %.1f, reference %.1f\n",
                bench::MegabytesPerSecond(data.size(), bench::SpreadOf(unpack.b).median),
                bench::MegabytesPerSecond(data.size(), bench::SpreadOf(unpack.a).median));
    // a is the reference's time and b ours: a / b is our speed over the reference's.
    PrintSpread("pack speed, ours / reference:", pack.Ratio());
    PrintSpread("unpack speed, ours / reference:", unpack.Ratio());
    std::printf("  ours unpacked by both: %s; reference's unpacked by both: %s\n", ours_ok ? "same" : "DIFFERENT",
                reference_ok ? "same" : "DIFFERENT");
    return ok && ours_ok && reference_ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    std::printf("LZF against the reference library, %zu KiB chunks, %d alternating rounds\n\n", kChunk / 1024, rounds);
    bool ok = true;
    bench::Random rng(0x6D6F7276656C616EULL);
    Bytes data;
    bench::AppendDrawing(data, kKindBytes, rng);
    ok &= Measure("drawing", data, rounds);
    data.clear();
    bench::AppendText(data, kKindBytes, rng);
    ok &= Measure("text", data, rounds);
    data.clear();
    bench::AppendRandom(data, kKindBytes, rng);
    ok &= Measure("random", data, rounds);
    if (argc > 2) {
        if (!bench::ReadFile(argv[2], data)) {
            std::fprintf(stderr, "lzf_reference_bench: cannot read %s\n", argv[2]);
            return 2;
        }
        ok &= Measure(argv[2], data, rounds);
    }
    return ok ? 0 : 1;
}
