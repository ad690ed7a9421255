// The extension under which the example listing filter is registered, for the script roads'
// fixtures: a fixture named by it has the filter chosen by extension, whatever extension the
// filter's module registers.
#pragma once

#include <string>

namespace test {

// The first extension of the listing filter's registry entry, without its "*" (".mvl" for
// "*.mvl"); empty when the entry is not there.
std::wstring RegisteredListingExtension();

}  // namespace test
