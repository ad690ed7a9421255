// A small timing harness shared by the benchmarks: wall-clock seconds of one run or of the
// fastest of a few, and throughput in MB/s (10^6 bytes per second).
#pragma once

#include <chrono>
#include <cstddef>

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

// The shortest time of runs calls of f, in seconds. The fastest run is the one least disturbed
// by the rest of the machine.
template <class F>
double BestSeconds(int runs, F&& f) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        const double start = Now();
        f();
        const double elapsed = Now() - start;
        if (i == 0 || elapsed < best) best = elapsed;
    }
    return best;
}

inline double MegabytesPerSecond(size_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
}

}  // namespace bench
