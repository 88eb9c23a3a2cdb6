// What the module versions dialog compares between a module and its language module: the
// numbers of the strings in their string-table blocks, and the names of their dialogs, icons
// and menus. Plain data in, verdicts out, so that outside bytes can be fed to it directly.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Adds the number of every non-empty string of string-table block `block` (1-based: block b
// holds the numbers (b - 1) * 16 to (b - 1) * 16 + 15) to `numbers`. Only the `size` bytes
// given are read: a length word or a text that runs past them ends the block there. Block 0
// and blocks above 4096 name no string and add nothing.
void CollectBlockStrings(unsigned block, const void *bytes, size_t size, std::vector<unsigned> &numbers);

// Whether a string of this number can be loaded from one of the two modules.
using StringLoads = std::function<bool(unsigned number)>;

// The numbers of `module` that `language` lacks, ascending and without repeats: a number
// counts when it is not in `language` and `inModule` loads it while `inLanguage` does not.
// Both lists are sorted here.
std::vector<unsigned> MissingStrings(std::vector<unsigned> module, std::vector<unsigned> language,
                                     const StringLoads &inModule, const StringLoads &inLanguage);

// `identical`, or `notIdentical` followed by " (", the numbers separated by "; " and ")".
std::u16string StringTableVerdict(const std::vector<unsigned> &missing, const std::u16string &identical,
                                  const std::u16string &notIdentical);

// A resource name: a number, or a text.
struct ResourceName {
  bool isNumber = true;
  unsigned number = 0;
  std::u16string text;
  bool operator==(const ResourceName &other) const {
    return isNumber == other.isNumber && (isNumber ? number == other.number : text == other.text);
  }
};

// The names of one resource type, compared in enumeration order: a language module with
// fewer names than the module counts as identical; otherwise its first names must be the
// module's, one by one.
bool NamesIdentical(const std::vector<ResourceName> &module, const std::vector<ResourceName> &language);
