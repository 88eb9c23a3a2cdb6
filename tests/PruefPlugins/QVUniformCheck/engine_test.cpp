// The consistency engines on small bilingual fixtures: word lists, grouping, proposals,
// filtered members, matches, similar sources and the inverse engine.
#include <gtest/gtest.h>

#include "support.h"

using namespace unitest;

namespace {

// One row of the table. The index of a pair is also its segment number, which is what filtered and
// the findings refer to.
struct ENGINE_CASE {
  const char *name;
  bool inverse;
  DWORD options;
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  std::vector<int> filtered;  // segment numbers withheld by the segment filter
  const char *findings;
  const char *messages;  // message of the first finding, or "" when none
};

// Rows mostly come in pairs that differ in one condition, so a changed result points to the rule
// behind it. Upper and lower case group unless UNIOPT_CASE is set; a closing space adds no word,
// but a full stop does. Under UNIOPT_PARTIAL, five-word sources that differ in the last word give
// a finding of weight 90 when the targets are unlike, and none when the targets differ in one word
// of five as well.
const ENGINE_CASE kCases[] = {
    {"CaseInsensitiveWordsGroup", false, 0, {{u"Hello world", u"Hallo Welt"}, {u"hello World", u"Guten Tag"}}, {},
     "0 1.5.1.1 g1 w100 s-1;1 1.5.1.1 g1 w100 s-1", "Inconsistency (group: 00001)"},
    {"CaseSensitiveWordsDoNotGroup", false, UNIOPT_CASE,
     {{u"Hello world", u"Hallo Welt"}, {u"hello World", u"Guten Tag"}}, {}, "", ""},
    {"ClosingSpaceAddsNoWord", false, 0, {{u"Hello world", u"A"}, {u"Hello world ", u"B"}}, {},
     "0 1.5.1.1 g1 w100 s-1;1 1.5.1.1 g1 w100 s-1", "Inconsistency (group: 00001)"},
    {"ValidCharacterMakesAWord", false, 0, {{u"Hello world.", u"A"}, {u"Hello world", u"B"}}, {}, "", ""},
    {"NoWordCharactersNeverGroup", false, 0, {{u"--", u"A"}, {u"--", u"B"}}, {}, "", ""},
    {"MajorityIsProposed", false, UNIOPT_CORRECT, {{u"Open it", u"t1"}, {u"Open it", u"t1"}, {u"Open it", u"t2"}}, {},
     "0 1.5.1.1 g1 w100 s-1;1 1.5.1.1 g1 w100 s-1;2 1.5.1.1 g1 w100 s-1", "Inconsistency (group: 00001)"},
    {"NoMajorityNoProposal", false, UNIOPT_CORRECT, {{u"Open it", u"t1"}, {u"Open it", u"t2"}}, {},
     "0 1.5.1.1 g1 w100 s-1;1 1.5.1.1 g1 w100 s-1", "Inconsistency (group: 00001)"},
    {"FilteredMemberIsLocked", false, 0, {{u"Open it", u"t1"}, {u"Open it", u"t2"}}, {1},
     "0 1.5.1.1 g1 w100 s-1;1 1.5.1.1 g1 w0 s7", "Inconsistency (group: 00001)"},
    {"AllFilteredReportsNothing", false, 0, {{u"Open it", u"t1"}, {u"Open it", u"t2"}}, {0, 1}, "", ""},
    {"MatchesWithoutIdentifier", false, UNIOPT_SHOW_MATCHES, {{u"Open it", u"t1"}, {u"Open it", u"t1"}}, {},
     "0  g-1 w-1 s2;1  g-1 w-1 s2", "Match (group: 00001)"},
    {"SimilarSourcesSameTranslationByFuzzyPercent", false, UNIOPT_PARTIAL,
     {{u"a b c d e", u"t u v w x"}, {u"a b c d x", u"t u v w y"}}, {}, "", ""},
    {"SimilarSourcesDifferentTranslations", false, UNIOPT_PARTIAL,
     {{u"a b c d e", u"t u v w x"}, {u"a b c d x", u"p q"}}, {}, "0 1.5.1.3 g1 w90 s-1;1 1.5.1.3 g1 w90 s-1",
     "Inconsistency (group: 00001)"},
    {"SimilarSourcesNeedTheMinimumLength", false, UNIOPT_PARTIAL, {{u"a b c", u"t u"}, {u"a b x", u"p q"}}, {}, "", ""},
    {"IdenticalOnlyWithBothBits", false, UNIOPT_PARTIAL | UNIOPT_NOGROUPS,
     {{u"a b c d e", u"t u v w x"}, {u"a b c d x", u"p q"}, {u"Open it", u"t1"}, {u"Open it", u"t2"}}, {},
     "2 1.5.1.1 g1 w100 s-1;3 1.5.1.1 g1 w100 s-1", "Inconsistency (group: 00001)"},
    {"NoGroupsAlone", false, UNIOPT_NOGROUPS, {{u"Open it", u"t1"}, {u"Open it", u"t2"}}, {}, "", ""},
    {"InverseSameTranslation", true, UNIOPT_CORRECT,
     {{u"Open it", u"Datei"}, {u"Load it", u"Datei"}, {u"Load it", u"Datei"}}, {},
     "0 1.5.2.1 g1 w100 s-1;1 1.5.2.1 g1 w100 s-1;2 1.5.2.1 g1 w100 s-1", "Inconsistency (group: 00001)"},
    {"InverseSimilarTranslations", true, UNIOPT_PARTIAL, {{u"t u v w x", u"a b c d e"}, {u"p q", u"a b c d x"}}, {},
     "0 1.5.2.3 g1 w90 s-1;1 1.5.2.3 g1 w90 s-1", "Inconsistency (group: 00001)"},
};

// Empty on purpose: each row builds its engine and list anew, so no state passes from one row to
// the next.
class EngineTable : public ::testing::TestWithParam<ENGINE_CASE> {};

TEST_P(EngineTable, ReportsTheGroups) {
  const ENGINE_CASE &c = GetParam();
  iQVPluginBoth *owner = NewCheck();  // binds the module's texts
  // The two classes are different types, so one branch is cast to the common base to give the
  // conditional a type.
  biQVPlugIn *engine = c.inverse ? static_cast<biQVPlugIn *>(new iQVPlugInInvers) : new iQVPlugInNormal;
  CONSISTENCY_SETTINGS s;
  s.options = c.options;
  // The settings have to be in place before the run, since they decide how words are compared and
  // groups are formed.
  engine->ApplySettings(s);
  std::vector<CSegment> segments;
  for (size_t i = 0; i < c.pairs.size(); ++i) {
    // A listed number gives the segment a 1 as its last argument, which marks it as withheld; the
    // segment still takes part in the run.
    bool withheld = std::find(c.filtered.begin(), c.filtered.end(), static_cast<int>(i)) != c.filtered.end();
    segments.emplace_back(c.pairs[i].first, c.pairs[i].second, static_cast<uint32_t>(i), withheld ? 1 : 0);
  }
  auto *list = new CList;
  RunCheck(static_cast<IProcessSegments *>(engine), list, segments);
  EXPECT_EQ(list->Findings(), c.findings);
  // With no entries the message counts as empty, which matches the "" in the rows that expect
  // nothing.
  EXPECT_EQ(Narrow(list->entries.empty() ? u"" : list->entries[0].message), c.messages);
  for (const CList::Entry &e : list->entries) {
    // Every finding must name the engine itself as its reporter, not the owner, because markers
    // are later asked of that object.
    EXPECT_EQ(e.plugIn, static_cast<IPlugIn *>(engine));
    EXPECT_EQ(Narrow(e.sourceFile), "doc.xlf");
  }
  // "t1" occurs twice and "t2" once, so segment 2 gets the proposal. Its range 0 to 2 is the whole
  // of "t2", and the text put there is "t1".
  if (std::string(c.name) == "MajorityIsProposed") {
    ASSERT_EQ(list->replacements.size(), 1u);
    EXPECT_EQ(list->replacements[0].segment, 2);
    EXPECT_EQ(list->replacements[0].start, 0);
    EXPECT_EQ(list->replacements[0].end, 2);
    EXPECT_EQ(Narrow(list->replacements[0].text), "t1");
    EXPECT_TRUE(IsEqualGuid(list->replacements[0].owner, CLSID_QVUniformNormal));
    EXPECT_EQ(Narrow(list->entries[0].value), "t1 ");
  } else {
    // This includes InverseSameTranslation: UNIOPT_CORRECT is set and "Load it" is in the majority
    // there, yet the inverse engine proposes nothing.
    EXPECT_TRUE(list->replacements.empty());
  }
  list->Release();
  static_cast<IPlugIn *>(engine)->Release();
  static_cast<IPlugIn *>(owner)->Release();
}

// The row names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Consistency, EngineTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ENGINE_CASE> &info) { return std::string(info.param.name); });

TEST(Engine, EachFileIsEvaluatedByItselfUnlessTheWholeRunIsAsked) {
  iQVPluginBoth *owner = NewCheck();
  // The cast gives both list elements the same type, which the loop needs to deduce the list.
  for (DWORD options : {0u, static_cast<DWORD>(UNIOPT_WHOLE_RUN)}) {
    // A new engine for each round keeps segments of the first round out of the second.
    auto *engine = new iQVPlugInNormal;
    CONSISTENCY_SETTINGS s;
    s.options = options;
    engine->ApplySettings(s);
    auto *list = new CList;
    // Both carry number 0, as each is the first segment of its own file.
    CSegment one(u"Open it", u"t1", 0), two(u"Open it", u"t2", 0);
    engine->BeginRun(list, nullptr);
    engine->BeginFile(list, nullptr);
    engine->ProcessSegment(&one.data);
    engine->EndFile(nullptr);
    engine->BeginFile(list, nullptr);
    engine->ProcessSegment(&two.data);
    engine->EndFile(nullptr);
    engine->EndRun(nullptr);
    // Taken file by file, each file has a single segment and nothing to compare it with, so 0
    // entries. Over the whole run, "t1" and "t2" meet under the same source and both are reported.
    EXPECT_EQ(list->entries.size(), options ? 2u : 0u) << options;
    list->Release();
    static_cast<IPlugIn *>(engine)->Release();
  }
  static_cast<IPlugIn *>(owner)->Release();
}

TEST(Engine, CancelledGroupingReportsWhatWasBuilt) {
  iQVPluginBoth *owner = NewCheck();
  auto *engine = new iQVPlugInNormal;
  engine->ApplySettings(CONSISTENCY_SETTINGS{});
  std::vector<CSegment> segments{{u"Open it", u"t1", 0}, {u"Open it", u"t2", 1}, {u"Close it", u"a", 2},
                                 {u"Close it", u"b", 3}};
  auto *list = new CList;
  auto *progress = new CProgress;
  // Cancels early, while groups are still being built.
  progress->cancelAfter = 1;
  RunCheck(static_cast<IProcessSegments *>(engine), list, segments, progress);
  // The "Open it" group was complete and is reported; "Close it", which would also be
  // inconsistent, is missing. Cancelling thus shortens the result without discarding it.
  EXPECT_EQ(list->Findings(), "0 1.5.1.1 g1 w100 s-1;1 1.5.1.1 g1 w100 s-1");
  ASSERT_FALSE(progress->texts.empty());
  EXPECT_EQ(Narrow(progress->texts[0]), "Consistency - BuildGroup100");
  progress->Release();
  list->Release();
  static_cast<IPlugIn *>(engine)->Release();
  static_cast<IPlugIn *>(owner)->Release();
}

TEST(Engine, StatisticsLineCountsTheRun) {
  iQVPluginBoth *owner = NewCheck();
  auto *engine = new iQVPlugInNormal;
  CONSISTENCY_SETTINGS s;
  // Adds the bit to the default options instead of replacing them.
  s.options |= UNIOPT_CORRECT;
  engine->ApplySettings(s);
  std::vector<CSegment> segments{{u"Open it", u"t1", 0}, {u"Open it", u"t1", 1}, {u"Open it", u"t2", 2},
                                 {u"Close", u"x", 3}};
  auto *list = new CList;
  RunCheck(static_cast<IProcessSegments *>(engine), list, segments);
  std::string line = Narrow(engine->LastStatistics());
  // The line is cut at "; time", as the running time differs from run to run. Of the 4 segments,
  // three form the one group, hence 3.00 members on average; "Close" has no partner. The single
  // "t2" is the one replaced.
  EXPECT_EQ(line.substr(0, line.find("; time")), "#seg = 4; groups: 1; avrg. group members: 3.00; replaced: 1");
  list->Release();
  static_cast<IPlugIn *>(engine)->Release();
  static_cast<IPlugIn *>(owner)->Release();
}

TEST(WordLists, EqualWordSequencesShareOneList) {
  iQVPluginBoth *owner = NewCheck();
  auto *engine = new iQVPlugInNormal;
  CONSISTENCY_SETTINGS s;
  s.options = 0;  // case-insensitive
  engine->ApplySettings(s);
  // Both the class array and a text passed as a literal are gone once the statement ends, so the
  // returned list must not point into them.
  auto words = [&](const std::u16string &text) {
    std::vector<DWORD> classes = PictureClasses(text);
    return engine->SplitWords(text.c_str(), classes.data(), static_cast<UINT>(text.size()));
  };
  // The two differ in case, in the tag "{b}" and in the closing spaces. None of these may leave a
  // trace in the word list.
  WordList a = words(u"Hello {b}world"), b = words(u"hello world  ");
  EXPECT_EQ(a, b);
  // Asserted, so that the index below is not used on a list that is too short.
  ASSERT_EQ(tPtrListPool<WCHAR>::Length(a), 2u);
  EXPECT_EQ(std::u16string(a[0]), u"hello");
  WordList c = words(u"Hello world.");
  ASSERT_EQ(tPtrListPool<WCHAR>::Length(c), 3u);
  EXPECT_EQ(std::u16string(c[2]), u".");
  // Text without word characters gives an empty list, which is why such sources do not group in
  // the table above.
  EXPECT_EQ(tPtrListPool<WCHAR>::Length(words(u"-- --")), 0u);
  static_cast<IPlugIn *>(engine)->Release();
  static_cast<IPlugIn *>(owner)->Release();
}

}  // namespace
