#include "textblocks/meta_play.h"

#include "textblocks/metafile_records.h"

#include <cstring>

namespace {

struct EmfWalk {
    int skipped = 0;
};

int CALLBACK OnEmfRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data) {
    EmfWalk& walk = *reinterpret_cast<EmfWalk*>(data);
    // The walk stays inside the bytes the framing check passed: nSize is the record's own.
    if (CheckEmfRecord(reinterpret_cast<const uint8_t*>(record), record->nSize, static_cast<uint32_t>(handles))) {
        PlayEnhMetaFileRecord(dc, table, record, static_cast<UINT>(handles));
    } else {
        ++walk.skipped;
    }
    return 1;
}

struct WmfWalk {
    const BYTE* bytes;
    size_t size;
    // Where the next record starts in bytes: after the 9-word header.
    size_t at = 18;
    int skipped = 0;
    bool lost = false;
};

int CALLBACK OnWmfRecord(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data) {
    WmfWalk& walk = *reinterpret_cast<WmfWalk*>(data);
    const size_t bytes = static_cast<size_t>(record->rdSize) * 2;
    // The platform walks its own copy of the bytes; the record must be the one found here.
    if (walk.at > walk.size || bytes > walk.size - walk.at || bytes < 6 ||
        std::memcmp(walk.bytes + walk.at, record, 6) != 0) {
        walk.lost = true;
        return 0;
    }
    if (CheckWmfRecord(walk.bytes + walk.at, bytes, walk.size - walk.at, static_cast<uint32_t>(objects))) {
        PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects));
    } else {
        ++walk.skipped;
    }
    walk.at += bytes;
    return 1;
}

}  // namespace

int PlayCheckedEmf(HDC dc, HENHMETAFILE emf, const RECT& rect) noexcept {
    EmfWalk walk;
    if (!EnumEnhMetaFile(dc, emf, &OnEmfRecord, &walk, &rect)) return -1;
    return walk.skipped;
}

int PlayCheckedWmf(HDC dc, HMETAFILE wmf, const BYTE* bytes, size_t size) noexcept {
    WmfWalk walk{bytes, size};
    if (!EnumMetaFile(dc, wmf, &OnWmfRecord, reinterpret_cast<LPARAM>(&walk)) || walk.lost) return -1;
    return walk.skipped;
}
