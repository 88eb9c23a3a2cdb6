// Fuzz target: a pattern and a text (split at the first zero code unit), compiled and searched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "srxregex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  size_t cut = units.find(u'\0');
  std::u16string pattern = units.substr(0, cut);
  std::u16string text = cut == std::u16string::npos ? pattern : units.substr(cut + 1);
  auto regex = srx::CRegex::Compile(pattern.data(), static_cast<UINT>(pattern.size()));
  if (!regex) return 0;
  UINT n = static_cast<UINT>(text.size());
  srx::CMatchContext context(srx::CMatchContext::StepsForText(n));
  UINT from = 0, start = 0, stop = 0;
  while (from < n && regex->Search(text.data(), n, from, context, &start, &stop) == srx::SearchResult::kFound) {
    UINT length = 0;
    regex->MatchAt(text.data(), n, stop, context, &length);
    from = stop;
  }
  return 0;
}
