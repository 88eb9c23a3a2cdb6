// Fuzz target: a pattern and a text (split at the first zero code unit), compiled, searched, and
// matched at the first starts by both matching paths, which must agree; so must searches from
// the first starts and back from the end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "srxregex.h"

// The input is used three ways: a walk over successive matches, then position-by-position
// comparisons of two contexts, then one backward search in each. The contexts are reused across
// those comparisons, and a trap marks a disagreement.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An odd last byte is dropped: 5 bytes give 2 units.
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  size_t cut = units.find(u'\0');
  std::u16string pattern = units.substr(0, cut);
  // Without a zero unit the pattern also serves as the text; a zero in last place gives an empty
  // text.
  std::u16string text = cut == std::u16string::npos ? pattern : units.substr(cut + 1);
  auto regex = srx::CRegex::Compile(pattern.data(), static_cast<UINT>(pattern.size()));
  if (!regex) return 0;
  UINT n = static_cast<UINT>(text.size());
  srx::CMatchContext context(srx::CMatchContext::StepsForText(n));
  UINT from = 0, start = 0, stop = 0;
  while (from < n && regex->Search(text.data(), n, from, context, &start, &stop) == srx::SearchResult::kFound) {
    UINT length = 0;
    regex->MatchAt(text.data(), n, stop, context, &length);
    // Moving on relies on a found match ending beyond from; an unchanged value would repeat the
    // same search.
    from = stop;
  }
  srx::CMatchContext fast(srx::CMatchContext::StepsForText(n)), plain(srx::CMatchContext::StepsForText(n), true);
  for (UINT pos = 0; pos < n && pos < 64; ++pos) {
    UINT a = 0, b = 0;
    srx::SearchResult ra = regex->MatchAt(text.data(), n, pos, fast, &a);
    srx::SearchResult rb = regex->MatchAt(text.data(), n, pos, plain, &b);
    // An aborted run has no verdict to compare, so it ends the loop instead of trapping.
    if (ra == srx::SearchResult::kAborted || rb == srx::SearchResult::kAborted) break;
    if (ra != rb || a != b) __builtin_trap();
  }
  for (UINT pos = 0; pos < n && pos < 64; ++pos) {
    UINT a = 0, b = 0, c = 0, d = 0;
    srx::SearchResult ra = regex->Search(text.data(), n, pos, fast, &a, &b);
    srx::SearchResult rb = regex->Search(text.data(), n, pos, plain, &c, &d);
    if (ra == srx::SearchResult::kAborted || rb == srx::SearchResult::kAborted) break;
    // Unlike the lengths above, the bounds count only when a match was found.
    if (ra != rb || (ra == srx::SearchResult::kFound && (a != c || b != d))) __builtin_trap();
  }
  UINT e = 0, f = 0;
  srx::SearchResult re = regex->LastStart(text.data(), n, fast, &e);
  srx::SearchResult rf = regex->LastStart(text.data(), n, plain, &f);
  if (re != srx::SearchResult::kAborted && rf != srx::SearchResult::kAborted && (re != rf || e != f)) __builtin_trap();
  return 0;
}
