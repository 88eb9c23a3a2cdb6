// The import filter choice by score, document identification (header languages, the
// language guess, log warnings) and the filter candidates of a file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "fakefilters.h"
#include "project/importchoice.h"
#include "project/pagelookup.h"
#include "support/test_names.h"

namespace {
using qvtest::FakeFilter;
using qvtest::FakeHost;
using qvtest::FilterSetup;

// Gives each small index its own class identifier. Minus one is accepted too: Id(-1) has 0x0FFFF
// in its first field, a value no filter here carries, since the filters count from 0.
GUID Id(int n) { return GUID{static_cast<uint32_t>(0x10000 + n), 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}; }

// Filters named A, B, C... in enumeration order, each claiming .txt with its score.
struct ChoiceCase {
  std::string name;
  std::vector<LONG> scores;
  std::vector<bool> active;  // empty: all active
  int wanted;                // index of the wanted filter, -1 none
  int chosen;                // index, -1 none
};

class ChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceTest, TakesTheBestClaim) {
  const ChoiceCase &c = GetParam();
  std::vector<std::unique_ptr<FakeFilter>> filters;
  FakeHost host;
  // A filter's place in scores is also its class identifier and its place in the enumeration, so
  // wanted and chosen can be plain indices into the same row.
  for (size_t i = 0; i < c.scores.size(); ++i) {
    FilterSetup s;
    s.classId = Id(static_cast<int>(i));
    s.scores[u"txt"] = c.scores[i];
    // The emptiness test comes first, so an empty active list is never indexed. A list that is
    // given needs an entry for each score.
    s.active = c.active.empty() || c.active[i];
    // The test owns the filters and the host gets plain pointers. Each filter lives in its own
    // allocation, so these pointers stay good while the vector grows.
    filters.push_back(std::make_unique<FakeFilter>(s));
    host.filters.push_back(filters.back().get());
  }
  ImportChoice choice(&host, nullptr, true);
  IImportFilter *out = nullptr;
  // With wanted at -1 this is still a valid identifier, but the call below passes null instead,
  // which means that no filter is preferred.
  GUID wanted = Id(c.wanted);
  HRESULT hr = choice.ChooseImportFilter(u"/docs/a.txt", &out, c.wanted >= 0 ? &wanted : nullptr);
  if (c.chosen < 0) {
    EXPECT_EQ(hr, E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  } else {
    ASSERT_EQ(hr, S_OK);
    // The cast turns the object's address into that of its interface base, because the two may
    // differ under multiple inheritance.
    EXPECT_EQ(out, static_cast<IImportFilter *>(filters[static_cast<size_t>(c.chosen)].get()));
    // The chosen filter arrives with a reference for the caller. Without this release the count
    // check below would find 2 instead of 1.
    out->Release();
  }
  for (auto &f : filters) EXPECT_EQ(f->refs, 1) << "every enumerated filter released";
}

// Scores above 1 compete and the highest wins, the first one on a tie. A score of 1 counts only
// when nothing better is there: {0, 1, 1} gives index 1. A wanted filter wins with any claim, so 1
// beats 3, but a wanted score of 0 falls back to the normal choice. Inactive filters are out even
// when wanted. The names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Scores, ChoiceTest,
    ::testing::Values(ChoiceCase{"TieGoesToTheFirst", {3, 3}, {}, -1, 0},
                      ChoiceCase{"TwoBeatsOneWhateverTheOrder", {1, 2}, {}, -1, 1},
                      ChoiceCase{"HigherOfTwoClaims", {2, 3}, {}, -1, 1},
                      ChoiceCase{"OnlyWeakClaimsTakeTheFirst", {0, 1, 1}, {}, -1, 1},
                      ChoiceCase{"NoClaim", {0, 0}, {}, -1, -1},
                      ChoiceCase{"WantedWeakClaimBeatsAStrongOne", {3, 1}, {}, 1, 1},
                      ChoiceCase{"WantedScoringZeroIsNotForced", {0, 2}, {}, 0, 1},
                      ChoiceCase{"InactiveIsNeverChosen", {5, 2}, {false, true}, -1, 1},
                      ChoiceCase{"InactiveWantedIsNeverChosen", {5, 1}, {false, true}, 0, 1}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return info.param.name; });

// A host that cannot enumerate its filters gives the same answers as one without a matching
// filter: E_NOINTERFACE for a single filter and an empty list of candidates.
TEST(ImportChoiceHost, WithoutAnEnumeratorNothingIsChosenOrOffered) {
  FakeHost host;
  host.withEnumerator = false;
  ImportChoice choice(&host, nullptr, true);
  IImportFilter *out = nullptr;
  EXPECT_EQ(choice.ChooseImportFilter(u"a.txt", &out, nullptr), E_NOINTERFACE);
  EXPECT_EQ(choice.FindImportFilter(Id(0), &out), E_NOINTERFACE);
  std::vector<ImportChoice::Candidate> list;
  EXPECT_EQ(choice.CollectFilterCandidates(u"a.txt", list), 0u);
}

// A fixture of three filters: a prefetching one that names languages in the header, a
// plain one whose files' languages are guessed from the text, and a switched-off one.
class IdentifyTest : public ::testing::Test {
 protected:
  // Only the header filter claims .hdr. All three claim .txt with 1, 3 and 9, so plain wins there,
  // and the switched-off filter would win if its state were ignored.
  void SetUp() override {
    FilterSetup header;
    header.title = u"Header format";
    header.classId = Id(1);
    header.scores[u"hdr"] = 2;
    header.scores[u"txt"] = 1;
    header.prefetch = true;
    header.headerSource = 0x409;
    header.headerTarget = 0x407;
    FilterSetup plain;
    plain.title = u"Plain text";
    plain.classId = Id(2);
    plain.scores[u"txt"] = 3;
    plain.segments = {u"de en", u"fr", u"en"};
    FilterSetup off;
    off.classId = Id(3);
    off.scores[u"txt"] = 9;
    off.active = false;
    // This order fixes the indices used by Filter(): 0 is the header filter, 1 the plain one, 2
    // the one switched off.
    for (const FilterSetup &s : {header, plain, off}) {
      filters.push_back(std::make_unique<FakeFilter>(s));
      host.filters.push_back(filters.back().get());
    }
  }
  // Each test must have released every filter it was given, otherwise the count is above 1 here.
  void TearDown() override {
    for (auto &f : filters) EXPECT_EQ(f->refs, 1);
  }
  FakeFilter &Filter(size_t i) { return *filters[i]; }

  FakeHost host;
  std::vector<std::unique_ptr<FakeFilter>> filters;
};

TEST_F(IdentifyTest, HeaderLanguagesReplaceTheGivenOnesWithAWarningForEachSide) {
  ImportChoice choice(&host, nullptr, true);
  ImportChoice::Identity id;
  id.source = 0x40C;
  id.target = 0x410;
  // The second argument marks a partner document. The fourth asks for the filter itself in
  // id.filter, with a reference that the test releases.
  choice.IdentifyDocument(u"/d/a.hdr", false, id, true, nullptr);
  ASSERT_EQ(id.filter, static_cast<IImportFilter *>(&Filter(0)));
  id.filter->Release();
  EXPECT_EQ(id.title, u"Header format");
  EXPECT_TRUE(IsEqualGuid(id.classId, Id(1)));
  EXPECT_EQ(id.source, 0x409);
  EXPECT_EQ(id.target, 0x407);
  // The filter saw 0x40C, the language given by the caller, and not the 0x409 that its header then
  // named.
  EXPECT_EQ(Filter(0).setSource, 0x40Cu) << "the filter is told the languages before the prefetch";
  EXPECT_EQ(Filter(0).prefetchKinds, std::vector<DWORD>{5});
  EXPECT_EQ(host.log, (std::vector<std::u16string>{u"W source language changed by import 0x040C to 0x0409",
                                                    u"W target language changed by import 0x0410 to 0x0407"}));
}

// The header names both languages, yet for a partner the source stays at 0x40C and only the
// target's change is logged. The filter is not asked for either, so id.filter stays null and
// nothing needs a release.
TEST_F(IdentifyTest, APartnerChangesOnlyItsTarget) {
  ImportChoice choice(&host, nullptr, true);
  ImportChoice::Identity id;
  id.source = 0x40C;
  id.target = 0x410;
  choice.IdentifyDocument(u"/d/a.hdr", true, id, false, nullptr);
  EXPECT_EQ(id.filter, nullptr);
  EXPECT_EQ(id.source, 0x40C);
  EXPECT_EQ(id.target, 0x407);
  EXPECT_EQ(Filter(0).prefetchKinds, std::vector<DWORD>{6});
  EXPECT_EQ(host.log, (std::vector<std::u16string>{u"W target language changed by import 0x0410 to 0x0407"}));
}

// Only the source is unset, so only it is guessed; the target given as 0x407 stays. The plain
// filter does the work because its 3 beats the header filter's 1.
TEST_F(IdentifyTest, UnsetLanguagesAreGuessedFromTheFirstSegmentNamingOneLanguage) {
  ImportChoice choice(&host, nullptr, true);
  ImportChoice::Identity id;
  id.target = 0x407;
  choice.IdentifyDocument(u"/d/a.txt", false, id, false, nullptr);
  EXPECT_EQ(id.title, u"Plain text");
  // "de en" leaves two candidates, "fr" names one: the walk stops there.
  EXPECT_EQ(id.source, 0x40C);
  EXPECT_EQ(id.target, 0x407);
  EXPECT_TRUE(host.log.empty()) << "no prefetch, no warning";
}

// No filter has a score for pdf. The given source survives, and the other fields keep the values
// of a fresh Identity, where -1 is an unset language.
TEST_F(IdentifyTest, WithoutAClaimNothingChanges) {
  ImportChoice choice(&host, nullptr, true);
  ImportChoice::Identity id;
  id.source = 0x409;
  choice.IdentifyDocument(u"/d/a.pdf", false, id, true, nullptr);
  EXPECT_EQ(id.filter, nullptr);
  EXPECT_TRUE(id.title.empty());
  EXPECT_TRUE(IsEqualGuid(id.classId, GUID_NULL));
  EXPECT_EQ(id.source, 0x409);
  EXPECT_EQ(id.target, -1);
}

TEST_F(IdentifyTest, AFailingPrefetchWithoutUserInterfaceIsLoggedAndKeepsTheFilter) {
  // SetUp has already built the filters, so the failure is switched on in the filter's own setup.
  Filter(0).setup.prefetchFails = true;
  Filter(0).setup.errorInfo = true;
  ImportChoice choice(&host, nullptr, true);
  ImportChoice::Identity id;
  choice.IdentifyDocument(u"/d/a.hdr", false, id, true, nullptr);
  ASSERT_NE(id.filter, nullptr);
  id.filter->Release();
  EXPECT_EQ(host.log, (std::vector<std::u16string>{u"E Fake filter - The header is damaged."}));
  // The header would have named 0x409, but after the failed prefetch the source stays unset.
  EXPECT_EQ(id.source, -1);
}

TEST_F(IdentifyTest, CandidatesAreTheActiveFiltersThatClaimTheFile) {
  ImportChoice choice(&host, nullptr, true);
  std::vector<ImportChoice::Candidate> list;
  ASSERT_EQ(choice.CollectFilterCandidates(u"/d/a.txt", list), 2u);
  // Candidates come in enumeration order and not by score: the filter with score 1 stands before
  // the one with 3.
  EXPECT_TRUE(IsEqualGuid(list[0].classId, Id(1)));
  EXPECT_TRUE(IsEqualGuid(list[1].classId, Id(2)));
  // The list still holds the two entries from the call above, so the zero shows that old entries
  // are cleared.
  EXPECT_EQ(choice.CollectFilterCandidates(u"", list), 0u) << "an empty path empties the list";
  EXPECT_TRUE(list.empty());
}

TEST_F(IdentifyTest, FindsFiltersAndTheirTitlesByClassIdentifier) {
  ImportChoice choice(&host, nullptr, true);
  std::u16string title = u"kept";
  EXPECT_TRUE(choice.GetFilterTitleById(Id(2), title));
  EXPECT_EQ(title, u"Plain text");
  title = u"kept";
  // A failed lookup leaves the caller's text alone, which is why the title is set to a known word
  // before each call.
  EXPECT_FALSE(choice.GetFilterTitleById(Id(3), title)) << "switched off";
  EXPECT_EQ(title, u"kept");
  EXPECT_FALSE(choice.IsPairFilter(Id(1)));
}
}  // namespace

namespace {
TEST(FindPageByClassId, FindsTheFirstPageOfTheClassOrGivesTheCount) {
  FilterSetup a, b;
  a.classId = Id(1);
  b.classId = Id(2);
  FakeFilter first(a), second(a), third(b);
  IUnknown *pages[] = {static_cast<IImportFilter *>(&first), nullptr, static_cast<IImportFilter *>(&second),
                       static_cast<IImportFilter *>(&third)};
  EXPECT_EQ(FindPageByClassId(pages, 0, Id(1)), 0u) << "empty list";
  EXPECT_EQ(FindPageByClassId(pages, 4, Id(2)), 3u);
  EXPECT_EQ(FindPageByClassId(pages, 4, Id(1)), 0u);
  EXPECT_EQ(FindPageByClassId(pages, 4, Id(9)), 4u);
  // The index counts from the pointer passed in. Starting one entry later the list is null,
  // second, third, so the match is at 1 and not at 2.
  EXPECT_EQ(FindPageByClassId(pages + 1, 3, Id(1)), 1u) << "a null page is passed over";
  for (FakeFilter *f : {&first, &second, &third}) EXPECT_EQ(f->refs, 1);
}
}  // namespace
