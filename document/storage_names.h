// What the data object makes of the names it is given before it binds them: the part of a URL
// that may carry credentials, and the names that would open a device instead of a file.
#pragma once

#include <string>

// A name without the user-info part of a URL ("scheme://user:password@host/..." becomes
// "scheme://host/..."); other names unchanged.
std::wstring WithoutUserInfo(const wchar_t* name);

// True for a path that names a device rather than a file: one in the device namespace
// ("\\.\..." and "//./...", "\??\...", and "\\?\..." unless a drive letter or "UNC\" follows),
// or one whose last component is a reserved device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$,
// COM0 to COM9, LPT0 to LPT9 and the superscript-digit forms), also with an extension, a
// stream suffix or trailing spaces ("aux.log", "C:\dir\COM1.txt", "nul :x").
bool IsDevicePath(const wchar_t* name);
