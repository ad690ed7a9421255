// A native stress driver for the vector record stream, built with the address and
// undefined-behaviour sanitizers by tools/native-check (not part of the Windows build or of
// CTest).
//
// Each iteration writes records of random kinds with random counts, some of them followed by
// random words that no writer produces, then walks the stream with the readers of both
// coordinate types: every record the writer measured must come back with its length, every
// typed view of it must end its last array exactly where the record ends, and no walk may read
// past a chunk's used words whatever the words are.
//
//   vector_record_stress [iterations] [seed]
#include "vector2d/vector_record.h"
#include "vector2d/vector_record_views.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::mt19937_64 rng;
uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(rng() % n) : 0; }

[[noreturn]] void Fail(const char* what, long iteration) {
    std::fprintf(stderr, "vector_record_stress: %s (iteration %ld)\n", what, iteration);
    std::exit(1);
}

const VectorRecordKind* RandomKind() {
    for (;;) {
        const int32_t opcode = Below(3) == 0 ? static_cast<int32_t>(64 + Below(40)) : static_cast<int32_t>(Below(22));
        if (const VectorRecordKind* kind = FindVectorRecordKind(opcode)) return kind;
    }
}

// Checks that the arrays of a typed view lie within its record and that the last one ends
// where the record ends.
template <class C>
struct ExtentCheck {
    const VectorRecordView& record;
    bool ok = true;

    template <class V>
    void operator()(const V& v) {
        const auto* end = reinterpret_cast<const uint8_t*>(record.Words + record.Length);
        const auto ends = [&](const void* last, size_t bytes) {
            ok = ok && static_cast<const uint8_t*>(last) + bytes == end;
        };
        constexpr size_t kPointBytes = 2 * sizeof(typename C::Coord);
        if constexpr (requires { v.Counts; }) {
            ok = ok && v.Counts.Words + v.Counts.Count == v.Points.Words;
            ends(v.Points.Words, static_cast<size_t>(v.Points.Count) * kPointBytes);
        } else if constexpr (requires { v.Points; }) {
            ends(v.Points.Words, static_cast<size_t>(v.Points.Count) * kPointBytes);
        } else if constexpr (requires { v.Lengths; }) {
            ends(v.Lengths.Words, static_cast<size_t>(v.Lengths.Count) * sizeof(typename C::Dash));
        } else if constexpr (requires { v.Font; }) {
            ends(v.Font.Bytes, v.Font.Size);
        } else if constexpr (requires { v.Bits; }) {
            ends(v.Bits.Bytes, v.Bits.Size);
        } else if constexpr (requires { v.Text; }) {
            ends(v.Text, v.Room * 2);
        }
    }
};

template <class C>
void Iteration(long iteration) {
    VectorRecordStream stream;
    if (!stream.Init()) Fail("no first chunk", iteration);
    std::vector<int32_t> written;  // lengths of the measured records, in order
    bool garbage = false;
    const uint32_t records = Below(400);
    for (uint32_t r = 0; r < records && !garbage; ++r) {
        if (Below(50) == 0) {
            // Words no writer produces: the walk must stop somewhere inside them or after them.
            const uint32_t n = 1 + Below(12);
            uint32_t* at = stream.Reserve(n);
            if (!at) Fail("reserve failed", iteration);
            for (uint32_t i = 0; i < n; ++i) at[i] = Below(2) ? static_cast<uint32_t>(rng()) : Below(120);
            stream.Commit(static_cast<int32_t>(n), false);
            garbage = true;
            break;
        }
        const VectorRecordKind* kind = RandomKind();
        const int64_t count0 = Below(8) == 0 ? Below(20000) : Below(40);
        const int64_t count1 = Below(60);
        int64_t words = VectorRecordWords<C>(*kind, count0, count1);
        if (words < 0) continue;
        uint32_t* at = stream.Reserve(words);
        if (!at) Fail("reserve failed", iteration);
        for (int64_t i = 0; i < words; ++i) at[i] = static_cast<uint32_t>(rng());
        at[0] = static_cast<uint32_t>(kind->opcode);
        // The count operands where the reader looks for them.
        switch (kind->shape) {
            case VectorRecordShape::Polygon:
            case VectorRecordShape::Points:
            case VectorRecordShape::Clip:
            case VectorRecordShape::Dash: at[1] = static_cast<uint32_t>(count0); break;
            case VectorRecordShape::PolyPolygon:
                at[1] = static_cast<uint32_t>(count0);
                at[2] = static_cast<uint32_t>(count1);
                break;
            case VectorRecordShape::Payload: at[kind->ints] = static_cast<uint32_t>(count0); break;
            default: break;
        }
        stream.Commit(static_cast<int32_t>(words), kind->entity);
        written.push_back(static_cast<int32_t>(words));
    }
    for (const VectorRecordChunk* c = stream.First(); c; c = c->Next) {
        if (c->Used > c->Capacity) Fail("a chunk overflowed", iteration);
    }

    VectorRecordReader<C> reader(stream);
    VectorRecordView view;
    size_t i = 0;
    while (reader.Next(&view)) {
        ExtentCheck<C> check{view};
        if (!VisitVectorRecord<C>(view, check)) Fail("a measured record has no view", iteration);
        if (!check.ok) Fail("a typed view does not end where its record ends", iteration);
        if (i < written.size()) {
            if (view.Length != written[i]) Fail("a record came back with another length", iteration);
        } else if (!garbage) {
            Fail("more records than written", iteration);
        }
        ++i;
    }
    if (i < written.size()) Fail("the walk stopped early", iteration);

    // The other coordinate type reads the same words as nonsense; it must only stop, never
    // read outside.
    using Other = std::conditional_t<C::kLongBlock, DoubleVectorCoords, LongVectorCoords>;
    VectorRecordReader<Other> other(stream);
    while (other.Next(&view)) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::atol(argv[1]) : 2000;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    rng.seed(seed);
    for (long i = 0; i < iterations; ++i) {
        if (i % 2) Iteration<LongVectorCoords>(i);
        else Iteration<DoubleVectorCoords>(i);
    }
    std::printf("vector_record_stress: %ld iterations, seed %llu: ok\n", iterations, seed);
    return 0;
}
