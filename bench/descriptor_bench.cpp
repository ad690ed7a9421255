// Transforming 1,000,000 points through a descriptor against the same arithmetic written inline,
// for an affine (rotated, scaled, shifted) and for a projected matrix.
//   tools/wine build/bench/descriptor_bench.exe [points] [repetitions]
// Each repetition starts from the same input (copied in outside the timing); the figure is the
// median of the repetitions, descriptor and inline runs alternating. The two results are compared bit for bit.
#include "bench/harness.h"
#include "scene/descriptor.h"

#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// The medians of the timed repetitions of f and g, each run after its reset. The two alternate
// (and change places every repetition) so that a busy machine slows both alike.
template <class ResetF, class F, class ResetG, class G>
void MedianSeconds(int repetitions, ResetF&& reset_f, F&& f, ResetG&& reset_g, G&& g, double* tf, double* tg) {
    std::vector<double> times_f, times_g;
    for (int i = 0; i < repetitions; ++i) {
        for (int k = 0; k < 2; ++k) {
            if ((i + k) % 2 == 0) {
                reset_f();
                times_f.push_back(bench::Seconds(f));
            } else {
                reset_g();
                times_g.push_back(bench::Seconds(g));
            }
        }
    }
    std::sort(times_f.begin(), times_f.end());
    std::sort(times_g.begin(), times_g.end());
    *tf = times_f[times_f.size() / 2];
    *tg = times_g[times_g.size() / 2];
}

// The descriptor's arithmetic for a rotated matrix, written out.
template <bool Projected>
void InlineTransform(const double* m, double* p, size_t n) {
    for (size_t i = 0; i < n; ++i, p += 3) {
        const double x = p[0], y = p[1], z = p[2];
        double X = m[0] * x + m[1] * y + m[2] * z + m[3];
        double Y = m[4] * x + m[5] * y + m[6] * z + m[7];
        double Z = m[8] * x + m[9] * y + m[10] * z + m[11];
        if constexpr (Projected) {
            const double w = m[12] * x + m[13] * y + m[14] * z + m[15];
            if (w != 0) {
                X /= w;
                Y /= w;
                Z /= w;
            } else {
                X = X > 0 ? 1.7976931348623157e308 : (X < 0 ? -1.7976931348623157e308 : X);
                Y = Y > 0 ? 1.7976931348623157e308 : (Y < 0 ? -1.7976931348623157e308 : Y);
                Z = Z > 0 ? 1.7976931348623157e308 : (Z < 0 ? -1.7976931348623157e308 : Z);
            }
        }
        p[0] = X;
        p[1] = Y;
        p[2] = Z;
    }
}

int Run(const char* label, IKqDescriptorNative* d, bool projected, const std::vector<double>& input, int repetitions) {
    double m[16];
    d->GetMatrix(KQ_MATRIX_NORMAL, m);
    const size_t points = input.size() / 3;
    std::vector<double> a(input.size()), b(input.size());
    double through = 0, inline_ = 0;
    MedianSeconds(
        repetitions, [&] { std::memcpy(a.data(), input.data(), input.size() * sizeof(double)); },
        [&] { d->TransformPoints3D(KQ_MATRIX_NORMAL, static_cast<long>(points), a.data()); },
        [&] { std::memcpy(b.data(), input.data(), input.size() * sizeof(double)); },
        [&] {
            if (projected) {
                InlineTransform<true>(m, b.data(), points);
            } else {
                InlineTransform<false>(m, b.data(), points);
            }
        },
        &through, &inline_);
    const bool same = std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    std::printf("%-9s descriptor %8.3f ms (%6.1f M points/s)  inline %8.3f ms (%6.1f M points/s)  ratio %.3f%s\n",
                label, through * 1e3, points / through / 1e6, inline_ * 1e3, points / inline_ / 1e6, through / inline_,
                same ? "" : "  RESULTS DIFFER");
    return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t points = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 21;
    std::vector<double> input(points * 3);
    unsigned state = 12345;
    for (double& v : input) {
        state = state * 1103515245u + 12345u;
        v = static_cast<double>(state >> 8) / 16777216.0 * 2000.0 - 1000.0;
    }

    ComPtr<IKqDescriptorNative> affine, projected;
    if (FAILED(com::CreateInternal<CKqDescriptor>(affine.GetAddressOf())) ||
        FAILED(com::CreateInternal<CKqDescriptor>(projected.GetAddressOf()))) {
        std::fprintf(stderr, "cannot create descriptors\n");
        return 2;
    }
    for (IKqDescriptorNative* d : {affine.Get(), projected.Get()}) {
        d->Rotate(KQ_PRE_MULTIPLY, 30, 1, 2, 3);
        d->Scale(KQ_PRE_MULTIPLY, 2, 3, 4);
        d->Translate(KQ_PRE_MULTIPLY, 10, -20, 5);
    }
    projected->Project(KQ_PRE_MULTIPLY, 5, 7, 100000);
    std::printf("%zu points, median of %d repetitions\n", points, repetitions);
    int failed = Run("affine", affine.Get(), false, input, repetitions);
    failed |= Run("projected", projected.Get(), true, input, repetitions);
    return failed;
}
