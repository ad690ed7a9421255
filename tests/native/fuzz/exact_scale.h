// The conversion of a double to a coordinate worked out exactly, for the value-class harnesses:
// the double split into its integer significand and power of two, then truncated or rounded
// half away from zero in integer arithmetic, with no floating-point step after the product or
// the rotation's sums.
#pragma once

#include "tests/native/fuzz/fuzz_support.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// A scale factor: any double as its eight bytes, or, when the first byte is odd, a 32-bit
// integer over a power of two, which puts products on and next to halves and whole numbers.
inline double FuzzFactor(FuzzInput& input) {
    const uint8_t form = input.Byte();
    if (form & 1) return std::ldexp(static_cast<double>(input.I32()), -static_cast<int>((form >> 1) % 64));
    return input.F64();
}

// A double made a coordinate: truncated toward zero or rounded half away from zero, out of
// range (or NaN) to INT32_MIN.
inline int32_t ExactToCoordinate(double product, bool round) {
    if (std::isnan(product) || std::isinf(product)) return INT32_MIN;
    uint64_t bits;
    std::memcpy(&bits, &product, 8);
    const bool negative = bits >> 63;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t significand = bits & ((uint64_t{1} << 52) - 1);
    int exponent;  // product = ±significand · 2^exponent
    if (biased == 0) {
        exponent = -1074;
    } else {
        significand |= uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    unsigned __int128 magnitude;
    if (exponent >= 0) {
        if (exponent > 40) return INT32_MIN;  // at least 2^40
        magnitude = static_cast<unsigned __int128>(significand) << exponent;
    } else if (exponent < -60) {
        // Below 2^-7: truncates and rounds to 0.
        magnitude = 0;
    } else {
        const int shift = -exponent;
        magnitude = significand >> shift;
        const uint64_t rest = significand & ((uint64_t{1} << shift) - 1);
        if (round && rest >= (uint64_t{1} << (shift - 1))) ++magnitude;
    }
    const __int128 result = negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
    if (result < INT32_MIN || result > INT32_MAX) return INT32_MIN;
    return static_cast<int32_t>(result);
}

inline int32_t ExactScaleCoordinate(int32_t value, double factor, bool round) {
    // The one rounding the value classes make before the exact part.
    return ExactToCoordinate(static_cast<double>(value) * factor, round);
}

// A point turned about the origin, the two sums in double as the value classes state them.
inline void ExactRotate(int32_t x, int32_t y, double sin, double cos, bool round, int32_t* rx, int32_t* ry) {
    const double px = x;
    const double py = y;
    *rx = ExactToCoordinate(px * cos - py * sin, round);
    *ry = ExactToCoordinate(px * sin + py * cos, round);
}

// A sum of two coordinates' worth, in 64 bits, modulo 2^32.
inline int32_t ExactWrap64(int64_t s) {
    if (s > INT32_MAX) s -= int64_t{1} << 32;
    if (s < INT32_MIN) s += int64_t{1} << 32;
    return static_cast<int32_t>(s);
}

inline int32_t ExactWrap(int32_t a, int32_t b) { return ExactWrap64(static_cast<int64_t>(a) + b); }
