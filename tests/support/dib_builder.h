// Building small DIBs for tests, and a buffer that ends where a page nobody may touch begins,
// so that a read past a DIB's buffer crashes the test instead of passing unnoticed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace test {

// A packed DIB: a 40-byte header, the colour table (or masks) and the rows, built row by row
// from the top.
class DibBuilder {
public:
    // The height is given as a positive number in both directions; a top-down bitmap stores it
    // negated, as the format requires. All rows start as zeros.
    DibBuilder(LONG width, LONG height, WORD bpp, bool top_down = false) : top_down_(top_down) {
        header_.biSize = sizeof(BITMAPINFOHEADER);
        header_.biWidth = width;
        header_.biHeight = top_down ? -height : height;
        header_.biPlanes = 1;
        header_.biBitCount = bpp;
        header_.biCompression = BI_RGB;
        // Rows are padded to 4 bytes. A width of 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes,
        // of which 9 hold pixels.
        stride_ = static_cast<size_t>((static_cast<uint64_t>(width) * bpp + 31) / 32 * 4);
        rows_.assign(stride_ * static_cast<size_t>(height), 0);
    }

    // Leaves biClrUsed alone, so a test can make the header's count differ from the table's real
    // length.
    DibBuilder& Colors(std::initializer_list<RGBQUAD> colors) {
        colors_.assign(colors);
        return *this;
    }
    DibBuilder& ClrUsed(DWORD count) {
        header_.biClrUsed = count;
        return *this;
    }
    // Switches the compression as well, since the masks are written only for BI_BITFIELDS.
    DibBuilder& Bitfields(DWORD red, DWORD green, DWORD blue) {
        header_.biCompression = BI_BITFIELDS;
        masks_ = {red, green, blue};
        return *this;
    }
    // Row y counted from the top.
    BYTE* Row(LONG y) {
        // Read back from the header, while the row storage was sized in the constructor. Fill the
        // rows before changing the height through Header().
        const LONG height = top_down_ ? -header_.biHeight : header_.biHeight;
        // A bottom-up bitmap stores its last row first: with height 4, row 0 from the top is
        // memory row 3.
        const LONG memory_row = top_down_ ? y : height - 1 - y;
        return rows_.data() + static_cast<size_t>(memory_row) * stride_;
    }
    // Copies from the left edge of the row; the bytes must fit into one stride, or they run into
    // the neighbouring row.
    DibBuilder& Bytes(LONG y, std::initializer_list<BYTE> bytes) {
        std::memcpy(Row(y), bytes.begin(), bytes.size());
        return *this;
    }
    DibBuilder& Pixel24(LONG y, LONG x, BYTE r, BYTE g, BYTE b) {
        BYTE* p = Row(y) + static_cast<size_t>(x) * 3;
        // DIB pixels are stored blue first, though the arguments come red first.
        p[0] = b;
        p[1] = g;
        p[2] = r;
        return *this;
    }
    DibBuilder& Pixel32(LONG y, LONG x, BYTE r, BYTE g, BYTE b, BYTE a = 0) {
        BYTE* p = Row(y) + static_cast<size_t>(x) * 4;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
        return *this;
    }
    DibBuilder& Pixel16(LONG y, LONG x, WORD value) {
        std::memcpy(Row(y) + static_cast<size_t>(x) * 2, &value, 2);
        return *this;
    }

    // Header, masks or colour table: the BITMAPINFO part.
    std::vector<BYTE> Info() const {
        const size_t masks = header_.biCompression == BI_BITFIELDS ? masks_.size() * sizeof(DWORD) : 0;
        const size_t colors = colors_.size() * sizeof(RGBQUAD);
        std::vector<BYTE> out(sizeof(header_) + masks + colors);
        std::memcpy(out.data(), &header_, sizeof(header_));
        // The masks go between the header and the colour table, so the offset of the colours
        // depends on them.
        if (masks) std::memcpy(out.data() + sizeof(header_), masks_.data(), masks);
        if (colors) std::memcpy(out.data() + sizeof(header_) + masks, colors_.data(), colors);
        return out;
    }
    const std::vector<BYTE>& Rows() const { return rows_; }
    std::vector<BYTE> Packed() const {
        const std::vector<BYTE> info = Info();
        std::vector<BYTE> out(info.size() + rows_.size());
        std::memcpy(out.data(), info.data(), info.size());
        if (!rows_.empty()) std::memcpy(out.data() + info.size(), rows_.data(), rows_.size());
        return out;
    }
    // Gives tests direct write access for odd headers; neither the stride nor the rows follow such
    // a change.
    BITMAPINFOHEADER& Header() { return header_; }

private:
    BITMAPINFOHEADER header_{};
    bool top_down_;
    size_t stride_;
    std::vector<RGBQUAD> colors_;
    std::vector<DWORD> masks_;
    std::vector<BYTE> rows_;
};

// size bytes that end where an inaccessible page begins.
class GuardedBuffer {
public:
    explicit GuardedBuffer(const std::vector<BYTE>& bytes) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const size_t page = info.dwPageSize;
        // Rounds up to whole pages and adds the guard page: 5000 bytes with pages of 4096 give 2 +
        // 1 = 3.
        const size_t pages = (bytes.size() + page - 1) / page + 1;
        base_ = static_cast<BYTE*>(VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base_ + (pages - 1) * page, page, PAGE_NOACCESS, &old);
        // Places the end of the data, not its start, at the page border: in the same example it
        // starts at 8192 - 5000 = 3192. An empty buffer points straight at the guard page.
        data_ = base_ + (pages - 1) * page - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
        size_ = bytes.size();
    }
    // The destructor frees the pages, so a copy would free them twice.
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    // MEM_RELEASE requires the size 0 and the address that VirtualAlloc returned, hence base_ and
    // not data_.
    ~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }

    BYTE* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    BYTE* base_ = nullptr;
    BYTE* data_ = nullptr;
    size_t size_ = 0;
};

// RGBQUAD lists blue first, so the arguments are turned round here.
inline RGBQUAD Quad(BYTE r, BYTE g, BYTE b) { return RGBQUAD{b, g, r, 0}; }

}  // namespace test
