// The cost of the 2D query walks over plain loops that do the same work:
//   - a hit test on a long block of 1,000,000 entities, lines and 3-point polylines in turn,
//     where only the last entity is hit (a full walk), against a loop over the same geometry
//     as a caller holds it in plain arrays (the points of every entity one after the other and
//     where each entity starts) that applies the same segment distance test (goal: at most
//     1.3), and against a loop that reads the block's own records through the record reader
//     and decodes them (reported);
//   - TextSearch over 100,000 text elements where only the last one matches, against a loop
//     over the same elements with the same matcher.
//
//   tools/wine build/bench/vector_query_bench.exe [entities] [texts] [repetitions]
//
// The figures are medians of the repetitions, the two sides taking turns; the allocations of
// one walk are counted by replacing the global operator new.
#include "bench/harness.h"
#include "com/object.h"
#include "core/kq_attribute.h"
#include "core/text_match.h"
#include "vector2d/vector_block.h"
#include "vector2d/vector_hit.h"
#include "vector2d/vector_text_query.h"

#include <windows.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

// Every allocation of the program is counted, so that the walk's can be told.
namespace {
long g_allocations = 0;
}  // namespace

void* operator new(size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using W = CVectorBlockWriter<LongVectorCoords>;
using L = LongVectorCoords;

// The plain loop: the first line or polyline segment within dist of p.
int64_t PlainHit(const VectorRecordStream& stream, HitXY p, double dist) {
    VectorRecordReader<LongVectorCoords> reader(stream);
    VectorRecordView r;
    int64_t ordinal = 0;
    while (reader.Next(&r)) {
        ++ordinal;
        if (r.Opcode() == VR_LINE) {
            const auto line = VectorRecordOf<VR_LINE, L>::Decode(r);
            if (SegmentDistance(p, ToHitXY(line.X1, line.Y1), ToHitXY(line.X2, line.Y2)) <= dist) return ordinal;
        } else if (r.Opcode() == VR_POLYGON) {
            const auto polygon = VectorRecordOf<VR_POLYGON, L>::Decode(r);
            for (int32_t i = 1; i < polygon.Points.Count; ++i) {
                if (SegmentDistance(p, PointOf(polygon.Points, i - 1), PointOf(polygon.Points, i)) <= dist) {
                    return ordinal;
                }
            }
        }
    }
    return -1;
}

// The same geometry in plain arrays: the points of every entity in order, and where each
// entity's points start (one more entry at the end).
struct PlainGeometry {
    std::vector<HitXY> points;
    std::vector<size_t> first{0};

    void Add(std::initializer_list<HitXY> entity) {
        points.insert(points.end(), entity);
        first.push_back(points.size());
    }
};

// The plain loop over the arrays: the ordinal (from 1) of the first entity with a segment
// within dist of p.
int64_t PlainArrayHit(const PlainGeometry& g, HitXY p, double dist) {
    const HitXY* points = g.points.data();
    const size_t count = g.first.size() - 1;
    for (size_t e = 0; e < count; ++e) {
        for (size_t i = g.first[e] + 1; i < g.first[e + 1]; ++i) {
            if (SegmentDistance(p, points[i - 1], points[i]) <= dist) return static_cast<int64_t>(e) + 1;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const long entities = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long texts = argc > 2 ? std::atol(argv[2]) : 100000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 9;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    W writer;
    writer.Init();
    PlainGeometry geometry;
    for (long i = 0; i < entities - 1; ++i) {
        const long y = 10 * (i % 1000);
        const double yd = static_cast<double>(y);
        if (i % 2 == 0) {
            writer.AppendLine(0, y, 1000, y);
            geometry.Add({{0, yd}, {1000, yd}});
        } else {
            const int32_t points[6] = {0, y, 500, y + 3, 1000, y};
            writer.AppendPolygon(3, points, false);
            geometry.Add({{0, yd}, {500, yd + 3}, {1000, yd}});
        }
    }
    writer.AppendLine(5000, 5000, 6000, 5000);
    geometry.Add({{5000, 5000}, {6000, 5000}});
    const HitXY p{5500, 5001};
    const double dist = 2;

    VectorHitQuery query;
    query.Mode = HIT_TEST_SNAP;
    query.Point = p;
    query.SnapDist = dist;
    const LayerVisibilityMap layers;
    VectorHitResult<LongVectorCoords> result;
    HRESULT hr = E_FAIL;
    int64_t plain = 0, decoded = 0;
    const bench::Pairs hit_runs = bench::Alternate(
        runs, [&] { hr = VectorHitTest<LongVectorCoords>(writer.Stream, layers, query, {}, &result); },
        [&] { plain = PlainArrayHit(geometry, p, dist); });
    const int64_t walked = result.Next.Ordinal;
    const bench::Pairs decoder_runs = bench::Alternate(
        runs, [&] { hr = VectorHitTest<LongVectorCoords>(writer.Stream, layers, query, {}, &result); },
        [&] { decoded = PlainHit(writer.Stream, p, dist); });
    const double walk = bench::SpreadOf(hit_runs.a).median, loop = bench::SpreadOf(hit_runs.b).median;
    const double decoder_loop = bench::SpreadOf(decoder_runs.b).median;
    if (hr != S_OK || plain != walked || decoded != result.Next.Ordinal || walked != result.Next.Ordinal) {
        std::printf("hit test: the walk and the loops disagree (%ld, %lld vs %lld and %lld)\n", static_cast<long>(hr),
                    static_cast<long long>(result.Next.Ordinal), static_cast<long long>(plain),
                    static_cast<long long>(decoded));
        return 1;
    }
    const long allocations_before = g_allocations;
    VectorHitTest<LongVectorCoords>(writer.Stream, layers, query, {}, &result);
    const long walk_allocations = g_allocations - allocations_before;
    const double records = static_cast<double>(result.Next.Ordinal);
    const bench::Spread plain_ratio = hit_runs.Ratio(), decoder_ratio = decoder_runs.Ratio();
    std::printf("hit test: %ld entities, %.0f records; walk %.2f ms (%.1f M records/s); %ld allocations in a walk\n"
                "  against plain arrays:       %.2f ms, ratio %.2f (%.2f .. %.2f)  (goal <= 1.3)\n"
                "  against the record decoder: %.2f ms, ratio %.2f (%.2f .. %.2f)\n",
                entities, records, walk * 1e3, records / walk / 1e6, walk_allocations, loop * 1e3, plain_ratio.median,
                plain_ratio.min, plain_ratio.max, decoder_loop * 1e3, decoder_ratio.median, decoder_ratio.min,
                decoder_ratio.max);

    for (long i = 0; i < texts - 1; ++i) {
        writer.AppendTextElement(i, 0, i + 5, 5, 0, 5, 0, L"Main Street 12");
    }
    writer.AppendTextElement(0, 10, 5, 15, 0, 5, 0, L"Old Road");
    CAttribute own;
    ComPtr<IKqAttribute> params;
    com::CreateInternal<CKqAttribute, IKqAttribute>(params.GetAddressOf());
    VARIANT pattern;
    pattern.vt = VT_BSTR;
    pattern.bstrVal = SysAllocString(L"*road*");
    params->PutAttribute(SysAllocString(L"Search"), pattern, 0);
    ComPtr<IDispatch> params_dispatch;
    params.As(&params_dispatch);
    HRESULT search_hr = E_FAIL;
    const auto search_run = [&] {
        ComPtr<IKqAttribute> found;
        com::CreateInternal<CKqAttribute, IKqAttribute>(found.GetAddressOf());
        ComPtr<IDispatch> found_dispatch;
        found.As(&found_dispatch);
        search_hr = VectorTextSearch<LongVectorCoords>(own, writer.TextElements, params_dispatch.Get(),
                                                       found_dispatch.Get());
    };
    long matched = -1;
    const auto match_run = [&] {
        TextMatcher<wchar_t> matcher(L"*road*", false, false);
        for (size_t i = 0; i < writer.TextElements.size(); ++i) {
            const std::u16string& t = writer.TextElements[i].Text;
            if (matcher.Matches(std::wstring_view(reinterpret_cast<const wchar_t*>(t.data()), t.size()))) {
                matched = static_cast<long>(i);
                break;
            }
        }
    };
    const bench::Pairs text_runs = bench::Alternate(runs, search_run, match_run);
    const double search = bench::SpreadOf(text_runs.a).median, match_loop = bench::SpreadOf(text_runs.b).median;
    if (search_hr != S_OK || matched != texts - 1) {
        std::printf("text search: no hit on the last element\n");
        return 1;
    }
    std::printf("text search: %ld elements; TextSearch %.2f ms, plain loop %.2f ms; ratio %.2f\n", texts,
                search * 1e3, match_loop * 1e3, text_runs.Ratio().median);
    return 0;
}
