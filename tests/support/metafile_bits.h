// The bytes of metafiles recorded for tests: each helper takes the handle and deletes it.
#pragma once

#include <windows.h>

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

}  // namespace test
