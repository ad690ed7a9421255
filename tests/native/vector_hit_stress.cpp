// A native stress driver for the pure geometry of the 2D hit-test engine and for the text
// matcher, built with the address and undefined-behaviour sanitizers by tools/native-check
// (not part of the Windows build or of CTest).
//
// Each iteration feeds random points, shapes and tolerances, some of them huge, zero, NaN or
// infinite, to every test, and checks what must hold whatever the numbers: a nearest-point
// snap on a segment lies within the segment's box, a crossing lies within the first segment's
// box, and a hit never leaves the answer without a snap type.
//
//   vector_hit_stress [iterations] [seed]
#include "core/text_match.h"
#include "vector2d/vector_hit_geometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

std::mt19937_64 rng;

[[noreturn]] void Fail(const char* what, long iteration) {
    std::fprintf(stderr, "vector_hit_stress: %s (iteration %ld)\n", what, iteration);
    std::exit(1);
}

double Number() {
    switch (rng() % 16) {
        case 0: return 0;
        case 1: return std::numeric_limits<double>::quiet_NaN();
        case 2: return std::numeric_limits<double>::infinity();
        case 3: return -1e300;
        case 4: return static_cast<double>(static_cast<int32_t>(rng()));
        default: return static_cast<double>(static_cast<int64_t>(rng() % 2001) - 1000) / (1 + rng() % 4);
    }
}
HitXY Point() { return HitXY{Number(), Number()}; }

bool Within(double v, double a, double b) {
    // Rounding is relative to the larger coordinate of the pair.
    const double lo = a < b ? a : b, hi = a < b ? b : a;
    const double slack = 1e-9 * (1 + std::fmax(std::fabs(lo), std::fabs(hi)));
    return v >= lo - slack && v <= hi + slack;
}
bool Finite(HitXY p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

void Iteration(long iteration) {
    const HitXY p = Point(), a = Point(), b = Point(), c = Point(), d = Point();
    const int32_t mask = static_cast<int32_t>(rng() % 32);
    const double dist = std::fabs(Number());
    const Trig trig = rng() % 2 ? Trig::Single : Trig::Double;
    SnapAnswer s;
    if (SnapSegment(p, a, b, mask, dist, &s)) {
        if (s.Type == 0) Fail("a segment hit without a snap type", iteration);
        if (s.Type == kHitSnapNearest && Finite(a) && Finite(b) && Finite(s.Point) &&
            !(Within(s.Point.X, a.X, b.X) && Within(s.Point.Y, a.Y, b.Y))) {
            Fail("a nearest point off its segment", iteration);
        }
    }
    SegmentDistance(p, a, b);
    s = SnapAnswer{};
    if (SnapCircle(p, c, std::fabs(Number()), mask, dist, &s) && s.Type == 0) Fail("a circle hit without type", iteration);
    s = SnapAnswer{};
    if (SnapEllipse(p, c, Number(), Number(), Number(), trig, mask, dist, &s) && s.Type == 0) {
        Fail("an ellipse hit without type", iteration);
    }
    s = SnapAnswer{};
    if (SnapArc(p, c, Number(), Number(), Number(), Number(), Number(), trig, mask, dist, &s) && s.Type == 0) {
        Fail("an arc hit without type", iteration);
    }
    HitXY x;
    if (SegmentCrossing(a, b, c, d, &x) && Finite(x) && Finite(a) && Finite(b) && Finite(c) && Finite(d)) {
        // Taken along the first segment: nearly parallel pairs may put it off the second by
        // more than rounding of the coordinates.
        if (!(Within(x.X, a.X, b.X) && Within(x.Y, a.Y, b.Y))) {
            Fail("a crossing outside its segments", iteration);
        }
    }
    const HitXY ring[4] = {a, b, c, d};
    PointInPolygon(p, rng() % 5, [&](size_t i) { return ring[i]; });

    // The matcher on random short texts over a small alphabet, wildcards included.
    static const char16_t kAlphabet[] = u"aAbB *?\t";
    std::u16string pattern, text;
    for (uint64_t i = rng() % 6; i > 0; --i) pattern += kAlphabet[rng() % 8];
    for (uint64_t i = rng() % 12; i > 0; --i) text += kAlphabet[rng() % 8];
    TextMatcher<char16_t> matcher(pattern, rng() % 2 != 0, rng() % 2 != 0);
    const bool once = matcher.Matches(text);
    if (matcher.Matches(text) != once) Fail("the matcher changed its answer", iteration);
}

}  // namespace

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::atol(argv[1]) : 200000;
    rng.seed(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
    for (long i = 0; i < iterations; ++i) Iteration(i);
    std::printf("vector_hit_stress: %ld iterations passed\n", iterations);
    return 0;
}
