// Fuzz target: a pattern and a text (UTF-16, split at the first zero code unit) compiled
// with the collecting error sink, then every match found in turn, each search within a
// small step budget so that no input can hold a run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "classify.h"
#include "regex/rexprog.h"
#include "regex/rexsupport.h"

namespace {
constexpr uint64_t kSteps = 20000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const CCharTable table;
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  size_t cut = units.find(u'\0');
  std::u16string pattern = units.substr(0, cut);
  std::u16string text = cut == std::u16string::npos ? pattern : units.substr(cut + 1);
  CRegEx support;
  auto program = support.Compile(pattern.c_str(), static_cast<int>(pattern.size()));
  if (!program) return 0;
  ULONG n = static_cast<ULONG>(text.size());
  std::vector<DWORD> words(n + 1);
  DWORD all = 0;
  table.Classify(text.c_str(), n, words.data(), &all);
  ULONG start = 0;
  while (start <= n) {
    RexResult r = RexSearch(*program, text.c_str(), words.data(), n, start, kSteps);
    if (!r.found) break;
    if (r.start < start || r.end > n || r.end < r.start) __builtin_trap();
    start = RexNextStart(r.start, r.end);
  }
  return 0;
}
