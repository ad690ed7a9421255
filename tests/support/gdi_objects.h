// The number of GDI objects the test process holds, for the check that a drawing leaves none
// behind. Compare counts taken before and after the drawing, not absolute values: the first
// device context of a process makes the stock objects.
#pragma once

#include <windows.h>

namespace test {

// GetGuiResources(GR_GDIOBJECTS) where the platform answers it; else the live entries of the
// process's GDI handle table (Wine: GetGuiResources is not implemented and returns 0).
long GdiObjectCount();

}  // namespace test
