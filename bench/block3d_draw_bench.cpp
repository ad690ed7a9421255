// The cost of drawing a 3D block through a container into a memory bitmap, against this file
// drawing the same arrays itself with the same OpenGL state into the same kind of target.
//
// The block holds a lit, smoothly shaded height field of triangles (one array with its normals)
// and one transparent part (a tenth of the triangles, a second sheet above the first); it sits
// in a container drawn into a 1,000 x 1,000 32-bit DIB section selected into a memory device
// context. Our side is one Draw of the container: the server finds its render target and
// context, queues the block and its part, renders the opaque and the transparent pass, flushes
// and copies its off-screen DIB onto the bitmap. The direct side has its own off-screen 32-bit
// DIB with the pixel format the server chooses for one and a context made once; per frame it
// makes it current, sets the projection and clears as the server does, gives each of the two
// arrays the state the server gives a lit part (the render core's default material, lighting
// and state word, set by the same functions), draws, calls glFinish once and copies the picture
// onto its bitmap with BitBlt. Its OpenGL calls go through the platform's table of the gl seam.
//
//   1. First frames (our block's lists are freed before each, outside the timing): against
//      compiling and executing the same arrays in display lists (goal: at most 1.15).
//   2. Later frames: against the faster of glCallList of those lists and glDrawArrays of the
//      arrays (goal: at most 1.05).
// At 200,000 triangles, then 10,000, 100,000 and 1,000,000, or at the counts given. Both
// pictures are compared after every frame; the program fails when they differ or a draw fails.
//
//   tools/wine build/bench/block3d_draw_bench.exe [rounds] [triangles...]
//
// Rounds take turns (default 7); each line prints the median frame time of each side and the
// median, least and greatest of the per-round ratio.
#include "bench/harness.h"
#include "com/scoped_select.h"
#include "com/unique_dc.h"
#include "com/unique_gdi_obj.h"
#include "gl/gl_owners.h"
#include "gl/gl_table.h"
#include "morvelane.h"
#include "render3d/clip_plane.h"
#include "render3d/face_material.h"
#include "render3d/gl_state_word.h"
#include "render3d/light_source.h"
#include "render3d/render_settings.h"

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kSize = 1000;
constexpr double kPartTransparency = 0.7;  // what a transparent part draws with
constexpr COLORREF kBack = RGB(40, 40, 60);
constexpr COLORREF kSheet = RGB(200, 170, 90);
constexpr COLORREF kGlass = RGB(90, 150, 220);
// The word of a lit, smoothly shaded surface: filled arrays, vertex and normal arrays,
// lighting, GL_FILL, depth and colour writes into the front buffer.
constexpr uint32_t kLitWord = kStateDrawBuffer | kStateDepthWrite | kStateSmooth | kStateFilledArrays |
                              kStateVertexArray | kStateNormalArray | kStateLighting | kStateFillMode;

VARIANT Long(long v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}

void Put(IKqAttribute* bag, const wchar_t* name, VARIANT value) {
    BSTR n = SysAllocString(name);
    bag->PutAttribute(n, value, 0);
    SysFreeString(n);
    VariantClear(&value);
}

// Triangles of a wavy sheet over the square [x0, x1] x [x0, x1] in device pixels at height z0,
// two per cell, with the sheet's normals (towards the viewer) at each vertex.
struct Arrays {
    std::vector<float> vertices;
    std::vector<float> normals;
    GLsizei Count() const { return static_cast<GLsizei>(vertices.size() / 3); }
};

Arrays Sheet(size_t triangles, float x0, float x1, float z0) {
    Arrays a;
    const size_t side = static_cast<size_t>(std::ceil(std::sqrt(triangles / 2.0)));
    const float step = (x1 - x0) / static_cast<float>(side);
    a.vertices.reserve(triangles * 9);
    a.normals.reserve(triangles * 9);
    const auto put = [&](float x, float y) {
        const float fx = 0.02f * x, fy = 0.03f * y;
        a.vertices.insert(a.vertices.end(), {x, y, z0 + 20 * std::sin(fx) * std::cos(fy)});
        const float dx = 20 * 0.02f * std::cos(fx) * std::cos(fy), dy = -20 * 0.03f * std::sin(fx) * std::sin(fy);
        const float length = std::sqrt(dx * dx + dy * dy + 1);
        a.normals.insert(a.normals.end(), {-dx / length, -dy / length, 1 / length});
    };
    for (size_t n = 0; n < triangles; ++n) {
        const size_t cell = n / 2, i = cell % side, j = cell / side % side;
        const float xa = x0 + i * step, xb = xa + step, ya = x0 + j * step, yb = ya + step;
        // Counter-clockwise as seen on the device (y down), so that the front faces the viewer.
        if (n % 2 == 0) {
            put(xa, ya), put(xb, yb), put(xb, ya);
        } else {
            put(xa, ya), put(xa, yb), put(xb, yb);
        }
    }
    return a;
}

// A 32-bit DIB section selected into a memory device context: top-down as a host's picture,
// bottom-up (OpenGL's row order) as an off-screen target.
class Bitmap {
public:
    explicit Bitmap(bool bottom_up = false)
        : dc_(CreateCompatibleDC(nullptr)), bitmap_(MakeDib(dc_.Get(), bottom_up, &bits_)), selection_(dc_.Get(), bitmap_.Get()) {}

    HDC dc() const { return dc_.Get(); }

    void Clear() {
        GdiFlush();
        std::memset(bits_, 0, kBytes);
    }
    bool operator==(const Bitmap& other) const {
        GdiFlush();
        return std::memcmp(bits_, other.bits_, kBytes) == 0;
    }

private:
    static constexpr size_t kBytes = static_cast<size_t>(kSize) * kSize * 4;

    static HBITMAP MakeDib(HDC dc, bool bottom_up, void** bits) {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSize, bottom_up ? kSize : -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
    }

    void* bits_ = nullptr;  // before bitmap_, which writes it
    com::UniqueDC dc_;
    com::UniqueGdiObj<HBITMAP> bitmap_;
    com::ScopedSelect selection_;
};

// The direct side: its own off-screen DIB and context, the frame drawn as the server draws it.
class Direct {
public:
    Direct(const Arrays& sheet, const Arrays& glass, double min_z, double max_z)
        : sheet_(sheet), glass_(glass), gl_(gl::Platform()), own_(true) {
        // The server's pick for a 32-bit DIB: OpenGL on a bitmap, RGBA, red at bit 16, blue at 0.
        PIXELFORMATDESCRIPTOR pfd = {};
        const int formats = gl_.DescribePixelFormat(own_.dc(), 1, sizeof pfd, &pfd);
        int chosen = 0;
        for (int i = 1; i <= formats && chosen == 0; ++i) {
            gl_.DescribePixelFormat(own_.dc(), i, sizeof pfd, &pfd);
            const DWORD wanted = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_BITMAP;
            if ((pfd.dwFlags & wanted) == wanted && pfd.iPixelType == PFD_TYPE_RGBA && pfd.cColorBits == 32 && pfd.cRedShift == 16 &&
                pfd.cBlueShift == 0 && pfd.cDepthBits >= 16) {
                chosen = i;
            }
        }
        if (chosen != 0 && gl_.SetPixelFormat(own_.dc(), chosen, &pfd)) context_.Reset(gl_.wglCreateContext(own_.dc()));
        // The server's projection: device pixels one to one, y down, twice the padded Z range.
        const double z0 = std::trunc(min_z - 1), z1 = std::trunc(max_z + 1), c = (z0 + z1) / 2;
        near_ = -((z1 - c) * 2 + c);
        far_ = -((z0 - c) * 2 + c);
    }
    Direct(const Direct&) = delete;
    Direct& operator=(const Direct&) = delete;

    bool Ready() const { return static_cast<bool>(context_); }

    enum class Mode { kCompile, kCallList, kArrays };

    // One frame onto target. kCompile makes new lists (the previous ones deleted beforehand).
    void Frame(Mode mode, HDC target) {
        const gl::CurrentContextScope current(own_.dc(), context_.Get());
        gl_.glMatrixMode(GL_PROJECTION);
        gl_.glLoadIdentity();
        gl_.glViewport(0, 0, kSize, kSize);
        gl_.glOrtho(0, kSize, kSize, 0, near_, far_);
        gl_.glClearColor(GetRValue(kBack) / 255.0f, GetGValue(kBack) / 255.0f, GetBValue(kBack) / 255.0f, 1);
        gl_.glDrawBuffer(GL_FRONT);
        gl_.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl_.glEnable(GL_DEPTH_TEST);
        Entry(sheet_, kSheet, 0, mode, &lists_[0]);
        gl_.glEnable(GL_BLEND);
        gl_.glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
        Entry(glass_, kGlass, kPartTransparency, mode, &lists_[1]);
        gl_.glDisable(GL_BLEND);
        gl_.glFinish();
        BitBlt(target, 0, 0, kSize, kSize, own_.dc(), 0, 0, SRCCOPY);
    }

    // Outside the timing, before a compiling frame. The last lists go with the context.
    void FreeLists() {
        const gl::CurrentContextScope current(own_.dc(), context_.Get());
        for (GLuint& list : lists_) {
            if (list != 0) gl_.glDeleteLists(list, 1);
            list = 0;
        }
    }

private:
    // One scene entry: the pass's colour, an identity modelview, material, clipping and
    // lighting as the server sets them without objects of their own, the state word, then the
    // drawable (its point size, its colour, its array).
    void Entry(const Arrays& a, COLORREF colour, double transparency, Mode mode, GLuint* list) {
        const GLubyte alpha = TransparencyAlpha(transparency);
        gl_.glColor4ub(0, 0, 0, alpha);
        gl_.glMatrixMode(GL_MODELVIEW);
        gl_.glLoadIdentity();
        ApplyDefaultMaterial();
        DisableClipPlanes();
        ApplyDefaultLighting();
        ApplyGlStateWord(kLitWord);
        gl_.glPointSize(1);
        if (mode == Mode::kCallList) {
            gl_.glCallList(*list);
            return;
        }
        if (mode == Mode::kCompile) {
            *list = gl_.glGenLists(1);
            gl_.glNewList(*list, GL_COMPILE_AND_EXECUTE);
        }
        gl_.glColor4ub(GetRValue(colour), GetGValue(colour), GetBValue(colour), alpha);
        gl_.glNormalPointer(GL_FLOAT, 0, a.normals.data());
        gl_.glVertexPointer(3, GL_FLOAT, 0, a.vertices.data());
        gl_.glDrawArrays(GL_TRIANGLES, 0, a.Count());
        if (mode == Mode::kCompile) gl_.glEndList();
    }

    const Arrays& sheet_;
    const Arrays& glass_;
    const gl::Table& gl_;
    Bitmap own_;
    gl::UniqueContext context_;  // after own_: deleted before its device context
    GLuint lists_[2] = {0, 0};
    double near_ = 0, far_ = 0;
};

// Our side: a container holding the block, and the DrawInfo of its draws.
struct Ours {
    ComPtr<IKqContainer> top;
    ComPtr<IKqVectorBlock3DNative> block;
    ComPtr<IKqVisual> visual;
    ComPtr<IDispatch> draw_info;
};

bool MakeOurs(const Arrays& sheet, const Arrays& glass, HDC dc, Ours* o) {
    if (FAILED(CoCreateInstance(CLSID_KqContainer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&o->top)))) return false;
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocString(L"Block");
    VARIANT link;
    VariantInit(&link);
    ComPtr<IDispatch> child;
    const HRESULT created = o->top->CreateChild(key, Long(KQ_VECTOR_BLOCK_3D), VARIANT_FALSE, &link, &child);
    VariantClear(&key);
    VariantClear(&link);
    if (FAILED(created) || FAILED(child.As(&o->block)) || FAILED(o->top.As(&o->visual))) return false;
    auto& b = *o->block.Get();
    b.AppendDrawColor1(GetRValue(kSheet), GetGValue(kSheet), GetBValue(kSheet));
    b.AppendPrimitiveF(KQ_TRIANGLES, sheet.Count(), const_cast<float*>(sheet.vertices.data()),
                       const_cast<float*>(sheet.normals.data()));
    BSTR name = SysAllocString(L"Glass"), source = SysAllocString(L"bench");
    b.StartBlock(name, source, VARIANT_TRUE, VARIANT_TRUE, static_cast<long>(kGlass));
    SysFreeString(name);
    SysFreeString(source);
    b.AppendDrawColor1(GetRValue(kGlass), GetGValue(kGlass), GetBValue(kGlass));
    b.AppendPrimitiveF(KQ_TRIANGLES, glass.Count(), const_cast<float*>(glass.vertices.data()),
                       const_cast<float*>(glass.normals.data()));
    b.EndBlock();
    b.Update();

    ComPtr<IKqDescriptorNative> info;
    if (FAILED(CoCreateInstance(CLSID_KqDescriptor, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&info)))) return false;
    RECT page = {0, 0, kSize, kSize};
    info->SetClipRect(KQ_RECT_DEST, &page);
    ComPtr<IKqAttribute> bag;
    info.As(&bag);
    Put(bag.Get(), L"HDC", Long(static_cast<long>(reinterpret_cast<intptr_t>(dc))));
    Put(bag.Get(), L"BackColor", Long(static_cast<long>(kBack)));
    return SUCCEEDED(info.As(&o->draw_info));
}

struct Line {
    bench::Spread ours, theirs, ratio;
};

void Print(const char* what, size_t triangles, const Line& l, double goal) {
    std::printf("%-12s %9zu triangles: ours %8.2f ms, direct %8.2f ms, ratio %.3f (%.3f-%.3f), goal %.2f\n", what,
                triangles, l.ours.median * 1e3, l.theirs.median * 1e3, l.ratio.median, l.ratio.min, l.ratio.max, goal);
}

int Measure(size_t triangles, int rounds) {
    const size_t glass_triangles = triangles / 10;
    const Arrays sheet = Sheet(triangles - glass_triangles, 40, 960, 0);
    const Arrays glass = Sheet(glass_triangles, 300, 700, 60);
    Bitmap ours_picture, direct_picture;
    Ours ours;
    if (!MakeOurs(sheet, glass, ours_picture.dc(), &ours)) {
        std::fprintf(stderr, "block3d_draw_bench: the block could not be made\n");
        return 1;
    }
    Direct direct(sheet, glass, -20, 80);
    if (!direct.Ready()) {
        std::fprintf(stderr, "block3d_draw_bench: no OpenGL context for a 32-bit DIB\n");
        return 1;
    }
    // A server without 3D drawing answers E_NOTIMPL: the direct side is still measured.
    HRESULT failed = S_OK;
    const auto going = [&] { return failed == S_OK || failed == E_NOTIMPL; };
    const auto draw_ours = [&] {
        const HRESULT hr = ours.visual->Draw(ours.draw_info.Get());
        if (FAILED(hr)) failed = hr;
    };
    bool same = true;
    const auto compare = [&] {
        same = same && (failed != S_OK || ours_picture == direct_picture);
        ours_picture.Clear();
        direct_picture.Clear();
    };

    // First frames: the lists of both sides are freed outside the timing.
    std::vector<double> first_ours, first_direct, first_ratio;
    for (int r = 0; r < rounds && going(); ++r) {
        ours.block->SetBlockDefaults(-1);
        direct.FreeLists();
        double a = 0, b = 0;
        if (r % 2 == 0) {
            a = bench::Seconds(draw_ours);
            b = bench::Seconds([&] { direct.Frame(Direct::Mode::kCompile, direct_picture.dc()); });
        } else {
            b = bench::Seconds([&] { direct.Frame(Direct::Mode::kCompile, direct_picture.dc()); });
            a = bench::Seconds(draw_ours);
        }
        compare();
        first_ours.push_back(a), first_direct.push_back(b), first_ratio.push_back(a / b);
    }
    // Later frames: ours, the lists called and the arrays drawn, in rotating order.
    std::vector<double> later_ours, later_list, later_arrays;
    for (int r = 0; r < rounds && going(); ++r) {
        for (int k = 0; k < 3; ++k) {
            switch ((r + k) % 3) {
                case 0:
                    later_ours.push_back(bench::Seconds(draw_ours));
                    break;
                case 1:
                    later_list.push_back(bench::Seconds([&] { direct.Frame(Direct::Mode::kCallList, direct_picture.dc()); }));
                    break;
                default:
                    later_arrays.push_back(bench::Seconds([&] { direct.Frame(Direct::Mode::kArrays, direct_picture.dc()); }));
                    break;
            }
            // Each direct frame is compared with the frame ours drew last.
            if ((r + k) % 3 != 0 && !later_ours.empty()) {
                same = same && (failed != S_OK || ours_picture == direct_picture);
                direct_picture.Clear();
            }
        }
    }
    if (failed == E_NOTIMPL) {
        std::printf("%-12s %9zu triangles: first frame %8.2f ms, glCallList %8.2f ms, glDrawArrays %8.2f ms\n", "direct only",
                    triangles, bench::SpreadOf(first_direct).median * 1e3, bench::SpreadOf(later_list).median * 1e3,
                    bench::SpreadOf(later_arrays).median * 1e3);
    }
    if (failed != S_OK) {
        std::fprintf(stderr, "block3d_draw_bench: the container's Draw failed: 0x%08lx\n", static_cast<unsigned long>(failed));
        return 1;
    }
    if (!same) {
        std::fprintf(stderr, "block3d_draw_bench: the pictures differ at %zu triangles\n", triangles);
        return 1;
    }
    const bool list_faster = bench::SpreadOf(later_list).median <= bench::SpreadOf(later_arrays).median;
    const std::vector<double>& faster = list_faster ? later_list : later_arrays;
    std::vector<double> later_ratio;
    for (size_t i = 0; i < later_ours.size() && i < faster.size(); ++i) later_ratio.push_back(later_ours[i] / faster[i]);
    Print("first frame", triangles,
          {bench::SpreadOf(first_ours), bench::SpreadOf(first_direct), bench::SpreadOf(first_ratio)}, 1.15);
    Print(list_faster ? "later/list" : "later/arrays", triangles,
          {bench::SpreadOf(later_ours), bench::SpreadOf(faster), bench::SpreadOf(later_ratio)}, 1.05);
    std::printf("%-12s %9zu triangles: glCallList %8.2f ms, glDrawArrays %8.2f ms\n", "direct", triangles,
                bench::SpreadOf(later_list).median * 1e3, bench::SpreadOf(later_arrays).median * 1e3);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<size_t> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(static_cast<size_t>(std::strtoull(argv[i], nullptr, 10)));
    if (counts.empty()) counts = {200000, 10000, 100000, 1000000};
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int result = 0;
    for (size_t n : counts) {
        if (n >= 20) result |= Measure(n, rounds);
    }
    CoUninitialize();
    return result;
}
