// A client of the server drawing a small 3D model, as a viewer would: a container holding a 3D
// vector block of a house (walls as quads, a gable roof as triangles, named parts with BIM
// types, glazing as a transparent part, the plot's outline dashed), lit by a KqLighting with
// two lights through a KqMaterial, and cut by a KqClipping plane that opens its east end. The
// model is drawn into a 32-bit DIB section and written as a PNG through GDI+. With --listing it
// is also saved through the example filters as a listing, opened again and drawn again, which
// must come out the same pixel for pixel.
//
//   render_model [--size WIDTHxHEIGHT] [--view front|turned|walkthrough] [--out FILE]
//                [--listing LISTING REOPENED_PNG]
//
// front looks at the house from the south and above; turned turns it about its vertical axis;
// walkthrough stands in front of it at eye height with the perspective camera. The program
// answers 77 when the server it finds cannot draw 3D blocks.
#include "examples/client.h"
#include "morvelane.h"

#include <gdiplus.h>
#include <windows.h>
#include <wrl/client.h>

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

using namespace client;

// What main answers when the server has no 3D drawing.
constexpr int kCannotDraw3D = 77;

enum class View { kFront, kTurned, kWalkthrough };

struct Options {
    int width = 800;
    int height = 600;
    View view = View::kFront;
    std::wstring out = L"out\\model.png";
    std::wstring listing;
    std::wstring reopened;
};

// The house, in metres: x east, y north, z up; 10 x 6 m on the ground, walls 3 m high, the
// ridge 4.6 m high running east-west. The south wall has two windows, 1.2 m high from 1 m up.
constexpr float kLength = 10, kDepth = 6, kEaves = 3, kRidge = 4.6f;
constexpr float kSill = 1, kHead = 2.2f;
constexpr float kWindows[2][2] = {{2, 4}, {6, 8}};

// BIM types of the parts (the display filter's bits 0, 1 and 3 show them).
constexpr long kWallType = 34, kRoofType = 39, kGlazingType = 31;

// Whether every append so far was taken.
bool model_built = true;

void Take(HRESULT hr, const char* what) { model_built = Check(hr, what) && model_built; }

// A quad in the plane y = y0 (a south or north face) or x = x0 (an east or west face).
void QuadY(std::vector<float>* v, float y0, float x1, float z1, float x2, float z2) {
    const float q[] = {x1, y0, z1, x2, y0, z1, x2, y0, z2, x1, y0, z2};
    v->insert(v->end(), q, q + 12);
}

void QuadX(std::vector<float>* v, float x0, float y1, float z1, float y2, float z2) {
    const float q[] = {x0, y1, z1, x0, y2, z1, x0, y2, z2, x0, y1, z2};
    v->insert(v->end(), q, q + 12);
}

// Quads carry the outward normal of their face, the same at each corner.
std::vector<float> Normals(size_t vertices, float x, float y, float z) {
    std::vector<float> n;
    for (size_t i = 0; i < vertices; ++i) n.insert(n.end(), {x, y, z});
    return n;
}

void AppendQuads(IKqVectorBlock3DNative* b, std::vector<float> v, float nx, float ny, float nz) {
    std::vector<float> n = Normals(v.size() / 3, nx, ny, nz);
    Take(b->AppendPrimitiveF(KQ_QUADS, static_cast<long>(v.size() / 3), v.data(), n.data()), "AppendPrimitiveF");
}

void StartPart(IKqVectorBlock3DNative* b, const wchar_t* name, bool transparent, COLORREF colour, long bim_type) {
    BSTR n = SysAllocString(name), source = SysAllocString(L"render_model");
    Take(b->StartBlock(n, source, VARIANT_TRUE, transparent ? VARIANT_TRUE : VARIANT_FALSE, static_cast<long>(colour)), "StartBlock");
    Take(b->AppendBlockBIMType(bim_type), "AppendBlockBIMType");
    SysFreeString(n);
    SysFreeString(source);
}

void FillHouse(IKqVectorBlock3DNative* b) {
    // The plot, dashed on the ground around the house, outside every part.
    Take(b->AppendDrawColor1(60, 60, 60), "AppendDrawColor1");
    Take(b->AppendLineWidth(2), "AppendLineWidth");
    Take(b->AppendLineStipple(2, 0xF0F0), "AppendLineStipple");
    const float plot[] = {-2, -3, 0, 12, -3, 0, 12, 8, 0, -2, 8, 0};
    Take(b->AppendPrimitiveF(KQ_LINE_LOOP, 4, const_cast<float*>(plot), nullptr), "AppendPrimitiveF");
    Take(b->AppendLineStipple(1, 0xFFFF), "AppendLineStipple");

    // The walls, the south one around its window openings.
    StartPart(b, L"Walls", false, RGB(225, 215, 190), kWallType);
    Take(b->AppendDrawColor1(225, 215, 190), "AppendDrawColor1");
    std::vector<float> south;
    QuadY(&south, 0, 0, 0, kLength, kSill);
    QuadY(&south, 0, 0, kHead, kLength, kEaves);
    QuadY(&south, 0, 0, kSill, kWindows[0][0], kHead);
    QuadY(&south, 0, kWindows[0][1], kSill, kWindows[1][0], kHead);
    QuadY(&south, 0, kWindows[1][1], kSill, kLength, kHead);
    AppendQuads(b, south, 0, -1, 0);
    std::vector<float> north;
    QuadY(&north, kDepth, kLength, 0, 0, kEaves);
    AppendQuads(b, north, 0, 1, 0);
    std::vector<float> east, west;
    QuadX(&east, kLength, 0, 0, kDepth, kEaves);
    QuadX(&west, 0, kDepth, 0, 0, kEaves);
    AppendQuads(b, east, 1, 0, 0);
    AppendQuads(b, west, -1, 0, 0);
    Take(b->EndBlock(), "EndBlock");

    // The roof: two slopes as two triangles each, and the gables' triangles.
    StartPart(b, L"Roof", false, RGB(170, 60, 40), kRoofType);
    Take(b->AppendDrawColor1(170, 60, 40), "AppendDrawColor1");
    const float half = kDepth / 2, rise = kRidge - kEaves;
    const float slope = std::sqrt(half * half + rise * rise);
    const float sy = -rise / slope, sz = half / slope;
    std::vector<float> slopes = {0, 0, kEaves, kLength, 0, kEaves, kLength, half, kRidge,
                                 0, 0, kEaves, kLength, half, kRidge, 0, half, kRidge,
                                 0, kDepth, kEaves, kLength, half, kRidge, kLength, kDepth, kEaves,
                                 0, kDepth, kEaves, 0, half, kRidge, kLength, half, kRidge};
    std::vector<float> slope_normals;
    for (int i = 0; i < 6; ++i) slope_normals.insert(slope_normals.end(), {0, sy, sz});
    for (int i = 0; i < 6; ++i) slope_normals.insert(slope_normals.end(), {0, -sy, sz});
    Take(b->AppendPrimitiveF(KQ_TRIANGLES, 12, slopes.data(), slope_normals.data()), "AppendPrimitiveF");
    Take(b->AppendDrawColor1(225, 215, 190), "AppendDrawColor1");
    std::vector<float> gables = {kLength, 0, kEaves, kLength, kDepth, kEaves, kLength, half, kRidge,
                                 0, kDepth, kEaves, 0, 0, kEaves, 0, half, kRidge};
    std::vector<float> gable_normals = Normals(3, 1, 0, 0), west_normals = Normals(3, -1, 0, 0);
    gable_normals.insert(gable_normals.end(), west_normals.begin(), west_normals.end());
    Take(b->AppendPrimitiveF(KQ_TRIANGLES, 6, gables.data(), gable_normals.data()), "AppendPrimitiveF");
    Take(b->EndBlock(), "EndBlock");

    // The glazing in the window openings, see-through.
    StartPart(b, L"Glazing", true, RGB(120, 170, 220), kGlazingType);
    Take(b->AppendDrawColor1(120, 170, 220), "AppendDrawColor1");
    std::vector<float> glass;
    for (const auto& w : kWindows) QuadY(&glass, 0, w[0], kSill, w[1], kHead);
    AppendQuads(b, glass, 0, -1, 0);
    Take(b->EndBlock(), "EndBlock");
    Take(b->Update(), "Update");
}

// Two lights in eye coordinates: a warm key light from the upper left in front, a cool fill
// from the right.
ComPtr<IKqLighting> MakeLighting() {
    auto lighting = Create<IKqLighting>(CLSID_KqLighting);
    if (!lighting) return lighting;
    lighting->put_LightingEnabled(VARIANT_TRUE);
    lighting->put_GlobalAmbient(RGB(50, 50, 50));
    lighting->put_TwoSided(VARIANT_TRUE);
    const struct {
        double x, y, z;
        COLORREF diffuse;
    } lights[] = {{-0.5, 0.7, 1.0, RGB(180, 170, 155)}, {1.0, 0.1, 0.4, RGB(70, 75, 100)}};
    for (long i = 0; i < 2; ++i) {
        lighting->put_Type(i, KQ_LIGHT_DIRECTIONAL);
        lighting->put_CoordinateSpace(i, KQ_COORDINATE_DEVICE);
        lighting->SetPosition(i, lights[i].x, lights[i].y, lights[i].z);
        lighting->SetColor(i, KQ_LIGHT_DIFFUSE, static_cast<long>(lights[i].diffuse));
        lighting->SetColor(i, KQ_LIGHT_SPECULAR, static_cast<long>(RGB(40, 40, 40)));
        lighting->put_Enabled(i, VARIANT_TRUE);
    }
    return lighting;
}

// The surfaces keep their drawn colours (colour tracking) with a little shine.
ComPtr<IKqMaterial> MakeMaterial() {
    auto material = Create<IKqMaterial>(CLSID_KqMaterial);
    if (!material) return material;
    material->put_MaterialEnabled(VARIANT_TRUE);
    material->SetColorTracking(KQ_MATERIAL_FRONT | KQ_MATERIAL_BACK, VARIANT_TRUE);
    material->SetReflectance(KQ_MATERIAL_FRONT | KQ_MATERIAL_BACK, KQ_MATERIAL_SPECULAR, static_cast<long>(RGB(50, 50, 50)));
    material->SetShininess(KQ_MATERIAL_FRONT | KQ_MATERIAL_BACK, 20);
    return material;
}

// One plane in model coordinates, x <= 8.5 stays: it opens the house's east end, showing the
// inside of the walls and of the roof.
ComPtr<IKqClipping> MakeClipping() {
    auto clipping = Create<IKqClipping>(CLSID_KqClipping);
    if (!clipping) return clipping;
    clipping->put_ClippingEnabled(VARIANT_TRUE);
    clipping->put_CoordinateSpace(0, KQ_COORDINATE_MODEL);
    clipping->SetPlane(0, -1, 0, 0, 8.5);
    return clipping;
}

struct Scene {
    ComPtr<IKqLighting> lighting;
    ComPtr<IKqMaterial> material;
    ComPtr<IKqClipping> clipping;
};

// The view on DrawInfo. Orthographic views map metres onto device pixels (y down) around the
// picture's middle; the walkthrough keeps metres and leaves the camera to the view keys.
void PutView(IKqDescriptorNative* info, IKqAttribute* bag, const Options& o) {
    const double cx = kLength / 2, cy = kDepth / 2, cz = kRidge / 2;
    if (o.view == View::kWalkthrough) {
        info->Scale(KQ_POST_MULTIPLY, 1, -1, 1);
        info->Rotate(KQ_POST_MULTIPLY, 90, 1, 0, 0);
        info->Translate(KQ_POST_MULTIPLY, -cx, 0, 0);
        // Standing 14 m south of the front at eye height, turned a little to the left and
        // looking a little down.
        Put(bag, L"WalkthroughMode", Bool(true));
        Put(bag, L"RotationX", Long(4));
        Put(bag, L"RotationY", Long(-15));
        VARIANT up;
        VariantInit(&up);
        up.vt = VT_R8;
        up.dblVal = 1.7;
        Put(bag, L"TranslationY", up);
        Put(bag, L"TranslationX", Long(-2));
        Put(bag, L"TranslationZ", Long(-14));
        return;
    }
    const double scale = std::fmin(o.width, o.height) / 13.0;
    info->Translate(KQ_POST_MULTIPLY, o.width / 2.0, o.height / 2.0, 0);
    info->Scale(KQ_POST_MULTIPLY, scale, -scale, scale);
    info->Rotate(KQ_POST_MULTIPLY, 60, 1, 0, 0);
    info->Rotate(KQ_POST_MULTIPLY, o.view == View::kTurned ? 40 : 15, 0, 0, 1);
    info->Translate(KQ_POST_MULTIPLY, -cx, -cy, -cz);
}

// Draws node into a 32-bit DIB section of the size asked, writes it as a PNG file and hands out
// its pixels.
bool Render(IUnknown* node, const Scene& scene, const Options& options, const std::wstring& out,
            std::vector<DWORD>* pixels) {
    ComPtr<IKqVisual> visual;
    if (!node || !Check(node->QueryInterface(IID_PPV_ARGS(&visual)), "QueryInterface(IKqVisual)")) return false;
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), options.width, -options.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap) return false;
    HGDIOBJ previous = SelectObject(dc, bitmap);

    auto draw_info = Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    ComPtr<IKqAttribute> draw_bag;
    draw_info.As(&draw_bag);
    RECT page = {0, 0, options.width, options.height};
    draw_info->SetClipRect(KQ_RECT_DEST, &page);
    PutView(draw_info.Get(), draw_bag.Get(), options);
    Put(draw_bag.Get(), L"HDC", Long(static_cast<long>(reinterpret_cast<intptr_t>(dc))));
    Put(draw_bag.Get(), L"BackColor", Long(RGB(150, 180, 215)));
    Put(draw_bag.Get(), L"GradientBackground", Bool(true));
    Put(draw_bag.Get(), L"Lighting", Object(scene.lighting.Get()));
    Put(draw_bag.Get(), L"Material", Object(scene.material.Get()));
    Put(draw_bag.Get(), L"Clipping", Object(scene.clipping.Get()));
    ComPtr<IDispatch> draw_dispatch;
    draw_info.As(&draw_dispatch);
    const HRESULT drawn = visual->Draw(draw_dispatch.Get());
    GdiFlush();
    const DWORD* first = static_cast<const DWORD*>(bits);
    pixels->assign(first, first + static_cast<size_t>(options.width) * options.height);
    SelectObject(dc, previous);
    DeleteDC(dc);

    const bool saved = Check(drawn, "Draw") && SavePng(bitmap, out);
    DeleteObject(bitmap);
    if (!saved) {
        std::fprintf(stderr, "render_model: could not write %ls\n", out.c_str());
        return false;
    }
    std::printf("render_model: %dx%d model written to %ls\n", options.width, options.height, out.c_str());
    return true;
}

// Saves the model as a listing through the root object, opens it again and draws the reopened
// model, which must equal the original picture.
bool SaveAndReopen(IKqContainer* model, const Scene& scene, const Options& options, const std::vector<DWORD>& original) {
    ComPtr<IDispatch> reopened = SaveListingAndReopen(model, L"Model", options.listing);
    std::vector<DWORD> pixels;
    return reopened && Render(reopened.Get(), scene, options, options.reopened, &pixels) && SamePixels(pixels, original);
}

bool ParseOptions(int argc, wchar_t** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (a == L"--size" && i + 1 < argc) {
            if (swscanf(argv[++i], L"%dx%d", &o->width, &o->height) != 2 || o->width <= 0 || o->height <= 0) return false;
        } else if (a == L"--view" && i + 1 < argc) {
            const std::wstring v = argv[++i];
            if (v == L"front") {
                o->view = View::kFront;
            } else if (v == L"turned") {
                o->view = View::kTurned;
            } else if (v == L"walkthrough") {
                o->view = View::kWalkthrough;
            } else {
                return false;
            }
        } else if (a == L"--out" && i + 1 < argc) {
            o->out = argv[++i];
        } else if (a == L"--listing" && i + 2 < argc) {
            o->listing = argv[++i];
            o->reopened = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

int Run(const Options& options) {
    auto root = Create<IKqPelk>(CLSID_KqPelk);
    auto model = Create<IKqContainer>(CLSID_KqContainer);
    if (!root || !model) return 1;
    VARIANT key = Text(L"House");
    VARIANT descriptor;
    VariantInit(&descriptor);
    ComPtr<IDispatch> child;
    const bool created = Check(model->CreateChild(key, Long(KQ_VECTOR_BLOCK_3D), VARIANT_FALSE, &descriptor, &child), "CreateChild");
    VariantClear(&key);
    VariantClear(&descriptor);
    ComPtr<IKqVectorBlock3DNative> house;
    if (!created || !Check(child.As(&house), "QueryInterface(IKqVectorBlock3DNative)")) return 1;
    FillHouse(house.Get());
    if (!model_built) return 1;
    // A server without 3D drawing answers every Draw of a 3D block so, before it looks at
    // DrawInfo.
    if (house->Draw(nullptr) == E_NOTIMPL) {
        std::fprintf(stderr, "render_model: this server cannot draw 3D blocks; no picture written\n");
        return kCannotDraw3D;
    }

    Scene scene{MakeLighting(), MakeMaterial(), MakeClipping()};
    if (!scene.lighting || !scene.material || !scene.clipping) return 1;
    std::vector<DWORD> pixels;
    if (!Render(model.Get(), scene, options, options.out, &pixels)) return 1;
    if (!options.listing.empty() && !SaveAndReopen(model.Get(), scene, options, pixels)) return 1;
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: render_model [--size WIDTHxHEIGHT] [--view front|turned|walkthrough] [--out FILE]\n"
                     "                    [--listing LISTING REOPENED_PNG]\n");
        return 2;
    }
    client::program = "render_model";
    return client::WithComAndGdiplus([&] { return Run(options); });
}
