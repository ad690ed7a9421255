// Owner of a GDI+ session: GdiplusStartup on Startup, GdiplusShutdown when the owner ends or
// is reset. Move-only. Every GDI+ object must be deleted before the session ends.
#pragma once

#include <windows.h>

#include <gdiplus.h>

#include <utility>

namespace com {

class GdiplusToken {
public:
    GdiplusToken() = default;
    GdiplusToken(const GdiplusToken&) = delete;
    GdiplusToken& operator=(const GdiplusToken&) = delete;
    GdiplusToken(GdiplusToken&& other) noexcept : token_(std::exchange(other.token_, 0)) {}
    GdiplusToken& operator=(GdiplusToken&& other) noexcept {
        if (this != &other) {
            Reset();
            token_ = std::exchange(other.token_, 0);
        }
        return *this;
    }
    ~GdiplusToken() { Reset(); }

    // Starts a session (ending the one held). S_OK, or E_FAIL when GDI+ refuses.
    HRESULT Startup() noexcept {
        Reset();
        const Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return E_FAIL;
        token_ = token;
        return S_OK;
    }
    // Ends the session, if one is held.
    void Reset() noexcept {
        if (token_ != 0) Gdiplus::GdiplusShutdown(std::exchange(token_, 0));
    }
    explicit operator bool() const noexcept { return token_ != 0; }

private:
    ULONG_PTR token_ = 0;
};

}  // namespace com
