// BSTRs in tests: an argument owned for the length of one call, and the text of a returned one.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace test {

class Bstr {
public:
    explicit Bstr(const std::wstring& text) : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(value_); }
    operator BSTR() const { return value_; }

private:
    BSTR value_;
};

// The text of s, embedded NULs included; empty for null.
inline std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

}  // namespace test
