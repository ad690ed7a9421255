// CTextDrawContext: the GDI state with which text and table blocks measure and draw their
// entries (text_entry.h): the device context, the logical font, pen and brush with the objects
// made from them, and the mapping facts of a DrawInfo descriptor.
//
// Two kinds exist: a block's measuring context, set up without a descriptor on a memory device
// context of its own, and a drawing context that one Draw sets up from DrawInfo on the stack
// and restores before it returns. Restore undoes every selection and the saved device state
// and deletes what the context made (its own memory device context included); it may run any
// number of times. The owners do the same at the context's end: each selection is put back
// before the object made for it is deleted, and the device state and the own device context go
// last.
#pragma once

#include "com/scoped_select.h"
#include "com/unique_dc.h"
#include "com/unique_gdi_obj.h"
#include "morvelane.h"
#include "scene/transform_matrix.h"

#include <windows.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>

// The device range (core/device_range.h) of DrawInfo's destination clip rectangle (right and
// bottom inclusive), as the 2D blocks take it; for an empty rectangle, of the device context's
// clip box, or the whole coordinate space when that cannot be read.
RECT ClipRange(HDC dc, const RECT& clip) noexcept;

struct CTextDrawContext {
    CTextDrawContext() noexcept;
    CTextDrawContext(const CTextDrawContext&) = delete;
    CTextDrawContext& operator=(const CTextDrawContext&) = delete;

    // With a descriptor, dc is DrawInfo's device context (read by the caller) and the
    // descriptor's mapping and destination clip rectangle are taken; the device state is saved
    // and clipped to that rectangle (right and bottom inclusive). Without one a memory device
    // context compatible with the screen is made. Then the default font (Arial, height 10
    // scaled, see FontHeight), a solid black pen of width 0 and a null brush are selected, the
    // background mode made transparent, the alignment TA_BASELINE, no justification and black
    // text. E_INVALIDARG for a descriptor without a device context; E_FAIL when no memory
    // device context can be had.
    HRESULT Setup(IKqDescriptorNative* descriptor, HDC dc) noexcept;
    // A measuring context that was restored gets a memory device context again, with LogFont,
    // LogPen and LogBrush kept and selected into it; the caller puts its alignment and
    // justification back. S_OK at once when it still has its device context; E_FAIL when none
    // can be had.
    HRESULT Reopen() noexcept;

    // Make the object from LogFont, LogPen or LogBrush and select it; false (the previous
    // object left in force) when there is no device context or the object cannot be made or
    // selected. A pen of style PS_SOLID wider than 1 is a geometric pen with square ends.
    bool SelectFont() noexcept;
    bool SelectPen() noexcept;
    bool SelectBrush() noexcept;
    void Restore() noexcept;

    // A font height as this context scales it: truncation of value × ScaleY, and a magnitude
    // below 2 becomes 2 with the sign kept.
    LONG FontHeight(double value) const noexcept;

    // Output in device coordinates held to Range (core/device_range.h), so that no value far
    // outside the page reaches GDI: a line is cut to the range, a rectangle or rounded
    // rectangle that misses it is left out and one that reaches beyond it is cut to it (its
    // corner ellipse held to its size first), a polygon is clipped to it.
    void Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) noexcept;
    void Rectangle(const RECT& r) noexcept;
    void RoundRect(const RECT& r, long ellipse_width, long ellipse_height) noexcept;
    void Polygon(const POINT* points, size_t n) noexcept;
    // Whether a text put at (x, y) is drawn: its reference point lies within Range.
    bool TextPointInRange(long x, long y) const noexcept;

    // The context's own memory device context, when Dc is one; a caller's device context is
    // never deleted, also when its SaveDC failed.
    com::UniqueDC OwnDc;
    // The level SaveDC gave on a caller's device context; empty when none was saved.
    com::UniqueAny<int, com::RestoreSavedDC> SavedDc;
    HDC Dc = nullptr;
    COLORREF TextColor = 0;
    LOGFONTW LogFont{};
    // Each object made here, and the device context's own object it replaced: declared after
    // the object, so that it is put back before the object is deleted.
    com::UniqueGdiObj<HFONT> Font;
    com::UniqueSelection DcFont;
    LOGPEN LogPen{};
    com::UniqueGdiObj<HPEN> Pen;
    com::UniqueSelection DcPen;
    LOGBRUSH LogBrush{};
    com::UniqueGdiObj<HBRUSH> Brush;
    com::UniqueSelection DcBrush;
    bool Rotated = false;
    bool Projected = false;
    bool Simple = true;
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    double OffsetX = 0.0;
    double OffsetY = 0.0;
    RECT ClipRect{1, 1, -1, -1};
    // The device range of the clip box after Setup; the whole coordinate space without a
    // descriptor.
    RECT Range;
    Microsoft::WRL::ComPtr<IKqDescriptorNative> Descriptor;

private:
    void SelectDefaults() noexcept;
};
