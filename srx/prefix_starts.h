// Where each of many literal prefixes occurs in a text, found in one pass for all of them.
#pragma once
#include <win32/types.h>

#include <string_view>
#include <vector>

namespace srx {

// Told of each place where a prefix occurs, in ascending order of position for each prefix.
class vPrefixHit {
 public:
  virtual ~vPrefixHit() = default;
  virtual void Hit(UINT prefix, UINT pos) = 0;
};

// Every occurrence of every prefix (overlaps included); prefixes shorter than two units are
// not looked for.
void GatherPrefixStarts(const WCHAR *text, UINT length, const std::vector<std::u16string_view> &prefixes,
                        vPrefixHit &hit);

}  // namespace srx
