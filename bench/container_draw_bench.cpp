// The cost of a container tree on top of its blocks' own drawing: 100 containers with 10
// blocks of 1,000 lines each, drawn from the top container, against the same 1,000 blocks
// drawn one after the other through the same draw descriptors the containers make.
//
//   tools/wine build/bench/container_draw_bench.exe [runs] [lines per block]
#include "bench/harness.h"
#include "morvelane.h"

#include <windows.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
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
    ComPtr<IKqDescriptorNative> descriptor;  // what the containers hand the block
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int lines_per_block = argc > 2 ? std::atoi(argv[2]) : 1000;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ previous = SelectObject(dc, bitmap);

        ComPtr<IKqDescriptorNative> draw_info;
        CoCreateInstance(CLSID_KqDescriptor, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&draw_info));
        RECT page = {0, 0, kSize, kSize};
        draw_info->SetClipRect(KQ_RECT_DEST, &page);
        BSTR hdc_name = SysAllocString(L"HDC");
        draw_info->PutAttribute(hdc_name, Long(static_cast<long>(reinterpret_cast<intptr_t>(dc))), 0);
        SysFreeString(hdc_name);
        ComPtr<IDispatch> draw_dispatch;
        draw_info.As(&draw_dispatch);

        ComPtr<IKqContainer> top;
        CoCreateInstance(CLSID_KqContainer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&top));
        std::vector<Placed> placed;
        srand(7);
        for (int c = 0; c < kContainers; ++c) {
            VARIANT link;
            VariantInit(&link);
            ComPtr<IDispatch> child;
            VARIANT empty;
            VariantInit(&empty);
            top->CreateChild(empty, Long(KQ_CONTAINER), VARIANT_FALSE, &link, &child);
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
                for (int i = 0; i < lines_per_block; ++i) {
                    block->AppendLine(rand() % 1000, rand() % 1000, rand() % 1000, rand() % 1000);
                }
                block->Update();
                // The descriptor the containers make for this block: DrawInfo, then the
                // container's link, then the block's.
                Placed p;
                block_dispatch.As(&p.block);
                CoCreateInstance(CLSID_KqDescriptor, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&p.descriptor));
                p.descriptor->Init(draw_dispatch.Get(), KQ_TARGET_ALL);
                ComPtr<IDispatch> d;
                container_link.As(&d);
                p.descriptor->Merge(d.Get());
                block_link.As(&d);
                p.descriptor->Merge(d.Get());
                placed.push_back(std::move(p));
            }
        }

        HRESULT tree_hr = S_OK, direct_hr = S_OK;
        // Alternate the two so that the machine's load falls on both alike.
        double tree = 0, direct = 0;
        for (int r = 0; r < runs; ++r) {
            const double t = bench::Seconds([&] { tree_hr = top->Draw(draw_dispatch.Get()); });
            const double d = bench::Seconds([&] {
                for (Placed& p : placed) {
                    ComPtr<IDispatch> descriptor;
                    p.descriptor.As(&descriptor);
                    direct_hr = p.block->Draw(descriptor.Get());
                    if (FAILED(direct_hr)) break;
                }
            });
            if (r == 0 || t < tree) tree = t;
            if (r == 0 || d < direct) direct = d;
        }
        std::printf("container tree:  %8.2f ms (%s)\n", tree * 1e3, SUCCEEDED(tree_hr) ? "ok" : "failed");
        std::printf("blocks directly: %8.2f ms (%s)\n", direct * 1e3, SUCCEEDED(direct_hr) ? "ok" : "failed");
        std::printf("ratio:           %8.3f (goal: at most 1.05)\n", direct > 0 ? tree / direct : 0.0);

        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    CoUninitialize();
    return 0;
}
