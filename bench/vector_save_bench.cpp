// The cost of a long 2D vector block's save replay: a block of 200,000 entities (lines,
// 5-point polylines, filled 6-point polygons, rectangles, circles, rotated ellipses, arcs and
// points in turn, a colour change every 50 entities and a layer change every 1,000) saved
// through a forwarding sink into a new block, against building the same new block with the
// same Append calls issued directly.
//
//   tools/wine build/bench/vector_save_bench.exe [entities] [rounds]
//
// Both sides start from a new block and go through IKqVectorBlockNative's vtable: the direct
// side plays a prepared list of the calls, the save side walks the source block's records and
// hands each one to the forwarding sink, which makes the same call. Rounds take turns
// (default 9); the program prints the median time of both sides and the median, least and
// greatest of the per-round ratio save / direct. The record streams of both new blocks are
// compared with the source's, word for word; the program fails when they differ. Texts are
// left out: the save side would allocate their strings, the prepared list would not.
#include "bench/harness.h"
#include "com/object.h"
#include "tests/support/forwarding_save_sink.h"
#include "vector2d/kq_vector_block.h"

#include <windows.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

enum Op { kColor, kLayer, kLine, kPolyline, kPolygon, kRectangle, kCircle, kEllipse, kArc, kPoint };

// One Append call of the prepared list; points index into the shared point array.
struct Call {
    Op op;
    long a = 0, b = 0, c = 0, d = 0;
    double angle = 0;
    size_t first = 0;
    long count = 0;
};

struct Script {
    std::vector<Call> calls;
    std::vector<long> points;
};

Script MakeScript(long entities) {
    Script s;
    s.calls.reserve(static_cast<size_t>(entities) * 11 / 10);
    for (long i = 0; i < entities; ++i) {
        if (i % 1000 == 0) s.calls.push_back({kLayer, i / 1000 % 7});
        if (i % 50 == 0) s.calls.push_back({kColor, i & 0xFF, (i >> 8) & 0xFF, 0x40});
        const long x = (i * 37) % 20000, y = (i * 91) % 20000;
        const Op op = static_cast<Op>(kLine + i % 8);
        Call call{op, x, y, x + 10 + i % 50, y + 5 + i % 30, static_cast<double>(i % 360)};
        if (op == kPolyline || op == kPolygon) {
            call.first = s.points.size();
            call.count = op == kPolyline ? 5 : 6;
            for (long k = 0; k < call.count; ++k) {
                s.points.push_back(x + k * 7);
                s.points.push_back(y + (k % 2) * 11);
            }
        }
        s.calls.push_back(call);
    }
    return s;
}

HRESULT Play(const Script& s, IKqVectorBlockNative* b) {
    long* points = const_cast<long*>(s.points.data());
    for (const Call& c : s.calls) {
        HRESULT hr = S_OK;
        switch (c.op) {
            case kColor: hr = b->AppendDrawColor1(c.a, c.b, c.c); break;
            case kLayer: hr = b->AppendLayer(c.a); break;
            case kLine: hr = b->AppendLine(c.a, c.b, c.c, c.d); break;
            case kPolyline: hr = b->AppendPolygon(c.count, points + c.first, VARIANT_FALSE); break;
            case kPolygon: hr = b->AppendPolygon(c.count, points + c.first, VARIANT_TRUE); break;
            case kRectangle: hr = b->AppendRectangle(c.a, c.b, c.c, c.d, VARIANT_FALSE); break;
            case kCircle: hr = b->AppendCircle(c.a, c.b, c.c - c.a, VARIANT_FALSE); break;
            case kEllipse: hr = b->AppendEllipse(c.a, c.b, c.c - c.a, c.d - c.b, c.angle, VARIANT_TRUE); break;
            case kArc: hr = b->AppendArc3(c.a, c.b, c.c - c.a, c.d - c.b, c.angle, 90, 0); break;
            case kPoint: hr = b->AppendPoint(c.a, c.b); break;
        }
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

struct Block {
    ComPtr<IKqVectorBlockNative> native;
    CKqVectorBlock* object = nullptr;
};

Block NewBlock() {
    Block b;
    if (FAILED((com::CreateInternal<CKqVectorBlock, IKqVectorBlockNative>(b.native.GetAddressOf(), &b.object)))) {
        std::fprintf(stderr, "cannot make a block\n");
        std::exit(2);
    }
    return b;
}

std::vector<uint32_t> Words(const Block& b) {
    std::vector<uint32_t> words;
    for (const auto* c = b.object->Writer().Stream.First(); c; c = c->Next) {
        words.insert(words.end(), c->Words.get(), c->Words.get() + c->Used);
    }
    return words;
}

}  // namespace

int main(int argc, char** argv) {
    const long entities = argc > 1 ? std::atol(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const Script script = MakeScript(entities);
    Block source = NewBlock();
    if (FAILED(Play(script, source.native.Get()))) {
        std::fprintf(stderr, "building the source block failed\n");
        return 2;
    }
    ComPtr<IKqPersistNative> persist;
    source.native.As(&persist);

    Block saved, direct;
    HRESULT save_hr = S_OK, direct_hr = S_OK;
    const bench::Pairs pairs = bench::Alternate(
        rounds,
        [&] {
            saved = NewBlock();
            const ComPtr<IKqVectorBlockSaveSink> sink = test::ForwardingSaveSink(saved.native.Get());
            const HRESULT hr = persist->Save(sink.Get());
            if (FAILED(hr)) save_hr = hr;
        },
        [&] {
            direct = NewBlock();
            const HRESULT hr = Play(script, direct.native.Get());
            if (FAILED(hr)) direct_hr = hr;
        });
    if (FAILED(save_hr) || FAILED(direct_hr)) {
        std::fprintf(stderr, "a run failed: save 0x%08lx, direct 0x%08lx\n", static_cast<unsigned long>(save_hr),
                     static_cast<unsigned long>(direct_hr));
        return 1;
    }
    const std::vector<uint32_t> expected = Words(source);
    const bool same = Words(saved) == expected && Words(direct) == expected;

    const bench::Spread save_time = bench::SpreadOf(pairs.a), direct_time = bench::SpreadOf(pairs.b);
    const bench::Spread ratio = pairs.Ratio();
    std::printf("%ld entities, %d chunks, %zu words, %d rounds\n", entities,
                source.object->Writer().Stream.ChunkCount(), expected.size(), rounds);
    std::printf("save through the forwarding sink: median %.2f ms (min %.2f, max %.2f)\n", save_time.median * 1e3,
                save_time.min * 1e3, save_time.max * 1e3);
    std::printf("direct Append calls:              median %.2f ms (min %.2f, max %.2f)\n", direct_time.median * 1e3,
                direct_time.min * 1e3, direct_time.max * 1e3);
    std::printf("ratio save / direct: median %.3f (min %.3f, max %.3f); goal at most 1.3\n", ratio.median, ratio.min,
                ratio.max);
    std::printf("record streams %s\n", same ? "equal" : "DIFFER");
    return same ? 0 : 1;
}
