// The cost of a text block's drawing on top of GDI: a block of standard texts (with a font
// height change every 500 texts) drawn into a 2000 x 2000 32-bit DIB section, against the same
// TextOutW calls with the same fonts issued directly into the same DIB section.
//
//   tools/wine build/bench/text_draw_bench.exe [texts] [rounds]
//
// Both sides do the same work inside the timing: the direct side saves and clips the device
// context as the block does, makes and selects the same fonts in the same places, sets the
// same text modes, and puts everything back. Rounds take turns (default 7); the figure is the
// median ratio. The pictures are compared afterwards, so that both are known to draw the same.
#include "bench/draw_target.h"
#include "bench/harness.h"
#include "com/object.h"
#include "scene/descriptor.h"
#include "textblocks/kq_text_block.h"

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kSize = 2000;
constexpr int kTextsPerFont = 500;

struct Text {
    long x, y;
    std::wstring text;
};

LONG HeightOf(size_t index) { return 10 + static_cast<LONG>((index / kTextsPerFont) % 8) * 2; }

HFONT MakeFont(LONG height) {
    LOGFONTW f{};
    f.lfHeight = height;
    f.lfWeight = FW_NORMAL;
    f.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    f.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::wcscpy(f.lfFaceName, L"Arial");
    return CreateFontIndirectW(&f);
}

// The direct side: the same device set-up, calls and tear-down as the block's drawing.
void DrawDirect(HDC dc, const std::vector<Text>& texts) {
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, 0, 0, kSize, kSize);
    SetBkMode(dc, TRANSPARENT);
    HFONT font = MakeFont(10);
    HGDIOBJ original = SelectObject(dc, font);
    SetTextAlign(dc, TA_BASELINE);
    SetTextJustification(dc, 0, 0);
    SetTextColor(dc, RGB(0, 0, 0));
    LONG height = 10;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (HeightOf(i) != height) {
            height = HeightOf(i);
            HFONT next = MakeFont(height);
            SelectObject(dc, next);
            DeleteObject(font);
            font = next;
        }
        const Text& t = texts[i];
        TextOutW(dc, t.x, t.y, t.text.c_str(), static_cast<int>(t.text.size()));
    }
    SelectObject(dc, original);
    DeleteObject(font);
    RestoreDC(dc, saved);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 0;
    {
        bench::DrawTarget target(kSize);
        HDC dc = target.dc;
        void* bits = target.bits;
        const size_t bytes = target.bytes;
        IDispatch* const draw_dispatch = target.draw_dispatch.Get();

        ComPtr<IKqTextBlockNative> block;
        com::CreateInternal<CKqTextBlock, IKqTextBlockNative>(block.GetAddressOf());
        std::mt19937 random(7);
        const auto at = [&random](int room) { return static_cast<long>(random() % static_cast<unsigned>(room)); };
        std::vector<Text> texts;
        for (int i = 0; i < count; ++i) {
            if (HeightOf(i) != (i ? HeightOf(i - 1) : 10)) {
                VARIANT height;
                VariantInit(&height);
                height.vt = VT_I4;
                height.lVal = HeightOf(i);
                block->AppendFontInfo(KQ_FONT_HEIGHT, height);
            }
            Text t{40 + at(kSize - 200), 40 + at(kSize - 80), L"Room "};
            t.text += std::to_wstring(i);
            BSTR b = SysAllocString(t.text.c_str());
            block->AppendStandardText(t.x, t.y, b);
            SysFreeString(b);
            texts.push_back(std::move(t));
        }
        block->Update();

        const auto clear = [&] { std::memset(bits, 0xFF, bytes); };
        const auto draw_block = [&] {
            clear();
            if (block->Draw(draw_dispatch) != S_OK) status = 1;
            GdiFlush();
        };
        const auto draw_direct = [&] {
            clear();
            DrawDirect(dc, texts);
            GdiFlush();
        };
        std::vector<unsigned char> first_picture(bytes);
        draw_block();
        std::memcpy(first_picture.data(), bits, bytes);
        draw_direct();
        const bool same = std::memcmp(first_picture.data(), bits, bytes) == 0;
        const bench::Pairs pairs = bench::Alternate(rounds, draw_block, draw_direct);
        const bench::Spread ratio = pairs.Ratio();
        std::printf("%d standard texts into a %d x %d 32-bit DIB section, %d alternating rounds\n", count, kSize, kSize,
                    rounds);
        std::printf("block %.1f ms, direct %.1f ms, block / direct: %.3f (%.3f .. %.3f)%s\n",
                    bench::SpreadOf(pairs.a).median * 1e3, bench::SpreadOf(pairs.b).median * 1e3, ratio.median,
                    ratio.min, ratio.max, same ? "" : "  PICTURES DIFFER");
        if (!same) status = 1;

        block.Reset();
    }
    CoUninitialize();
    return status;
}
