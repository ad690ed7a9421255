/*
 * Counts the users of one GDI+ session; one mutex guards both count and session, so concurrent
 * first and last users cannot overlap a start with a shutdown.
 */
#include "core/gdiplus_use.h"

// GDI+'s headers need the OLE types that WIN32_LEAN_AND_MEAN leaves out of windows.h.
#include <objidl.h>

#include "com/gdiplus_token.h"
#include "com/hr.h"

#include <mutex>

namespace {

std::mutex GdiplusLock;
com::GdiplusToken GdiplusSession;
long GdiplusUsers = 0;

}  // namespace

HRESULT AcquireGdiplus() noexcept {
    std::lock_guard<std::mutex> guard(GdiplusLock);
    // Returning before the increment keeps the count at 0, so the next caller tries the start
    // again.
    if (GdiplusUsers == 0) RETURN_IF_FAILED(GdiplusSession.Startup());
    ++GdiplusUsers;
    return S_OK;
}

void ReleaseGdiplus() noexcept {
    std::lock_guard<std::mutex> guard(GdiplusLock);
    if (GdiplusUsers == 0) return;
    if (--GdiplusUsers == 0) GdiplusSession.Reset();
}

bool GdiplusRunning() noexcept {
    std::lock_guard<std::mutex> guard(GdiplusLock);
    return static_cast<bool>(GdiplusSession);
}
