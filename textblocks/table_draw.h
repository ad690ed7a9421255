// The table block's drawing: grid lines that leave out the stretches inside merged ranges, the
// backgrounds kept by columns and then by rows, the border edges of the row lines and then of
// the column lines, and the cell texts with the style level each cell resolves to.
#pragma once

#include <windows.h>

#include "morvelane.h"
#include "textblocks/table_storage.h"
#include "textblocks/text_draw_context.h"

// DrawInfo's "GridLines", "GridStyle", "GridWidth" and "GridColor".
struct TableGridPen {
    bool Shown = false;
    long Style = PS_SOLID;
    long Width = 1;
    COLORREF Color = 0xB0B0B0;
};

// Draws into the context set up from descriptor; clip is the source clip rectangle in block
// coordinates, right and bottom already enlarged by one. Geometry is mapped point by point;
// under a mapping that is not a plain scale and offset each text is put at its mapped
// reference point, upright.
void DrawTable(const CTableStorage& storage, const RECT& extent, const RECT& clip, CTextDrawContext& context,
               IKqDescriptorNative* descriptor, const TableGridPen& grid);
