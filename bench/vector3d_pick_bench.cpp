// The cost of picking in a 3D vector block (Snap3 of its native interface) over 1,000,000
// triangles whose only hit is the last one, against a plain loop in this file over the same
// floats:
//   1. the first pick with a matrix: the block projects every vertex with SnapInfo's matrix
//      (rounded to floats), boxes each triangle and tests the cursor; the plain loop copies the
//      vertices, projects them with the same float matrix in the same order of operations and
//      tests the cursor against every projected triangle (goal: at most 1.3);
//   2. a repeated pick with only the cursor moved: the block reuses its projection; against the
//      block's own first pick (goal: at most 0.2).
// Each round changes SnapInfo's matrix (the depth offset takes turns between 0 and 1) so that the
// first pick of the round projects anew. Both sides' hits are compared after each round; the
// benchmark fails when they differ.
//
//   tools/wine build/bench/vector3d_pick_bench.exe [rounds]
//
// Rounds take turns (default 7); each line prints the median time of both sides and the median,
// least and greatest of the per-round ratio.
#include "bench/harness.h"
#include "com/object.h"
#include "scene/descriptor.h"
#include "scene3d/kq_vector_block3d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr size_t kSide = 1000;  // kSide x kSide cells, one triangle each

// One small triangle per cell of a grid at depths 0 to 4.
std::vector<float> Mesh() {
    std::vector<float> v;
    v.reserve(kSide * kSide * 9);
    for (size_t j = 0; j < kSide; ++j) {
        for (size_t i = 0; i < kSide; ++i) {
            const float x = 4.0f * i, y = 4.0f * j, h = static_cast<float>((i + j) % 5);
            const float t[9] = {x, y, h, x + 3, y, h, x, y + 3, h};
            v.insert(v.end(), t, t + 9);
        }
    }
    return v;
}

// SnapInfo's matrix, row by row: turned 30 degrees about x, scaled by 2, moved by (10, 20,
// depth).
void Matrix(double depth, double m[16]) {
    const double c = std::sqrt(3.0) / 2, s = 0.5;
    const double rows[16] = {2, 0, 0, 10, 0, 2 * c, -2 * s, 20, 0, 2 * s, 2 * c, depth, 0, 0, 0, 1};
    std::copy(rows, rows + 16, m);
}

struct Hit {
    bool found = false;
    float x = 0, y = 0, z = 0;
};

// The plain side: the vertices copied and projected in a buffer of its own, then every
// triangle's inside test (edges included) and its nearest vertex; the greatest depth wins.
Hit PlainPick(const std::vector<float>& mesh, const double m[16], float cx, float cy, std::vector<float>& buffer) {
    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
    buffer.resize(mesh.size());
    const float* in = mesh.data();
    float* p = buffer.data();
    for (size_t i = 0; i < mesh.size(); i += 3) {
        const float x = in[i], y = in[i + 1], z = in[i + 2];
        p[i] = f[0] * x + f[1] * y + f[2] * z + f[3];
        p[i + 1] = f[4] * x + f[5] * y + f[6] * z + f[7];
        p[i + 2] = f[8] * x + f[9] * y + f[10] * z + f[11];
    }
    Hit best;
    for (size_t t = 0; t < mesh.size(); t += 9) {
        const float* a = p + t;
        const float* b = a + 3;
        const float* c = a + 6;
        const float c0 = (a[0] - cx) * (b[1] - cy) - (a[1] - cy) * (b[0] - cx);
        const float c1 = (b[0] - cx) * (c[1] - cy) - (b[1] - cy) * (c[0] - cx);
        const float c2 = (c[0] - cx) * (a[1] - cy) - (c[1] - cy) * (a[0] - cx);
        if (!((c0 >= 0 && c1 >= 0 && c2 >= 0) || (c0 <= 0 && c1 <= 0 && c2 <= 0))) continue;
        const float* q = a;
        float nearest = FLT_MAX;
        for (const float* v : {a, b, c}) {
            const float d = std::fabs(v[0] - cx) + std::fabs(v[1] - cy);
            if (d < nearest) nearest = d, q = v;
        }
        if (!best.found || q[2] > best.z) best = {true, q[0], q[1], q[2]};
    }
    return best;
}

void Print(const char* name, const char* a, const char* b, const bench::Pairs& pairs) {
    const bench::Spread x = bench::SpreadOf(pairs.a), y = bench::SpreadOf(pairs.b), r = pairs.Ratio();
    std::printf("%-40s %s %8.2f ms  %s %8.2f ms  ratio %.3f (%.3f-%.3f)\n", name, a, x.median * 1e3, b,
                y.median * 1e3, r.median, r.min, r.max);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::vector<float> mesh = Mesh();
    ComPtr<IKqVectorBlock3DNative> block;
    CKqVectorBlock3D* object = nullptr;
    ComPtr<IKqDescriptorNative> info;
    CKqDescriptor* descriptor = nullptr;
    if (FAILED((com::CreateInternal<CKqVectorBlock3D, IKqVectorBlock3DNative>(block.GetAddressOf(), &object))) ||
        FAILED((com::CreateInternal<CKqDescriptor, IKqDescriptorNative>(info.GetAddressOf(), &descriptor))) ||
        FAILED(block->AppendPrimitiveF(KQ_TRIANGLES, static_cast<long>(mesh.size() / 3),
                                       const_cast<float*>(mesh.data()), nullptr))) {
        std::printf("FAILED: the block could not be made\n");
        return 1;
    }
    ComPtr<IDispatch> snap_info;
    info.As(&snap_info);

    // The cursor: the middle of the last triangle, rounded, and a point beside it inside too.
    double m[16];
    Matrix(0, m);
    std::vector<float> buffer;
    const float* last = mesh.data() + mesh.size() - 9;
    const auto device = [&m](const float* v, int k) {
        return m[4 * k] * v[0] + m[4 * k + 1] * v[1] + m[4 * k + 2] * v[2] + m[4 * k + 3];
    };
    const long cx = std::lround((device(last, 0) + device(last + 3, 0) + device(last + 6, 0)) / 3);
    const long cy = std::lround((device(last, 1) + device(last + 3, 1) + device(last + 6, 1)) / 3);
    const long moved_x = cx + 1;

    bool ok = true;
    bench::Pairs first, repeated;
    const auto ours = [&](long x, Hit* hit) {
        long type = 0;
        KQ_SNAP_TYPE actual = KQ_SNAP_NONE;
        double sx = 0, sy = 0, sz = 0;
        const HRESULT hr = block->Snap3(snap_info.Get(), x, cy, KQ_SNAP_BLOCK, 0, &type, &actual, &sx, &sy, &sz);
        *hit = {hr == S_OK, static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz)};
    };
    for (int i = 0; i < rounds; ++i) {
        Matrix(i % 2, m);
        info->SetMatrix(KQ_MATRIX_NORMAL, m);
        Hit a, b, moved;
        const auto block_first = [&] { ours(cx, &a); };
        const auto plain_first = [&] { b = PlainPick(mesh, m, static_cast<float>(cx), static_cast<float>(cy), buffer); };
        if (i % 2 == 0) {
            first.a.push_back(bench::Seconds(block_first));
            first.b.push_back(bench::Seconds(plain_first));
        } else {
            first.b.push_back(bench::Seconds(plain_first));
            first.a.push_back(bench::Seconds(block_first));
        }
        repeated.a.push_back(bench::Seconds([&] { ours(moved_x, &moved); }));
        repeated.b.push_back(first.a.back());
        const Hit plain_moved = PlainPick(mesh, m, static_cast<float>(moved_x), static_cast<float>(cy), buffer);
        const auto same = [](const Hit& p, const Hit& q) {
            return p.found && q.found && p.x == q.x && p.y == q.y && p.z == q.z;
        };
        if (!same(a, b) || !same(moved, plain_moved)) {
            std::printf("FAILED: round %d: block (%g, %g, %g) plain (%g, %g, %g)\n", i, a.x, a.y, a.z, b.x, b.y, b.z);
            ok = false;
        }
    }
    std::printf("Snap3 over %zu triangles, the hit in the last one, %d rounds\n", mesh.size() / 9, rounds);
    Print("first pick (projection made)", "block", "plain", first);
    Print("repeated pick, cursor moved", "again", "first", repeated);
    return ok ? 0 : 1;
}
