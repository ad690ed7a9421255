// Owners of device contexts: one made by CreateCompatibleDC or CreateDC (freed with DeleteDC),
// one got from a window by GetDC (given back with ReleaseDC, whose closer carries the window),
// and a scope that saves a device context's state and restores it at its end.
#pragma once

#include "com/unique_any.h"

#include <windows.h>

namespace com {

struct DeleteDeviceContext {
    void operator()(HDC dc) const noexcept { DeleteDC(dc); }
};

using UniqueDC = UniqueAny<HDC, DeleteDeviceContext>;

struct ReleaseWindowDC {
    HWND window = nullptr;  // null: the screen
    void operator()(HDC dc) const noexcept { ReleaseDC(window, dc); }
};

using UniqueWindowDC = UniqueAny<HDC, ReleaseWindowDC>;

// GetDC(window), given back to that window; a null window gives the screen's device context.
// The owner is empty when GetDC fails.
inline UniqueWindowDC WindowDC(HWND window) noexcept { return UniqueWindowDC(GetDC(window), ReleaseWindowDC{window}); }

struct RestoreSavedDC {
    HDC dc = nullptr;
    void operator()(int saved) const noexcept { RestoreDC(dc, saved); }
};

// SaveDC at the start of the scope, RestoreDC to that state at its end (or at Restore): the
// pen, brush, font, bitmap, clip region, modes and colours all come back. The owner holds the
// saved state's number; the device context is not owned. It is false when SaveDC failed, and
// nothing is restored then.
class ScopedSaveDC : public UniqueAny<int, RestoreSavedDC> {
public:
    explicit ScopedSaveDC(HDC dc) noexcept : UniqueAny(dc ? SaveDC(dc) : 0, RestoreSavedDC{dc}) {}

    // Restores now; the end of the scope then does nothing.
    void Restore() noexcept { Reset(); }
};

}  // namespace com
