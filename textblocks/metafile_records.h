// The framing of Windows metafiles (WMF) and enhanced metafiles (EMF) as a load filter hands
// them over, and the text of an EMF's text-output records (EMR_EXTTEXTOUTA, EMR_EXTTEXTOUTW).
// Plain code without platform headers: the bytes come from outside, and GDI is handed only
// metafiles whose records lie within their bytes.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kEmrHeader = 1;
inline constexpr uint32_t kEmrEof = 14;
inline constexpr uint32_t kEmrExtTextOutA = 83;
inline constexpr uint32_t kEmrExtTextOutW = 84;

struct EmfTextRecord {
    // rclBounds of the record, as stored.
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    // UTF-16 code units (EMR_EXTTEXTOUTW) or bytes of the ANSI code page (EMR_EXTTEXTOUTA).
    bool Wide = false;
    // Chars characters at Text, inside the record; unaligned for wide text.
    const uint8_t* Text = nullptr;
    uint32_t Chars = 0;
};

// Reads a text-output record of size bytes (the record's own nSize, at most what the buffer
// holds). False for other record kinds, for records without characters, and for records whose
// fixed part or text lies outside size.
bool ReadEmfTextRecord(const uint8_t* record, size_t size, EmfTextRecord* out) noexcept;

// True when bytes hold an EMF whose header (EMR_HEADER with the EMF signature, nBytes within
// size, a handle table of at least the metafile's own entry) is followed by records of at least 8 bytes, in steps of 4, each within nBytes, the last
// of them EMR_EOF.
bool CheckEmfRecords(const uint8_t* bytes, size_t size) noexcept;
// True when bytes hold a WMF (memory or disk type, a 9-word header) whose records of at least
// 3 words each lie within size and whose last record is the end record (3 words, function 0).
bool CheckWmfRecords(const uint8_t* bytes, size_t size) noexcept;

// The records themselves, checked one by one before GDI plays them, because the platform trusts
// the counts, offsets and sizes inside a record: true when every count, offset and size that
// playing the record reads lies within the record, every handle-table index it uses lies
// within the table, and the record is of a kind the platform plays. A record that fails is
// skipped; the ones around it are played.
//
// An EMF record of size bytes (its own nSize, framed by CheckEmfRecords); handles is the size
// of the metafile's handle table (the header's nHandles), index 0 being the metafile's own.
bool CheckEmfRecord(const uint8_t* record, size_t size, uint32_t handles) noexcept;
// A WMF record of size bytes (twice its rdSize); available counts the bytes of the metafile
// from the record's start (some records are read past their end); objects is the header's
// mtNoObjects.
bool CheckWmfRecord(const uint8_t* record, size_t size, size_t available, uint32_t objects) noexcept;
