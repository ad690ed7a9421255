/*
 * Gives tests a folder of their own under the temporary folder and helpers that list, fill and
 * delete files there. The ScratchFolder constructor picks and creates the path, and the destructor
 * hands that same path to RemoveTree, which empties the folder before removing it. The results of
 * the delete calls are not reported.
 */
#include "tests/support/temp_folder.h"

#include <windows.h>

namespace test {

std::wstring TempPath() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small; both
    // give an empty string.
    return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(folder, length);
}

std::set<std::wstring> TempFolderNames() {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((TempPath() + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring full = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // RemoveDirectoryW needs an empty folder, so this comes after the loop.
    RemoveDirectoryW(path.c_str());
}

ScratchFolder::ScratchFolder() {
    static unsigned serial = 0;
    const std::wstring base = TempPath() + L"morvelane-test-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (;;) {
        path_ = base + std::to_wstring(++serial);
        if (CreateDirectoryW(path_.c_str(), nullptr)) return;
        // A name that is already taken leads to the next serial number.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

bool WriteFileBytes(const std::wstring& name, const void* bytes, unsigned long count) {
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // With count 0 WriteFile is skipped and the empty file counts as success.
    const BOOL ok = count == 0 || WriteFile(file, bytes, count, &written, nullptr);
    CloseHandle(file);
    return ok && written == count;
}

}  // namespace test
