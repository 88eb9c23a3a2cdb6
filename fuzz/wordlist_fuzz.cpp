// Fuzz target: arbitrary bytes read as the untranslatables list file; every word is one
// field (no tab, no line break) and there is never more than one word per line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::u16string> words;
  iQVCompletenessPlugin::ReadWordListBytes(data, size, words);
  size_t lines = 1;
  for (size_t i = 2; i + 1 < size; i += 2)
    if (data[i] == '\n' || data[i] == '\r') ++lines;
  if (words.size() > lines) std::abort();
  for (const std::u16string &word : words)
    for (char16_t c : word)
      if (c == u'\t' || c == u'\r' || c == u'\n' || c == 0) std::abort();
  return 0;
}
