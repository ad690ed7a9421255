// A native stress driver for the raster pictures, built with the address and undefined-behaviour
// sanitizers by tools/native-check (not part of the Windows build or of CTest).
//
// Random run images go through every picture builder with random scales, source windows,
// destinations and mappings, the extremes included (scales from 1/200 to 300, windows past the
// image, turned and mirrored matrices, rows mapped far outside). The banded pictures are put
// together band by band and compared with a plain renderer kept here; every other picture is
// checked for its size and its pixel values.
//
//   raster_render_stress [iterations] [seed]
#include "raster/raster_render.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Nearly every input comes from this one generator, so a draw that is added, removed or moved
// changes all later cases of the same seed.
std::mt19937_64 rng;
long iteration = 0;

// Gives 0 to n - 1, and 0 without drawing a number when n is 0.
uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(rng() % n) : 0; }
double Between(double a, double b) { return a + (b - a) * (static_cast<double>(rng() % 1000000) / 1000000.0); }

// The first failure ends the program. The generator is not reseeded between iterations, so
// reaching the printed iteration again takes the same seed and all iterations before it.
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "raster_render_stress: %s (iteration %ld)\n", what, iteration);
    std::exit(1);
}

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> px;  // 1 = ink, line by line from the top
};

// Scans each line for stretches of ink and hands them over as half-open pairs: pixels 0 1 1 0 1
// give (1,3) and (4,5). A blank line still adds a list, so the index in t.lines stays equal to y.
RunTable TableOf(const Image& image, bool wide) {
    RunTable t;
    t.wide = wide;
    t.width = image.width;
    for (uint32_t y = 0; y < image.height; ++y) {
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (uint32_t x = 0; x < image.width;) {
            if (!image.px[static_cast<size_t>(y) * image.width + x]) {
                ++x;
                continue;
            }
            const uint32_t start = x;
            while (x < image.width && image.px[static_cast<size_t>(y) * image.width + x]) ++x;
            pairs.emplace_back(start, x);
        }
        t.lines.push_back(BuildRunList(pairs, wide));
    }
    return t;
}

// The banded renderer's rule, line by line into the whole destination.
std::vector<uint8_t> Reference(const Image& image, const RunRenderArgs& a) {
    std::vector<uint8_t> out(static_cast<size_t>(a.dest.width) * a.dest.height, 0);
    // A source line covers several destination rows when enlarged: sy 0.5 gives t 0 and thickness
    // 1, sy 1.0 gives 1, sy 1.5 gives 2 and sy 3.0 gives 4.
    int32_t t = static_cast<int32_t>(std::trunc(a.sy)) + (a.sy > 1.0 ? 1 : 0);
    const int32_t half = t / 2, thickness = t == 0 ? 1 : t;
    // Columns use 16.16 fixed point with the fraction cut off, and the comparison depends on that
    // cut: 1/200 becomes 327, so column 200 lands at 65400 >> 16 = 0, not at 1.
    const int64_t step = static_cast<int64_t>(a.sx * 65536.0);
    double acc = 0;
    int32_t last = -1, seen = 0;
    // acc starts at 0 for the window's first line and grows by repeated addition. Multiplying
    // instead could round differently and move a line to another row. The lines run to the end of
    // the image; the window's height plays no part.
    for (int32_t y = a.source.y; y < static_cast<int32_t>(image.height); ++y, acc += a.sy) {
        const int32_t yd = static_cast<int32_t>(acc);
        if (yd >= a.dest.height) break;
        seen = yd == last ? seen + 1 : 0;
        last = yd;
        if (seen >= 2) continue;
        // The band of rows is centred on yd and clipped to the picture. With sy 3.0, the line at
        // yd 3 covers rows 1 to 4 and so overlaps the line before it.
        const int32_t r0 = std::max(yd - half, 0), r1 = std::min(a.dest.height, yd - half + thickness);
        for (uint32_t x = 0; x < image.width;) {
            if (!image.px[static_cast<size_t>(y) * image.width + x]) {
                ++x;
                continue;
            }
            const int64_t s = x;
            while (x < image.width && image.px[static_cast<size_t>(y) * image.width + x]) ++x;
            const int64_t e = x;
            // A run that ends exactly at the window's left edge passes this test. Its xe is 0, so
            // it is handled below as a run of no width at column 0.
            if (e < a.source.x) continue;
            const int64_t xs = ((s - a.source.x) * step) >> 16, xe = ((e - a.source.x) * step) >> 16;
            if (xs >= a.dest.width || xe < 0) continue;
            int64_t from = std::max<int64_t>(xs, 0), to = std::min<int64_t>(xe, a.dest.width);
            // A run that shrinks to no width becomes one pixel if its first row is even and
            // vanishes if it is odd. With sx 0.1, the run 12 to 15 gives columns 1 and 1. Since xs
            // is below the destination width here, from + 1 stays inside the row.
            if (from == to) {
                if (r0 % 2) continue;
                to = from + 1;
            }
            for (int32_t r = r0; r < r1; ++r) {
                for (int64_t c = from; c < to; ++c) out[static_cast<size_t>(r) * a.dest.width + c] = 1;
            }
        }
    }
    return out;
}

// Draws one image and sends its run table through each builder in turn. The table, the image and
// the later w, h and rows are shared, and the argument structures only point to the table, so it
// has to outlive them.
void One() {
    Image image;
    image.width = 1 + Below(300);
    image.height = 1 + Below(300);
    const uint32_t density = Below(60);
    image.px.resize(static_cast<size_t>(image.width) * image.height);
    for (uint8_t& p : image.px) p = Below(100) < density;
    const bool wide = Below(4) == 0;
    const RunTable table = TableOf(image, wide);

    const double scales[] = {1.0 / 200, 0.1, 0.25, 0.5, 1.0, 1.5, 3.0, 30.0, 300.0};
    RunRenderArgs a;
    a.runs = &table;
    a.image_height = static_cast<int32_t>(image.height);
    a.sx = Below(2) ? scales[Below(9)] : Between(0.01, 8.0);
    a.sy = Below(2) ? scales[Below(9)] : Between(0.01, 8.0);
    a.source = RasterRect{static_cast<int32_t>(Below(image.width + 20)) - 10, static_cast<int32_t>(Below(image.height + 2)),
                          static_cast<int32_t>(image.width), static_cast<int32_t>(image.height)};
    a.dest = RasterRect{0, 0, 1 + static_cast<int32_t>(Below(700)), 1 + static_cast<int32_t>(Below(700))};

    // Banded, put together band by band.
    std::vector<uint8_t> picture(static_cast<size_t>(a.dest.width) * a.dest.height, 0);
    const RenderStatus banded = RenderRunsBanded(a, [&](const RasterImage& band, int32_t start, int32_t rows, int32_t percent) {
        Check(rows >= 0 && rows <= band.height && start >= 0 && start + rows <= a.dest.height, "band outside");
        // A single row cannot be split further, so a band of height 1 may exceed the limit.
        Check(band.pitch * static_cast<size_t>(band.height) <= kBandBytes || band.height == 1, "band too large");
        Check(percent >= 0 && percent <= 100, "percent");
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t x = 0; x < band.width; ++x) {
                picture[static_cast<size_t>(start + r) * a.dest.width + x] = band.Bit(x, r);
            }
        }
        return false;
    });
    // A window starting exactly at image_height is accepted and gives an empty picture; one line
    // further is refused.
    if (a.source.y > a.image_height) {
        Check(banded == RenderStatus::InvalidArgument, "banded past the image");
    } else {
        Check(banded == RenderStatus::Ok, "banded");
        // Windows with a negative x are checked for status and band limits, but not against the
        // reference.
        if (a.source.x >= 0) Check(picture == Reference(image, a), "banded picture");
    }

    RasterImage direct;
    const RenderStatus d = RenderRunsDirect(a, [](int32_t p) { return p < 0 || p > 100; }, &direct);
    // Both results are accepted and the pixels are not compared, so this call mainly exercises the
    // builder under the sanitizers.
    Check(d == RenderStatus::Ok || d == RenderStatus::InvalidArgument, "direct");

    GrayRenderArgs g;
    // Copies just the shared base part; the fields that belong to the gray arguments keep their
    // defaults until they are set.
    static_cast<RunRenderArgs&>(g) = a;
    g.fixed_point = !wide;
    RasterImage gray;
    const RenderStatus gs = RenderRunsGray(g, nullptr, &gray);
    Check(gs == (a.source.y >= a.image_height ? RenderStatus::InvalidArgument : RenderStatus::Ok), "gray");
    if (gs == RenderStatus::Ok) Check(gray.width == a.dest.width && gray.height == a.dest.height, "gray size");

    // Mapped pictures: a random turn, scale and mirror.
    const int32_t w = 1 + static_cast<int32_t>(Below(300)), h = 1 + static_cast<int32_t>(Below(300));
    const double angle = Below(2) ? 90.0 * Below(4) : Between(-180, 180);
    const double scale = Between(0.05, 6.0) * (Below(3) == 0 ? -1 : 1);
    const double c = std::cos(angle * 0.017453292519943295) * scale, s = std::sin(angle * 0.017453292519943295) * scale;
    ForwardRunArgs f;
    f.runs = &table;
    f.image_height = a.image_height;
    const float m[6] = {static_cast<float>(c), static_cast<float>(-s), static_cast<float>(Between(-500, 500)),
                        static_cast<float>(s), static_cast<float>(c), static_cast<float>(Between(-500, 500))};
    std::copy(m, m + 6, f.m);
    f.width = w;
    f.height = h;
    // One value reaches 1e12, far beyond a 32-bit integer, yet the line window has to come out
    // inside the image.
    const double corners[8] = {Between(-50, 400), Between(-50, 400), Between(-50, 400), Between(-50, 400),
                               Between(-50, 400), Between(-50, 400), Between(-1e12, 1e12), Between(-50, 400)};
    ForwardWindow(corners, f.image_height, &f);
    Check(f.line_begin >= 0 && f.line_end <= f.image_height, "window lines");
    // Whole degrees without the sign: -44.6 becomes floor(-44.1) = -45 and then 45.
    f.rotation = static_cast<int32_t>(std::fabs(std::floor(angle + 0.5)));
    f.thickness = static_cast<int32_t>(std::trunc(2 * std::fabs(scale)));
    f.gray_step = Below(2) ? 0 : 1 + static_cast<int32_t>(Below(128));
    const RasterImage forward = RenderRunsForward(f);
    Check(forward.width == w && forward.height == h, "forward size");
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t p = forward.Row(y)[x];
            // With a gray step no pixel may be 0; without one the picture has just the two values
            // 0 and 255.
            Check(f.gray_step ? p >= 1 : (p == 0 || p == 255), "forward pixel");
        }
    }

    std::vector<RowEnds> rows(static_cast<size_t>(h));
    // These rows lie mostly far outside the image; half the time they are replaced below by rows
    // in or near it.
    for (RowEnds& r : rows) r = RowEnds{Between(-1e6, 1e6), Between(-400, 400), Between(-400, 400), Between(-1e9, 1e9)};
    if (Below(2)) {
        for (RowEnds& r : rows) r = RowEnds{Between(-20, 320), Between(-20, 320), Between(-20, 320), Between(-20, 320)};
    }
    const RasterImage sampled = SampleRuns(table, a.image_height, w, h, rows);
    Check(sampled.width == w && sampled.height == h, "sampled size");

    const int32_t bpps[] = {4, 8, 16, 24, 32};
    const int32_t bpp = bpps[Below(5)];
    const RasterImage dib = RasterImage::Make(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), bpp,
                                              static_cast<uint8_t>(Below(256)));
    // The view borrows dib's pixels, so dib has to live until ResamplePixels returns.
    const DibPixels pixels{dib.width, dib.height, bpp, dib.pitch, dib.pixels.data()};
    const RasterImage resampled = ResamplePixels(pixels, w, h, rows, 3);
    Check(resampled.width == w && resampled.height == h && resampled.bpp == bpp, "resampled size");

    RasterImage source = RasterImage::Make(w, h, 8, 7);
    // The source is evenly 7 and the last argument is 255, so any other value means the turn mixed
    // or misread pixels. The result is h wide and w high, hence the exchanged loop limits.
    const RasterImage turned = RotateGray(source, angle, h, w, h, w, 255);
    for (int32_t y = 0; y < w; ++y) {
        for (int32_t x = 0; x < h; ++x) Check(turned.Row(y)[x] == 7 || turned.Row(y)[x] == 255, "turned pixel");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::atol(argv[1]) : 300;
    rng.seed(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
    // Counts in the global variable because Check prints it.
    for (iteration = 0; iteration < iterations; ++iteration) One();
    std::printf("raster_render_stress: %ld iterations\n", iterations);
    return 0;
}
