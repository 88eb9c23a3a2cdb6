// The report summary, the extended report items and the settings client of a report
// over the common settings provider.
#include <gtest/gtest.h>

#include <string>
#include "fakes.h"
#include "plugin.h"
#include "reports/reportclient.h"
#include "summary.h"
#include "reports/summarynode.h"
#include "objects/guid.h"
#include "support/testdoc.h"
#include "windows/xmlfind.h"

namespace {

using rtest::CFakeCheck;
using rtest::CFakeErrorList;
using rtest::CFakeHost;
using rtest::Finding;

const GUID kTerms = {0x5A5A5A5A, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

using CTestReport = rtest::CFrameReport;

// Host with the provider and a report; the provider's host is the same host.
struct CReportWorld {
  CReportWorld() {
    host = new CFakeHost;
    // The three identifiers are the source of the provider's extended rows and, through them, of
    // entries that a summary has even without findings.
    check = new CFakeCheck(kTerms, {u"1.6.1.2", u"1.6.1.8", u"1.5.1"});
    host->Add(UnkOf(check));
    provider = new iQVComReportPlugIn;
    host->Add(UnkOf(provider));
    report = new CTestReport;
    report->host = UnkOf(host);
    host->Add(UnkOf(report));
    // The provider gets its host last, when the check is already in it, because the extended rows
    // are taken from the host's plug-ins.
    provider->SetHost(UnkOf(host));
  }
  ~CReportWorld() {
    report->Release();
    // The provider is detached from the host before the references are given back, so it no longer
    // refers to a host that is about to go.
    provider->SetHost(nullptr);
    provider->Release();
    check->Release();
    host->Release();
  }
  // The summary of the findings built the report's way.
  IReportSummary *Build(std::vector<Finding> findings) {
    // Tests may leave the plug-in out; such findings are put down to the world's only check.
    for (Finding &f : findings)
      if (!f.plugIn) f.plugIn = UnkOf(check);
    CFakeErrorList *list = new CFakeErrorList(std::move(findings));
    IReportSummary *summary = nullptr;
    EXPECT_EQ(report->BuildSummary(UnkOf(host), UnkOf(list), &summary), S_OK);
    // The list is released before the summary is read, so the tests see what BuildSummary
    // collected and not the list itself. The caller must release the summary returned.
    list->Release();
    return summary;
  }
  CFakeHost *host;
  CFakeCheck *check;
  iQVComReportPlugIn *provider;
  CTestReport *report;
};

// The document's top element of that name (one reference).
IQVXmlNode *Element(qvtest::Doc &doc, const WCHAR *name) {
  const WCHAR *path[] = {name, nullptr, nullptr};
  IQVXmlNode *node = nullptr;
  XmlFindNode(doc.doc, nullptr, path, 3, &node, FALSE);
  return node;
}

// Leaves the plug-in unset, for CReportWorld::Build to fill in.
Finding F(const char16_t *id, LONG state) {
  Finding f;
  f.id = id;
  f.state = state;
  return f;
}

// The size must be set before the call, as GetInfo refuses a size that is too small. Without
// result, a failed lookup that leaves the entry alone looks the same as an entry whose counts are
// 0, so a test that cares must ask for the HRESULT.
SUMMARY_ENTRY Info(IReportSummary *summary, const char16_t *id, HRESULT *result = nullptr) {
  SUMMARY_ENTRY entry{};
  entry.size = sizeof(entry);
  HRESULT hr = summary->GetInfo(0, id, &entry);
  if (result) *result = hr;
  return entry;
}

TEST(ReportSummaryKey, PartsWrapAndDotsCollapse) {
  WCHAR text[32];
  // Each part is kept modulo 256, so 300 becomes 300 - 256 = 44. The two dots count as one, and a
  // part without digits becomes 0.
  FormatSummaryKey(ParseSummaryKey(u"1.300..x.7"), text, 32);
  EXPECT_EQ(std::u16string(text), u"1.44.0.7");
  // Nine parts go in and the first seven at most are kept.
  EXPECT_EQ(ParseSummaryKey(u"1.2.3.4.5.6.7.8.9").count, 7);
  // An identifier sorts before its own extensions, and parts compare as numbers: as text, "1.6.10"
  // would come before "1.6.9".
  EXPECT_LT(CompareSummaryKeys(ParseSummaryKey(u"1.6"), ParseSummaryKey(u"1.6.1")), 0);
  EXPECT_LT(CompareSummaryKeys(ParseSummaryKey(u"1.6.9"), ParseSummaryKey(u"1.6.10")), 0);
}

// With weights from the settings only (no extended items matching, advanced weighting
// off), the findings of 1.6.1.2 roll up to every ancestor and the root.
struct StateCase {
  // Becomes the end of the generated test name, so it must be unique and made of letters, digits
  // or underscores.
  const char *name;
  LONG state;
  int count;          // on 1.6.1.2 and each ancestor
  int warningPoints;
  int errorPoints;
};
class ReportSummaryStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(ReportSummaryStates, RollUpByState) {
  const StateCase &c = GetParam();
  CReportWorld s;
  // No extended items: the provider's extended rows are emptied by a host without plug-ins.
  CFakeHost *bare = new CFakeHost;
  s.provider->Extended()->SetHost(UnkOf(bare));
  // With no extended row to give a weight, the 5 set here is what one finding brings: as warning
  // points when it is undefined, as error points when it is an error.
  s.provider->SetWeight(kTerms, 5);
  IReportSummary *summary = s.Build({F(u"1.6.1.2", c.state)});
  HRESULT found = S_OK;
  for (const char16_t *id : {u"1.6.1.2", u"1.6.1", u"1.6", u"1", u""}) {
    SUMMARY_ENTRY entry = Info(summary, id, &found);
    if (c.count == 0) {
      // A finding without error makes no entry, so its identifier and the ancestors are unknown to
      // GetInfo. The root, whose identifier is empty, exists in any case.
      EXPECT_EQ(found, *id ? E_INVALIDARG : S_OK);
      continue;
    }
    EXPECT_EQ(entry.count, static_cast<uint32_t>(c.count));
    EXPECT_EQ(entry.warningPoints, c.warningPoints);
    EXPECT_EQ(entry.errorPoints, c.errorPoints);
  }
  summary->Release();
  // The world destroys the provider only at the end of the test, after bare has been released, so
  // the extended items must let go of it here.
  s.provider->Extended()->SetHost(nullptr);
  bare->Release();
}

INSTANTIATE_TEST_SUITE_P(States, ReportSummaryStates,
                         ::testing::Values(StateCase{"Undefined", ErrorState::Undefined, 1, 5, 0},
                                           StateCase{"IsError", ErrorState::IsError, 1, 0, 5},
                                           StateCase{"NoError", ErrorState::NoError, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

TEST(ReportSummary, ExtendedItemsGiveWeightOneAndNoType) {
  CReportWorld s;
  IReportSummary *summary = s.Build({F(u"1.6.1.2", ErrorState::Undefined)});
  SUMMARY_ENTRY entry = Info(summary, u"1.6.1.2");
  EXPECT_EQ(entry.count, 1u);
  // The finding is counted but brings no points of either kind, unlike the case without extended
  // items, where an undefined finding gives warning points.
  EXPECT_EQ(entry.errorPoints, 0);
  EXPECT_EQ(entry.warningPoints, 0);
  EXPECT_EQ(entry.type, 0);
  summary->Release();
  // Undefined findings counted as errors (advanced weighting off).
  s.provider->SetValue(ReportKey::UndefinedIsError, 1);
  summary = s.Build({F(u"1.6.1.2", ErrorState::Undefined)});
  EXPECT_EQ(Info(summary, u"1.6.1.2").errorPoints, 1);
  summary->Release();
}

TEST(ReportSummary, ThreePartIdentifierStaysOnItsEntry) {
  CReportWorld s;
  IReportSummary *summary = s.Build({F(u"1.5.1", ErrorState::IsError)});
  EXPECT_EQ(Info(summary, u"1.5.1").count, 1u);
  EXPECT_EQ(Info(summary, u"1.5").count, 0u);
  EXPECT_EQ(Info(summary, u"1").count, 0u);
  EXPECT_EQ(Info(summary, u"").count, 0u);
  ULONG count = 0;
  // Count gives the number of entries below an identifier, not of findings: 1.5 has the one entry
  // 1.5.1 below it although its own finding count is 0. For an unknown identifier it answers
  // S_FALSE and still writes 0.
  EXPECT_EQ(summary->Count(u"1.5", &count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(summary->Count(u"9.9", &count), S_FALSE);
  EXPECT_EQ(count, 0u);
  summary->Release();
}

TEST(ReportSummary, CountEntryAndInfoSizes) {
  CReportWorld s;
  IReportSummary *summary = s.Build({F(u"1.6.1.2", ErrorState::IsError), F(u"1.6.1.300", 1)});
  ULONG all = 0, below = 0;
  summary->Count(u"", &all);
  summary->Count(u"1.6", &below);
  // All identifiers here begin with 1, so five or more entries below the root can only be reached
  // by counting deeper levels too.
  EXPECT_GE(all, 5u);
  const WCHAR *child = nullptr;
  // Starts as kTerms so that the check below proves GetEntry overwrites it with a zero identifier.
  GUID clsid = kTerms;
  ASSERT_EQ(summary->GetEntry(u"1.6.1", 0, &clsid, &child), S_OK);
  EXPECT_EQ(std::u16string(child), u"1.6.1.2");
  EXPECT_TRUE(IsEqualGuid(clsid, GUID{}));
  ASSERT_EQ(summary->GetEntry(u"1.6.1", 1, nullptr, &child), S_OK);
  EXPECT_EQ(std::u16string(child), u"1.6.1.8");  // preloaded from the extended items
  HRESULT hr = S_OK;
  Info(summary, u"1.6.1.44", &hr);
  EXPECT_EQ(hr, S_OK);  // part 300 stored as 44
  EXPECT_EQ(summary->GetEntry(u"7", 0, nullptr, &child), E_FAIL);
  SUMMARY_ENTRY small{};
  // 52 is the smallest size accepted, as 51 is refused below. The listed counters lie beyond it,
  // so their flags must stay clear and the 77 placed there must survive the call.
  small.size = 52;
  small.listedErrors = 77;
  ASSERT_EQ(summary->GetInfo(0, u"1.6.1.2", &small), S_OK);
  EXPECT_EQ(small.flags & (SENTRY_LISTEDERRORS | SENTRY_LISTEDWARNINGS), 0u);
  EXPECT_EQ(small.listedErrors, 77u);
  small.size = 51;
  EXPECT_EQ(summary->GetInfo(0, u"1.6.1.2", &small), E_INVALIDARG);
  summary->Release();
}

TEST(ReportSummaryNode, CollectsLevelsNamesAndRate) {
  CReportWorld s;
  s.provider->SetValue(ReportKey::UndefinedIsError, 1);
  Finding finding = F(u"1.6.1.2", ErrorState::IsError);
  finding.group = u"Terminology";
  finding.message = u"Term missing";
  // The same finding twice gives the leaf two errors of weight 1, the 2 in the rate below.
  IReportSummary *summary = s.Build({finding, finding});
  SummaryNode plugIn(summary, u"1.6");
  ASSERT_EQ(plugIn.ChildCount(), 1u);
  EXPECT_EQ(std::u16string(plugIn.ChildId(0)), u"1.6.1");
  EXPECT_EQ(std::u16string(plugIn.DisplayName()), u"Terminology");  // a node with children: its name
  SummaryNode below(summary, u"1.6", 1);
  ASSERT_EQ(below.ChildCount(), 2u);
  EXPECT_EQ(std::u16string(below.ChildId(1)), u"1.6.1.8");
  SummaryNode leaf(summary, u"1.6.1.2");
  // Without children: its text, here the extended item's message preloaded before the finding's.
  EXPECT_EQ(std::u16string(leaf.DisplayName()), u"Text of 1.6.1.2");
  // Error points per hundred of the argument: 2 * 100 / 8 = 25. An argument of 0 gives 0 and no
  // division.
  EXPECT_DOUBLE_EQ(leaf.ComputeSummaryRate(8), 2 * 100.0 / 8);
  EXPECT_DOUBLE_EQ(leaf.ComputeSummaryRate(0), 0.0);
  EXPECT_TRUE(leaf.IsActive());
  SummaryNode missing(summary, u"9.9");
  // An identifier without an entry is its own display name, and its entry stays zeroed.
  EXPECT_EQ(std::u16string(missing.DisplayName()), u"9.9");
  EXPECT_EQ(missing.Entry().flags, 0u);
  summary->Release();
}

TEST(ReportSummary, BuildRefusesWrongArguments) {
  iReportSummary *summary = new iReportSummary;
  CFakeHost *host = new CFakeHost;
  CFakeErrorList *list = new CFakeErrorList({});
  EXPECT_EQ(summary->Build(nullptr, nullptr, UnkOf(host)), E_POINTER);
  // Here a host stands in the place of the error list, which is answered with E_FAIL, while the
  // null in the call above gives E_POINTER.
  EXPECT_EQ(summary->Build(nullptr, UnkOf(host), UnkOf(host)), E_FAIL);
  EXPECT_EQ(summary->Build(UnkOf(host), UnkOf(list), UnkOf(host)), E_FAIL);  // no callback interface
  // Starts at 9 to show that Count writes 0 even when no build has succeeded.
  ULONG count = 9;
  EXPECT_EQ(summary->Count(u"", &count), S_FALSE);
  EXPECT_EQ(count, 0u);
  list->Release();
  host->Release();
  summary->Release();
}

// ---- extended report items ----

TEST(ReportExtended, RowsInheritAndFindByLongestPrefix) {
  CReportWorld s;
  iQVComReportExtended *items = s.provider->Extended();
  // The check's three identifiers bring rows for their category and plug-in levels too. There is
  // no row 1.6.1, which matters for the search below.
  ASSERT_EQ(items->RowCount(), 6u);  // 1, 1.5, 1.5.1, 1.6, 1.6.1.2, 1.6.1.8
  REPORT_ITEM item{};
  item.size = sizeof(item);
  // A part with one more digit does not match; one more part does.
  ASSERT_EQ(items->FindItem(nullptr, u"1.6.1.82", &item), S_OK);
  EXPECT_EQ(std::u16string(item.id), u"1.6");
  item = REPORT_ITEM{};
  item.size = sizeof(item);
  ASSERT_EQ(items->FindItem(nullptr, u"1.6.1.8.3", &item), S_OK);
  EXPECT_EQ(std::u16string(item.id), u"1.6.1.8");
  EXPECT_EQ(items->FindItem(nullptr, u"4.1", &item), E_FAIL);
  EXPECT_EQ(items->GetItem(items->RowCount(), &item), QV_S_INVALIDINDEX);
}

TEST(ReportExtended, EffectiveWeightAndStorage) {
  CReportWorld s;
  iQVComReportExtended *items = s.provider->Extended();
  UINT error = 0, plugIn = 0, category = 0;
  for (UINT i = 0; i < items->RowCount(); ++i) {
    std::u16string id(items->Row(i).id);
    if (id == u"1.6.1.2") error = i;
    if (id == u"1.6") plugIn = i;
    if (id == u"1") category = i;
  }
  // A weight of -1 means that the row has none of its own and takes the one above it. With -1 on
  // the error, its plug-in and its category, the default 1 remains; once the plug-in row has 4,
  // the error inherits 4.
  items->SetRowWeight(category, -1);
  EXPECT_EQ(items->EffectiveWeight(error), 1);
  items->SetRowWeight(plugIn, 4);
  EXPECT_EQ(items->EffectiveWeight(error), 4);
  // This row still has weight -1, so its type alone is the reason for it to be saved. Row 1.6 is
  // saved for its weight 4, and rows with nothing set are left out.
  items->SetRowType(error, 2);
  qvtest::Doc doc("<settings/>");
  ASSERT_EQ(items->SaveStore(doc.doc, doc.root, 0), S_OK);
  std::string saved = doc.Save();
  EXPECT_NE(saved.find("EID=\"1.6\""), std::string::npos);
  EXPECT_NE(saved.find("EID=\"1.6.1.2\""), std::string::npos);
  EXPECT_EQ(saved.find("EID=\"1.6.1.8\""), std::string::npos);  // weight -1 and type 0
  EXPECT_EQ(saved.find("EID=\"1\""), std::string::npos);
  EXPECT_EQ(items->LoadStore(doc.doc, doc.root, 1), E_INVALIDARG);
  iQVComReportExtended *again = new iQVComReportExtended;
  // The new object gets its host before it loads, so that it has rows on which the stored values
  // can land.
  again->SetHost(UnkOf(s.host));
  ASSERT_EQ(again->LoadStore(doc.doc, doc.root, 0), S_OK);
  for (UINT i = 0; i < again->RowCount(); ++i) {
    if (std::u16string(again->Row(i).id) == u"1.6.1.2") {
      EXPECT_EQ(again->EffectiveType(i), 2);
    }
  }
  again->SetHost(nullptr);
  static_cast<bUnk *>(again)->Release();
}

// A plug-in that leaves no zero after its texts: the rows hold the characters it counted
// and nothing of the room behind them.
TEST(ReportExtended, RowsTakeTheSizeAnsweredNotTheRoom) {
  CReportWorld s;
  s.check->unterminated = true;
  iQVComReportExtended *items = s.provider->Extended();
  // The world has already built the rows from terminated texts, so they must be read again for the
  // flag to have an effect.
  items->Rebuild();
  std::vector<std::u16string> ids, messages;
  for (UINT i = 0; i < items->RowCount(); ++i) {
    const WEIGHT_ITEM &row = items->Row(i);
    // Level 3 marks the rows of the check's own identifiers, whether they have three parts or
    // four; the category and plug-in rows are skipped.
    if (row.level != 3) continue;
    ids.emplace_back(row.id);
    messages.emplace_back(row.message);
  }
  // The rows are in identifier order and not in the order of the check, which names 1.5.1 last.
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"1.5.1", u"1.6.1.2", u"1.6.1.8"}));
  EXPECT_EQ(messages, (std::vector<std::u16string>{u"Text of 1.5.1", u"Text of 1.6.1.2", u"Text of 1.6.1.8"}));
}

TEST(ReportExtended, ExpandStateTakesAtMostTheViewsRoom) {
  iQVComReportExtended *items = new iQVComReportExtended;
  // Two hex digits make a byte: a head of 4 bytes, then 600 bytes of data. Of these 600 only 256
  // are kept, so the state ends up with 4 + 256 bytes.
  std::string hex = "64000000" + std::string(2 * 600, 'A');
  qvtest::Doc doc("<p><val Name=\"table\">" + hex + "</val></p>");
  IQVXmlNode *p = Element(doc, u"p");
  items->OnLoadValues(doc.doc, p);
  p->Release();
  EXPECT_EQ(items->ExpandState().size(), 4u + 256u);
  static_cast<bUnk *>(items)->Release();
}

// ---- the settings client of a report ----

TEST(ReportClient, FindsTheProviderThroughPageObjectsOrSharedData) {
  CReportWorld s;
  s.provider->SetText(ReportKey::Translator, u"Ann");
  EXPECT_EQ(s.report->LoadFromProvider(), 1);
  WCHAR text[64];
  s.report->GetText(ReportKey::Translator, text, 64);
  EXPECT_EQ(std::u16string(text), u"Ann");
  // Through the page objects: another holder wins.
  iQVComReportPlugIn *other = new iQVComReportPlugIn;
  other->SetText(ReportKey::Translator, u"Bo");
  // A page object takes precedence over the provider in the host, so "Bo" replaces the "Ann"
  // loaded before.
  s.report->pageObject = UnkOf(other);
  EXPECT_EQ(s.report->LoadFromProvider(), 1);
  s.report->GetText(ReportKey::Translator, text, 64);
  EXPECT_EQ(std::u16string(text), u"Bo");
  s.report->SetText(ReportKey::Customer, u"Client");
  // Saving goes the same way as loading: the text arrives in the page object's provider.
  s.report->SaveToProvider();
  other->GetText(ReportKey::Customer, text, 64);
  EXPECT_EQ(std::u16string(text), u"Client");
  // Cleared before the release, so the report does not go on referring to a provider the test has
  // given up.
  s.report->pageObject = nullptr;
  other->Release();
}

TEST(ReportClient, UncheckedProviderIsNotCopied) {
  CReportWorld s;
  s.provider->SetText(ReportKey::Translator, u"Ann");
  s.provider->Check(FALSE);
  // The provider is found, but an unchecked one counts as none: the answer is 0 and the report's
  // own text stays empty.
  EXPECT_EQ(s.report->LoadFromProvider(), 0);
  WCHAR text[64];
  s.report->GetText(ReportKey::Translator, text, 64);
  EXPECT_EQ(std::u16string(text), u"");
}

TEST(ReportClient, NoProviderNoSummary) {
  CTestReport *report = new CTestReport;
  CFakeHost *host = new CFakeHost;
  report->host = UnkOf(host);
  IReportSummary *summary = nullptr;
  // The host is empty, so there is nothing to create a summary from, and loading reports 0 as it
  // does for an unchecked provider.
  EXPECT_EQ(report->CreateSummary(&summary), E_NOINTERFACE);
  EXPECT_EQ(report->LoadFromProvider(), 0);
  host->Release();
  report->Release();
}

TEST(ReportProvider, CommentServiceDecidesKeyNine) {
  CReportWorld s;
  // Starts at 1 so that the 0 read next must have been written by GetValue.
  LONG value = 1;
  EXPECT_EQ(s.provider->GetValue(ReportKey::ShowChanges, &value), S_OK);
  EXPECT_EQ(value, 0);
  // Nothing is reloaded between the two reads, so the provider asks the host on each call and does
  // not keep an earlier answer.
  s.host->offerComments = true;
  EXPECT_EQ(s.provider->GetValue(ReportKey::ShowChanges, &value), S_OK);
  EXPECT_EQ(value, 1);
}

TEST(ReportProvider, LoadStoreFindsItsPageAndServerDefaultsKeepNames) {
  CReportWorld s;
  // The page is picked by its clsid attribute, which holds the text form of the provider's class
  // identifier.
  qvtest::Doc doc(
      "<settings><page clsid=\"{42E5CCA0-B5F7-433E-8585-3C9F5E2EC32E}\"><val Name=\"Tester\">Rev</val>"
      "<Options><FehlerZusammenfassen>1</FehlerZusammenfassen><AnzeigeAenderungen>1</AnzeigeAenderungen>"
      "</Options></page></settings>");
  IQVXmlNode *settings = Element(doc, u"settings");
  ASSERT_EQ(s.provider->LoadStore(doc.doc, settings, 0), S_OK);
  EXPECT_EQ(s.provider->LoadStore(doc.doc, settings, 2), E_INVALIDARG);
  settings->Release();
  // Called after loading, so the checks below show what the defaults replace and what they keep:
  // the tester's name survives, the switches take their default values.
  s.provider->ServerDefaults();
  WCHAR text[64];
  s.provider->GetText(ReportKey::Tester, text, 64);
  EXPECT_EQ(std::u16string(text), u"Rev");
  LONG on = 0;
  s.provider->Record().GetValue(ReportKey::GroupErrors, &on);
  EXPECT_EQ(on, 1);
  // Read from the record, because the provider's own GetValue answers this key by the host's
  // comment service and would give 0 here whatever was stored.
  s.provider->Record().GetValue(ReportKey::ShowChanges, &on);
  EXPECT_EQ(on, 0);
  s.provider->Record().GetValue(ReportKey::ShowNoError, &on);
  EXPECT_EQ(on, 1);
}

}  // namespace

namespace {

TEST(ReportExtendedIds, ClassIdentifiersMatchTheirTextForm) {
  // The text form has 38 characters with its braces and needs one more for the zero, so 40 is
  // enough.
  WCHAR text[40];
  // Stored settings name their page by this text, so a changed digit in the constant would leave
  // existing settings unfound.
  EXPECT_EQ(std::u16string(GuidToString(CLSID_QVComReportPlugIn, text, 40)),
            u"{42E5CCA0-B5F7-433E-8585-3C9F5E2EC32E}");
  EXPECT_EQ(std::u16string(GuidToString(CLSID_QVComReportExtended, text, 40)),
            u"{F6379EE9-5A64-4A7D-8FBB-343058B64D28}");
}

}  // namespace
