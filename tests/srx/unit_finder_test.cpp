// Finding the units of a set in a text: the one-pass listing against looking one by one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex_node.h"
#include "srxregex.h"

namespace srx {
namespace {

CUnitFinder FinderOf(std::u16string_view units) {
  CUnitBitmap set;
  for (char16_t c : units) set.Add(c);
  CUnitFinder finder;
  finder.Use(ShareUnits(std::move(set)));
  return finder;
}

TEST(UnitFinder, ListingInOnePassFindsWhatNextFinds) {
  // Sets taking each way of looking: few units, ranges of ASCII, ASCII with units from some
  // point on, and neither (looked at one by one); one that is empty.
  const std::u16string sets[] = {u".",        u".?!",   u"aeiou", u"abcdefgh.",   u"a\u00e9\u00fc",
                                 u"\u2026.!", u"\u00e9", u"",      u"xyz\u0101\u4e00"};
  std::u16string mixed;
  for (int k = 0; k < 5; ++k) mixed += u"Ab. cd? \u00e9f! x\u2026yz.. a\u0101\u4e00. ";
  const std::u16string texts[] = {u"", u".", u"a", u"........", u".......!.", u"abcdefg.abcdefg.", mixed};
  for (const std::u16string &units : sets) {
    CUnitFinder finder = FinderOf(units);
    for (const std::u16string &whole : texts) {
      // Every length, so that hits fall at each place in a block of eight and in the tail.
      for (UINT end = 0; end <= whole.size(); ++end) {
        std::vector<UINT> expected;
        for (UINT x = finder.Next(whole.data(), end, 0); x < end; x = finder.Next(whole.data(), end, x + 1))
          expected.push_back(x);
        for (size_t most : {size_t{0}, expected.size() ? expected.size() - 1 : 0, expected.size(), size_t{1000}}) {
          std::vector<UINT> listed;
          bool whole_list = finder.List(whole.data(), end, most, listed);
          std::string where = "set " + std::to_string(&units - sets) + " text " + std::to_string(&whole - texts) +
                              " end " + std::to_string(end) + " most " + std::to_string(most);
          EXPECT_EQ(whole_list, expected.size() <= most) << where;
          if (whole_list) {
            EXPECT_EQ(listed, expected) << where;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace srx
