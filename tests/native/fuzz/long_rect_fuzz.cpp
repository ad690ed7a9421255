// libFuzzer harness for CLongRect, against exact arithmetic in 64 bits: each input is a
// sequence of operations on one rectangle, every result checked as it is made.
#include "core/long_rect.h"

#include "core/long_point.h"
#include "tests/native/fuzz/exact_scale.h"
#include "tests/native/fuzz/fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Drives a rectangle through operations chosen by the input and repeats each on a model, a Sides
// value held in 64 bits so that differences and comparisons can't overflow. The model's sides
// always fit 32 bits between operations, but they may be inverted, as nothing sorts them except
// Normalize and Intersect. After each operation the sides, the width and height and the degenerate
// state are compared, so a failure points at the first operation that diverged.
struct Sides {
    int64_t left, top, right, bottom;
};

Sides Of(const Rect32& r) { return {r.left, r.top, r.right, r.bottom}; }

bool Same(const CLongRect& r, const Sides& s) {
    return r.left == s.left && r.top == s.top && r.right == s.right && r.bottom == s.bottom;
}

// Sorts each axis on its own; the argument is a copy, so the caller's sides stay as they were.
Sides Normalized(Sides s) {
    if (s.left > s.right) std::swap(s.left, s.right);
    if (s.top > s.bottom) std::swap(s.top, s.bottom);
    return s;
}

// One pair of equal sides is enough. Inverted sides don't count: left 20 and right 10 is not
// degenerate.
bool Degenerate(const Sides& s) { return s.left == s.right || s.top == s.bottom; }

// The braces fix the reading order as left, top, right, bottom; function arguments would leave it
// open.
Rect32 AnyRect(FuzzInput& input) { return {input.I32(), input.I32(), input.I32(), input.I32()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    CLongRect rect(AnyRect(input));
    Sides want = Of(rect);
    while (!input.Empty()) {
        switch (input.Byte() % 7) {
            case 0: {
                const int32_t dx = input.I32();
                const int32_t dy = input.I32();
                // Each side wraps separately, so a move can invert the rectangle: left 2147483640
                // and right 2147483647 moved by 5 become 2147483645 and -2147483644.
                want = {ExactWrap(static_cast<int32_t>(want.left), dx), ExactWrap(static_cast<int32_t>(want.top), dy),
                        ExactWrap(static_cast<int32_t>(want.right), dx),
                        ExactWrap(static_cast<int32_t>(want.bottom), dy)};
                rect.Offset(dx, dy);
                break;
            }
            case 1: {
                const double sx = FuzzFactor(input);
                const double sy = FuzzFactor(input);
                const bool round = input.Byte() & 1;
                // A degenerate rectangle is expected to keep its sides whatever the factors.
                // Otherwise the sides are not sorted afterwards: 10 and 20 scaled by -1 become -10
                // and -20.
                if (!Degenerate(want)) {
                    want = {ExactScaleCoordinate(static_cast<int32_t>(want.left), sx, round),
                            ExactScaleCoordinate(static_cast<int32_t>(want.top), sy, round),
                            ExactScaleCoordinate(static_cast<int32_t>(want.right), sx, round),
                            ExactScaleCoordinate(static_cast<int32_t>(want.bottom), sy, round)};
                }
                rect.Scale(sx, sy, round);
                break;
            }
            case 2:
                want = Normalized(want);
                rect.Normalize();
                break;
            case 3: {
                const Rect32 other = AnyRect(input);
                const Sides a = Normalized(want);
                const Sides b = Normalized(Of(other));
                bool hit = false;
                // With either operand degenerate the result is no hit, yet the rectangle is left
                // normalized instead of zeroed.
                if (Degenerate(a) || Degenerate(b)) {
                    want = a;
                } else {
                    want = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                            std::min(a.bottom, b.bottom)};
                    // Strict comparisons make touching edges a miss: 0 to 10 against 10 to 20
                    // gives left 10 and right 10, so all sides become 0.
                    hit = want.left < want.right && want.top < want.bottom;
                    if (!hit) want = {0, 0, 0, 0};
                }
                // The call inside the check is also the operation itself; the sides it leaves are
                // compared after the switch.
                FUZZ_CHECK(rect.Intersect(CLongRect(other)) == hit, "Intersect result");
                break;
            }
            case 4: {
                const Rect32 r = AnyRect(input);
                rect.SetRect(r.left, r.top, r.right, r.bottom);
                want = Of(r);
                FUZZ_CHECK(rect == CLongRect(r) && rect == CLongRect(r.left, r.top, r.right, r.bottom), "constructors");
                break;
            }
            case 5:
                rect.SetEmpty();
                want = {0, 0, 0, 0};
                FUZZ_CHECK(rect == CLongRect(), "SetEmpty");
                break;
            default: {
                const double degrees = FuzzFactor(input);
                const CLongPoint centre(input.I32(), input.I32());
                const bool round = input.Byte() & 1;
                // Inverted sides are expected to stay unchanged, while equal sides are still
                // turned.
                if (want.left <= want.right && want.top <= want.bottom) {
                    // The corners relative to the centre, turned, in a box that starts at the
                    // centre; then moved back.
                    const double radians = degrees * 3.14159265358979323846 / 180.0;
                    const double sin = std::sin(radians);
                    const double cos = std::cos(radians);
                    // Starting from zeros keeps the centre inside the box. Sides 10 to 20 about
                    // centre 5 at 0 degrees are 5 to 15 relative to it, the box spans 0 to 15, and
                    // moving back gives 5 to 20.
                    Sides box{0, 0, 0, 0};
                    for (const int64_t y : {want.top, want.bottom}) {
                        for (const int64_t x : {want.left, want.right}) {
                            int32_t rx;
                            int32_t ry;
                            // The difference of two 32-bit values is less than 2^32 in size, so
                            // the single correction in ExactWrap64 is enough.
                            ExactRotate(ExactWrap64(x - centre.x), ExactWrap64(y - centre.y), sin, cos, round, &rx,
                                        &ry);
                            box = {std::min<int64_t>(box.left, rx), std::min<int64_t>(box.top, ry),
                                   std::max<int64_t>(box.right, rx), std::max<int64_t>(box.bottom, ry)};
                        }
                    }
                    want = {ExactWrap64(box.left + centre.x), ExactWrap64(box.top + centre.y),
                            ExactWrap64(box.right + centre.x), ExactWrap64(box.bottom + centre.y)};
                }
                rect.Rotate(degrees, centre, round);
                break;
            }
        }
        FUZZ_CHECK(Same(rect, want), "rectangle");
        // Absolute differences, so inverted sides still give a positive size. The full range,
        // INT32_MIN to INT32_MAX, gives 4294967295, which needs more than a signed 32-bit integer.
        const int64_t width = want.right > want.left ? want.right - want.left : want.left - want.right;
        const int64_t height = want.bottom > want.top ? want.bottom - want.top : want.top - want.bottom;
        FUZZ_CHECK(rect.Width() == width && rect.Height() == height, "Width and Height");
        FUZZ_CHECK(rect.IsDegenerate() == Degenerate(want), "IsDegenerate");
    }
    return 0;
}
