// Owner of one Win32 file handle (closed with CloseHandle). CreateFileW's failure value,
// INVALID_HANDLE_VALUE, is not a handle: Open keeps the owner empty for it.
#pragma once

#include "com/unique_any.h"

#include <windows.h>

namespace com {

struct CloseFileHandle {
    void operator()(HANDLE h) const noexcept { CloseHandle(h); }
};

class UniqueFile : public UniqueAny<HANDLE, CloseFileHandle> {
public:
    using UniqueAny::UniqueAny;

    // CreateFileW with these arguments (no security attributes, no template); empty when the
    // file cannot be opened.
    static UniqueFile Open(const wchar_t* name, DWORD access, DWORD share, DWORD disposition,
                           DWORD attributes) noexcept {
        const HANDLE h = CreateFileW(name, access, share, nullptr, disposition, attributes, nullptr);
        return UniqueFile(h == INVALID_HANDLE_VALUE ? nullptr : h);
    }
};

}  // namespace com
