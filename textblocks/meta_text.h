// The text of a meta block's EMF: its text-output records walked in record order with
// EnumEnhMetaFile, each as UTF-16 text with its bounds. A WMF has no text here.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

struct MetaText {
    std::wstring Text;
    RECT Bounds;
};

// Calls visit for every text record with characters, in record order, until it returns false.
// Nothing is thrown through the platform's enumeration: an exception of the conversion or of
// visit ends the walk, and the result is E_OUTOFMEMORY for std::bad_alloc, else E_FAIL. S_OK
// otherwise, also without a metafile.
HRESULT ForEachMetaText(HENHMETAFILE emf, const std::function<bool(const MetaText&)>& visit);

// Each text record's text followed by one space into *text; when x1 differs from x2 only the
// records whose bounds meet the rectangle (taken as given). Empty when nothing contributed.
HRESULT ExtractMetaText(HENHMETAFILE emf, long x1, long y1, long x2, long y2, std::wstring* text);
