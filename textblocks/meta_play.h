// Playing a metafile record by record, each record checked first (metafile_records.h): the
// platform trusts the counts inside a record, so a record that fails its check is skipped and
// the records around it are played. A metafile all of whose records pass draws exactly as
// PlayEnhMetaFile and PlayMetaFile draw it.
#pragma once

#include <windows.h>

#include <cstddef>

// PlayEnhMetaFile(dc, emf, rect), through EnumEnhMetaFile and PlayEnhMetaFileRecord. The number
// of records skipped for failing their check, or -1 when the walk failed.
//
// range, in device coordinates, is what may show (the device range of the clip rectangle): a
// shape record that the play maps wholly outside it is left out, since it cannot show; a curve
// (an ellipse, arc, chord, pie, rounded rectangle or Bézier) that it maps beyond it is left out
// too, since GDI's time for a curve grows with its size; and a rectangle or polygon that it
// maps beyond it is drawn as its device polygon clipped to the range. A metafile mapped far
// beyond the page draws in bounded time.
int PlayCheckedEmf(HDC dc, HENHMETAFILE emf, const RECT& rect, const RECT& range) noexcept;
// PlayMetaFile(dc, wmf), through EnumMetaFile and PlayMetaFileRecord; bytes (size of them) are
// the metafile's own, which the walk follows to know what lies beyond each record. The number
// of records skipped for failing their check, or -1 when the walk failed or left the bytes.
// range as for an EMF.
int PlayCheckedWmf(HDC dc, HMETAFILE wmf, const BYTE* bytes, size_t size, const RECT& range) noexcept;
