// The segment word table: sequence searches, marks and consumed words.
#include <gtest/gtest.h>

#include <string>
#include "varianten.h"

namespace {

const WCHAR kA[] = u"a", kB[] = u"b", kX[] = u"x";

// A table of one-candidate entries from a word list ('-': no candidate).
void Fill(CTermVarianten &t, const std::string &words) {
  // Each word is one character long and the next starts two further on, as if single spaces lay
  // between: "aab" puts its words at 0, 2 and 4.
  t.Reset();
  UINT pos = 0;
  for (char c : words) {
    // A '-' gets the x word here too, but its candidate count of 0 keeps that word out of the
    // entry.
    PTERMWORD w = c == 'a' ? kA : c == 'b' ? kB : kX;
    t.Append(&w, c == '-' ? 0 : 1, pos, 1, 1);
    pos += 2;
  }
}

// Writes each match as "kind@position+skipped". The position is an index into the table's words,
// not a character offset: the second a of "axa" is at 2.
std::string Results(const tArr<CTermVarianten::MATCHPOS_ITEM> &r, UINT n) {
  std::string out;
  for (UINT i = 0; i < n; ++i)
    out += (out.empty() ? "" : ";") + std::to_string(r[i].kind) + "@" + std::to_string(r[i].position) + "+" +
           std::to_string(r[i].skipped);
  return out;
}

struct SEQ_CASE {
  const char *name;
  const char *table;
  std::string term;
  int maxSkipped;  // -1: contiguous search
  const char *marked;  // entries marked before the search ('1')
  const char *results;
};

TEST(TermVarianten, SequenceSearches) {
  // Kind 1 is a match on unmarked words, kind 2 one found only on marked words and kind 3 one with
  // skipped words. In "axb" the term "ab" starts at word 0 and passes over x, which gives 3@0+1.
  const SEQ_CASE cases[] = {
      {"one-word term twice", "axa", "a", -1, "", "1@0+0;1@2+0"},
      {"found only on marked words", "axa", "a", -1, "1x1", "2@2+0"},
      {"one skipped word allowed", "axb", "ab", 1, "", "3@0+1"},
      {"no skip allowed", "axb", "ab", 0, "", ""},
      {"a mismatch at the first word never skips", "xab", "ab", 1, "", "1@1+0"},
      {"term longer than the table", "a", "ab", -1, "", ""},
      {"empty table", "", "a", -1, "", ""},
      {"a word without candidates breaks a term", "a-b", "ab", -1, "", ""},
  };
  for (const SEQ_CASE &c : cases) {
    CTermVarianten t;
    Fill(t, c.table);
    for (UINT i = 0; c.marked[i]; ++i)
      if (c.marked[i] == '1') t.Mark(i, 1, 7, 8);
    // A case's term may have at most four letters, and every letter other than a stands for b.
    PTERMWORD words[4];
    for (size_t i = 0; i < c.term.size(); ++i) words[i] = c.term[i] == 'a' ? kA : kB;
    tArr<CTermVarianten::MATCHPOS_ITEM> results;
    UINT n = c.maxSkipped < 0 ? t.FindSequence(words, static_cast<UINT>(c.term.size()), results)
                              : t.FindSequenceWithGaps(words, static_cast<UINT>(c.term.size()), results,
                                                       static_cast<UINT>(c.maxSkipped));
    EXPECT_EQ(Results(results, n), c.results) << c.name;
  }
}

TEST(TermVarianten, ConsumedWordsMatchNoFurtherTerm) {
  CTermVarianten t;
  Fill(t, "ab");
  // A marked word can still be found, as kind 2 above. A consumed one drops out of the search, yet
  // IsMarked reports it and hands back the two values given here.
  t.Consume(0, 1, 3, 4);
  PTERMWORD words[] = {kA, kB};
  tArr<CTermVarianten::MATCHPOS_ITEM> results;
  EXPECT_EQ(t.FindSequence(words, 2, results), 0u);
  UINT v1 = 0, v2 = 0;
  EXPECT_EQ(t.IsMarked(0, &v1, &v2), 1);
  EXPECT_EQ(v1, 3u);
  EXPECT_EQ(v2, 4u);
  EXPECT_EQ(t.IsMarked(1), 0);
  EXPECT_EQ(t.IsMarked(9), 1) << "beyond the table counts as marked";
}

TEST(TermVarianten, ReadsBeyondTheTableAreNeutral) {
  CTermVarianten t;
  Fill(t, "aab");
  EXPECT_EQ(t.CandidateCount(5), 0u);
  // The result is indexed directly, so a read outside the table has to yield an empty string and
  // not a null pointer.
  EXPECT_EQ(t.Candidate(5, 0)[0], 0);
  EXPECT_EQ(t.Candidate(0, 3)[0], 0);
  EXPECT_EQ(t.RunLength(0), 3u);
  // Both start at 1 so that the zeros checked below can only come from the failing call.
  UINT start = 1, length = 1;
  EXPECT_FALSE(t.Span(7, 1, &start, &length));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(length, 0u);
  // The count of 9 is cut at the table's end. Words 1 and 2 cover the characters 2 to 5, hence
  // start 2 and length 3.
  EXPECT_TRUE(t.Span(1, 9, &start, &length));
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(length, 3u);
  EXPECT_TRUE(t.Span(0, 2, &start, &length));
  EXPECT_EQ(length, 3u);
  UINT first = 0, count = 0;
  // Here characters are turned back into words: the three characters from 2 touch the words at 2
  // and 4, so the first is 1 and the count 2.
  EXPECT_TRUE(t.FindRange(2, 3, &first, &count));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(count, 2u);
  EXPECT_FALSE(t.FindRange(9, 3, &first, &count));
}

}  // namespace
