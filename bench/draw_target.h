// What the drawing benchmarks draw into: a top-down 32-bit DIB section of size × size selected
// into a memory device context, and a DrawInfo descriptor made in-process whose destination
// clip is the page and whose "HDC" is that device context. Both go when the target goes.
#pragma once

#include "com/object.h"
#include "scene/descriptor.h"

#include <windows.h>
#include <wrl/client.h>

#include <cstddef>

namespace bench {

class DrawTarget {
public:
    explicit DrawTarget(int size) : bytes(static_cast<size_t>(size) * size * 4) {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous_ = SelectObject(dc, bitmap_);
        com::CreateInternal<CKqDescriptor, IKqDescriptorNative>(draw_info.GetAddressOf());
        RECT page = {0, 0, size - 1, size - 1};
        draw_info->SetClipRect(KQ_RECT_DEST, &page);
        VARIANT hdc;
        VariantInit(&hdc);
        hdc.vt = VT_I8;
        hdc.llVal = reinterpret_cast<LONGLONG>(dc);
        BSTR hdc_name = SysAllocString(L"HDC");
        draw_info->PutAttribute(hdc_name, hdc, 0);
        SysFreeString(hdc_name);
        draw_info.As(&draw_dispatch);
    }
    DrawTarget(const DrawTarget&) = delete;
    DrawTarget& operator=(const DrawTarget&) = delete;
    ~DrawTarget() {
        draw_dispatch.Reset();
        draw_info.Reset();
        SelectObject(dc, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc);
    }

    HDC dc = nullptr;
    void* bits = nullptr;
    const size_t bytes;
    Microsoft::WRL::ComPtr<IKqDescriptorNative> draw_info;
    Microsoft::WRL::ComPtr<IDispatch> draw_dispatch;

private:
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace bench
