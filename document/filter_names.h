// The text rules of the filter registry and of filter choice, kept apart from the filters
// object so that they are tested directly: extension lists, save-format lists, filter names,
// the extension of a source's name and the reading of a priority.
#pragma once

#include <oaidl.h>

#include <string>
#include <vector>

namespace filters {

// A-Z lowered, every other character as it is.
std::wstring LowerAscii(std::wstring text);

// The items of an Extension value ("*.DWG;*.dxf *.Dwf"): the text after each "*." up to the
// next comma, semicolon or space, lowered; "*." before a delimiter gives an empty item. An item
// with a dot inside ("tar.gz") is followed by the text after its last dot ("gz"), under which
// filter choice looks it up.
std::vector<std::wstring> ExtensionItems(const std::wstring& text);

// The items of a SaveFormat value: cut at commas and semicolons, trimmed of spaces, lowered;
// empty items are left out.
std::vector<std::wstring> SaveFormatItems(const std::wstring& text);

// A save format as it is looked up: trimmed of spaces and lowered.
std::wstring SaveFormatKey(const std::wstring& text);

// The text of a ProgID after its last dot; empty without a dot.
std::wstring FilterNameOf(const std::wstring& prog_id);

// The extension filter choice looks up for a storage name (not lowered; empty for none). HTTP
// and HTTPS names give "HTM" when nothing follows the host or the name has no dot.
std::wstring ExtensionOfName(const std::wstring& name);

// The priority level of an entry's Priority value: its integer for VT_I4, VT_I2, VT_UI1 and a
// VT_I8 in the long range, else 1.
long PriorityOf(const VARIANT& value);

}  // namespace filters
