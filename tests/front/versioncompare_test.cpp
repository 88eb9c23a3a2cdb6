// The comparisons of the module versions dialog on bytes of its own: string numbers read from
// string-table blocks only within the bytes given, the missing numbers and their verdict, and
// resource names compared in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "versioncompare.h"

namespace {

// A block of strings as the resource compiler writes it: a length word, then the characters.
std::vector<uint8_t> Block(const std::vector<std::u16string> &strings) {
  std::vector<uint8_t> bytes;
  for (const std::u16string &s : strings) {
    bytes.push_back(static_cast<uint8_t>(s.size()));
    bytes.push_back(static_cast<uint8_t>(s.size() >> 8));
    for (char16_t c : s) bytes.push_back(static_cast<uint8_t>(c)), bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// The numbers of a block read from an allocation of exactly `size` bytes (a read past it is
// a heap overflow the sanitizer reports).
std::vector<unsigned> Numbers(unsigned block, const std::vector<uint8_t> &bytes, size_t size) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), exact.get());
  std::vector<unsigned> numbers;
  CollectBlockStrings(block, exact.get(), size, numbers);
  return numbers;
}

struct BlockCase {
  const char *name;
  unsigned block;
  std::vector<uint8_t> bytes;
  size_t size;  // how many of the bytes the resource holds
  std::vector<unsigned> numbers;
};

TEST(VersionCompare, StringNumbersComeFromTheBlockWithinItsSize) {
  std::vector<uint8_t> full = Block({u"", u"", u"Print", u"", u"", u"Back", u"Insert"});
  std::vector<uint8_t> sixteen = Block(std::vector<std::u16string>(17, u"x"));  // one string too many
  std::vector<uint8_t> longLast = Block({u"a", u"b"});
  longLast[4] = 0xFF;  // the second string claims 255 characters
  const BlockCase cases[] = {
      {"empty strings are skipped", 126, full, full.size(), {2002, 2005, 2006}},
      {"the first block holds 0 to 15", 1, Block({u"zero", u"one"}), 18, {0, 1}},
      {"a block ends after sixteen strings", 2, sixteen, sixteen.size(), {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
      {"cut inside a text", 126, full, full.size() - 2, {2002, 2005}},
      {"cut inside a length word", 126, full, 1, {}},
      {"a length past the end", 1, longLast, longLast.size(), {0}},
      {"no bytes", 1, {}, 0, {}},
      {"block 0 names no string", 0, full, full.size(), {}},
      {"block 4096 holds the last numbers", 4096, Block({u"a"}), 4, {65520}},
      {"no block past 4096", 4097, Block({u"a"}), 4, {}},
  };
  for (const BlockCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Numbers(c.block, c.bytes, c.size), c.numbers);
  }
}

TEST(VersionCompare, NumbersTheLanguageModuleLacksMakeTheVerdict) {
  struct Case {
    const char *name;
    std::vector<unsigned> module, language;
    std::vector<unsigned> loadsInLanguage;  // found by a load though missing from the blocks
    std::u16string verdict;
  };
  const Case cases[] = {
      {"the same strings", {2001, 2002}, {2002, 2001}, {}, u"identical"},
      {"two missing", {2005, 2001, 2002, 2006}, {2006, 2001}, {}, u"not identical (2002; 2005)"},
      {"more in the language module", {1}, {1, 2, 3}, {}, u"identical"},
      {"a repeated number counts once", {7, 7}, {}, {}, u"not identical (7)"},
      {"loaded from the language module after all", {3, 4}, {}, {4}, u"not identical (3)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned> missing = MissingStrings(
        c.module, c.language, [](unsigned) { return true; },
        [&c](unsigned n) { return std::find(c.loadsInLanguage.begin(), c.loadsInLanguage.end(), n) != c.loadsInLanguage.end(); });
    EXPECT_EQ(StringTableVerdict(missing, u"identical", u"not identical"), c.verdict);
  }
  // A number counts only when the module's own string loads.
  EXPECT_TRUE(MissingStrings({5}, {}, [](unsigned) { return false; }, nullptr).empty());
}

TEST(VersionCompare, NamesAreComparedInTheirOrder) {
  auto number = [](unsigned n) { return ResourceName{true, n, {}}; };
  auto text = [](const char16_t *t) { return ResourceName{false, 0, t}; };
  struct Case {
    const char *name;
    std::vector<ResourceName> module, language;
    bool identical;
  };
  const Case cases[] = {
      {"the same", {number(100), text(u"MAIN")}, {number(100), text(u"MAIN")}, true},
      {"fewer in the language module", {number(100), number(101)}, {number(7)}, true},
      {"more in the language module", {number(100)}, {number(100), number(200)}, true},
      {"another number", {number(100)}, {number(101)}, false},
      {"a text for a number", {number(1)}, {text(u"1")}, false},
      {"another order", {number(1), number(2)}, {number(2), number(1)}, false},
      {"none at all", {}, {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NamesIdentical(c.module, c.language), c.identical);
  }
}

}  // namespace
