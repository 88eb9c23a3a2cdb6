// The common report settings record: its keys, copies and stored form.
#include <gtest/gtest.h>

#include <string>
#include "objects/guid.h"
#include "windows/xmlfind.h"
#include <interfaces/proppage.h>
#include "reports/reportexchange.h"
#include "support/testdoc.h"
#include "support/test_env.h"

namespace {

// Both are laid out as the text form shows them, so kCheckA is
// {11111111-2222-3333-4444-555555555555}. kCheckB differs in the top digit of the first group and
// in the last byte.
const GUID kCheckA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const GUID kCheckB = {0x01111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56}};

// The buffer is filled with "#" so that a missing terminator would be visible in the result. A
// refusal becomes "<fail>", which lets tests compare texts and errors in one step. Number keys
// need a capacity of at least 32.
std::u16string TextOf(CReportExchange &record, int key, ULONG capacity = 256) {
  std::u16string buffer(capacity, u'#');
  if (record.GetText(key, buffer.data(), capacity) != S_OK) return u"<fail>";
  return std::u16string(buffer.c_str());
}

// A holder over a record, as a provider or a report answers IReportExchange.
class CHolder : public bUnk, public IReportExchange {
 public:
  // The caller gets the exchange part of the object with a reference added; other interfaces are
  // left to the base class.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IReportExchange)) {
      *ppv = static_cast<IReportExchange *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(int key, LONG *value) override { return failAll ? E_FAIL : record.GetValue(key, value); }
  HRESULT SetValue(int key, LONG value) override { return record.SetValue(key, value); }
  HRESULT GetText(int key, WCHAR *buffer, ULONG capacity) override {
    return failAll ? E_FAIL : record.GetText(key, buffer, capacity);
  }
  HRESULT SetText(int key, const WCHAR *text) override { return record.SetText(key, text); }
  // Ids are still listed while failAll is set, so a copying record can learn which weights exist
  // but not read their values.
  HRESULT GetWeightId(ULONG index, GUID *clsid) override { return record.GetWeightId(index, clsid); }
  HRESULT GetWeight(REFGUID clsid, LONG *weight) override {
    return failAll ? E_FAIL : record.GetWeight(clsid, weight);
  }
  HRESULT SetWeight(REFGUID clsid, LONG weight) override { return record.SetWeight(clsid, weight); }
  CReportExchange record;
  // Affects only the reading of values, texts and weights; the setters keep working, so a test can
  // fill the record before or after switching it on.
  bool failAll = false;
};

// The document's "page" element (one reference).
IQVXmlNode *PageOf(qvtest::Doc &doc) {
  const WCHAR *path[] = {u"page", nullptr, nullptr};
  // Null until found; whoever calls this owns the reference and has to release it.
  IQVXmlNode *page = nullptr;
  XmlFindNode(doc.doc, nullptr, path, 3, &page, FALSE);
  return page;
}

// The readBack text "<fail>" is what TextOf returns for a key that cannot be read at all.
struct TextCase {
  const char *name;
  int key;
  const char16_t *text;
  HRESULT result;
  const char16_t *readBack;  // GetText with room for 256 afterwards
};

class ReportExchangeSetText : public ::testing::TestWithParam<TextCase> {};

// The value is read back after a refusal too, which shows that refused text leaves the old value
// in place.
TEST_P(ReportExchangeSetText, SetsOrRefuses) {
  const TextCase &c = GetParam();
  CReportExchange record;
  EXPECT_EQ(record.SetText(c.key, c.text), c.result);
  EXPECT_EQ(TextOf(record, c.key), std::u16string(c.readBack));
}

// Levels and switches treat text without digits differently: a level answers S_OK and keeps its 3,
// a switch answers E_INVALIDARG and keeps its 1. Leading digits are enough for a level, so "17%"
// gives 17. The keys are plain numbers here, so renumbering them would fail the test.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReportExchangeSetText,
    ::testing::Values(TextCase{"LevelWithoutDigitsKeepsLevel", 2, u"abc", S_OK, u"3"},
                      TextCase{"LevelTakesNumber", 1, u"17%", S_OK, u"17"},
                      TextCase{"SwitchWithoutDigitsRefused", 5, u"abc", E_INVALIDARG, u"1"},
                      TextCase{"SwitchZeroClears", 5, u"0", S_OK, u"0"},
                      TextCase{"TextKeyTakesText", 18, u"Ann", S_OK, u"Ann"},
                      TextCase{"KeyPastTheEndRefused", 26, u"1", E_INVALIDARG, u"<fail>"}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// The minimum is fixed and does not depend on the number: "2" would fit in two characters, yet 31
// is refused.
TEST(ReportExchange, NumberAsTextNeedsThirtyTwoCharacters) {
  CReportExchange record;
  WCHAR buffer[64];
  EXPECT_EQ(record.GetText(1, buffer, 31), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(record.GetText(1, buffer, 32), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"2");
}

// Text is cut to fit instead of refused, unlike numbers. Of the 771 characters 255 are copied, the
// terminator takes index 255, and the "#" at index 256 shows that nothing was written past the
// given capacity, although the buffer is longer.
TEST(ReportExchange, TextCopyEndsInsideTheCapacity) {
  CReportExchange record;
  std::u16string longText(771, u'x');
  record.SetText(ReportKey::SaveDir, longText.c_str());
  std::u16string buffer(300, u'#');
  ASSERT_EQ(record.GetText(ReportKey::SaveDir, buffer.data(), 256), S_OK);
  EXPECT_EQ(buffer[255], 0);
  EXPECT_EQ(std::u16string(buffer.c_str()).size(), 255u);
  EXPECT_EQ(buffer[256], u'#');
}

// The switch is stored as 1 but is masked on reading while advanced weighting is on. GetValue
// answers S_FALSE and writes 0 over the initial 7, whereas GetText refuses altogether, so callers
// must handle both answers.
TEST(ReportExchange, UndefinedSwitchDoesNotApplyUnderAdvancedWeighting) {
  CReportExchange record;
  record.SetValue(ReportKey::UndefinedIsError, 1);
  record.SetValue(ReportKey::AdvancedWeight, 1);
  LONG value = 7;
  EXPECT_EQ(record.GetValue(ReportKey::UndefinedIsError, &value), S_FALSE);
  EXPECT_EQ(value, 0);
  WCHAR buffer[32];
  EXPECT_EQ(record.GetText(ReportKey::UndefinedIsError, buffer, 32), E_INVALIDARG);
}

// The list names the switches that survive. ShowUndefined and the tester's name stand for the
// rest: one goes back to 0, the other to empty text.
TEST(ReportExchange, ResetKeepsTheFiveSwitches) {
  CReportExchange record;
  const int kept[] = {ReportKey::OpenAfterCreate, ReportKey::Overwrite, ReportKey::Consolidate,
                      ReportKey::AdvancedWeight, ReportKey::ShowPossibly};
  for (int key : kept) record.SetValue(key, 1);
  record.SetValue(ReportKey::ShowUndefined, 1);
  record.SetText(ReportKey::Tester, u"T");
  record.Reset();
  for (int key : kept) {
    // Starts at the opposite of the expected value, so a read that writes nothing would be
    // noticed; the same goes for the 1 further down.
    LONG value = 0;
    record.GetValue(key, &value);
    EXPECT_EQ(value, 1) << key;
  }
  LONG undefined = 1;
  record.GetValue(ReportKey::ShowUndefined, &undefined);
  EXPECT_EQ(undefined, 0);
  EXPECT_EQ(TextOf(record, ReportKey::Tester), u"");
}

// Settings no page stored (a new project whose report page was never opened) list the
// run's findings, which are all undefined; a reset and stored settings keep their values.
TEST(ReportExchange, SettingsNoPageStoredShowTheUndefinedFindings) {
  // The initial -1 is neither of the switch's values and would give away a read that left the
  // variable alone.
  auto shown = [](const CReportExchange &record) {
    LONG value = -1;
    record.GetValue(ReportKey::ShowUndefined, &value);
    return value;
  };
  CReportExchange record;
  EXPECT_EQ(shown(record), 1) << "a new record";
  record.Reset();
  EXPECT_EQ(shown(record), 0) << "the page's reset";
  // Null arguments mean that no settings exist. This restores the value of a new record, 1, and
  // not the 0 that Reset leaves.
  record.Read(nullptr, nullptr);
  EXPECT_EQ(shown(record), 1) << "nothing stored";
  // Here a page exists but lacks the switch. The presence of stored settings decides: a missing
  // entry then counts as off.
  qvtest::Doc doc("<page><Options><ShowNoError>1</ShowNoError></Options></page>");
  ASSERT_EQ(doc.loaded, S_OK);
  IQVXmlNode *page = PageOf(doc);
  record.Read(doc.doc, page);
  EXPECT_EQ(shown(record), 0) << "stored settings without the switch";
  if (page) page->Release();
}

// A marked text wins over the provider, while unmarked texts and the weights are taken over as
// usual. Setting the text through SetText removes the mark, so the second copy replaces even the
// newer "page/out" with the provider's folder.
TEST(ReportExchange, CopyInKeepsAMarkedSaveFolderUntilTheInterfaceSetsIt) {
  // The holder is reference counted like the objects it stands in for, so it is created with new
  // and ended with Release.
  CHolder *provider = new CHolder;
  provider->record.SetText(ReportKey::SaveDir, u"provider/out");
  provider->record.SetText(ReportKey::Translator, u"Ann");
  provider->record.SetWeight(kCheckA, 40);
  CReportExchange report;
  report.SetTextMarked(ReportKey::SaveDir, u"script/out", 1);
  report.CopyIn(provider);
  EXPECT_EQ(TextOf(report, ReportKey::SaveDir), u"script/out");
  EXPECT_EQ(TextOf(report, ReportKey::Translator), u"Ann");
  LONG weight = 0;
  EXPECT_EQ(report.GetWeight(kCheckA, &weight), S_OK);
  EXPECT_EQ(weight, 40);
  report.SetText(ReportKey::SaveDir, u"page/out");
  report.CopyIn(provider);
  EXPECT_EQ(TextOf(report, ReportKey::SaveDir), u"provider/out");
  provider->Release();
}

// Each value that cannot be read leaves its own counterpart alone. The count of 1 shows that the
// record's weights are not cleared before the source has been read.
TEST(ReportExchange, CopyInFromAFailingSourceChangesNothing) {
  CHolder *provider = new CHolder;
  provider->record.SetText(ReportKey::Tester, u"Bo");
  provider->failAll = true;
  CReportExchange report;
  report.SetText(ReportKey::Tester, u"Kept");
  report.SetWeight(kCheckB, 9);
  report.CopyIn(provider);
  EXPECT_EQ(TextOf(report, ReportKey::Tester), u"Kept");
  EXPECT_EQ(report.WeightCount(), 1u);
  provider->Release();
}

// On a little-endian machine kCheckB begins with the bytes 11 11 11 01 and kCheckA with 11 11 11
// 11, so the fourth byte decides, and the row added second comes first. With two rows, index 2 is
// the first one past the end.
TEST(ReportExchange, WeightRowsSortedByRawBytes) {
  CReportExchange record;
  record.SetWeight(kCheckA, 1);
  record.SetWeight(kCheckB, 2);
  GUID first{};
  ASSERT_EQ(record.GetWeightId(0, &first), S_OK);
  EXPECT_TRUE(IsEqualGuid(first, kCheckB));  // 0x01... before 0x11... in storage order
  GUID none{};
  EXPECT_EQ(record.GetWeightId(2, &none), E_INVALIDARG);
}



// Reading repairs what it can: weight 250 becomes 100 and -5 becomes 0, the level "x" keeps its
// default 2, and any switch value such as 3 counts as 1. A row whose class id cannot be parsed is
// dropped, so two of the three remain.
TEST(ReportExchangeStore, ReadsClampedWeightsAndWritesInOrder) {
  qvtest::Doc doc(
      "<page><val Name=\"Translator\">Ann</val><val Name=\"LevelGood\">x</val>"
      "<Weight><PlugIn clsid=\"{11111111-2222-3333-4444-555555555555}\" Weight=\"250\">Terms</PlugIn>"
      "<PlugIn clsid=\"{01111111-2222-3333-4444-555555555556}\" Weight=\"-5\">Numbers</PlugIn>"
      "<PlugIn clsid=\"bad\" Weight=\"7\"></PlugIn></Weight>"
      "<Options><ShowUndefined>1</ShowUndefined><AdvancedWeight>3</AdvancedWeight></Options></page>");
  ASSERT_EQ(doc.loaded, S_OK);
  IQVXmlNode *page = PageOf(doc);
  CReportExchange record;
  record.Read(doc.doc, page);
  EXPECT_EQ(TextOf(record, ReportKey::Translator), u"Ann");
  EXPECT_EQ(TextOf(record, ReportKey::LevelGood), u"2");
  LONG weight = 0;
  record.GetWeight(kCheckA, &weight);
  EXPECT_EQ(weight, 100);
  record.GetWeight(kCheckB, &weight);
  EXPECT_EQ(weight, 0);
  EXPECT_EQ(record.WeightCount(), 2u);
  LONG on = 0;
  record.GetValue(ReportKey::ShowUndefined, &on);
  EXPECT_EQ(on, 1);
  record.GetValue(ReportKey::AdvancedWeight, &on);
  EXPECT_EQ(on, 1);

  // Writing twice into the same page shows that earlier entries are replaced and not added to.
  record.Write(doc.doc, page);
  record.Write(doc.doc, page);
  page->Release();  // a second write replaces, never adds
  std::string saved = doc.Save();
  // The last row for the id starting with 01111111 is also the first row of all, so it comes first
  // in the sorted order and occurs once.
  EXPECT_EQ(saved.find("<PlugIn"), saved.rfind("<PlugIn clsid=\"{01111111"));
  // The clamped weight is what gets saved, and the row's name text survives the round trip.
  EXPECT_NE(saved.find("Weight=\"100\">Terms"), std::string::npos);
  // The search starts just after the first match, so finding nothing means there is a single
  // Options element.
  EXPECT_EQ(saved.find("<Options>", saved.find("<Options>") + 1), std::string::npos);
  size_t translator = saved.find("\"Translator\""), customer = saved.find("\"Customer\"");
  size_t level = saved.find("\"LevelAccept\"");
  EXPECT_LT(translator, customer);
  EXPECT_LT(customer, level);
  size_t source = saved.find("<AnzeigeAusgangssegment>"), advanced = saved.find("<AdvancedWeight>");
  EXPECT_LT(source, advanced);

  // The saved text is parsed anew and every key compared as text. A key that cannot be read gives
  // "<fail>" on both sides and so still has to agree.
  qvtest::Doc again(saved);
  CReportExchange copy;
  IQVXmlNode *pageAgain = PageOf(again);
  copy.Read(again.doc, pageAgain);
  pageAgain->Release();
  for (int key = 0; key < ReportKey::Count; ++key) EXPECT_EQ(TextOf(copy, key), TextOf(record, key)) << key;
}

}  // namespace

namespace {

// The report interfaces' identifiers, checked once against their text form.
TEST(ReportIdentifiers, MatchTheirTextForm) {
  // The first three groups of a GUID are stored as integers and the rest as single bytes, so a
  // mistyped or swapped part is easier to see in text. Binary plug-ins ask for interfaces by these
  // values, so they must not change.
  struct {
    const GUID *guid;
    const char16_t *text;
  } cases[] = {
      {&IID_IReport, u"{1C1D8F52-73DC-46F1-8072-1C1F279E6D99}"},
      {&IID_IReport2, u"{EF0FE9E0-07F0-A8B8-8B72-4B01D5ED75C4}"},
      {&IID_IReportExchange, u"{DEDC713B-E64D-4A49-8D56-23BA454A3D7F}"},
      {&IID_ICommonReportExchange, u"{4ADDD553-44A7-4154-8440-174A98DD61E8}"},
      {&IID_IReportExchangeAdvanced, u"{731099EF-76FA-4592-98EE-DDBA0AEDC238}"},
      {&IID_IReportSummary, u"{A010345C-8EB6-407C-9695-8E0CCF638CF4}"},
      {&IID_IReportSummaryInfo, u"{693EB84A-5858-002B-A081-54F9863535A3}"},
      {&IID_IReportSummaryCallback, u"{C8F46E71-FF44-3E7E-89D4-8F366B7EE6C8}"},
      {&IID_IPropertyValidateStore, u"{FC35A4DA-F7F4-43CF-AD84-CD446B1B998F}"},
  };
  for (const auto &c : cases) {
    // The text form takes 38 characters with its braces, plus the terminator, so 40 is enough.
    WCHAR text[40];
    EXPECT_EQ(std::u16string(GuidToString(*c.guid, text, 40)), std::u16string(c.text));
  }
}

}  // namespace
