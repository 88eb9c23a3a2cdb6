// Fuzz target: arbitrary bytes as the string-table blocks and the dialog, icon and menu name
// lists of two modules (a module and its language module), compared as the module versions
// dialog compares them. The input is a sequence of records: a kind byte (bit 7: the language
// module; low bits 0 string block, 1 dialog, 2 icon, 3 menu name), a 16-bit number and a
// 16-bit length, then that many bytes (cut at the end of the input): the block's bytes, or a
// name's UTF-16 text (an empty one makes the number the name).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "versioncompare.h"

namespace {

struct Module {
  std::map<unsigned, std::vector<uint8_t>> blocks;  // the first block of a number counts
  std::vector<ResourceName> names[3];
};

// A string loaded as the system loads one: the block of its number, walked up to its index.
bool Loads(const Module &module, unsigned number) {
  auto found = module.blocks.find((number >> 4) + 1);
  if (found == module.blocks.end()) return false;
  const std::vector<uint8_t> &block = found->second;
  size_t pos = 0;
  for (unsigned i = 0;; ++i) {
    if (block.size() - pos < 2) return false;
    uint16_t length = static_cast<uint16_t>(block[pos] | block[pos + 1] << 8);
    pos += 2;
    if (size_t{length} * 2 > block.size() - pos) return false;
    if (i == (number & 15)) return length != 0;
    pos += size_t{length} * 2;
  }
}

std::vector<unsigned> Numbers(const Module &module) {
  std::vector<unsigned> numbers;
  for (const auto &[block, bytes] : module.blocks) {
    // The block as its own allocation of exactly its size, so that a read past it is seen.
    std::vector<uint8_t> exact(bytes);
    CollectBlockStrings(block, exact.empty() ? nullptr : exact.data(), exact.size(), numbers);
  }
  return numbers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Module modules[2];
  size_t pos = 0;
  while (size - pos >= 5) {
    uint8_t kind = data[pos];
    unsigned number = data[pos + 1] | data[pos + 2] << 8;
    size_t length = data[pos + 3] | data[pos + 4] << 8;
    pos += 5;
    if (length > size - pos) length = size - pos;
    Module &module = modules[kind >> 7];
    unsigned type = kind & 3;
    if (type == 0) {
      module.blocks.emplace(number, std::vector<uint8_t>(data + pos, data + pos + length));
    } else {
      ResourceName name;
      if (length >= 2) {
        name.isNumber = false;
        for (size_t i = 0; i + 1 < length; i += 2) name.text += static_cast<char16_t>(data[pos + i] | data[pos + i + 1] << 8);
      } else {
        name.number = number;
      }
      module.names[type - 1].push_back(name);
    }
    pos += length;
  }

  std::vector<unsigned> numbers[2] = {Numbers(modules[0]), Numbers(modules[1])};
  for (int m = 0; m < 2; ++m)
    for (unsigned n : numbers[m])
      if (n > 0xFFFF || !Loads(modules[m], n)) std::abort();  // every number found loads
  std::vector<unsigned> missing =
      MissingStrings(numbers[0], numbers[1], [&](unsigned n) { return Loads(modules[0], n); },
                     [&](unsigned n) { return Loads(modules[1], n); });
  std::set<unsigned> inLanguage(numbers[1].begin(), numbers[1].end());
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i && missing[i - 1] >= missing[i]) std::abort();
    if (inLanguage.count(missing[i]) || Loads(modules[1], missing[i])) std::abort();
  }
  std::u16string verdict = StringTableVerdict(missing, u"identical", u"not identical");
  if (missing.empty() != (verdict == u"identical")) std::abort();
  // A module compared with itself is identical throughout.
  if (!MissingStrings(numbers[0], numbers[0], nullptr, nullptr).empty()) std::abort();
  for (int t = 0; t < 3; ++t) {
    if (!NamesIdentical(modules[0].names[t], modules[0].names[t])) std::abort();
    NamesIdentical(modules[0].names[t], modules[1].names[t]);
  }
  return 0;
}
