// A small timing harness shared by the benchmarks: wall-clock seconds of one run, pairs of
// runs that take turns, the median of a set of figures with its least and greatest, and
// throughput in MB/s (10^6 bytes per second). Plain C++, so native benchmarks use it too.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

inline double Now() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The time one call of f takes, in seconds.
template <class F>
double Seconds(F&& f) {
    const double start = Now();
    f();
    return Now() - start;
}

// The median of a set of figures, with the least and the greatest. An even count takes the
// mean of the two middle figures; an empty set gives zeros.
struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

// The seconds of rounds runs of a and of b, in turns: a then b in even rounds, b then a in odd
// ones, so that neither side always runs first on a warm cache or a quiet machine.
struct Pairs {
    std::vector<double> a;
    std::vector<double> b;

    // a's time over b's, round by round.
    Spread Ratio() const {
        std::vector<double> r;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (b[i] > 0) r.push_back(a[i] / b[i]);
        }
        return SpreadOf(std::move(r));
    }
};

template <class A, class B>
Pairs Alternate(int rounds, A&& a, B&& b) {
    Pairs p;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            p.a.push_back(Seconds(a));
            p.b.push_back(Seconds(b));
        } else {
            p.b.push_back(Seconds(b));
            p.a.push_back(Seconds(a));
        }
    }
    return p;
}

inline double MegabytesPerSecond(size_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
}

}  // namespace bench
