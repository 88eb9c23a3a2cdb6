// Where each of many literal prefixes occurs in a text, found in one pass for all of them.
#pragma once
#include <win32/types.h>

#include <string_view>
#include <vector>

namespace srx {

// starts[k]: the ascending positions where prefixes[k] occurs (overlaps included); prefixes
// shorter than two units are not looked for and their lists stay empty.
void GatherPrefixStarts(const WCHAR *text, UINT length, const std::vector<std::u16string_view> &prefixes,
                        std::vector<std::vector<UINT>> &starts);

}  // namespace srx
