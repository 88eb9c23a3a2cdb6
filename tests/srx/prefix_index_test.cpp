// The index of literal prefixes against a plain search for each prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "prefix_starts.h"

namespace srx {
namespace {

class CHits final : public vPrefixHit {
 public:
  std::vector<std::pair<UINT, UINT>> found;  // prefix, position
  void Hit(UINT prefix, UINT pos) override { found.push_back({prefix, pos}); }
};

std::vector<std::pair<UINT, UINT>> PlainHits(const std::vector<std::u16string> &prefixes, const std::u16string &text) {
  std::vector<std::pair<UINT, UINT>> hits;
  for (UINT k = 0; k < prefixes.size(); ++k) {
    if (prefixes[k].size() < 2) continue;
    for (size_t pos = text.find(prefixes[k]); pos != std::u16string::npos; pos = text.find(prefixes[k], pos + 1))
      hits.push_back({k, static_cast<UINT>(pos)});
  }
  std::sort(hits.begin(), hits.end());
  return hits;
}

std::u16string Pieces(uint32_t seed, size_t count) {
  static const char16_t *const kPieces[] = {u"Dr.",  u"dr.", u"e.g.", u"e.V.", u"e.",     u".",  u"..", u"x",
                                            u"a.b.", u"c.", u" ",    u"  ",   u"St.",    u"S.", u"12.", u"1.",
                                            u"Mr.-", u"x:", u"x;",   u"x!",   u"x?",     u"x,", u"x(", u"x)",
                                            u"ab",   u"b",  u"\n",   u"Ee.",  u"\xD83D\xDE00", u"\xD835\xDC00."};
  const size_t n = sizeof kPieces / sizeof kPieces[0];
  std::u16string text;
  uint32_t state = seed * 2654435761u + 7;
  for (size_t k = 0; k < count; ++k) {
    state = state * 1664525u + 1013904223u;
    text += kPieces[(state >> 8) % n];
  }
  return text;
}

// Prefixes sharing the units before their key or after it, keys at the start, in the middle
// and at the end, more distinct keys than are looked for eight at a time (the rest go by their
// first two units), surrogate pairs, and texts that begin or end right at a key.
TEST(PrefixIndex, FindsEveryOccurrenceOfEveryPrefix) {
  const std::vector<std::u16string> prefixes = {
      u"Dr.",  u"dr.",   u"r.",    u"e.g.", u"e.V.", u"e.h.", u"e.",  u"e.g", u"..",  u"...", u".x", u"a.b.",
      u"a.b.c.", u"ab",  u"abc",   u"Mr.-", u"x:",   u"x;",   u"x!",  u"x?",  u"x,",  u"x/",  u"x(", u"x)",
      u"St.",  u"S.",    u"1.",    u"12.",  u".",    u"\xD83D\xDE00.", u"\xD83D\xDE00x", u"\xD835\xDC00.",
      u"Ee.",  u"EE.",   u"eE.",   u"Dr.",  u"-x",   u"x-"};
  std::vector<std::u16string_view> views(prefixes.begin(), prefixes.end());
  CPrefixIndex index;
  index.Build(views);
  std::vector<std::u16string> texts = {u"",     u".",      u"..",    u"Dr.",  u"...Dr.", u"e.g",
                                       u"e.g.", u"x",      u"\xD83D\xDE00.", u"Dr. e.V. e.h.ab"};
  for (uint32_t seed = 1; seed <= 20; ++seed) texts.push_back(Pieces(seed, 120));
  for (const std::u16string &text : texts) {
    CHits hits;
    index.Find(text.data(), static_cast<UINT>(text.size()), hits);
    std::sort(hits.found.begin(), hits.found.end());
    EXPECT_EQ(hits.found, PlainHits(prefixes, text)) << std::string(text.begin(), text.end());
  }
}

// Prefixes of letters, digits and white space alone are looked for at every position by their
// first two units: hundreds of them (as the words of a large rule file in both cases), over
// texts of the same letters, so that most positions begin some pair and many pairs none.
TEST(PrefixIndex, FindsPrefixesOfLettersAlone) {
  static const char16_t kUnits[] = u"abcdeABCDE 1\x00e4\x00c4";
  const size_t unitCount = sizeof kUnits / sizeof kUnits[0] - 1;
  uint32_t state = 91;
  auto next = [&](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  std::vector<std::u16string> prefixes = {u"ab", u"abc", u"ba", u" a", u"a ", u"1a", u"\x00e4b", u"aa", u"aaa"};
  while (prefixes.size() < 400) {
    std::u16string word;
    for (uint32_t k = 0, n = 2 + next(3); k < n; ++k) word += kUnits[next(static_cast<uint32_t>(unitCount))];
    prefixes.push_back(word);
  }
  std::vector<std::u16string_view> views(prefixes.begin(), prefixes.end());
  CPrefixIndex index;
  index.Build(views);
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::u16string text;
    for (uint32_t k = 0, n = seed * 40; k < n; ++k) text += kUnits[next(static_cast<uint32_t>(unitCount))];
    CHits hits;
    index.Find(text.data(), static_cast<UINT>(text.size()), hits);
    std::sort(hits.found.begin(), hits.found.end());
    EXPECT_EQ(hits.found, PlainHits(prefixes, text)) << "seed " << seed;
  }
}

// Prefixes looked for by their first two units, eight places at a time: each placed at every
// position of texts of every length around those blocks (so at their first and last place
// and in the units left after the last block), among units that set the same filter marks as
// the prefixes' pairs (units from 512 on fold onto lower ones) but begin none.
TEST(PrefixIndex, FindsPairPrefixesAtEveryPlace) {
  const std::vector<std::u16string> prefixes = {u"ab", u"abc", u" I", u"\x4E00\x4E01", u"\x4E00\x4E01x", u"\x0200b",
                                                u"zz"};
  std::vector<std::u16string_view> views(prefixes.begin(), prefixes.end());
  CPrefixIndex index;
  index.Build(views);
  // 'c' after U+0000 sets the mark of 'b' after U+0200; U+4E27 after U+0200 that of U+4E01
  // after U+4E00.
  const std::u16string fillers[] = {u"q", u"\x0200c", u"\x4E00\x4E00", u"a", u"\x0000c", u"z", u"\x0200\x4E27"};
  for (const std::u16string &filler : fillers) {
    for (UINT length = 2; length <= 27; ++length) {
      for (const std::u16string &prefix : prefixes) {
        for (UINT at = 0; at + prefix.size() <= length; ++at) {
          std::u16string text;
          while (text.size() < length) text += filler;
          text.resize(length);
          text.replace(at, prefix.size(), prefix);
          CHits hits;
          index.Find(text.data(), static_cast<UINT>(text.size()), hits);
          std::sort(hits.found.begin(), hits.found.end());
          ASSERT_EQ(hits.found, PlainHits(prefixes, text)) << "length " << length << " at " << at;
        }
      }
    }
  }
}

}  // namespace
}  // namespace srx
