// A 32-bit top-down DIB section selected into a memory device context, for checking GDI+ (and
// GDI) output by its pixels. Pixels read back as COLORREF values; the fourth byte is ignored.
#pragma once

#include "com/unique_dc.h"
#include "com/unique_gdi_obj.h"

#include <windows.h>

#include <string>

namespace test {

class PixelProbe {
public:
    // width x height pixels, all in background.
    PixelProbe(int width, int height, COLORREF background = RGB(255, 255, 255));
    PixelProbe(const PixelProbe&) = delete;
    PixelProbe& operator=(const PixelProbe&) = delete;
    ~PixelProbe();

    // False when the bitmap or the device context could not be made.
    bool Ok() const { return bits_ != nullptr; }
    HDC Dc() const { return dc_.Get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Fills every pixel with color.
    void Fill(COLORREF color);
    // The pixel at (x, y) after GdiFlush; CLR_INVALID outside the bitmap.
    COLORREF Pixel(int x, int y) const;
    // Pixels of exactly color, and pixels of any other colour, in area (right and bottom
    // exclusive, clipped to the bitmap).
    int Count(COLORREF color, const RECT& area) const;
    int CountOther(COLORREF color, const RECT& area) const;
    // The whole bitmap.
    RECT Bounds() const { return RECT{0, 0, width_, height_}; }
    // A picture of area for failure messages: '.' for background, '#' for anything else.
    std::string Picture(const RECT& area, COLORREF background) const;

private:
    int width_;
    int height_;
    com::UniqueGdiObj<HBITMAP> bitmap_;
    com::UniqueDC dc_;
    HGDIOBJ previous_ = nullptr;
    DWORD* bits_ = nullptr;
};

}  // namespace test
