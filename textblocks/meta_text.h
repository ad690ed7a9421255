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
void ForEachMetaText(HENHMETAFILE emf, const std::function<bool(const MetaText&)>& visit);

// Each text record's text followed by one space; when x1 differs from x2 only the records whose
// bounds meet the rectangle (taken as given). Empty when nothing contributed.
std::wstring ExtractMetaText(HENHMETAFILE emf, long x1, long y1, long x2, long y2);
