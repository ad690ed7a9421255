// The user's temporary folder in tests: a scratch folder of the test's own inside it, removed
// with everything in it, and the check that a test left nothing else behind there.
#pragma once

#include <set>
#include <string>

namespace test {

// The temporary folder (GetTempPathW), with its trailing backslash.
std::wstring TempPath();

// The names directly inside the temporary folder.
std::set<std::wstring> TempFolderNames();

// A new, empty folder inside the temporary folder; removed, contents and all, on destruction.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::wstring& Path() const { return path_; }
    // The full name of file inside the folder.
    std::wstring File(const wchar_t* file) const { return path_ + L"\\" + file; }

private:
    std::wstring path_;
};

// Writes bytes into a new file (replacing one of that name); false when it cannot.
bool WriteFileBytes(const std::wstring& name, const void* bytes, unsigned long count);

// Removes a folder and everything below it.
void RemoveTree(const std::wstring& path);

}  // namespace test
