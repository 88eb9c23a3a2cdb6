// The matcher: first matches from a start position with the language's class words,
// find-all progress and the step budget.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>
#include "classify.h"
#include "regex/rexparse.h"
#include "regex/rexprog.h"

namespace {

std::vector<DWORD> WordsOf(const std::u16string &text) {
  static const CCharTable table;
  std::vector<DWORD> words(text.size() + 1);
  DWORD all = 0;
  table.Classify(text.c_str(), static_cast<ULONG>(text.size()), words.data(), &all);
  return words;
}

std::unique_ptr<CRexProgram> Program(const std::u16string &pattern) {
  auto program = CRexProgram::Build(RexCompile(pattern.c_str(), -1, nullptr), nullptr);
  EXPECT_NE(nullptr, program);
  return program;
}

RexResult Search(const std::u16string &pattern, const std::u16string &text, ULONG start = 0) {
  auto program = Program(pattern);
  std::vector<DWORD> words = WordsOf(text);
  return RexSearch(*program, text.c_str(), words.data(), static_cast<ULONG>(text.size()), start);
}

constexpr int kNone = -1;

struct MatchCase {
  const char16_t *pattern;
  const char16_t *text;
  ULONG start;
  int matchStart;  // kNone: no match
  int matchEnd;
};

void RunCases(const std::vector<MatchCase> &cases) {
  for (const MatchCase &c : cases) {
    std::u16string pattern(c.pattern), text(c.text);
    SCOPED_TRACE(std::string(pattern.begin(), pattern.end()) + " in " + std::string(text.begin(), text.end()));
    RexResult result = Search(pattern, text, c.start);
    EXPECT_FALSE(result.exhausted);
    ASSERT_EQ(c.matchStart != kNone, result.found);
    if (!result.found) continue;
    EXPECT_EQ(static_cast<ULONG>(c.matchStart), result.start);
    EXPECT_EQ(static_cast<ULONG>(c.matchEnd), result.end);
  }
}

TEST(RegexMatch, GreedyLazyAndBacktracking) {
  RunCases({
      {u"(a+)a", u"aaa", 0, 0, 3},       {u"<.+>", u"<ab>x>", 0, 0, 6},  {u"<.+?>", u"<ab>x>", 0, 0, 4},
      {u"\\d+x", u"123x", 0, 0, 4},      {u"\\d{2}x", u"12x", 0, 0, 3},  {u"a+?", u"aaa", 0, 0, 1},
      {u"a{2,3}?", u"aaaa", 0, 0, 2},    {u"x{a}", u"b", 0, 0, 0},       {u"a{3}", u"aa", 0, kNone, 0},
      {u"(ab)+c", u"ababc", 0, 0, 5},    {u"(?:ab){2}", u"abab", 0, 0, 4}, {u"(a{2,3}){2}", u"aaaaa", 0, 0, 5},
      {u"a{3,2}", u"aaa", 0, kNone, 0},
  });
}

// Behaviours users expect of a regular expression, where a simpler matcher loses matches.
TEST(RegexMatch, MendedBehaviours) {
  RunCases({
      {u"\\d{2}x", u"123x", 0, 1, 4},    // the next start is not skipped past a partial match
      {u"(a|ab)c", u"abc", 0, 0, 3},     // alternation backtracks
      {u"(ab|a)c", u"abc", 0, 0, 3},     {u"(ab|a)c", u"ac", 0, 0, 2},
      {u"a()b", u"ab", 0, 0, 2},         // an empty group matches the empty text
      {u"(a|)b", u"b", 0, 0, 1},         {u"(|a)b", u"ab", 0, 0, 2},
      {u"(?<=a*)b", u"b", 0, 0, 1},      // a look-behind holds at the start of the text
      {u"(?<!a)b", u"b", 0, 0, 1},
  });
}

TEST(RegexMatch, AnchorsBoundariesAndLookArounds) {
  RunCases({
      {u"(?<=a)b", u"ab", 0, 1, 2},  {u"b(?<=b)", u"ab", 0, 1, 2}, {u"(?<!a)b", u"ab", 0, kNone, 0},
      {u"(?<!a)b", u"cb", 0, 1, 2},  {u"(?=a)\\w", u"ba", 0, 1, 2}, {u"(?!a)\\w", u"ab", 0, 1, 2},
      {u"(?<=ab)c", u"abc", 0, 2, 3}, {u"(?<=(?=b)..)c", u"abc", 0, kNone, 0}, {u"(?<=a(?=b).)c", u"abc", 0, 2, 3},
      {u"^a", u"ba", 0, kNone, 0},   {u"^a", u"ba", 1, kNone, 0},  {u"a$", u"a\nb", 0, kNone, 0},
      {u"b$", u"a\nb", 0, 2, 3},     {u"\\bcat\\b", u"cat.", 0, 0, 3}, {u"\\Bat", u"cat", 0, 1, 3},
      {u"\\bat", u"cat at", 0, 4, 6},   {u"(?=x|b)\\w", u"ab", 0, 1, 2}, {u"(?<=x|ab)c", u"abc", 0, 2, 3},
      {u"(?<!x|a)b", u"ab", 0, kNone, 0},
  });
}

TEST(RegexMatch, ClassesFromClassWords) {
  RunCases({
      {u"\\d", u"\u0663", 0, 0, 1},    {u"\\p{Lu}", u"\u00C4", 0, 0, 1}, {u"\\p{Lu}", u"\u00E4", 0, kNone, 0},
      {u"[\\W]", u"-", 0, 0, 1},       {u"[\\W]", u"a", 0, kNone, 0},   {u"\\w+", u"  ab1 ", 0, 2, 5},
      {u"\\s", u"a b", 0, 1, 2},       {u"[^a-c]", u"abcd", 0, 3, 4},  {u"[[:upper:]]", u"aB", 0, 1, 2},
      {u"[[:lower:]]+", u"ABcd", 0, 2, 4}, {u"\\p{InGreek}", u"a\u03B1", 0, 1, 2},
      {u"\\P{InBasic_Latin}", u"a\u00E4", 0, 1, 2}, {u"[\\b]", u"a\bb", 0, 1, 2},
  });
}

TEST(RegexMatch, BackReferencesAndStartPositions) {
  RunCases({
      {u"(ab)\\1", u"xabab", 0, 1, 5}, {u"(a)|(b)\\2", u"bb", 0, kNone, 0}, {u"(?:(a))\\1", u"aa", 0, kNone, 0},
      {u"(\\w+) \\1", u"the the", 0, 0, 7}, {u"(a*)b\\1", u"aabaa", 0, 0, 5}, {u"(?<=(a))b\\1", u"aba", 0, 1, 3},
      {u"x*", u"abc", 0, 0, 0},        {u"", u"abc", 0, kNone, 0},     {u"x*", u"ab", 2, 2, 2},
      {u"$", u"ab", 2, 2, 2},          {u"a", u"ab", 2, kNone, 0},     {u"x*", u"ab", 3, kNone, 0},
      {u"a\\/\\/b", u"a//b", 0, 0, 4}, {u"a)b", u"xab", 0, 1, 2},
  });
}

// Where a search may skip start positions or whole texts: what the first character or a
// required text must be. Each case has a match the skipping must not lose.
TEST(RegexMatch, SkippedStartsLoseNoMatch) {
  RunCases({
      {u"a?b", u"xxb", 0, 2, 3},          {u"(?:^|\\s)x", u"x", 0, 0, 1},   {u"(?:^|\\s)x", u"ax x", 0, 2, 4},
      {u"(?:^a|b)", u"xab", 0, 2, 3},      {u"^a*", u"baa", 0, 0, 0},         {u"^a", u"ab", 1, kNone, 0},
      {u"\\p{Lu}x", u"aBx", 0, 1, 3},    {u"[^a]b", u"abcb", 0, 2, 4},      {u"\\Wb", u"ab-b", 0, 2, 4},
      {u"(?<=a)b", u"bab", 0, 2, 3},       {u"(?=c)\\w+", u"ab cd", 0, 3, 5}, {u"(a)\\1|b", u"xaa", 0, 1, 3},
      {u"x@y", u"ax@y", 0, 1, 4},          {u"x@y", u"x@y x", 1, kNone, 0},   {u"(?:ab)+c", u"abababc", 0, 0, 7},
      {u"(?:ab){0}c", u"xc", 0, 1, 2},     {u"a{3,2}|c", u"ac", 0, 1, 2},     {u"\\bcat", u"a cat", 0, 2, 5},
      {u"[[:upper:]]b", u"aBb", 0, 1, 3},  {u"x*$", u"ab", 0, 2, 2},          {u"\\u00E4+", u"a\u00E4\u00E4", 0, 1, 3},
  });
}

// A search first looks for the literals every match takes, eight units at a time: found at
// any place of a block, across two blocks, at the text's end and after the start.
TEST(RegexMatch, RequiredLiteralsAnywhereInTheText) {
  RunCases({
      {u"ab-cd", u"ab-cdxxxxxxxxxxxxxx", 0, 0, 5},        {u"ab-cd", u"xxxxxxxab-cdxxxx", 0, 7, 12},
      {u"ab-cd", u"xxxxxxxxxxxxxxxxab-cd", 0, 16, 21},    {u"ab-cd", u"xxxxxxxxxxxxxxxab-c", 0, kNone, 0},
      {u"ab-cd", u"ab-cd xxxxxxxxxab-cd", 1, 15, 20},     {u"ab-cd", u"ab-cd xxxxxxxxxxxxxx", 1, kNone, 0},
      {u"[A-Z]{2}0-[0-9]+", u"0 0- A0-1 xxxxxxxAB0-12", 0, 17, 23},
      {u"[A-Z]{2}0-[0-9]+", u"xxxxxxxxxxxxxxxxAB0", 0, kNone, 0},
      {u"x\\d-\\d", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaax1-2", 0, 30, 34},
  });
}

TEST(RegexMatch, ProgramServesSearchAfterSearch) {
  auto program = Program(u"(a|b)+c");
  std::u16string deep = std::u16string(3000, u'a') + u"c", text = u"xbac";
  std::vector<DWORD> deepWords = WordsOf(deep), words = WordsOf(text);
  for (int round = 0; round < 3; ++round) {
    RexResult whole = RexSearch(*program, deep.c_str(), deepWords.data(), static_cast<ULONG>(deep.size()), 0);
    ASSERT_TRUE(whole.found);  // its records fill several chunks
    EXPECT_EQ(3001u, whole.end);
    RexResult hit = RexSearch(*program, text.c_str(), words.data(), static_cast<ULONG>(text.size()), 0);
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(1u, hit.start);
    EXPECT_EQ(4u, hit.end);
  }
}

// Every match of a program in a text, as (start, end) pairs.
std::vector<std::pair<ULONG, ULONG>> AllMatches(const CRexProgram &program, const std::u16string &text,
                                                const std::vector<DWORD> &words) {
  std::vector<std::pair<ULONG, ULONG>> found;
  ULONG start = 0, n = static_cast<ULONG>(text.size());
  while (start <= n) {
    RexResult r = RexSearch(program, text.c_str(), words.data(), n, start);
    if (!r.found) break;
    found.emplace_back(r.start, r.end);
    start = RexNextStart(r.start, r.end);
  }
  return found;
}

// One compiled pattern serves threads that search with it at the same time: each search
// has its own registers and records, so every thread finds what one thread alone finds.
TEST(RegexMatch, ThreadsSearchWithOneProgram) {
  const char16_t *patterns[] = {u"(\\w+) \\1\\b", u"(?<=\\d)(a|b)+(?=c)", u"(x|y)*z", u"(?:ab|a)+b"};
  std::vector<std::u16string> texts;
  for (int t = 0; t < 6; ++t) {
    std::u16string text;
    for (int k = 0; k < 200; ++k) {
      text += std::u16string(static_cast<size_t>((k + t) % 7), u'x') + u"yz the the 1abbac " +
              std::u16string(static_cast<size_t>((k * t) % 40), u'a') + u"b and and ";
    }
    texts.push_back(text);
  }
  for (const char16_t *pattern : patterns) {
    auto program = Program(pattern);
    std::vector<std::vector<DWORD>> words;
    std::vector<std::vector<std::pair<ULONG, ULONG>>> alone;
    for (const std::u16string &text : texts) {
      words.push_back(WordsOf(text));
      alone.push_back(AllMatches(*program, text, words.back()));
      ASSERT_FALSE(alone.back().empty());
    }
    std::vector<std::vector<std::pair<ULONG, ULONG>>> together(texts.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < texts.size(); ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 5; ++round) together[t] = AllMatches(*program, texts[t], words[t]);
      });
    }
    for (std::thread &thread : threads) thread.join();
    for (size_t t = 0; t < texts.size(); ++t)
      EXPECT_EQ(alone[t], together[t]) << std::string(pattern, pattern + std::char_traits<char16_t>::length(pattern)) << " thread " << t;
  }
}

TEST(RegexMatch, FindAllAlwaysMovesOn) {
  for (const char16_t *pattern : {u"x*", u"(a|)", u"(?:)*", u"\\b", u"(a*)*"}) {
    auto program = Program(pattern);
    std::u16string text = u"ab ab";
    std::vector<DWORD> words = WordsOf(text);
    ULONG start = 0, found = 0;
    while (start <= text.size() && found < 100) {
      RexResult r = RexSearch(*program, text.c_str(), words.data(), static_cast<ULONG>(text.size()), start);
      if (!r.found) break;
      ++found;
      start = RexNextStart(r.start, r.end);
    }
    EXPECT_LT(found, 100u);
  }
}

TEST(RegexMatch, StepBudgetEndsCatastrophicBacktracking) {
  for (const char16_t *pattern : {u"(a*)*b", u"(a|aa)+b", u"(a+)+b"}) {
    // The b is there, so the text is searched; the attempt at 0 never ends on its own.
    std::u16string text = std::u16string(40, u'a') + u"xb";
    RexResult r = Search(pattern, text);
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.exhausted);
    // Without a b anywhere no attempt is made.
    EXPECT_FALSE(Search(pattern, std::u16string(40, u'a')).exhausted);
  }
  // Within the budget the same pattern still finds its match.
  RunCases({{u"(a*)*b", u"aaaab", 0, 0, 5}});
}

}  // namespace
