// The engine over small segment pairs, grouped by the kind of row: pairing, single match,
// no match, ignore match, found in both and not found in both; plain-text matching with
// words and affixes; UT elements removed or kept; compilation and its log lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fakes.h"
#include "support.h"

using namespace pattest;
using Lines = std::vector<std::string>;
using Segments = std::vector<std::pair<std::u16string, std::u16string>>;

namespace {

// These are the per-side flags in the last two fields of a ROW, source side first. Plain text is
// the value 0, so a side without flags is matched literally; in "z.B." the dots stand for
// themselves.
constexpr DWORD kPlain = 0, kRegex = 1, kWords = 4;
// With the value option a finding reads "AB (ab)", the row's name followed by the matched text;
// without it only the name is given.
constexpr DWORD kValue = REXOPT_VALUE_MATCH, kRemoveUt = REXOPT_REMOVE_UT;

struct CASE {
  const char *name;
  std::vector<ROW> rows;
  DWORD options;
  Segments segments;
  // A line holds the finding's code, the source range, the target range, a number, the value and,
  // after the bar, the message. Ranges are start-end with the end exclusive, so 3-5 is the second
  // "ab" of "ab ab", and -1--1 marks a side without a match.
  Lines expected;
};

// The complete list of lines is compared, so a surplus, missing or reordered finding fails as well
// as a wrong one. The trace puts the case's name into the failure output, because all cases share
// this one expectation.
void RunCases(const std::vector<CASE> &cases) {
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pattest::Run(c.rows, c.options, c.segments), c.expected);
  }
}

// The semicolon is part of the expression but not of the tolerated characters ",.". That way "1;5"
// is matched as one piece, 0-3, and can then fail the content comparison instead of falling apart
// into two numbers.
const ROW kNumbers{u"[0-9][0-9,.;]*", u"[0-9][0-9,.;]*", u"N", u",.", REXROW_CONTENT | REXROW_EXCLUDE, kRegex, kRegex};

// A match is used by one pair at most: of two source matches and one target match, 0-2 gets the
// partner and 3-5 is left over. In the last case two source matches take two of three target
// matches, and the earliest one, 0-2, remains.
TEST(Pairing, MatchesPairInOrderAndLeftoversAreReported) {
  RunCases({
      {"two source matches, one target match: the second is unpaired",
       {{u"ab", u"ab", u"AB", u"", 0, kPlain, kPlain}},
       kValue,
       {{u"ab ab", u"ab"}},
       {"1.11.1.1 3-5 -1--1 100 AB (ab) | Expression in target not found"}},
      {"a plain expression ending at the text's end and one filling the rest are found",
       {{u"cd", u"xcd", u"E", u"", 0, kPlain, kPlain}},
       kValue,
       {{u"abcd", u"cd"}},
       {"1.11.1.1 2-4 -1--1 100 E (cd) | Expression in target not found"}},
      {"direction target: unpaired target matches",
       {{u"ab", u"ab", u"T", u"", REXDIR_TARGET, kPlain, kPlain}},
       kValue,
       {{u"ab", u"ab ab"}},
       {"1.11.2.1 -1--1 0-2 100 T (ab) | Expression in source not found"}},
      {"direction either: both sides' leftovers",
       {{u"ab", u"ab", u"X", u"", REXDIR_EITHER, kPlain, kPlain}},
       kValue,
       {{u"ab ab", u"ab ab ab"}},
       {"1.11.2.1 -1--1 0-2 100 X (ab) | Expression in source not found"}},
  });
}

// For the source match 0-2 the targets 0-2 and 3-5 score the same, and 3-5 is taken. The pair
// carries the number 0, and the free target match 0-2 follows on its own line with 100.
TEST(Pairing, EqualScoresPickTheLaterTargetMatch) {
  // Show found reveals the pair: the source match goes with the later of two equal targets.
  RunCases({{"later partner",
             {{u"ab", u"ab", u"P", u"", 0, kPlain, kPlain}},
             kValue | REXOPT_SHOWFOUND,
             {{u"ab", u"ab ab"}},
             {"1.11.3 0-2 3-5 0 P (ab) | Expression match found [state 2]",
              "1.11.3 -1--1 0-2 100 P (ab) | Expression match found [state 2]"}}});
}

// A mismatch is reported with 100 minus its score, hence 90 for a score of 10. Pairing by position
// would join "2,5" with "1.5" in the ordering case and report it; pairing the best score first
// joins "2,5" with "2,5" and leaves "1,5" with "1.5", which is tolerated.
TEST(Pairing, ContentScoresHundredNinetyAndTen) {
  RunCases({
      {"equal content", {kNumbers}, kValue, {{u"1,5", u"1,5"}}, {}},
      {"tolerated characters (score 90): no finding", {kNumbers}, kValue, {{u"1,5", u"1.5"}}, {}},
      {"other characters (score 10)",
       {kNumbers},
       kValue,
       {{u"1,5", u"1;5"}},
       {"1.11.1.2 0-3 0-3 90 N (1,5) | Expression found but no match"}},
      {"different lengths (score 10)",
       {kNumbers},
       kValue,
       {{u"12", u"123"}},
       {"1.11.1.2 0-2 0-3 90 N (12) | Expression found but no match"}},
      {"exact pairs are formed before tolerated and mismatched ones",
       {kNumbers},
       kValue,
       {{u"2,5 1,5", u"1.5 2,5"}},
       {}},
      {"without tolerated characters a comma against a full stop mismatches",
       {{u"[0-9][0-9,.;]*", u"[0-9][0-9,.;]*", u"N", u",.", REXROW_CONTENT, kRegex, kRegex}},
       kValue,
       {{u"1,5", u"1.5"}},
       {"1.11.1.2 0-3 0-3 90 N (1,5) | Expression found but no match"}},
      {"case-sensitive content",
       {{u"[a-zA-Z]+", u"[a-zA-Z]+", u"W", u"", REXROW_CONTENT | REXROW_CONTENT_CASE, kRegex, kRegex}},
       kValue,
       {{u"Word", u"word"}},
       {"1.11.1.2 0-4 0-4 90 W (Word) | Expression found but no match"}},
      {"case-insensitive content",
       {{u"[a-zA-Z]+", u"[a-zA-Z]+", u"W", u"", REXROW_CONTENT, kRegex, kRegex}},
       kValue,
       {{u"Word", u"word"}},
       {}},
  });
}

// An empty match does not move the search position forward, so it has to end the search. In "xx yy
// xx" the expression x* yields 0-2 and then an empty match at 2, and the second "xx" at 6 is never
// reached. In "baa" the first match of a* is already empty.
TEST(Pairing, EmptyMatchesEndTheRowOnThatSide) {
  RunCases({{"x* finds xx, then an empty match ends the search",
             {{u"x*", u"q", u"X", u"", 0, kRegex, kRegex}},
             kValue,
             {{u"xx yy xx", u"none"}},
             {"1.11.1.1 0-2 -1--1 100 X (xx) | Expression in target not found"}},
            {"an empty first match records nothing",
             {{u"a*", u"q", u"A", u"", 0, kRegex, kRegex}},
             kValue,
             {{u"baa", u"none"}},
             {}}});
}

// With "ab ab" against "ab" a row without this flag reports the second source match at 3-5. Here
// the one pair is enough to keep the whole row silent.
TEST(SingleMatch, ReportsOnlyWhenTheRowHasNoPairAtAll) {
  const ROW single{u"ab", u"ab", u"S", u"", REXMATCH_SINGLE, kPlain, kPlain};
  RunCases({{"no target match", {single}, kValue, {{u"ab", u"cd"}},
             {"1.11.1.1 0-2 -1--1 100 S (ab) | Expression in target not found"}},
            {"one pair covers the row's other matches", {single}, kValue, {{u"ab ab", u"ab"}}, {}}});
}

TEST(NoMatch, ReportsEachPairOnce) {
  RunCases({{"source direction",
             {{u"click", u"klicken", u"C", u"", REXMATCH_NOMATCH, kWords, kWords}},
             kValue,
             {{u"Click here", u"Hier klicken"}},
             {"1.11.1.3 0-5 5-12 100 C (Click) | Expression match found"}},
            {"both directions: the target side does not repeat the pair",
             {{u"click", u"klicken", u"C", u"", REXMATCH_NOMATCH | REXDIR_EITHER, kWords, kWords}},
             kValue,
             {{u"Click here", u"Hier klicken"}},
             {"1.11.1.3 0-5 5-12 100 C (Click) | Expression match found"}},
            {"target direction",
             {{u"click", u"klicken", u"C", u"", REXMATCH_NOMATCH | REXDIR_TARGET, kWords, kWords}},
             kValue,
             {{u"Click here", u"Hier klicken"}},
             {"1.11.2.3 0-5 5-12 100 C (Click) | Expression match found"}},
            {"unpaired matches give nothing",
             {{u"click", u"klicken", u"C", u"", REXMATCH_NOMATCH, kWords, kWords}},
             kValue,
             {{u"Click here", u"Hier tippen"}},
             {}}});
}

// No pairing takes place: each match is a finding by itself and the other side's range stays
// -1--1, whatever that segment contains. The second "z.B." starts at 11, after four characters of
// the first and the seven of " dies, ".
TEST(IgnoreMatch, ReportsEveryMatchOfItsSide) {
  RunCases({{"forbidden target word",
             {{u"", u"z.B.", u"Z", u"", REXMATCH_IGNORE | REXDIR_TARGET, kPlain, kPlain | REXSIDE_CASE}},
             kValue,
             {{u"e.g. this, e.g. that", u"z.B. dies, z.B. das"}},
             {"1.11.2.4 -1--1 0-4 100 Z (z.B.) | Expression match found",
              "1.11.2.4 -1--1 11-15 100 Z (z.B.) | Expression match found"}},
            {"source side", {{u"e.g.", u"", u"E", u"", REXMATCH_IGNORE, kPlain, kPlain}}, kValue,
             {{u"e.g. this", u"z.B. dies"}},
             {"1.11.1.4 0-4 -1--1 100 E (e.g.) | Expression match found"}}});
}

TEST(FoundInBoth, ReportsExactPairsAndMismatchesOnly) {
  const ROW api{u"API", u"API", u"B", u"", REXDIR_BOTH, kWords | REXSIDE_CASE, kWords | REXSIDE_CASE};
  RunCases({{"exact pair", {api}, kValue, {{u"Use the API", u"Die API nutzen"}},
             {"1.11.3 8-11 4-7 100 B (API) | Expression match found"}},
            {"unpaired matches give nothing", {api}, kValue, {{u"Use the API", u"Die Schnittstelle"}}, {}},
            {"a content mismatch is reported",
             {{u"[0-9]+", u"[0-9]+", u"D", u"", REXDIR_BOTH | REXROW_CONTENT, kRegex, kRegex}},
             kValue,
             {{u"12", u"13"}},
             {"1.11.1.2 0-2 0-2 90 D (12) | Expression found but no match"}}});
}

// The finding belongs to the row and not to a place in the text, so neither range is set and the
// value is the name alone, even with the value option. One match on either side, such as the full
// stop of "Stop.", is enough to silence the row.
TEST(NotFoundInBoth, ReportsARowThatMatchesNowhere) {
  const ROW none{u"[.!?]", u"[.!?]", u"Punct", u"", REXDIR_NONE, kRegex, kRegex};
  RunCases({{"a match on one side", {none}, kValue, {{u"Stop.", u"Halt"}}, {}},
            {"no match at all", {none}, kValue, {{u"Overview", u"Übersicht"}},
             {"1.11 -1--1 -1--1 100 Punct | Expression not found"}},
            {"with the name in the message", {none}, kValue | REXOPT_NAME_MESSAGE, {{u"Overview", u"Übersicht"}},
             {"1.11 -1--1 -1--1 100 Punct | Expression not found (Punct)"}}});
}

TEST(Words, WholeWordsAndCase) {
  // The empty target expression finds nothing, so a source match has no partner and shows up as a
  // finding. This makes the source side's matching visible by itself.
  const ROW word{u"file", u"", u"F", u"", 0, kWords, kPlain};
  // In "profile files" the expression occurs twice, but a letter precedes the first and follows
  // the second. The value quotes the segment and not the expression, hence "File" for the
  // expression "file".
  RunCases({{"inside a longer word no match", {word}, kValue, {{u"profile files", u"-"}}, {}},
            {"whole word, case ignored", {word}, kValue, {{u"the File", u"-"}},
             {"1.11.1.1 4-8 -1--1 100 F (File) | Expression in target not found"}},
            {"case-sensitive",
             {{u"file", u"", u"F", u"", 0, kWords | REXSIDE_CASE, kPlain}},
             kValue,
             {{u"the File", u"-"}},
             {}}});
}

// ---- affixes: prefix "un", suffix "st" from the language's tables ----

std::vector<std::string> RunAffixes(DWORD sourceFlags, const std::u16string &source, std::vector<DWORD> *asked) {
  BindTexts();
  checktest::CLanguage english(0x409);
  IRegexParser *real = RealParser(english);
  // The empty entry must be dropped on loading, which is why the count expected below is 2 for
  // three entries.
  auto *prefixes = new CColumnTable({u"un", u"", u"re"});
  auto *suffixes = new CColumnTable({u"st"});
  auto *language = new CFakeLanguage(real, prefixes, suffixes);
  CEngine engine;
  AddRow(engine.Rows(), ROW{u"able", u"zzz", u"A", u"", 0, sourceFlags, kPlain});
  auto *list = new CList;
  // The calls keep the order of a real run: begin the run, set the languages, begin the file, pass
  // the segments, end the file, end the run.
  engine.BeginRun(list, nullptr);
  engine.SetLanguages(language, language);
  engine.BeginFile(list, nullptr);
  CSegment segment(source, u"-", 0);
  engine.ProcessSegment(&segment.data);
  engine.EndFile(nullptr);
  if (asked) *asked = language->tablesAsked;
  // The prefix list of row 0 is read before the run ends. It is filled only if the side carries
  // the prefix flag; otherwise it stays at 0 entries.
  EXPECT_EQ(engine.Affixes(0, false).Count(), (sourceFlags & REXSIDE_PREFIX) ? 2u : 0u);
  engine.EndRun(nullptr);
  // The lines are copied before the test gives up its reference, since the list may be destroyed
  // by the release.
  std::vector<std::string> lines = list->lines;
  list->Release();
  language->Release();
  prefixes->Release();
  suffixes->Release();
  real->Release();
  return lines;
}

TEST(Words, PrefixesAndSuffixesOfTheLanguage) {
  // "unable" is "un" plus "able". "unstable" also ends in "able", but "unst" is not a listed
  // prefix, so it is no match. "ablest" at 16-22 needs the suffix "st" and appears only once the
  // suffix flag is set.
  std::vector<DWORD> asked;
  EXPECT_EQ(RunAffixes(kWords | REXSIDE_PREFIX, u"unable unstable ablest", &asked),
            Lines{"1.11.1.1 0-6 -1--1 100 A (unable) | Expression in target not found"});
  // A table is requested once although the same language object serves both sides: the target side
  // has no affix flags.
  EXPECT_EQ(asked, std::vector<DWORD>{0x10007});
  EXPECT_EQ(RunAffixes(kWords | REXSIDE_PREFIX | REXSIDE_SUFFIX, u"unable unstable ablest", &asked),
            (Lines{"1.11.1.1 0-6 -1--1 100 A (unable) | Expression in target not found",
                   "1.11.1.1 16-22 -1--1 100 A (ablest) | Expression in target not found"}));
  EXPECT_EQ(asked, (std::vector<DWORD>{0x10007, 0x10008}));
  // Without prefix or suffix flags no table is asked for.
  EXPECT_EQ(RunAffixes(kWords, u"unable able", &asked),
            Lines{"1.11.1.1 7-11 -1--1 100 A (able) | Expression in target not found"});
  EXPECT_TRUE(asked.empty());
}

TEST(PrefixSuffix, ContainsComparesLengthAndCodeUnits) {
  auto *table = new CColumnTable({u"un", u"", u"Re"});
  tStrPool<WCHAR> pool;
  CPrefixSuffix list;
  list.Load(table, pool);
  EXPECT_EQ(list.Count(), 2u);
  // The caller passes a length, so the text need not end there: two units of "unx" equal the entry
  // "un". One unit of "un" is no entry, because a partial match does not count.
  EXPECT_EQ(list.Contains(u"unx", 2), 1);
  EXPECT_EQ(list.Contains(u"un", 1), 0);
  // The comparison is by code unit and therefore case-sensitive: the entry is "Re", so "re" is not
  // contained.
  EXPECT_EQ(list.Contains(u"re", 2), 0);
  EXPECT_EQ(list.Contains(u"Re", 2), 1);
  auto *empty = new CColumnTable({});
  // Loading again replaces the former entries; with an empty table the count goes back to 0.
  list.Load(empty, pool);
  EXPECT_EQ(list.Count(), 0u);
  table->Release();
  empty->Release();
}

// ---- UT elements ----

TEST(UtElements, RemovedOrKeptAndPositionsInTheReceivedText) {
  // Matching runs on the text without the elements, and the range is then mapped to the received
  // text. "a{t}b" is searched as "ab", and the match 0-2 becomes 0-5 with the element included. "c
  // {t}ab" is searched as "c ab", and 2-4 becomes 5-7, because a start is mapped behind an element
  // that directly precedes it.
  RunCases({
      {"removed: a match across the element, mapped back",
       {{u"ab", u"", u"U", u"", 0, kPlain, kPlain}},
       kValue | kRemoveUt,
       {{u"a{t}b", u"-"}},
       {"1.11.1.1 0-5 -1--1 100 U (a{t}b) | Expression in target not found"}},
      {"kept: no match across the element", {{u"ab", u"", u"U", u"", 0, kPlain, kPlain}}, kValue, {{u"a{t}b", u"-"}}, {}},
      {"kept: the element itself can be matched",
       {{u"{t}", u"", u"U", u"", 0, kPlain, kPlain}},
       kValue,
       {{u"a{t}b", u"-"}},
       {"1.11.1.1 1-4 -1--1 100 U ({t}) | Expression in target not found"}},
      {"removed: the element cannot be matched",
       {{u"{t}", u"", u"U", u"", 0, kPlain, kPlain}},
       kValue | kRemoveUt,
       {{u"a{t}b", u"-"}},
       {}},
      // An element that starts where the match ends stays outside the finding.
      {"removed: an element right behind the match is not part of it",
       {{u"ab", u"", u"U", u"", 0, kPlain, kPlain}},
       kValue | kRemoveUt,
       {{u"ab{t} c", u"-"}},
       {"1.11.1.1 0-2 -1--1 100 U (ab) | Expression in target not found"}},
      {"removed: an element right before the match is not part of it",
       {{u"ab", u"", u"U", u"", 0, kPlain, kPlain}},
       kValue | kRemoveUt,
       {{u"c {t}ab", u"-"}},
       {"1.11.1.1 5-7 -1--1 100 U (ab) | Expression in target not found"}},
  });
}

// The reducer of UT elements with the two range examples and the end mapping.
TEST(UtElements, ReducerRangesAndPositionsBack) {
  const struct {
    const char *name;
    // One value per character; those carrying the UT bit are taken out.
    std::vector<DWORD> classes;
    // The removed ranges as a flat list of start and exclusive end: {1, 2, 3, 5} stands for
    // character 1 and characters 3 to 4.
    std::vector<UINT> ranges;
    UINT reducedLength;
    // Starts and ends are mapped differently where a range was removed. In the first case reduced
    // position 1 is 4 as a start, behind the gap, but 1 as an end, before it. With a single
    // mapping, a finding would take in an element that merely adjoins the match.
    std::vector<std::pair<UINT, UINT>> starts, ends;  // reduced position, full position
  } cases[] = {
      {"the three middle characters of five",
       {0, kUtBit, kUtBit, kUtBit, 0},
       {1, 4},
       2,
       {{0, 0}, {1, 4}, {2, 5}},
       {{0, 0}, {1, 1}, {2, 5}}},
      {"characters 1 and 3 to 4 of six",
       {0, kUtBit, 0, kUtBit, kUtBit, 0},
       {1, 2, 3, 5},
       3,
       {{0, 0}, {1, 2}, {2, 5}, {3, 6}},
       {{0, 0}, {1, 1}, {2, 3}, {3, 6}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string text(c.classes.size(), u'x');
    std::vector<DWORD> classes = c.classes;
    // The class array gets one entry more than the text has characters, for the position of the
    // terminating zero; the length passed to Build does not count it.
    classes.push_back(0);
    CFilteredText reducer;
    reducer.SetMask(kUtBit);
    const WCHAR *outText = nullptr;
    const DWORD *outClasses = nullptr;
    EXPECT_EQ(reducer.Build(text.c_str(), classes.data(), static_cast<UINT>(text.size()), &outText, &outClasses),
              c.reducedLength);
    EXPECT_EQ(reducer.Ranges(), c.ranges);
    // The mappings rely on the ranges of the preceding Build, so they are asked only after it.
    for (const auto &[p, full] : c.starts) EXPECT_EQ(reducer.ToSourceStart(p), full) << "start " << p;
    for (const auto &[p, full] : c.ends) EXPECT_EQ(reducer.ToSourceEnd(p), full) << "end " << p;
  }
}

// ---- findings ----

TEST(Findings, FieldsOfAnUnpairedSourceMatch) {
  BindTexts();
  CEngine engine;
  AddRow(engine.Rows(), ROW{u"[0-9]+\\.[0-9]+\\.", u"[0-9]+\\.[0-9]+\\.", u"Dates", u"", 0, kRegex, kRegex});
  checktest::CLanguage english(0x409), german(0x407);
  auto *list = new CList;
  engine.BeginRun(list, nullptr);
  engine.SetLanguages(english, german);
  engine.BeginFile(list, nullptr);
  CSegment segment(u"On 12.5. we open", u"Wir öffnen bald", 7);
  engine.ProcessSegment(&segment.data);
  // An ASSERT and not an EXPECT, because the next line reads the first record and must not run on
  // an empty list.
  ASSERT_EQ(list->lines, Lines{"1.11.1.1 3-8 -1--1 100 Dates (12.5.) | Expression in target not found"});
  const ERROR_INFO &info = list->infos[0];
  EXPECT_EQ(info.size, 192u);
  EXPECT_EQ(info.flags, 0x1u | 0x2 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 | 0x8000);
  // The number given to the segment at its construction is passed on into the finding.
  EXPECT_EQ(info.segment, 7);
  EXPECT_EQ(info.param, -1);
  EXPECT_EQ(Narrow(info.errorType), "Customized checks");
  EXPECT_EQ(info.plugIn, static_cast<IProcessSegments *>(&engine));
  // With the name in the message the value is the bare name.
  list->lines.clear();
  // New options apply from the next segment on, in the middle of a file. They replace the old set,
  // so the matched text disappears from the value while the name moves into the message.
  engine.SetOptions(REXOPT_NAME_MESSAGE);
  engine.ProcessSegment(&segment.data);
  EXPECT_EQ(list->lines, Lines{"1.11.1.1 3-8 -1--1 100 Dates | Expression in target not found (Dates)"});
  engine.EndFile(nullptr);
  engine.EndRun(nullptr);
  list->Release();
}

TEST(Findings, EmptyNameAndNoErrorList) {
  // An empty name adds no brackets to the message. The value is empty too, which leaves the two
  // spaces before the bar.
  EXPECT_EQ(pattest::Run({{u"ab", u"", u"", u"", 0, kPlain, kPlain}}, REXOPT_NAME_MESSAGE, {{u"ab", u"-"}}),
            Lines{"1.11.1.1 0-2 -1--1 100  | Expression in target not found"});
  BindTexts();
  CEngine engine;
  AddRow(engine.Rows(), ROW{u"ab", u"", u"", u"", 0, kPlain, kPlain});
  checktest::CLanguage english(0x409);
  engine.BeginRun(nullptr, nullptr);
  engine.SetLanguages(english, english);
  // Beginning a file without an error list reports the failure, yet the engine must still accept
  // segments afterwards.
  EXPECT_EQ(engine.BeginFile(nullptr, nullptr), E_NOINTERFACE);
  CSegment segment(u"ab", u"-");
  EXPECT_EQ(engine.ProcessSegment(&segment.data), S_OK);  // dropped without a list
  engine.EndRun(nullptr);
}

TEST(Segments, InvalidRecordsAndMissingServices) {
  CEngine engine;
  CSegment segment(u"ab", u"ab");
  IUnknown *sink = &engine;
  EXPECT_EQ(engine.CheckSegment(&segment.data, sink, nullptr), S_FALSE);
  // 87 is one byte short of the 88 that is accepted further down.
  segment.data.size = 87;
  EXPECT_EQ(engine.CheckSegment(&segment.data, sink, nullptr), E_INVALIDARG);
  EXPECT_EQ(engine.ProcessSegment(&segment.data), E_INVALIDARG);
  EXPECT_EQ(engine.ProcessSegment(nullptr), E_INVALIDARG);
  // The valid size is restored so that the missing sink alone causes the next error; the segment
  // is also used again at the end of the test.
  segment.data.size = 88;
  EXPECT_EQ(engine.CheckSegment(&segment.data, nullptr, nullptr), E_INVALIDARG);
  // An untranslated segment is left to the completeness check.
  {
    BindTexts();
    checktest::CLanguage english(0x409);
    CEngine other;
    AddRow(other.Rows(), ROW{u"ab", u"", u"R", u"", 0, kPlain, kPlain});
    // This row reports when neither side matches, so it would also speak up for an empty target if
    // such segments were processed.
    AddRow(other.Rows(), ROW{u"zz", u"", u"N", u"", REXDIR_NONE, kPlain, kPlain});
    auto *found = new CList;
    other.BeginRun(found, nullptr);
    other.SetLanguages(english, english);
    other.BeginFile(found, nullptr);
    CSegment empty(u"ab", u"");
    EXPECT_EQ(other.ProcessSegment(&empty.data), S_OK);
    EXPECT_TRUE(found->lines.empty());
    CSegment translated(u"ab", u"x");
    other.ProcessSegment(&translated.data);
    // With a translation present both rows report: the unpaired "ab" and the "zz" found nowhere.
    // This shows that the silence before came from the empty target.
    EXPECT_EQ(found->lines.size(), 2u);
    other.EndFile(nullptr);
    other.EndRun(nullptr);
    found->Release();
  }
  // Without services nothing is reported.
  AddRow(engine.Rows(), ROW{u"ab", u"", u"R", u"", 0, kPlain, kPlain});
  auto *list = new CList;
  // The row added above would report its "ab" in this segment, so an empty list can only come from
  // the missing languages.
  engine.SetLanguages(nullptr, nullptr);
  engine.BeginFile(list, nullptr);
  EXPECT_EQ(engine.ProcessSegment(&segment.data), S_OK);
  EXPECT_TRUE(list->lines.empty());
  engine.EndFile(nullptr);
  list->Release();
}

// ---- rows copied for the run ----

TEST(RunRows, ChangesOfTheTableDuringARunWaitForTheNextFile) {
  BindTexts();
  CEngine engine;
  AddRow(engine.Rows(), ROW{u"ab", u"", u"R", u"", 0, kPlain, kPlain});
  checktest::CLanguage english(0x409);
  auto *list = new CList;
  engine.BeginRun(list, nullptr);
  engine.SetLanguages(english, english);
  engine.BeginFile(list, nullptr);
  // The page empties and refills the table on its thread while the run goes on.
  engine.Rows().Clear();
  // "zz" now stands at index 0, where "ab" was. An engine reading the live table would find "cd"
  // here instead of "ab".
  AddRow(engine.Rows(), ROW{u"zz", u"", u"Other", u"", 0, kPlain, kPlain});
  AddRow(engine.Rows(), ROW{u"cd", u"", u"Other", u"", 0, kPlain, kPlain});
  CSegment segment(u"ab cd", u"-");
  engine.ProcessSegment(&segment.data);
  EXPECT_EQ(list->lines, Lines{"1.11.1.1 0-2 -1--1 100 R (ab) | Expression in target not found"});
  engine.EndFile(nullptr);
  // Setting the languages and beginning the file again brings in the changed table; the same
  // segment now yields "cd" at 3-5.
  engine.SetLanguages(english, english);
  engine.BeginFile(list, nullptr);
  list->lines.clear();
  engine.ProcessSegment(&segment.data);
  EXPECT_EQ(list->lines, Lines{"1.11.1.1 3-5 -1--1 100 Other (cd) | Expression in target not found"});
  engine.EndFile(nullptr);
  engine.EndRun(nullptr);
  list->Release();
}

TEST(RunRows, AChangeOfTheTableWaitsWhileTheRunCopiesIt) {
  CExpressionData rows;
  AddRow(rows, ROW{u"ab", u"", u"R", u"", 0, kPlain, kPlain});
  AddRow(rows, ROW{u"cd", u"", u"R", u"", 0, kPlain, kPlain});
  std::atomic<bool> cleared{false};
  std::thread page;
  std::vector<std::string> seen;
  rows.VisitRows([&](const _EXPRESSION_DATA &row) {
    // The thread is started on the first visited row only; assigning to a thread that is still
    // joinable would terminate the program.
    if (!page.joinable())
      page = std::thread([&] {
        rows.Clear();
        cleared = true;
      });
    // The pause gives the other thread time to reach Clear. If it starts late, the check below
    // still passes, so slow machines cause no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(cleared) << "the table changed under the copy";
    seen.push_back(Narrow(row.src));
  });
  // The join has to come after the visit: Clear waits for the visit to finish, so joining inside
  // the callback would block both threads.
  page.join();
  EXPECT_TRUE(cleared);
  EXPECT_EQ(seen, (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(rows.Count(), 0u);
}

// No findings are compared, since they depend on the timing of the two threads. The test is passed
// when both loops come to their end without a crash or a deadlock.
TEST(RunRows, ThePageChangingTheTableWhileTheWorkerCopiesIt) {
  BindTexts();
  CEngine engine;
  checktest::CLanguage english(0x409);
  auto *list = new CList;
  engine.BeginRun(list, nullptr);
  engine.BeginFile(list, nullptr);
  std::atomic<bool> done{false};
  // The user-interface thread: rows cleared and added again, texts replaced.
  std::thread page([&] {
    for (int i = 0; !done; ++i) {
      engine.Rows().Clear();
      // The last letter runs through a to z, so the rows include "abc" and "abd", the words of the
      // segment below.
      for (int k = 0; k < 300; ++k)
        AddRow(engine.Rows(), ROW{u"ab" + std::u16string(1, static_cast<char16_t>(u'a' + k % 26)), u"", u"R", u"", 0,
                                  kPlain, kPlain});
      engine.Rows().SetRowText(0, 2, i % 2 ? u"odd" : u"even");
    }
  });
  CSegment segment(u"abc abd", u"-");
  for (int run = 0; run < 60; ++run) {
    engine.SetLanguages(english, english);
    engine.ProcessSegment(&segment.data);
  }
  // The flag must be set before the join, because the page's loop ends on nothing else. The join
  // in turn must come before the engine leaves scope, as the thread works on its rows.
  done = true;
  page.join();
  engine.EndFile(nullptr);
  engine.EndRun(nullptr);
  list->Release();
}

// ---- compilation ----

TEST(Compilation, AFailedCompileEmptiesItsEntryAndWritesOneLine) {
  BindTexts();
  checktest::CLanguage english(0x409), german(0x407);
  IRegexParser *realSource = RealParser(english), *realTarget = RealParser(german);
  // This parser refuses the listed expression and records what it is asked to compile, which gives
  // a failure on the source side alone.
  auto *sourceParser = new CFailingParser(realSource, {u"bad("});
  auto *targetParser = new CFailingParser(realTarget, {});
  auto *source = new CFakeLanguage(sourceParser);
  auto *target = new CFakeLanguage(targetParser);
  auto *log = new CLog;
  CEngine engine;
  engine.logObject = static_cast<ILogFile *>(log);
  // The source side is plain text and is compiled all the same. Its failure must neither disturb
  // the target side of this row nor the row after it.
  AddRow(engine.Rows(), ROW{u"bad(", u"ok", u"P", u"", 0, kPlain, kRegex});
  AddRow(engine.Rows(), ROW{u"x+", u"y+", u"R", u"", 0, kRegex, kRegex});
  auto *list = new CList;
  engine.BeginRun(list, nullptr);
  engine.SetLanguages(source, target);
  // Each side is compiled with its own language's service, every row on both sides.
  EXPECT_EQ(sourceParser->compiled, (std::vector<std::u16string>{u"bad(", u"x+"}));
  EXPECT_EQ(targetParser->compiled, (std::vector<std::u16string>{u"ok", u"y+"}));
  // The failed side has a null entry, so whoever uses the compiled code has to expect null for
  // single rows. The entry is kept and not skipped, so index 1 still belongs to the second row.
  EXPECT_EQ(engine.SourceCode(0), nullptr);
  EXPECT_NE(engine.TargetCode(0), nullptr);
  EXPECT_NE(engine.SourceCode(1), nullptr);
  int errors = 0;
  for (const std::string &line : log->lines)
    if (line.rfind("10 ", 0) == 0) {
      ++errors;
      EXPECT_EQ(line,
                "10 Customized checks - Error: build source expression \"bad(\" failed. (unbalanced parenthesis)");
    }
  EXPECT_EQ(errors, 1);
  // The plain source side still matches as plain text.
  engine.BeginFile(list, nullptr);
  CSegment segment(u"a bad( b", u"no");
  engine.ProcessSegment(&segment.data);
  EXPECT_EQ(list->lines, Lines{"1.11.1.1 2-6 -1--1 100 P (bad() | Expression in target not found"});
  engine.EndFile(nullptr);
  engine.EndRun(nullptr);
  // Without either service nothing is compiled and nothing written.
  log->lines.clear();
  auto *mute = new CFakeLanguage(nullptr);
  // The source language still has its parser, but the target language has none. Both sides end up
  // without code, and the entries compiled for row 1 before are gone too.
  engine.SetLanguages(source, mute);
  EXPECT_EQ(engine.SourceCode(1), nullptr);
  EXPECT_EQ(engine.TargetCode(1), nullptr);
  for (const std::string &line : log->lines) EXPECT_EQ(line.rfind("10 ", 0), std::string::npos) << line;
  engine.EndRun(nullptr);
  engine.ReleaseLog();
  mute->Release();
  list->Release();
  log->Release();
  source->Release();
  target->Release();
  sourceParser->Release();
  targetParser->Release();
  realSource->Release();
  realTarget->Release();
}

// The leading number of a line is its level: 30 for information and 100 for debug output here, 10
// for the errors of a failed compile.
TEST(Log, LinesOfARunWithTheirLevels) {
  BindTexts();
  checktest::CLanguage english(0x409);
  auto *log = new CLog;
  CEngine engine;
  engine.logObject = static_cast<ILogFile *>(log);
  engine.EnsureLog();
  // Loaded from nothing, the options keep their defaults, which appear as 0x00000006 in the first
  // line.
  engine.LoadOptions(nullptr, nullptr);
  engine.BeginRun(nullptr, nullptr);
  engine.SetLanguages(english, english);
  engine.EndRun(nullptr);
  CPrintParam p;
  // The placeholder takes parameter 1 as eight upper-case hexadecimal digits, so 0xC1 is written
  // as 000000C1.
  p.AddUInt(0xC1);
  engine.LogCheckDebug(u"codeFlags   = 0x{1:08X}", p);
  EXPECT_EQ(log->lines, (Lines{"30 Customized checks - Info: options = 0x00000006",
                               "30 Customized checks - Info: BeginProject", "30 Customized checks - Info: SetLanguages",
                               "30 Customized checks - Info: EndProject", "100 Debug: codeFlags   = 0x000000C1"}));
  engine.ReleaseLog();
  log->Release();
}

}  // namespace
