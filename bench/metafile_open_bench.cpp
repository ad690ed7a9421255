// Metafiles that other programs wrote, opened and drawn through the system against the
// platform's own playing of the same file:
//   open and draw  KqPelk.OpenDocument (the example metafile filter reads the file through the
//                  data object into a meta block) and the container's Draw, against reading the
//                  file into memory, SetEnhMetaFileBits (SetMetaFileBitsEx behind a placeable
//                  header) and PlayEnhMetaFile (PlayMetaFile in the same window and viewport)
//   draw           the meta block's Draw of the opened block, against PlayEnhMetaFile
//                  (PlayMetaFile) of a handle made beforehand
// Both sides draw into the same cleared 32-bit DIB section at the same place, and the pictures
// are compared: the program fails when they differ or a call fails. By default the largest EMF
// and the largest WMF of tests/data/metafiles; the example filters must be registered in the
// prefix (tools/test and tools/example register them).
//
//   tools/wine build/bench/metafile_open_bench.exe [rounds] [file...]
//
// Each round times a batch of 20 calls of each side, the sides taking turns; each line prints
// the median time of one call on both sides and the median, least and greatest of the
// per-round ratio ours / platform's.
#include "bench/harness.h"
#include "examples/client.h"
#include "morvelane.h"

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kSize = 800;
constexpr int kBatch = 20;

VARIANT Text(const std::wstring& text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text.c_str());
    return v;
}

std::wstring Wide(const char* text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
    return out;
}

// The file read whole with the platform's file calls, as a viewer loads it.
bool ReadWhole(const std::wstring& path, std::vector<BYTE>* bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1 << 30);
    DWORD read = 0;
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        ok = ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) && read == bytes->size();
    }
    CloseHandle(file);
    return ok;
}

ComPtr<IDispatch> ChildOf(IUnknown* parent, const wchar_t* key) {
    ComPtr<IKqChildCollection> children;
    ComPtr<IDispatch> child;
    if (!parent || FAILED(parent->QueryInterface(IID_PPV_ARGS(&children)))) return child;
    VARIANT index = Text(key);
    children->GetChild(index, nullptr, nullptr, &child);
    VariantClear(&index);
    return child;
}

// The platform's side of one file: its kind, the bytes of its metafile, and where it is drawn.
struct Platform {
    bool enhanced = false;
    size_t offset = 0;  // a placeable header's 22 bytes
    RECT frame{};       // the frame, inclusive, in the metafile's units
    RECT place{};       // the frame mapped onto the picture

    // Plays the handle as the meta block does: an EMF into place, a WMF in a window of the
    // frame shown in place, with the device context's mapping put back afterwards.
    void Play(HDC dc, HENHMETAFILE emf, HMETAFILE wmf) const {
        if (enhanced) {
            PlayEnhMetaFile(dc, emf, &place);
        } else {
            const int saved = SaveDC(dc);
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowOrgEx(dc, frame.left, frame.top, nullptr);
            SetWindowExtEx(dc, frame.right - frame.left + 1, frame.bottom - frame.top + 1, nullptr);
            SetViewportOrgEx(dc, place.left, place.top, nullptr);
            SetViewportExtEx(dc, place.right - place.left + 1, place.bottom - place.top + 1, nullptr);
            PlayMetaFile(dc, wmf);
            RestoreDC(dc, saved);
        }
    }
    // Reads the file, makes the handle, plays it and lets it go.
    bool OpenAndPlay(HDC dc, const std::wstring& path) const {
        std::vector<BYTE> bytes;
        if (!ReadWhole(path, &bytes) || bytes.size() <= offset) return false;
        if (enhanced) {
            HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
            if (!emf) return false;
            Play(dc, emf, nullptr);
            DeleteEnhMetaFile(emf);
        } else {
            HMETAFILE wmf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size() - offset), bytes.data() + offset);
            if (!wmf) return false;
            Play(dc, nullptr, wmf);
            DeleteMetaFile(wmf);
        }
        return true;
    }
};

void Report(const char* what, const bench::Pairs& pairs, bool same, bool ok) {
    const bench::Spread ratio = pairs.Ratio();
    std::printf("  %-14s %9.3f %9.3f   %.3f (%.3f .. %.3f)%s%s\n", what, bench::SpreadOf(pairs.a).median * 1e3 / kBatch,
                bench::SpreadOf(pairs.b).median * 1e3 / kBatch, ratio.median, ratio.min, ratio.max,
                same ? "" : "  PICTURES DIFFER", ok ? "" : "  A CALL FAILED");
}

// Benchmarks one file; false when the pictures differ or a call fails.
bool Measure(IKqPelk* root, const std::wstring& path, int rounds, HDC dc, void* bits, IKqDescriptorNative* draw_info,
             IDispatch* draw_dispatch) {
    const size_t bytes = static_cast<size_t>(kSize) * kSize * 4;
    std::vector<BYTE> file;
    if (!ReadWhole(path, &file)) {
        std::printf("%ls: cannot be read\n", path.c_str());
        return false;
    }
    // The document once, for the frame and for the draw alone.
    VARIANT source = Text(path);
    ComPtr<IDispatch> document;
    const HRESULT opened = root->OpenDocument(source, &document);
    const ComPtr<IDispatch> container = ChildOf(document.Get(), L"Metafile");
    const ComPtr<IDispatch> block = ChildOf(container.Get(), L"Picture");
    ComPtr<IKqVisual> container_visual, block_visual;
    if (FAILED(opened) || !block || FAILED(container.As(&container_visual)) || FAILED(block.As(&block_visual))) {
        std::printf("%ls: OpenDocument 0x%08lx, no metafile document (are the example filters registered?)\n",
                    path.c_str(), static_cast<unsigned long>(opened));
        VariantClear(&source);
        return false;
    }
    Platform platform;
    platform.enhanced = file.size() >= 44 && std::memcmp(file.data() + 40, " EMF", 4) == 0;
    platform.offset = !platform.enhanced && file.size() >= 22 && file[0] == 0xD7 && file[1] == 0xCD ? 22 : 0;
    platform.frame = RECT{static_cast<LONG>(client::Number(block.Get(), L"CropMinX")), static_cast<LONG>(client::Number(block.Get(), L"CropMinY")),
                          static_cast<LONG>(client::Number(block.Get(), L"CropMaxX")), static_cast<LONG>(client::Number(block.Get(), L"CropMaxY"))};
    const double width = platform.frame.right - platform.frame.left + 1.0;
    const double height = platform.frame.bottom - platform.frame.top + 1.0;
    const double scale = (kSize - 20.0) / std::max(width, height);
    draw_info->LoadIdentity();
    draw_info->Translate(KQ_POST_MULTIPLY, 10, 10, 0);
    draw_info->Scale(KQ_POST_MULTIPLY, scale, scale, 1);
    draw_info->Translate(KQ_POST_MULTIPLY, -platform.frame.left, -platform.frame.top, 0);
    platform.place = platform.frame;
    draw_info->TransformRect(KQ_MATRIX_NORMAL, &platform.place);

    HENHMETAFILE emf = platform.enhanced ? SetEnhMetaFileBits(static_cast<UINT>(file.size()), file.data()) : nullptr;
    HMETAFILE wmf = platform.enhanced ? nullptr
                                      : SetMetaFileBitsEx(static_cast<UINT>(file.size() - platform.offset),
                                                          file.data() + platform.offset);
    std::printf("%ls: %zu bytes, %s, frame %ld x %ld\n", path.c_str(), file.size(), platform.enhanced ? "EMF" : "WMF",
                static_cast<long>(width), static_cast<long>(height));
    bool ok = (emf || wmf);
    const auto clear = [&] { std::memset(bits, 0xFF, bytes); };
    const auto open_ours = [&] {
        for (int i = 0; i < kBatch; ++i) {
            clear();
            ComPtr<IDispatch> again;
            ok &= root->OpenDocument(source, &again) == S_OK;
            ComPtr<IKqVisual> visual;
            ok &= SUCCEEDED(ChildOf(again.Get(), L"Metafile").As(&visual));
            ok &= visual && visual->Draw(draw_dispatch) == S_OK;
            GdiFlush();
        }
    };
    const auto open_platform = [&] {
        for (int i = 0; i < kBatch; ++i) {
            clear();
            ok &= platform.OpenAndPlay(dc, path);
            GdiFlush();
        }
    };
    const auto draw_ours = [&] {
        for (int i = 0; i < kBatch; ++i) {
            clear();
            ok &= block_visual->Draw(draw_dispatch) == S_OK;
            GdiFlush();
        }
    };
    const auto draw_platform = [&] {
        for (int i = 0; i < kBatch; ++i) {
            clear();
            platform.Play(dc, emf, wmf);
            GdiFlush();
        }
    };
    // The pictures of each pair, compared once before the timing.
    std::vector<BYTE> picture(bytes);
    const auto same_as = [&](auto&& a, auto&& b) {
        a();
        std::memcpy(picture.data(), bits, bytes);
        b();
        return std::memcmp(picture.data(), bits, bytes) == 0;
    };
    const bool same_open = same_as(open_ours, open_platform), same_draw = same_as(draw_ours, draw_platform);
    std::printf("  %-14s %9s %9s   %s\n", "", "ours ms", "GDI ms", "ours / GDI: median (min .. max)");
    Report("open and draw", bench::Alternate(rounds, open_ours, open_platform), same_open, ok);
    Report("draw", bench::Alternate(rounds, draw_ours, draw_platform), same_draw, ok);
    if (emf) DeleteEnhMetaFile(emf);
    if (wmf) DeleteMetaFile(wmf);
    VariantClear(&source);
    return same_open && same_draw && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    std::vector<std::wstring> files;
    for (int i = 2; i < argc; ++i) files.push_back(Wide(argv[i]));
    if (files.empty()) {
        // Beside build/bench/ lies the source tree's test data.
        wchar_t module[MAX_PATH];
        GetModuleFileNameW(nullptr, module, MAX_PATH);
        std::wstring folder = module;
        for (int up = 0; up < 3; ++up) folder = folder.substr(0, folder.find_last_of(L"\\/"));
        folder += L"\\tests\\data\\metafiles\\";
        files = {folder + L"art-nouveau-P3.inkscape.emf", folder + L"art-nouveau-P3.inkscape.wmf"};
    }
    int status = 0;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ previous = SelectObject(dc, bitmap);
        ComPtr<IKqPelk> root;
        ComPtr<IKqDescriptorNative> draw_info;
        CoCreateInstance(CLSID_KqPelk, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&root));
        CoCreateInstance(CLSID_KqDescriptor, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&draw_info));
        if (!root || !draw_info) return 1;
        RECT page = {0, 0, kSize - 1, kSize - 1};
        draw_info->SetClipRect(KQ_RECT_DEST, &page);
        VARIANT hdc;
        hdc.vt = VT_I4;
        hdc.lVal = static_cast<long>(reinterpret_cast<intptr_t>(dc));
        BSTR hdc_name = SysAllocString(L"HDC");
        draw_info->PutAttribute(hdc_name, hdc, 0);
        SysFreeString(hdc_name);
        ComPtr<IDispatch> draw_dispatch;
        draw_info.As(&draw_dispatch);
        std::printf("into a %d x %d 32-bit DIB section, %d alternating rounds of %d calls a side\n", kSize, kSize,
                    rounds, kBatch);
        for (const std::wstring& file : files) {
            if (!Measure(root.Get(), file, rounds, dc, bits, draw_info.Get(), draw_dispatch.Get())) status = 1;
        }
        draw_dispatch.Reset();
        draw_info.Reset();
        root.Reset();
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    CoUninitialize();
    return status;
}
