// Applying every correction of a segment side.
#include "corrections.h"

#include <algorithm>
#include <vector>

namespace rtfkit {

CORRECTION_RESULT ApplyCorrections(std::u16string &text, int segment, int side, const REPLACEMENT *records,
                                   size_t count) {
  CORRECTION_RESULT result;
  if (!records) return result;
  const REPLACEMENT *end = records + count;
  const REPLACEMENT *at =
      std::lower_bound(records, end, segment, [](const REPLACEMENT &r, int s) { return r.segment < s; });
  struct SPAN {
    size_t start, end;
    const WCHAR *text;
  };
  std::vector<SPAN> accepted;
  const size_t length = text.size();
  for (; at != end && at->segment == segment; ++at) {
    if (at->kind != side) continue;
    if (at->key1 < 0 || at->key2 < at->key1 || static_cast<size_t>(at->key1) > length) {
      ++result.skipped;
      continue;
    }
    SPAN span{static_cast<size_t>(at->key1), std::min(static_cast<size_t>(at->key2), length), at->text};
    // Two spans overlap when they share a character, when one inserts strictly inside the
    // other, or when both insert at one place.
    bool overlaps = std::any_of(accepted.begin(), accepted.end(), [&](const SPAN &a) {
      if (span.start == span.end && a.start == a.end) return span.start == a.start;
      if (span.start == span.end) return span.start > a.start && span.start < a.end;
      if (a.start == a.end) return a.start > span.start && a.start < span.end;
      return span.start < a.end && a.start < span.end;
    });
    if (overlaps) {
      ++result.skipped;
      continue;
    }
    accepted.push_back(span);
  }
  std::sort(accepted.begin(), accepted.end(), [](const SPAN &a, const SPAN &b) {
    return a.start != b.start ? a.start > b.start : a.end > b.end;
  });
  for (const SPAN &span : accepted) {
    text.replace(span.start, span.end - span.start, span.text ? span.text : u"");
    ++result.applied;
  }
  return result;
}

}  // namespace rtfkit
