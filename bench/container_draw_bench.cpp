// The cost of a container tree on top of its blocks' own drawing: 100 containers with 10
// blocks each, drawn from the top container, against the same 1,000 blocks drawn one after the
// other through the same draw descriptors the containers make (made beforehand, outside the
// timing: what the tree does beyond the blocks' own drawing is what is measured). At 1, 10, 100
// and 1,000 lines per block, or at the counts given.
//
//   tools/wine build/bench/container_draw_bench.exe [rounds] [lines per block...]
//
// Rounds take turns (default 9); each count prints the median time of both sides and the
// median, least and greatest of the per-round ratio tree / blocks. Both draw onto a cleared
// bitmap, and the pictures are compared; the program fails when they differ or a draw fails.
#include "bench/harness.h"
#include "morvelane.h"

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kContainers = 100;
constexpr int kBlocksPerContainer = 10;
constexpr int kSize = 1000;

VARIANT Long(long v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}

struct Placed {
    ComPtr<IKqVisual> block;
    ComPtr<IDispatch> descriptor;  // what the containers hand the block
};

// The tree of kContainers containers of kBlocksPerContainer blocks with lines each, and the
// blocks with the descriptors the containers make for them.
struct Tree {
    ComPtr<IKqContainer> top;
    std::vector<Placed> placed;
};

Tree MakeTree(IDispatch* draw_info, int lines) {
    Tree tree;
    CoCreateInstance(CLSID_KqContainer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&tree.top));
    srand(7);
    VARIANT empty;
    VariantInit(&empty);
    for (int c = 0; c < kContainers; ++c) {
        VARIANT link;
        VariantInit(&link);
        ComPtr<IDispatch> child;
        tree.top->CreateChild(empty, Long(KQ_CONTAINER), VARIANT_FALSE, &link, &child);
        ComPtr<IKqDescriptorNative> container_link;
        link.pdispVal->QueryInterface(IID_PPV_ARGS(&container_link));
        VariantClear(&link);
        container_link->Translate(KQ_POST_MULTIPLY, (c % 10) * 100.0, (c / 10) * 100.0, 0);
        ComPtr<IKqContainer> container;
        child.As(&container);
        for (int b = 0; b < kBlocksPerContainer; ++b) {
            ComPtr<IDispatch> block_dispatch;
            VariantInit(&link);
            container->CreateChild(empty, Long(KQ_VECTOR_BLOCK), VARIANT_FALSE, &link, &block_dispatch);
            ComPtr<IKqDescriptorNative> block_link;
            link.pdispVal->QueryInterface(IID_PPV_ARGS(&block_link));
            VariantClear(&link);
            block_link->Scale(KQ_POST_MULTIPLY, 0.1, 0.1, 1);
            ComPtr<IKqVectorBlockNative> block;
            block_dispatch.As(&block);
            for (int i = 0; i < lines; ++i) {
                block->AppendLine(rand() % 1000, rand() % 1000, rand() % 1000, rand() % 1000);
            }
            block->Update();
            // The descriptor the containers make for this block: DrawInfo, then the
            // container's link, then the block's.
            Placed p;
            block_dispatch.As(&p.block);
            ComPtr<IKqDescriptorNative> descriptor;
            CoCreateInstance(CLSID_KqDescriptor, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&descriptor));
            descriptor->Init(draw_info, KQ_TARGET_ALL);
            ComPtr<IDispatch> d;
            container_link.As(&d);
            descriptor->Merge(d.Get());
            block_link.As(&d);
            descriptor->Merge(d.Get());
            descriptor.As(&p.descriptor);
            tree.placed.push_back(std::move(p));
        }
    }
    return tree;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty()) counts = {1, 10, 100, 1000};
    int status = 0;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ previous = SelectObject(dc, bitmap);
        const size_t bytes = static_cast<size_t>(kSize) * kSize * 4;

        ComPtr<IKqDescriptorNative> draw_info;
        CoCreateInstance(CLSID_KqDescriptor, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&draw_info));
        RECT page = {0, 0, kSize, kSize};
        draw_info->SetClipRect(KQ_RECT_DEST, &page);
        BSTR hdc_name = SysAllocString(L"HDC");
        draw_info->PutAttribute(hdc_name, Long(static_cast<long>(reinterpret_cast<intptr_t>(dc))), 0);
        SysFreeString(hdc_name);
        ComPtr<IDispatch> draw_dispatch;
        draw_info.As(&draw_dispatch);

        std::printf("%d containers of %d blocks into a %d x %d 32-bit DIB section, %d alternating rounds\n",
                    kContainers, kBlocksPerContainer, kSize, kSize, rounds);
        std::printf("%-15s %10s %10s   %s\n", "lines per block", "tree ms", "blocks ms",
                    "tree / blocks: median (min .. max)");
        std::vector<unsigned char> first_picture(bytes);
        for (const int lines : counts) {
            Tree tree = MakeTree(draw_dispatch.Get(), lines);
            bool ok = true;
            const auto draw_tree = [&] {
                std::memset(bits, 0xFF, bytes);
                ok &= tree.top->Draw(draw_dispatch.Get()) == S_OK;
                GdiFlush();
            };
            const auto draw_blocks = [&] {
                std::memset(bits, 0xFF, bytes);
                for (Placed& p : tree.placed) ok &= p.block->Draw(p.descriptor.Get()) == S_OK;
                GdiFlush();
            };
            draw_tree();
            std::memcpy(first_picture.data(), bits, bytes);
            draw_blocks();
            const bool same = std::memcmp(first_picture.data(), bits, bytes) == 0;
            const bench::Pairs pairs = bench::Alternate(rounds, draw_tree, draw_blocks);
            const bench::Spread ratio = pairs.Ratio();
            std::printf("%-15d %10.2f %10.2f   %.3f (%.3f .. %.3f)%s%s\n", lines, bench::SpreadOf(pairs.a).median * 1e3,
                        bench::SpreadOf(pairs.b).median * 1e3, ratio.median, ratio.min, ratio.max,
                        same ? "" : "  PICTURES DIFFER", ok ? "" : "  A DRAW FAILED");
            if (!same || !ok) status = 1;
        }

        draw_dispatch.Reset();
        draw_info.Reset();
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    CoUninitialize();
    return status;
}
