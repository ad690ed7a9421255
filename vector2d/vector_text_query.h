// Text extraction and text search of both 2D vector blocks over their text elements (the
// VectorTextElement list, in append order), following the search convention of
// core/text_search.h. Text drawn through VR_TEXT records is not among them.
//
// Results: E_FAIL for a block without text elements (nothing written); E_POINTER for a null
// out pointer or result object; E_OUTOFMEMORY when a string cannot be had.
#pragma once

#include "core/attribute.h"
#include "vector2d/vector_record.h"

#include <windows.h>
#include <oleauto.h>

#include <vector>

// Every element's text, each followed by CR LF, or by one space when the block's own
// "NoAddLineFeed" is TRUE.
template <class C>
HRESULT VectorTextExtract(const CAttribute& block, const std::vector<VectorTextElement<C>>& elements,
                          BSTR* text) noexcept;

// The texts of the elements whose rectangle overlaps the query rectangle (either corner order)
// with positive width and height, each followed by CR LF. A rectangle of zero width or height
// meets nothing. The double block compares in doubles. E_FAIL, with *text null, when no element
// meets it.
template <class C>
HRESULT VectorTextExtractRect(const std::vector<VectorTextElement<C>>& elements, typename C::Coord x1,
                              typename C::Coord y1, typename C::Coord x2, typename C::Coord y2, BSTR* text) noexcept;

// The next element, in append order, that matches and whose key (its index in the list) the
// result does not hold: its rectangle as stored goes to "MinX" .. "MaxY" (VT_I4 in the long
// block, VT_R8 in the double block), its key with "found". S_OK; E_FAIL when no new hit is
// left.
template <class C>
HRESULT VectorTextSearch(const CAttribute& block, const std::vector<VectorTextElement<C>>& elements,
                         IDispatch* params, IDispatch* result) noexcept;
