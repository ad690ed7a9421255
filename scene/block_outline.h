// The red outline a block draws in place of its content when it cannot draw turned or
// projected (a text block, a WMF): its extent's corners mapped by the descriptor, closed, in a
// solid RGB(200, 0, 0) pen of width 0, selected back and deleted afterwards.
#pragma once

#include "morvelane.h"

#include <windows.h>

void DrawBlockOutline(HDC dc, IKqDescriptorNative* descriptor, const RECT& extent);
