// The string-table and resource-name comparisons of the module versions dialog.
#include "versioncompare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
constexpr unsigned kLastBlock = 4096;  // string numbers are 16-bit: 65536 / 16 blocks
}  // namespace

void CollectBlockStrings(unsigned block, const void *bytes, size_t size, std::vector<unsigned> &numbers) {
  if (block == 0 || block > kLastBlock || !bytes) return;
  auto *data = static_cast<const uint8_t *>(bytes);
  size_t pos = 0;
  for (unsigned i = 0; i < 16; ++i) {
    // `pos` never passes `size`, because both checks run before it moves, so this subtraction
    // can't wrap around. An empty string still takes up its length word, which keeps `i` in step
    // with the slots.
    if (size - pos < 2) return;
    uint16_t length = 0;
    std::memcpy(&length, data + pos, 2);
    pos += 2;
    if (size_t{length} * 2 > size - pos) return;
    pos += size_t{length} * 2;
    // For block 126 and slot 2 this gives 125 * 16 + 2 = 2002.
    if (length) numbers.push_back((block - 1) * 16 + i);
  }
}

std::vector<unsigned> MissingStrings(std::vector<unsigned> module, std::vector<unsigned> language,
                                     const StringLoads &inModule, const StringLoads &inLanguage) {
  // Sorting and removing repeats here makes the result ascending and unique. `language` is sorted
  // only for the binary search, where repeats do no harm.
  std::sort(module.begin(), module.end());
  module.erase(std::unique(module.begin(), module.end()), module.end());
  std::sort(language.begin(), language.end());
  std::vector<unsigned> missing;
  for (unsigned number : module) {
    if (std::binary_search(language.begin(), language.end(), number)) continue;
    // An empty function skips its check, so the number lists alone decide.
    if (inModule && !inModule(number)) continue;
    if (inLanguage && inLanguage(number)) continue;
    missing.push_back(number);
  }
  return missing;
}

std::u16string StringTableVerdict(const std::vector<unsigned> &missing, const std::u16string &identical,
                                  const std::u16string &notIdentical) {
  if (missing.empty()) return identical;
  std::u16string text = notIdentical + u" (";
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i) text += u"; ";
    std::string digits = std::to_string(missing[i]);
    text.append(digits.begin(), digits.end());
  }
  return text + u")";
}

bool NamesIdentical(const std::vector<ResourceName> &module, const std::vector<ResourceName> &language) {
  // This must come first: std::equal with three iterators reads module.size() entries from
  // `language` without checking its end.
  if (language.size() < module.size()) return true;
  return std::equal(module.begin(), module.end(), language.begin());
}
