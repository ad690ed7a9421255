// What the tests know of the stand-in PDF library (pdf_stand_in.cpp): the pattern it renders,
// and its control exports, reached through the loaded module.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

inline constexpr COLORREF kPatternFill = RGB(0x20, 0x40, 0x80);
inline constexpr COLORREF kPatternMark = RGB(0xFF, 0x00, 0x00);
inline constexpr int kPatternMarkSize = 4;

namespace test {

// The stand-in's control exports, from the module the process loaded (null members when it
// is not loaded).
struct PdfStandIn {
    static PdfStandIn Get() {
        PdfStandIn s;
        HMODULE m = GetModuleHandleW(L"dynapdf.dll");
        if (!m) return s;
        s.log = reinterpret_cast<const char*(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(m, "standinLog")));
        s.reset = reinterpret_cast<void(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(m, "standinResetLog")));
        s.params =
            reinterpret_cast<void(WINAPI*)(void*)>(reinterpret_cast<void*>(GetProcAddress(m, "standinLastParams")));
        s.render_result = reinterpret_cast<void(WINAPI*)(int32_t)>(
            reinterpret_cast<void*>(GetProcAddress(m, "standinSetRenderResult")));
        return s;
    }
    std::string Log() const { return log ? log() : std::string(); }
    const char*(WINAPI* log)() = nullptr;
    void(WINAPI* reset)() = nullptr;
    void(WINAPI* params)(void* out240) = nullptr;
    void(WINAPI* render_result)(int32_t) = nullptr;
};

}  // namespace test
