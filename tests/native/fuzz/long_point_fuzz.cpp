// libFuzzer harness for CLongPoint and its coordinate helpers, against exact arithmetic: each
// input is a sequence of operations on one point, every result checked as it is made.
#include "core/long_point.h"
#include "tests/native/fuzz/exact_scale.h"
#include "tests/native/fuzz/fuzz_support.h"

// Runs the point and a plain model of it, want_x and want_y, side by side: each pass reads an
// operation byte and its operands, applies the operation to both, then compares them. State
// carries over between passes, so a later operation starts from whatever the earlier ones left.
// Input that ends inside an operation supplies zeros for the rest of its operands, and the loop
// then stops.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    CLongPoint point(input.I32(), input.I32());
    // Seeded from the point, not from the input, since C++ leaves open which constructor argument
    // is read first. Both stay within 32 bits from here on, so the narrowing casts below lose
    // nothing.
    int64_t want_x = point.x;
    int64_t want_y = point.y;
    while (!input.Empty()) {
        switch (input.Byte() % 6) {
            case 0: {
                const int32_t dx = input.I32();
                const int32_t dy = input.I32();
                want_x = ExactWrap(static_cast<int32_t>(want_x), dx);
                want_y = ExactWrap(static_cast<int32_t>(want_y), dy);
                point.Offset(dx, dy);
                break;
            }
            case 1: {
                const double sx = FuzzFactor(input);
                const double sy = FuzzFactor(input);
                const bool round = input.Byte() & 1;
                want_x = ExactScaleCoordinate(static_cast<int32_t>(want_x), sx, round);
                want_y = ExactScaleCoordinate(static_cast<int32_t>(want_y), sy, round);
                point.Scale(sx, sy, round);
                break;
            }
            // Checks the free helpers on operands of their own; the point and its model stay as
            // they are.
            case 2: {
                const int32_t value = input.I32();
                const double factor = FuzzFactor(input);
                const bool round = input.Byte() & 1;
                FUZZ_CHECK(ScaleCoordinate(value, factor, round) == ExactScaleCoordinate(value, factor, round),
                           "ScaleCoordinate");
                const int32_t delta = input.I32();
                FUZZ_CHECK(OffsetCoordinate(value, delta) == ExactWrap(value, delta), "OffsetCoordinate");
                break;
            }
            case 3: {
                const int32_t x = input.I32();
                const int32_t y = input.I32();
                point.SetPoint(x, y);
                want_x = x;
                want_y = y;
                FUZZ_CHECK(point == CLongPoint(x, y) && CLongPoint(Point32{x, y}) == point, "constructors");
                break;
            }
            case 4:
                point.SetZero();
                want_x = want_y = 0;
                FUZZ_CHECK(point == CLongPoint(), "SetZero");
                break;
            case 5: {
                const double sin = FuzzFactor(input);
                const double cos = FuzzFactor(input);
                const bool round = input.Byte() & 1;
                int32_t x;
                int32_t y;
                // Both results come from the old coordinates before either is replaced. sin and
                // cos are independent factors here, not tied to one angle, so a sum can leave the
                // 32-bit range, for which the model expects INT32_MIN.
                ExactRotate(static_cast<int32_t>(want_x), static_cast<int32_t>(want_y), sin, cos, round, &x, &y);
                want_x = x;
                want_y = y;
                point.Rotate(sin, cos, round);
                const double value = FuzzFactor(input);
                FUZZ_CHECK(ToCoordinate(value, round) == ExactToCoordinate(value, round), "ToCoordinate");
                break;
            }
        }
        FUZZ_CHECK(point.x == want_x && point.y == want_y, "point");
    }
    return 0;
}
