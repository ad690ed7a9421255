// Playing a metafile record by record, each record checked first (metafile_records.h): the
// platform trusts the counts inside a record, so a record that fails its check is skipped and
// the records around it are played. A metafile all of whose records pass draws exactly as
// PlayEnhMetaFile and PlayMetaFile draw it.
#pragma once

#include <windows.h>

#include <cstddef>

// PlayEnhMetaFile(dc, emf, rect), through EnumEnhMetaFile and PlayEnhMetaFileRecord. The number
// of records skipped, or -1 when the walk failed.
int PlayCheckedEmf(HDC dc, HENHMETAFILE emf, const RECT& rect) noexcept;
// PlayMetaFile(dc, wmf), through EnumMetaFile and PlayMetaFileRecord; bytes (size of them) are
// the metafile's own, which the walk follows to know what lies beyond each record. The number
// of records skipped, or -1 when the walk failed or left the bytes.
int PlayCheckedWmf(HDC dc, HMETAFILE wmf, const BYTE* bytes, size_t size) noexcept;
