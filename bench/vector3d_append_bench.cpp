// The cost of appending triangles to a 3D vector block (AppendPrimitiveF of its native
// interface) with their normals computed, against a plain loop in this file that keeps the same
// numbers in plain arrays:
//   1. 1,000,000 triangles in one call of 3,000,000 vertices;
//   2. the same triangles in 10,000 calls of 300 vertices.
// Our side appends triangle lists given no normals: each append copies the vertices, computes
// one normal per triangle, takes the box and raises the counters. The plain side does the same
// work a client keeping the mesh itself would do: per call one array, the vertices copied and
// the normals (p2 - p1) x (p0 - p1) computed into it, in one loop (goal: at most 1.2). A third
// line compares against the normals alone, computed into an array of their own (reported).
// Both sides' numbers are compared after each round; the benchmark fails when they differ.
//
// The memory figure: the bytes a block of 1,000,000 triangles holds (its primitives' allocations
// and its list) per triangle, against the 72 bytes of their vertex and normal floats (goal: within
// 10 %), and the growth of the process's private bytes while such a block is built.
//
//   tools/wine build/bench/vector3d_append_bench.exe [rounds]
//
// Rounds take turns (default 7); each line prints the median time of both sides and the median,
// least and greatest of the per-round ratio block / plain loop.
#include "bench/harness.h"
#include "com/object.h"
#include "scene3d/kq_vector_block3d.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kTriangles = 1000000;

// A wavy grid of triangles, two per cell, every vertex given for each triangle.
std::vector<float> Mesh() {
    std::vector<float> v;
    v.reserve(kTriangles * 9);
    const size_t side = 708;  // 708 x 708 cells give 1,002,528 triangles; the rest is cut
    for (size_t y = 0; y < side && v.size() < kTriangles * 9; ++y) {
        for (size_t x = 0; x < side && v.size() < kTriangles * 9; ++x) {
            const auto z = [](size_t i, size_t j) { return static_cast<float>((i * 7 + j * 13) % 17) * 0.25f; };
            const float p[4][3] = {{float(x), float(y), z(x, y)},
                                   {float(x + 1), float(y), z(x + 1, y)},
                                   {float(x + 1), float(y + 1), z(x + 1, y + 1)},
                                   {float(x), float(y + 1), z(x, y + 1)}};
            for (int k : {0, 1, 2, 0, 2, 3}) v.insert(v.end(), p[k], p[k] + 3);
        }
    }
    v.resize(kTriangles * 9);
    return v;
}

// The plain side: one array per call holding the vertices and then the normals.
void PlainAppend(const float* v, size_t vertices, std::vector<std::unique_ptr<float[]>>& out) {
    const size_t values = 3 * vertices;
    float* a = new float[2 * values];
    float* n = a + values;
    for (size_t i = 0; i < values; i += 9) {
        const float* p = v + i;
        for (int k = 0; k < 9; ++k) a[i + k] = p[k];
        const float ax = p[6] - p[3], ay = p[7] - p[4], az = p[8] - p[5];
        const float bx = p[0] - p[3], by = p[1] - p[4], bz = p[2] - p[5];
        const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        for (int k = 0; k < 3; ++k) n[i + 3 * k] = nx, n[i + 3 * k + 1] = ny, n[i + 3 * k + 2] = nz;
    }
    out.emplace_back(a);
}

// The normals alone.
void PlainNormals(const float* v, size_t vertices, std::vector<std::unique_ptr<float[]>>& out) {
    const size_t values = 3 * vertices;
    float* n = new float[values];
    for (size_t i = 0; i < values; i += 9) {
        const float* p = v + i;
        const float ax = p[6] - p[3], ay = p[7] - p[4], az = p[8] - p[5];
        const float bx = p[0] - p[3], by = p[1] - p[4], bz = p[2] - p[5];
        const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        for (int k = 0; k < 3; ++k) n[i + 3 * k] = nx, n[i + 3 * k + 1] = ny, n[i + 3 * k + 2] = nz;
    }
    out.emplace_back(n);
}

// The block's arrays against the plain side's, call by call.
bool Same(const CVector3DContent& block, const std::vector<std::unique_ptr<float[]>>& plain, size_t per_call,
          bool normals_only) {
    if (block.Primitives().size() != plain.size()) return false;
    const size_t values = 3 * per_call;
    for (size_t i = 0; i < plain.size(); ++i) {
        const CVector3D_Primitive* p = AsVector3DPrimitive(*block.Primitives()[i]);
        if (p == nullptr || static_cast<size_t>(p->Count()) != per_call || p->NormalsF() == nullptr) return false;
        const float* a = plain[i].get();
        if (normals_only) {
            if (std::memcmp(a, p->NormalsF(), values * sizeof(float)) != 0) return false;
        } else if (std::memcmp(a, p->VerticesF(), values * sizeof(float)) != 0 ||
                   std::memcmp(a + values, p->NormalsF(), values * sizeof(float)) != 0) {
            return false;
        }
    }
    return true;
}

size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return counters.PrivateUsage > 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

void Print(const char* name, const bench::Pairs& pairs) {
    const bench::Spread a = bench::SpreadOf(pairs.a), b = bench::SpreadOf(pairs.b), r = pairs.Ratio();
    std::printf("%-44s block %8.2f ms  plain %8.2f ms  ratio %.3f (%.3f-%.3f)\n", name, a.median * 1e3,
                b.median * 1e3, r.median, r.min, r.max);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::vector<float> mesh = Mesh();
    bool ok = true;

    struct Run {
        const char* name;
        size_t per_call;
        bool normals_only;
    };
    const Run runs[] = {{"1 call of 3,000,000 vertices", 3 * kTriangles, false},
                        {"10,000 calls of 300 vertices", 300, false},
                        {"1 call, against the normals alone", 3 * kTriangles, true},
                        {"10,000 calls, against the normals alone", 300, true}};
    for (const Run& run : runs) {
        struct Block {
            Microsoft::WRL::ComPtr<IKqVectorBlock3DNative> native;
            CKqVectorBlock3D* object = nullptr;
        } block;
        std::vector<std::unique_ptr<float[]>> plain;
        const auto ours = [&] {
            if (FAILED((com::CreateInternal<CKqVectorBlock3D, IKqVectorBlock3DNative>(block.native.GetAddressOf(),
                                                                                     &block.object)))) {
                ok = false;
                return;
            }
            for (size_t at = 0; at < 3 * kTriangles; at += run.per_call) {
                float* v = const_cast<float*>(mesh.data() + 3 * at);
                if (FAILED(block.native->AppendPrimitiveF(KQ_TRIANGLES, static_cast<long>(run.per_call), v, nullptr))) {
                    ok = false;
                }
            }
        };
        const auto theirs = [&] {
            plain.clear();
            plain.reserve(3 * kTriangles / run.per_call);
            for (size_t at = 0; at < 3 * kTriangles; at += run.per_call) {
                if (run.normals_only) {
                    PlainNormals(mesh.data() + 3 * at, run.per_call, plain);
                } else {
                    PlainAppend(mesh.data() + 3 * at, run.per_call, plain);
                }
            }
        };
        bench::Pairs pairs;
        for (int i = 0; i < rounds; ++i) {
            // Each side's previous output is freed outside its timing.
            block.native.Reset();
            plain.clear();
            const bool first = i % 2 == 0;
            if (first) pairs.a.push_back(bench::Seconds(ours));
            pairs.b.push_back(bench::Seconds(theirs));
            if (!first) pairs.a.push_back(bench::Seconds(ours));
            if (!block.object || !Same(block.object->Content(), plain, run.per_call, run.normals_only)) {
                std::printf("FAILED: %s: the block's numbers differ from the plain loop's\n", run.name);
                return 1;
            }
        }
        Print(run.name, pairs);
    }

    for (size_t per_call : {3 * kTriangles, size_t(300)}) {
        const size_t before = PrivateBytes();
        Microsoft::WRL::ComPtr<IKqVectorBlock3DNative> native;
        CKqVectorBlock3D* object = nullptr;
        if (FAILED((com::CreateInternal<CKqVectorBlock3D, IKqVectorBlock3DNative>(native.GetAddressOf(), &object)))) {
            std::printf("FAILED: no block\n");
            return 1;
        }
        for (size_t at = 0; at < 3 * kTriangles; at += per_call) {
            float* v = const_cast<float*>(mesh.data() + 3 * at);
            if (FAILED(native->AppendPrimitiveF(KQ_TRIANGLES, static_cast<long>(per_call), v, nullptr))) ok = false;
        }
        const size_t grown = PrivateBytes() - before;
        const CVector3DContent& content = object->Content();
        size_t held = content.Primitives().capacity() * sizeof(Vector3DPtr);
        for (const Vector3DPtr& p : content.Primitives()) held += AsVector3DPrimitive(*p)->StorageBytes();
        std::printf("memory, %zu vertices a call: %.2f bytes a triangle held (%.2f by private bytes) against 72 "
                    "of vertex and normal floats: %.1f %% more\n",
                    per_call, double(held) / kTriangles, double(grown) / kTriangles,
                    (double(held) / kTriangles / 72.0 - 1.0) * 100.0);
    }
    if (!ok) {
        std::printf("FAILED: an append was refused\n");
        return 1;
    }
    return 0;
}
