// The text difference of a parse table: change records by characters and by word runs,
// argument errors, and the difference engine's answers checked against a plain LCS.
#include <gtest/gtest.h>

#include <random>
#include <vector>
#include "delta.h"
#include "objects/alloc.h"
#include "support.h"

using langtest::Ptr;

namespace {

struct Rec {
  DWORD kind, start, length;
  bool operator==(const Rec &o) const { return kind == o.kind && start == o.start && length == o.length; }
};

std::ostream &operator<<(std::ostream &out, const Rec &r) {
  return out << "(" << r.kind << "," << r.start << "," << r.length << ")";
}

struct Case {
  std::u16string one, two;
  std::vector<Rec> expected;
};

struct Delta : ::testing::Test {
  Ptr<iParseTable> parser{langtest::ParserFor("")};
  iMallocHeap heap;

  std::vector<Rec> Compare(DWORD mode, const std::u16string &one, const std::u16string &two,
                           HRESULT expect = S_OK) {
    DELTA_ITEM *items = nullptr;
    ULONG count = 99;
    EXPECT_EQ(expect, parser->Compare(mode, one.data(), static_cast<int>(one.size()), two.data(),
                                      static_cast<int>(two.size()), &heap, &items, &count));
    std::vector<Rec> out;
    for (ULONG i = 0; i < count && items; ++i) out.push_back({items[i].kind, items[i].start, items[i].length});
    if (count == 0) {
      EXPECT_EQ(nullptr, items);
    }
    heap.Free(items);
    return out;
  }

  void Check(DWORD mode, const std::vector<Case> &cases) {
    for (const Case &c : cases)
      EXPECT_EQ(c.expected, Compare(mode, c.one, c.two)) << langtest::Utf8(c.one) << " / " << langtest::Utf8(c.two);
  }
};

TEST_F(Delta, CharacterRecords) {
  Check(QVDELTA_CHARS, {
      {u"", u"", {}},
      {u"same text", u"same text", {}},
      {u"ABC", u"abc", {}},  // case is ignored
      {u"", u"xy", {{2, 0, 2}}},
      {u"xy", u"", {{1, 0, 2}}},
      {u"abcd", u"abxd", {{1, 2, 1}, {2, 2, 1}}},
      {u"a b", u"a  b", {{2, 2, 1}}},
      {u"aa", u"ba", {{2, 0, 1}, {1, 1, 1}}},  // the deleted "a" shifted down by one
      {u"abc", u"xyz", {{1, 0, 3}, {2, 0, 3}}},
      {u"The house.", u"the big house.", {{2, 4, 4}}},
      {u"abcXYZ", u"XYZabc", {{2, 0, 3}, {1, 3, 3}}},  // a move is an insertion and a deletion
      {u"one two", u"two one", {{2, 0, 4}, {1, 3, 4}}},
      // A surrogate pair is one character: the records never cut it.
      {u"a\U0001F600b", u"a\U0001F601b", {{1, 1, 2}, {2, 1, 2}}},
      {u"x\U0001F600", u"x", {{1, 1, 2}}},
      {u"\U0001F600", u"\U0001F600\U0001F600", {{2, 2, 2}}},
      {u"a\xD800", u"a\xD800\xDC00", {{1, 1, 1}, {2, 1, 2}}},  // a lone surrogate is its own element
  });
}

TEST_F(Delta, WordRecords) {
  Check(QVDELTA_WORDS, {
      {u"", u"", {}},
      {u"The house.", u"the big house.", {{2, 4, 4}}},
      {u"ABC def", u"abc DEF", {}},
      {u"a b", u"a  b", {{1, 1, 1}, {2, 1, 2}}},  // the runs of spaces differ
      {u"", u"two words", {{2, 0, 9}}},
      {u"two words", u"", {{1, 0, 9}}},
      {u"red car", u"blue bus", {{1, 0, 3}, {2, 0, 4}, {1, 4, 3}, {2, 5, 3}}},
      {u"one two three", u"three one two", {{2, 0, 6}, {1, 7, 6}}},
      {u"price 100 EUR", u"price 200 EUR", {{1, 6, 3}, {2, 6, 3}}},  // digits form word runs too
      {u"see \U0001F600 now", u"see \U0001F601 now", {{1, 3, 4}, {2, 3, 4}}},
  });
}

TEST_F(Delta, WordModeCountsTheWordsOfBothTexts) {
  ULONG before = 0, after = 0;
  parser->GetWordCount(&before);
  Compare(QVDELTA_WORDS, u"one two", u"three four five");
  parser->GetWordCount(&after);
  EXPECT_EQ(before + 5, after);
}

TEST_F(Delta, ArgumentErrors) {
  Ptr<IParserDelta> delta;
  ASSERT_EQ(S_OK, parser->QueryInterface(IID_IParserDelta, reinterpret_cast<void **>(&delta)));
  DELTA_ITEM *items = nullptr;
  ULONG count = 0;
  EXPECT_EQ(E_FAIL, delta->Compare(2, u"a", 1, u"b", 1, &heap, &items, &count));
  EXPECT_EQ(E_POINTER, delta->Compare(0, u"a", 1, u"b", 1, &heap, &items, nullptr));
  EXPECT_EQ(E_POINTER, delta->Compare(0, u"a", 1, u"b", 1, &heap, nullptr, &count));
  EXPECT_EQ(E_POINTER, delta->Compare(0, u"a", 1, u"b", 1, nullptr, &items, &count));
  EXPECT_EQ(E_INVALIDARG, delta->Compare(0, u"a", -1, u"b", 1, &heap, &items, &count));
  EXPECT_EQ(E_POINTER, delta->Compare(1, nullptr, 3, u"b", 1, &heap, &items, &count));
  EXPECT_EQ(S_OK, delta->Compare(1, nullptr, 0, u"b", 1, &heap, &items, &count));
  EXPECT_EQ(1u, count);
  heap.Free(items);
}

TEST_F(Delta, TextsAreReadOnlyUpToTheirLengths) {
  // The bytes after the given lengths differ and must not count.
  std::u16string one = u"abcXXXX", two = u"abcYYYY";
  DELTA_ITEM *items = nullptr;
  ULONG count = 0;
  ASSERT_EQ(S_OK, parser->Compare(0, one.data(), 3, two.data(), 3, &heap, &items, &count));
  EXPECT_EQ(0u, count);
}

// ---- the engine against a plain longest common subsequence ------------------------------

size_t LcsLength(const std::vector<DWORD> &a, const std::vector<DWORD> &b) {
  std::vector<size_t> row(b.size() + 1, 0), prev(b.size() + 1, 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j)
      row[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
    std::swap(row, prev);
  }
  return prev[b.size()];
}

// The ranges are in order and what they leave out of A and B is the same sequence;
// answers the number of edits.
size_t CheckScript(const std::vector<DWORD> &a, const std::vector<DWORD> &b,
                   const std::vector<qvdelta::DIFF_ELEMENT> &ranges) {
  std::vector<DWORD> keptA, keptB;
  size_t i = 0, j = 0, edits = 0;
  for (const auto &r : ranges) {
    EXPECT_TRUE(r.startA >= i && r.startB >= j && (r.countA || r.countB));
    while (i < r.startA) keptA.push_back(a[i++]);
    while (j < r.startB) keptB.push_back(b[j++]);
    i += r.countA;
    j += r.countB;
    edits += r.countA + r.countB;
  }
  EXPECT_TRUE(i <= a.size() && j <= b.size());
  while (i < a.size()) keptA.push_back(a[i++]);
  while (j < b.size()) keptB.push_back(b[j++]);
  EXPECT_EQ(keptA, keptB);
  return edits;
}

std::vector<DWORD> RandomKeys(std::mt19937 &random, size_t maxLength, DWORD alphabet) {
  std::vector<DWORD> keys(random() % (maxLength + 1));
  for (DWORD &k : keys) k = random() % alphabet;
  return keys;
}

TEST(DeltaEngine, ShortestScriptsOnRandomTexts) {
  std::mt19937 random(12);
  for (int round = 0; round < 400; ++round) {
    auto a = RandomKeys(random, 40, round % 2 ? 3 : 8), b = RandomKeys(random, 40, round % 2 ? 3 : 8);
    size_t edits = CheckScript(a, b, qvdelta::Difference(a, b));
    EXPECT_EQ(a.size() + b.size() - 2 * LcsLength(a, b), edits) << "round " << round;
  }
}

TEST(DeltaEngine, CostLimitStillGivesTrueScripts) {
  // With the middle-snake search cut short the script may be longer, never wrong.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    auto a = RandomKeys(random, 60, 4), b = RandomKeys(random, 60, 4);
    size_t edits = CheckScript(a, b, qvdelta::Difference(a, b, 1 + round % 3));
    EXPECT_GE(edits, a.size() + b.size() - 2 * LcsLength(a, b));
  }
}

TEST(DeltaEngine, LongTexts) {
  // All different, and long texts with scattered edits: both finish with true scripts.
  std::mt19937 random(3);
  std::vector<DWORD> a(30000), b(30000);
  for (size_t i = 0; i < a.size(); ++i) a[i] = 'a' + random() % 26, b[i] = 'A' + random() % 26;
  auto ranges = qvdelta::Difference(a, b);
  EXPECT_EQ(60000u, CheckScript(a, b, ranges));

  b = a;
  for (size_t i = 0; i < b.size(); i += 97) b[i] = '#';
  EXPECT_EQ(2 * ((b.size() + 96) / 97), CheckScript(a, b, qvdelta::Difference(a, b)));
}

}  // namespace
