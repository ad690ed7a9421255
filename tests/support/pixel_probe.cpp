/*
 * Gives tests direct access to drawn pixels: the constructor selects a 32-bit DIB section into a
 * memory device context and keeps the pointer to its memory. GDI batches its calls, so GdiFlush
 * runs before that memory is read or written. If setup fails, bits_ stays null: Fill does nothing,
 * Pixel gives CLR_INVALID and the counts give -1.
 */
#include "tests/support/pixel_probe.h"

#include <algorithm>

namespace test {

namespace {

// A COLORREF holds red in its low byte, a DIB pixel blue: RGB(0x20, 0x40, 0x80) is 0x804020 and
// becomes 0x204080.
DWORD ToPixel(COLORREF c) {
    return (static_cast<DWORD>(GetRValue(c)) << 16) | (static_cast<DWORD>(GetGValue(c)) << 8) | GetBValue(c);
}

COLORREF ToColor(DWORD p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

}  // namespace

PixelProbe::PixelProbe(int width, int height, COLORREF background) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The negative height puts the top row first, so pixel (x, y) lies at y * width_ + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    dc_.Reset(CreateCompatibleDC(nullptr));
    if (!bitmap_ || !dc_ || bits == nullptr) return;
    previous_ = SelectObject(dc_.Get(), bitmap_.Get());
    bits_ = static_cast<DWORD*>(bits);
    Fill(background);
}

PixelProbe::~PixelProbe() {
    // The bitmap has to leave the device context before it can be deleted.
    if (previous_) SelectObject(dc_.Get(), previous_);
}

void PixelProbe::Fill(COLORREF color) {
    if (!Ok()) return;
    GdiFlush();
    std::fill(bits_, bits_ + static_cast<size_t>(width_) * height_, ToPixel(color));
}

COLORREF PixelProbe::Pixel(int x, int y) const {
    if (!Ok() || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
    GdiFlush();
    return ToColor(bits_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF);
}

int PixelProbe::Count(COLORREF color, const RECT& area) const {
    if (!Ok()) return -1;
    GdiFlush();
    int count = 0;
    const DWORD wanted = ToPixel(color);
    for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, height_); ++y) {
        for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, width_); ++x) {
            if ((bits_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF) == wanted) ++count;
        }
    }
    return count;
}

int PixelProbe::CountOther(COLORREF color, const RECT& area) const {
    if (!Ok()) return -1;
    // Clips as Count does; an area wholly outside gives 0 instead of a negative size.
    const int width = std::max(0, std::min<int>(area.right, width_) - std::max<int>(area.left, 0));
    const int height = std::max(0, std::min<int>(area.bottom, height_) - std::max<int>(area.top, 0));
    return width * height - Count(color, area);
}

std::string PixelProbe::Picture(const RECT& area, COLORREF background) const {
    std::string out;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) out += Pixel(x, y) == background ? '.' : '#';
        out += '\n';
    }
    return out;
}

}  // namespace test
