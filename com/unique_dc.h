// Owner of a device context made by CreateCompatibleDC or CreateDC (freed with DeleteDC), and a
// scope that saves a device context's state and restores it at its end.
#pragma once

#include "com/unique_any.h"

#include <windows.h>

namespace com {

struct DeleteDeviceContext {
    void operator()(HDC dc) const noexcept { DeleteDC(dc); }
};

using UniqueDC = UniqueAny<HDC, DeleteDeviceContext>;

// SaveDC at the start of the scope, RestoreDC to that state at its end (or at Restore): the
// pen, brush, font, bitmap, clip region, modes and colours all come back. The device context
// is not owned.
class ScopedSaveDC {
public:
    explicit ScopedSaveDC(HDC dc) noexcept : dc_(dc), saved_(dc ? SaveDC(dc) : 0) {}
    ScopedSaveDC(const ScopedSaveDC&) = delete;
    ScopedSaveDC& operator=(const ScopedSaveDC&) = delete;
    ~ScopedSaveDC() { Restore(); }

    // False when SaveDC failed; nothing is restored then.
    explicit operator bool() const noexcept { return saved_ != 0; }
    // Restores now; the end of the scope then does nothing.
    void Restore() noexcept {
        if (saved_ != 0) RestoreDC(dc_, saved_);
        saved_ = 0;
    }

private:
    HDC dc_;
    int saved_;
};

}  // namespace com
