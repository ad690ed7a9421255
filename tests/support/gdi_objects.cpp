#include "tests/support/gdi_objects.h"


namespace test {

namespace {

// One entry of the GDI handle table that the process environment block points to; an entry
// whose type is 0 is free.
struct GdiHandleEntry {
    UINT64 object;
    UINT owner;
    USHORT unique;
    UCHAR type;
    UCHAR flags;
    UINT64 user;
};
static_assert(sizeof(GdiHandleEntry) == 24, "the 64-bit layout of a handle table entry");

constexpr size_t kGdiHandleTableEntries = 0x10000;
// Offset of GdiSharedHandleTable in the 64-bit process environment block.
constexpr size_t kPebGdiSharedHandleTable = 0xF8;

long CountHandleTable() {
    // The 64-bit thread environment block holds the process environment block at gs:0x60.
    const BYTE* peb = nullptr;
    asm("movq %%gs:0x60, %0" : "=r"(peb));
    const auto* table = *reinterpret_cast<const GdiHandleEntry* const*>(peb + kPebGdiSharedHandleTable);
    if (table == nullptr) return -1;
    long count = 0;
    for (size_t i = 0; i < kGdiHandleTableEntries; ++i) {
        if (table[i].type != 0) ++count;
    }
    return count;
}

}  // namespace

long GdiObjectCount() {
    const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (reported != 0) return static_cast<long>(reported);
    return CountHandleTable();
}

}  // namespace test
