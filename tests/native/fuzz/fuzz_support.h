// What the libFuzzer harnesses share: reading typed values off the fuzzer's bytes, and the
// failure report. Built natively by tools/native-check --fuzz, never by the Windows build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reports a disagreement with the reference and aborts, so that libFuzzer keeps the input as
// a crash artifact.
#define FUZZ_CHECK(cond, what)                                                                  \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            std::fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, what, #cond);          \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

// The fuzzer's bytes read front to back. Past the end every read gives zeros, so that a
// harness never has to count what is left before it reads.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) noexcept : data_(data), size_(size) {}

    size_t Left() const noexcept { return size_ - at_; }
    bool Empty() const noexcept { return at_ == size_; }

    uint8_t Byte() noexcept { return at_ < size_ ? data_[at_++] : 0; }
    // n bytes, little-endian, into the low bytes of the result.
    uint64_t Bits(int n) noexcept {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(Byte()) << (8 * i);
        return v;
    }
    uint16_t U16() noexcept { return static_cast<uint16_t>(Bits(2)); }
    uint32_t U32() noexcept { return static_cast<uint32_t>(Bits(4)); }
    int32_t I32() noexcept { return static_cast<int32_t>(U32()); }
    double F64() noexcept {
        const uint64_t w = Bits(8);
        double v;
        std::memcpy(&v, &w, 8);
        return v;
    }
    // Up to n of the remaining bytes, as they stand.
    const uint8_t* Take(size_t n, size_t* taken) noexcept {
        const size_t k = n < Left() ? n : Left();
        const uint8_t* at = data_ + at_;
        at_ += k;
        *taken = k;
        return at;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
