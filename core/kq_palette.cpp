/*
 * Stores colours in a fixed array and tracks how far it has been filled; SetColor raises the size
 * that GetSize reports.
 */
#include "core/kq_palette.h"

#include "com/optional_out.h"

namespace {

constexpr unsigned long kEntries = 256;

void PutComponent(VARIANT* out, BYTE component) { com::PutOutLong(out, component); }

}  // namespace

HRESULT CKqPalette::GetSize(long* size) {
    if (size != nullptr) *size = size_;
    return S_OK;
}

HRESULT CKqPalette::GetColor(long index, VARIANT* red, VARIANT* green, VARIANT* blue) {
    // The cast lets one comparison cover both ends: -1 becomes 4294967295 and fails just as 256
    // does.
    if (static_cast<unsigned long>(index) >= kEntries) return E_FAIL;
    const RGBQUAD& entry = colors_[index];
    PutComponent(red, entry.rgbRed);
    PutComponent(green, entry.rgbGreen);
    PutComponent(blue, entry.rgbBlue);
    return S_OK;
}

HRESULT CKqPalette::SetColor(long index, long red, long green, long blue) {
    if (static_cast<unsigned long>(index) >= kEntries) return E_FAIL;
    // The size never shrinks: index 9 makes it 10, and index 3 afterwards leaves it 10.
    if (index + 1 > size_) size_ = index + 1;
    RGBQUAD& entry = colors_[index];
    entry.rgbRed = static_cast<BYTE>(red);
    entry.rgbGreen = static_cast<BYTE>(green);
    entry.rgbBlue = static_cast<BYTE>(blue);
    return S_OK;
}
