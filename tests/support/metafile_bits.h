// The bytes of metafiles recorded for tests: each helper takes the handle and deletes it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

inline std::vector<BYTE> EmfBits(HENHMETAFILE emf) {
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);
    return bytes;
}

inline std::vector<BYTE> WmfBits(HMETAFILE wmf) {
    std::vector<BYTE> bytes(GetMetaFileBitsEx(wmf, 0, nullptr));
    GetMetaFileBitsEx(wmf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteMetaFile(wmf);
    return bytes;
}

// The clip box of a new enhanced metafile device context clipped to clip (right and bottom
// inclusive), as the blocks clip it.
inline RECT MetafileClipBox(const RECT& clip) {
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    IntersectClipRect(dc, clip.left, clip.top, clip.right + 1, clip.bottom + 1);
    RECT box{};
    GetClipBox(dc, &box);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    return box;
}

// The records of one type in an EMF's bytes, each as its 32-bit words after the type and size.
inline std::vector<std::vector<int32_t>> RecordsOf(const std::vector<BYTE>& emf, DWORD type) {
    std::vector<std::vector<int32_t>> found;
    for (size_t at = 0; at + 8 <= emf.size();) {
        DWORD t, size;
        std::memcpy(&t, emf.data() + at, 4);
        std::memcpy(&size, emf.data() + at + 4, 4);
        if (size < 8 || size > emf.size() - at) break;
        if (t == type) {
            std::vector<int32_t> words((size - 8) / 4);
            std::memcpy(words.data(), emf.data() + at + 8, words.size() * 4);
            found.push_back(words);
        }
        at += size;
    }
    return found;
}

}  // namespace test
