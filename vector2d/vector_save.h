// The save of both 2D vector blocks into a save filter's block sink (IKqVectorBlockSaveSink
// for the long block, IKqVectorBlockDSaveSink for the double block), as the Append calls that
// would write the block again: the visible attributes, QueryLong, every record in stream
// order chunk by chunk with SaveProgress after each chunk, the text elements, and Finish.
//
// Results: E_INVALIDARG without a usable sink; S_FALSE, nothing sent, for a block whose
// Visible is FALSE or that is empty and has no text element; E_ABORT, without Finish, when a
// SaveProgress listener aborts (the text elements are still sent); else the first failing
// sink call's result (attribute calls aside, whose results are ignored), without Finish; else
// Finish's result.
//
// What the replay sends where a record alone does not say what was called:
//   - the state records that a layer record restates behind it are left out: AppendLayer
//     writes them again itself;
//   - angles, stored in radians, go out in degrees that store the same value again;
//   - a long block's colour with top byte 0x01 (a palette index) goes out whole through the
//     COLORREF form, which stores what it is given; any other colour by its components;
//   - a fill pattern, and a long block's LOGFONT, goes out with the fewest bytes that hold
//     every non-zero byte of the record, never fewer than the record's words less one (nor
//     than a pattern's rows need), so that the same record is written again; the double
//     block's LOGFONT goes out as 92 bytes, cut or made up with zeros;
//   - a long block's fonts and texts inside a vector-text bracket are left out when its
//     TrueTypeAndVectorText is TRUE, those outside always go; the bracket itself is never
//     sent, nor are the double block's sub-blocks;
//   - the text elements go after every record, each of another layer than the one in force
//     after an AppendLayer with its own: a rebuilt block gives it the layer in force.
//
// A double block whose "DynaPDF" holds a non-zero VT_I8 (a PDF page) sends its visible
// attributes, then the page converted through the PDF library (pdf_page_convert.h), then
// Finish; the result is the conversion's failure, or Finish's, or S_FALSE when Finish succeeded
// but the library could not convert (missing, or lacking a function).
#pragma once

#include "core/attribute.h"
#include "core/pelk_events.h"
#include "vector2d/vector_block.h"

template <class C>
HRESULT SaveVectorBlock(const CAttribute& bag, CProxy_IKqPelkEvents& events, const CVectorBlockWriter<C>& writer,
                        IUnknown* save_object) noexcept;
