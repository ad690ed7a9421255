// libFuzzer harness for ConvertGlyphOutline: any bytes as a native glyph outline, in a heap
// block of exactly their length. The rings must stay within the tables and agree with their
// counts.
#include "vector2d/glyph_outline.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    GlyphContours rings;
    const GlyphOutlineResult result = ConvertGlyphOutline(copy.get(), size, &rings);
    size_t total = 0;
    for (const int32_t n : rings.Counts) {
        if (n < 3) std::abort();
        total += static_cast<size_t>(n);
    }
    if (total != rings.Points.size()) std::abort();
    if (rings.Points.size() > kGlyphMaxPoints || rings.Counts.size() > kGlyphMaxContours) std::abort();
    if (result == GlyphOutlineResult::Skipped && !rings.Points.empty()) std::abort();
    return 0;
}
