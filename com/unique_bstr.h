// Owner of one BSTR (freed with SysFreeString), with the copies the code makes.
#pragma once

#include "com/unique_any.h"

#include <windows.h>
#include <oleauto.h>

namespace com {

struct FreeBstr {
    void operator()(BSTR s) const noexcept { SysFreeString(s); }
};

class UniqueBstr : public UniqueAny<BSTR, FreeBstr> {
public:
    using UniqueAny::UniqueAny;

    // A copy of text (up to its terminating NUL); null when allocation fails.
    static UniqueBstr Copy(const wchar_t* text) noexcept { return UniqueBstr(SysAllocString(text)); }
    // A copy of a BSTR including embedded NULs; a null source gives a null string.
    static UniqueBstr CopyBstr(BSTR s) noexcept {
        return UniqueBstr(s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr);
    }

    UINT Length() const noexcept { return SysStringLen(Get()); }
};

}  // namespace com
