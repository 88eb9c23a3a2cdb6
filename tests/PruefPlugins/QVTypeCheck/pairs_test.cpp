// Pair finding, duplicate dropping, alignment, the mismatch test and reversed use over
// occurrence lists drawn from a short picture: one character per occurrence, each with
// its own row; two rows at one position are written as a bracketed group.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "pairs.h"
#include "support/test_names.h"

namespace {

// Rows: ( ) and « » name each other, " is both without partner, . and ! are both, ¿ is
// left with ? as partner, ' is right, ` is left with ' as partner, i ignore, s segleft.
const CHAR_TYPE_SPACE kRows[] = {
    {{u'(', 0}, {u')', 0}, CT_LEFT, 0},    {{u')', 0}, {u'(', 0}, CT_RIGHT, 0},
    {{u'\u00AB', 0}, {u'\u00BB', 0}, CT_LEFT, 0}, {{u'\u00BB', 0}, {u'\u00AB', 0}, CT_RIGHT, 0},
    {{u'"', 0}, {0, 0}, CT_BOTH, 0},       {{u'.', 0}, {0, 0}, CT_BOTH, 0},
    {{u'\u00BF', 0}, {u'?', 0}, CT_LEFT, 0}, {{u'?', 0}, {u'\u00BF', 0}, CT_RIGHT, 0},
    {{u'\'', 0}, {0, 0}, CT_RIGHT, 0},     {{u'`', 0}, {u'\'', 0}, CT_LEFT, 0},
    {{u'i', 0}, {0, 0}, CT_IGNORE, 0},     {{u's', 0}, {0, 0}, CT_SEGLEFT, 0},
};

// With type -1 the first row of the character is returned. The result points into kRows and so
// stays valid for the whole run; a character without a row gives null.
const CHAR_TYPE_SPACE *RowOf(char16_t c, int type = -1) {
  for (const CHAR_TYPE_SPACE &row : kRows)
    if (row.character[0] == c && (type < 0 || row.type == type)) return &row;
  return nullptr;
}

// A twin row of '"' of type right, so that "[" at one position gives both rows.
const CHAR_TYPE_SPACE kQuoteRight = {{u'"', 0}, {0, 0}, CT_RIGHT, 0};

// One occurrence per character; '[' stands for '"' with its two rows (both, right).
std::vector<POSFOUND> Occurrences(const std::u16string &picture) {
  std::vector<POSFOUND> list;
  for (size_t i = 0; i < picture.size(); ++i) {
    int position = static_cast<int>(i);
    // Two entries share one position here, so occurrence indexes run ahead of picture positions.
    // "[ [()" gives entries 0 and 1 at position 0, 2 and 3 at position 2, and the parentheses as
    // entries 4 and 5.
    if (picture[i] == u'[') {
      list.push_back(POSFOUND{position, RowOf(u'"'), 0, 0, 0});
      list.push_back(POSFOUND{position, &kQuoteRight, 0, 0, 0});
    } else if (picture[i] != u' ') {
      // A space adds no occurrence but still uses up a position.
      list.push_back(POSFOUND{position, RowOf(picture[i]), 0, 0, 0});
    }
  }
  return list;
}

// The numbers printed are indexes into the occurrence list, not positions in the text, followed by
// the pair's status.
std::string Text(const std::vector<CTS_PAIR> &pairs) {
  std::string out;
  for (const CTS_PAIR &p : pairs) {
    if (!out.empty()) out += ',';
    out += std::to_string(p.first) + "/" + std::to_string(p.second) + ":" + std::to_string(p.status);
  }
  return out;
}

// The finder's raw result is not compared: the expected pairs are those left after DropDuplicates,
// and the discarded indexes are the marks that step sets in the occurrence list.
struct PairCase {
  const char *name;
  std::u16string picture;
  bool punctuation;  // single types both, segleft, segright
  bool greedy;
  const char *pairs;      // "first/second:status,..." after dropping duplicates
  const char *discarded;  // occurrence indexes marked discarded
};

// Status 0 is a pair in the right order, 1 a reversed one, 2 a mark left alone and 3 two marks
// that are not partners. A lone mark normally names itself twice, as in "0/0:2". With single types
// set, a full stop outside a pair has -1 as its second index, while the one between the Spanish
// question marks gives "2/2:2". In the case "(\")" the parenthesis passes over the quotation mark
// at 1 for its real partner at 2.
const PairCase kPairCases[] = {
    {"partners", u"()", false, false, "0/1:0", ""},
    {"right_then_left", u")(", false, false, "0/1:1", ""},
    {"nested", u"(())", false, false, "0/3:0,1/2:0", ""},
    {"nested_then_sibling", u"(())()", false, false, "0/3:0,1/2:0,4/5:0", ""},
    {"guillemets_inside_parentheses", u"(\u00AB\u00BB)", false, false, "0/3:0,1/2:0", ""},
    {"partners_that_do_not_fit", u"(\u00BB", false, false, "0/1:3", ""},
    {"best_scoring_partner_wins", u"(\")", false, false, "0/2:0,1/1:2", ""},
    {"lone_opening", u"(", false, false, "0/0:2", ""},
    {"lone_closings", u"))", false, false, "0/0:2,1/1:2", ""},
    {"closings_greedy", u"))", false, true, "0/1:1", ""},
    {"punctuation_singles", u".\u00BF.?.", true, false, "0/-1:2,1/3:0,2/2:2,4/-1:2", ""},
    {"punctuation_both_without_singles", u"..", false, false, "0/1:0", ""},
    {"ignore_is_passed_over", u"(i)", false, false, "0/2:0", ""},
    {"apostrophe_reversed_greedy", u"'`", false, true, "0/1:1", ""},
    {"two_rows_collapse", u"[ [()", false, true, "0/2:0,4/5:0", "1,3"},
    {"two_rows_without_greedy", u"[ [", false, false, "0/2:0,1/1:2,3/3:2", ""},
};

class PairFinding : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairFinding, PairsAndDiscardedOccurrences) {
  const PairCase &c = GetParam();
  std::vector<POSFOUND> list = Occurrences(c.picture);
  CPairFinder finder;
  // The single types must be set before Find. Without them two full stops pair with each other, as
  // the case "0/1:0" shows.
  if (c.punctuation) finder.SetSingleTypes({CT_BOTH, CT_SEGLEFT, CT_SEGRIGHT});
  std::vector<CTS_PAIR> pairs;
  finder.Find(list, c.greedy, pairs);
  // In "[ [()" the greedy search leaves 0/2 and 4/5, and the second rows at the same positions,
  // entries 1 and 3, are marked discarded. Without greedy those second rows stay as lone marks and
  // nothing is discarded.
  CPairFinder::DropDuplicates(list, pairs);
  EXPECT_EQ(Text(pairs), c.pairs);
  std::string discarded;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].discarded) discarded += (discarded.empty() ? "" : ",") + std::to_string(i);
  EXPECT_EQ(discarded, c.discarded);
}

INSTANTIATE_TEST_SUITE_P(Typography, PairFinding, ::testing::ValuesIn(kPairCases), qvtest::ByName);

// The second Find must give only its own pair. A pair kept from the first list, or a remembered
// failed search, would change the text.
TEST(TypographyPairs, TheFinderIsReusedBetweenLists) {
  CPairFinder finder;
  std::vector<CTS_PAIR> pairs;
  std::vector<POSFOUND> first = Occurrences(u"(())"), second = Occurrences(u")(");
  finder.Find(first, false, pairs);
  finder.Find(second, false, pairs);
  EXPECT_EQ(Text(pairs), "0/1:1");
}

// The pairs come in the order of their opening marks, so the outermost, 0 with 9999, is first and
// the innermost, 4999 with 5000, is last. The size is asserted first because front and back need a
// list that is not empty.
TEST(TypographyPairs, DeepNestingNeedsNoDeepCallStack) {
  std::u16string picture(5000, u'(');
  picture += std::u16string(5000, u')');
  std::vector<POSFOUND> list = Occurrences(picture);
  CPairFinder finder;
  std::vector<CTS_PAIR> pairs;
  finder.Find(list, false, pairs);
  ASSERT_EQ(pairs.size(), 5000u);
  EXPECT_EQ(pairs.front().first, 0);
  EXPECT_EQ(pairs.front().second, 9999);
  EXPECT_EQ(pairs.back().first, 4999);
  EXPECT_EQ(pairs.back().second, 5000);
  for (const CTS_PAIR &p : pairs) ASSERT_EQ(p.status, PAIR_FORWARD);
}

// Without the memory of failed searches every unclosed mark searched the marks behind it
// again, twice as often for every mark more.
TEST(TypographyPairs, ARunOfUnclosedMarksIsSearchedOnce) {
  // The closing guillemet has index 2000 and goes to the nearest parenthesis, 1999, with status 3
  // as the two are not partners. The other 1999 parentheses stay alone, which makes 2000 entries
  // in all.
  std::vector<POSFOUND> list = Occurrences(std::u16string(2000, u'(') + u"\u00BB");
  CPairFinder finder;
  std::vector<CTS_PAIR> pairs;
  finder.Find(list, false, pairs);
  ASSERT_EQ(pairs.size(), 2000u) << Text(pairs);
  EXPECT_EQ(Text({pairs.back()}), "1999/2000:3");
  EXPECT_EQ(Text({pairs.front()}), "0/0:2");
}

// The alignment has one entry for each target pair, with -1 for source pair and source status
// where none was found. The unmatched list holds the indexes of source pairs that no target pair
// took.
struct AlignCase {
  const char *name;
  std::u16string source, target;
  const char *alignment;  // "source pair:source status:target status,..."
  const char *unmatched;
};

const AlignCase kAlignCases[] = {
    {"same_status", u"()", u"()", "0:0:0", ""},
    {"forward_against_backward_in_pass_two", u"()()", u")(", "0:0:1", "1"},
    {"most_similar_source_pair", u"()\u00AB\u00BB", u"\u00AB\u00BB", "1:0:0", "0"},
    {"singles_align_with_singles_only", u"(", u"(\u00BB", "-1:-1:3", "0"},
    {"other_statuses_in_pass_three", u"(\u00BB", u"()", "0:3:0", ""},
    {"no_source_pairs", u"", u"()", "-1:-1:0", ""},
};

class PairAlignment : public ::testing::TestWithParam<AlignCase> {};

TEST_P(PairAlignment, TargetPairsFindTheirSourcePairs) {
  const AlignCase &c = GetParam();
  std::vector<POSFOUND> source = Occurrences(c.source), target = Occurrences(c.target);
  CPairFinder finder;
  std::vector<CTS_PAIR> sourcePairs, targetPairs;
  finder.Find(source, true, sourcePairs);
  finder.Find(target, true, targetPairs);
  std::vector<PAIR_ALIGN> alignment;
  std::vector<int> unmatched, use;
  AlignPairs(source, sourcePairs, target, targetPairs, alignment, unmatched, use);
  std::string text, rest;
  for (const PAIR_ALIGN &a : alignment) {
    if (!text.empty()) text += ',';
    text += std::to_string(a.sourcePair) + ":" + std::to_string(a.sourceStatus) + ":" + std::to_string(a.targetStatus);
  }
  for (int u : unmatched) rest += (rest.empty() ? "" : ",") + std::to_string(u);
  EXPECT_EQ(text, c.alignment);
  EXPECT_EQ(rest, c.unmatched);
}

INSTANTIATE_TEST_SUITE_P(Typography, PairAlignment, ::testing::ValuesIn(kAlignCases), qvtest::ByName);

// The type comes from a pair's first occurrence in text order: "(" gives left in the source, ")"
// gives right in the target. With statuses 0 and 1 this is the mismatch row whose result is 2.
TEST(TypographyPairs, AlignmentRecordsTheTypesOfTheFirstOccurrences) {
  std::vector<POSFOUND> source = Occurrences(u"()"), target = Occurrences(u")(");
  CPairFinder finder;
  std::vector<CTS_PAIR> sourcePairs, targetPairs;
  finder.Find(source, false, sourcePairs);
  finder.Find(target, false, targetPairs);
  std::vector<PAIR_ALIGN> alignment;
  std::vector<int> unmatched, use;
  AlignPairs(source, sourcePairs, target, targetPairs, alignment, unmatched, use);
  ASSERT_EQ(alignment.size(), 1u);
  EXPECT_EQ(alignment[0].sourceType, CT_LEFT);
  EXPECT_EQ(alignment[0].targetType, CT_RIGHT);
  EXPECT_GE(PairMismatch(alignment[0].sourceStatus, alignment[0].sourceType, alignment[0].targetStatus,
                         alignment[0].targetType),
            2);
}

// The result depends on status and type together. Different statuses may still agree: a reversed
// source pair against a lone target mark of the same type gives 0. Equal statuses may differ, as
// forward pairs that start with left and right give 3. A source status of 4 gives 3 against a
// forward pair even when the types are equal.
TEST(TypographyPairs, MismatchTable) {
  // source status, source type, target status, target type, result
  const int rows[][5] = {
      {0, CT_LEFT, 0, CT_LEFT, 0},  {0, CT_LEFT, 0, CT_BOTH, 1},   {0, CT_LEFT, 0, CT_RIGHT, 3},
      {0, CT_LEFT, 1, CT_RIGHT, 2}, {0, CT_LEFT, 2, CT_RIGHT, 3},  {0, CT_LEFT, 3, CT_LEFT, 3},
      {1, CT_LEFT, 0, CT_LEFT, 2},  {1, CT_LEFT, 0, CT_SEGLEFT, 1}, {1, CT_LEFT, 0, CT_RIGHT, 2},
      {1, CT_LEFT, 2, CT_LEFT, 0},  {1, CT_LEFT, 1, CT_RIGHT, 3},  {2, CT_LEFT, 1, CT_LEFT, 0},
      {2, CT_LEFT, 2, CT_BOTH, 1},  {2, CT_LEFT, 2, CT_RIGHT, 2},  {2, CT_LEFT, 2, CT_IGNORE, 3},
      {3, CT_LEFT, 0, CT_RIGHT, 1}, {3, CT_LEFT, 1, CT_LEFT, 1},   {3, CT_LEFT, 1, CT_RIGHT, 2},
      {3, CT_LEFT, 2, CT_LEFT, 3},  {4, CT_LEFT, 0, CT_LEFT, 3},
  };
  for (const auto &r : rows)
    EXPECT_EQ(PairMismatch(r[0], r[1], r[2], r[3]), r[4]) << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
}

// The mark is set on the occurrences, not on the pairs, and on both ends of a reversed pair. Here
// pair 0/1 has status 1 and is marked, while pair 2/3 is in order and stays clear.
TEST(TypographyPairs, ReversedUseIsMarkedOnTheTarget) {
  std::vector<POSFOUND> target = Occurrences(u")(()");
  CPairFinder finder;
  std::vector<CTS_PAIR> pairs;
  finder.Find(target, false, pairs);
  ASSERT_EQ(Text(pairs), "0/1:1,2/3:0");
  std::vector<char> seen;
  MarkReversed(target, pairs, seen);
  EXPECT_EQ(target[0].reversed, 1);
  EXPECT_EQ(target[1].reversed, 1);
  EXPECT_EQ(target[2].reversed, 0);
  EXPECT_EQ(target[3].reversed, 0);
}

}  // namespace
