// A BSTR for an [in] argument built in place: the length prefix and the characters in this
// object, with no allocation, for the attribute names the code passes on every draw. A text
// longer than the room is allocated instead. An [in] string is the caller's: the callee neither
// frees nor keeps it, so one that no SysAllocString made serves as well.
#pragma once

#include "com/unique_bstr.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace com {

class InBstr {
public:
    // A copy of text up to its terminating NUL; Get() is null for a null text or when the
    // allocation of a long one failed.
    explicit InBstr(const wchar_t* text) noexcept {
        if (text == nullptr) return;
        const size_t length = std::wcslen(text);
        if (length >= kRoom) {
            heap_ = UniqueBstr::Copy(text);
            return;
        }
        layout_.bytes = static_cast<DWORD>(length * sizeof(wchar_t));
        std::memcpy(layout_.text, text, (length + 1) * sizeof(wchar_t));
        inline_ = true;
    }
    InBstr(const InBstr&) = delete;
    InBstr& operator=(const InBstr&) = delete;

    BSTR Get() const noexcept { return inline_ ? const_cast<wchar_t*>(layout_.text) : heap_.Get(); }

private:
    static constexpr size_t kRoom = 64;  // characters with the terminating NUL
    // The prefix lies right before the characters, as SysStringLen reads it.
    struct Layout {
        DWORD bytes;
        wchar_t text[kRoom];
    };
    static_assert(offsetof(Layout, text) == sizeof(DWORD), "the characters follow the length prefix");
    Layout layout_{};
    bool inline_ = false;
    UniqueBstr heap_;
};

}  // namespace com
