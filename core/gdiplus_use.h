// The module's GDI+ session, shared by counting: root objects and documents each hold one count
// while they live, and blocks asked for GDI+ output use GDI+ only while a session is open.
#pragma once

#include "com/unique_any.h"

#include <windows.h>

// Starts GDI+ when the count leaves 0 (its result is the start's: a refused start counts
// nothing). Release ends the session when the count returns to 0 after a successful start.
// GdiplusRunning tells whether a session is open.
HRESULT AcquireGdiplus() noexcept;
void ReleaseGdiplus() noexcept;
bool GdiplusRunning() noexcept;

struct ReleaseGdiplusUse {
    void operator()(bool) const noexcept { ReleaseGdiplus(); }
};

// One count of the session, held while the owner lives; empty when the start was refused.
using GdiplusUse = com::UniqueAny<bool, ReleaseGdiplusUse>;
inline GdiplusUse HoldGdiplus() noexcept { return GdiplusUse(SUCCEEDED(AcquireGdiplus())); }
