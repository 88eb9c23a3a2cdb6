// The XML report's document: segment runs, text preparation, groups and verdicts, quality
// items with and without the workflow switch, and the state filter.
#include <gtest/gtest.h>

#include <string>
#include "htmlfakes.h"
#include "items.h"
#include "report.h"

namespace {

// ASCII stays as it is, line breaks included; any other UTF-16 unit becomes its four hex digits in
// braces, so a bullet reads {2022}. It works unit by unit, so a character outside the basic plane
// gives two groups.
std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "{%04X}", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

// A list of findings with ranges, error ids and reporting objects.
struct Item {
  // Takes just the source range, since the cases vary nothing else; a test sets the target range,
  // id and reporting object on the finished item. -1 means no range.
  Item(std::u16string source, std::u16string target, int32_t sourceStart = -1, int32_t sourceEnd = -1)
      : source(std::move(source)), target(std::move(target)), sourceStart(sourceStart), sourceEnd(sourceEnd) {}
  std::u16string source, target;
  int32_t sourceStart = -1, sourceEnd = -1, targetStart = -1, targetEnd = -1;
  std::u16string id;
  LONG state = 1;
  IUnknown *plugIn = nullptr;
  int32_t group = 0;
};
class CItemList : public htest::CRowList {
 public:
  // The loop reads this->items because the parameter of the same name has already been moved from.
  // Rows and items stay parallel, which GetError relies on when it uses one index for both.
  explicit CItemList(std::vector<Item> items) : items(std::move(items)) {
    for (const Item &i : this->items) {
      htest::Row row;
      row.source = i.source;
      row.target = i.target;
      row.state = i.state;
      row.message = u"m";
      rows.push_back(row);
    }
  }
  // The base list answers first and any result but S_OK is passed on, so items is not indexed for
  // a row the base turned down.
  HRESULT GetError(ULONG index, ERROR_INFO *info) override {
    HRESULT hr = CRowList::GetError(index, info);
    if (hr != S_OK) return hr;
    const Item &i = items[index];
    // Range flags from the base are dropped first, so an item without a range is reported as
    // having none.
    info->flags &= ~(ERRINFO_SOURCERANGE | ERRINFO_TARGETRANGE);
    // One end at 0 or above is enough. A wrapped range such as 2 to 1 is therefore handed on as it
    // is, and the code under test has to reject it.
    if (i.sourceStart >= 0 || i.sourceEnd >= 0) {
      info->flags |= ERRINFO_SOURCERANGE;
      info->sourceStart = i.sourceStart;
      info->sourceEnd = i.sourceEnd;
    }
    if (i.targetStart >= 0 || i.targetEnd >= 0) {
      info->flags |= ERRINFO_TARGETRANGE;
      info->targetStart = i.targetStart;
      info->targetEnd = i.targetEnd;
    }
    // The comma keeps both assignments under the if. errorId points into the item's own string and
    // is valid while the list lives.
    if (!i.id.empty()) info->flags |= ERRINFO_ERRORID, info->errorId = i.id.c_str();
    if (i.plugIn) info->flags |= ERRINFO_PLUGIN | ERRINFO_GROUP, info->plugIn = i.plugIn, info->errorGroup = i.group;
    return S_OK;
  }
  std::vector<Item> items;
};

// Marks [1, 3) of every member's source and nothing of the target.
class CMarker : public bUnk, public IGroupDeltaProvider {
 public:
  // The group interface is answered here with a new reference for the caller; everything else goes
  // to the base.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IGroupDeltaProvider)) {
      *ppv = static_cast<IGroupDeltaProvider *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetTexts(const WCHAR **, const WCHAR **, ULONG count) override {
    // Kept so that the test can see that the texts were handed over, and for how many members.
    members = count;
    return S_OK;
  }
  // The part is given as start 1 and length 2. It is allocated with the caller's allocator, so the
  // caller can free it the same way.
  HRESULT GetSourceParts(ULONG, IMalloc *allocator, MERGE_DELTA_ITEM **parts, ULONG *count) override {
    *parts = static_cast<MERGE_DELTA_ITEM *>(allocator->Alloc(sizeof(MERGE_DELTA_ITEM)));
    (*parts)[0] = MERGE_DELTA_ITEM{1, 2};
    *count = 1;
    return S_OK;
  }
  // A failure with no parts: the target must then come out as one unsplit text.
  HRESULT GetTargetParts(ULONG, IMalloc *, MERGE_DELTA_ITEM **parts, ULONG *count) override {
    *parts = nullptr;
    *count = 0;
    return E_FAIL;
  }
  ULONG members = 0;
};

// Fixes the indent at two blanks and the line end at CR LF; the expected strings below spell out
// both.
class CTwoBlanks : public vXMLWriteProps {
 public:
  const WCHAR *GetIndent() override { return u"  "; }
  const WCHAR *GetNewLine() override { return u"\r\n"; }
};

// "source" and "target" of the first row, as written at depth 0.
std::string Sides(const std::vector<Item> &items, bool withGroups = false) {
  auto *list = new CItemList(items);
  auto *stream = new htest::CMemoryStream;
  {
    // The block ends group, view and writer before the bytes are read and before list and stream,
    // which they were built on, are released.
    CReportGroup group(list, nullptr, nullptr, nullptr);
    // Without groups the view gets no delta group, and the runs come from the item's own range.
    CErrorItemView view(0, list, withGroups ? group.GetDeltaGroup(0) : nullptr);
    CXmlOut out(stream, XMLFORMAT_UTF16);
    CTwoBlanks props;
    WriteSourceElement(&props, out, 0, view);
    WriteTargetElement(&props, out, 0, view);
  }
  // The stream holds UTF-16, two bytes a unit, so half the byte count is the length. No byte order
  // mark is expected from the two element writers.
  std::u16string text(reinterpret_cast<const char16_t *>(stream->bytes.data()), stream->bytes.size() / 2);
  stream->Release();
  list->Release();
  return Narrow(text);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The expected text is in Narrow's notation.
struct RunCase {
  const char *name;
  Item item;
  std::string written;
};
class XmlSegmentRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(XmlSegmentRuns, MarksAndPreparesTheTexts) { EXPECT_EQ(Sides({GetParam().item}), GetParam().written); }

// Ranges are half open: 1 to 3 in "a  b" makes the two blanks bold, with "a" and "b" as normal
// runs around them. A wrapped range (2 to 1) and an empty one (1 to 1) both give the whole text
// without runs. A text of blanks alone is shown as bullets, and a no-break space as a degree sign
// (00B0).
INSTANTIATE_TEST_SUITE_P(
    Segments, XmlSegmentRuns,
    ::testing::Values(
        RunCase{"RangeOverTwoSpaces", Item{u"a  b", u"t", 1, 3},
                "\r\n<source>\r\n  <sourcepart style=\"normal\">a</sourcepart>\r\n  <sourcepart style=\"bold\">  "
                "</sourcepart>\r\n  <sourcepart style=\"normal\">b</sourcepart>\r\n</source>\r\n<target>t</target>"},
        RunCase{"WhitespaceOnlyTarget", Item{u"s", u"  "},
                "\r\n<source>s</source>\r\n<target>{2022}{2022}</target>"},
        RunCase{"TagBetweenWords", Item{u"x<b>y", u"x <b>y"},
                "\r\n<source>x y</source>\r\n<target>x y</target>"},
        RunCase{"TagAtTheEnd", Item{u"x<br/>", u"<a href=\"1>2\">q"},
                "\r\n<source>x</source>\r\n<target> q</target>"},
        RunCase{"NoBreakSpace", Item{u"a\u00A0b", u"c", 0, 1},
                "\r\n<source>\r\n  <sourcepart style=\"bold\">a</sourcepart>\r\n  <sourcepart "
                "style=\"normal\">{00B0}b</sourcepart>\r\n</source>\r\n<target>c</target>"},
        RunCase{"WrappedRangeIsNotValid", Item{u"abc", u"t", 2, 1}, "\r\n<source>abc</source>\r\n<target>t</target>"},
        RunCase{"EmptyRangeWritesWhole", Item{u"abc", u"t", 1, 1}, "\r\n<source>abc</source>\r\n<target>t</target>"}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// The item's own range covers the whole text, 0 to 4, yet the bold run is the marker's [1, 3): the
// parts of a group win over the item's range.
TEST(XmlSegmentRuns, GroupPartsShowTheirWhitespaceAndCloseOnTheLastRunsLine) {
  auto *marker = new CMarker;
  Item item{u"a  b", u"t", 0, 4};
  // The cast picks the interface's own IUnknown base, because the class has more than one base.
  item.plugIn = static_cast<IGroupDeltaProvider *>(marker);
  item.group = 5;
  // Two things differ from the plain range over the same blanks: they show as bullets, and the
  // closing source tag follows the last run without a line break.
  EXPECT_EQ(Sides({item}, true),
            "\r\n<source>\r\n  <sourcepart style=\"normal\">a</sourcepart>\r\n  <sourcepart "
            "style=\"bold\">{2022}{2022}</sourcepart>\r\n  <sourcepart style=\"normal\">b</sourcepart></source>\r\n"
            "<target>t</target>");
  // A group of one finding still has its texts set, with a count of 1.
  EXPECT_EQ(marker->members, 1u);
  marker->Release();
}

struct TagCase {
  const char *name;
  std::u16string text, shown;
};
class XmlInlineTags : public ::testing::TestWithParam<TagCase> {};
TEST_P(XmlInlineTags, AreDroppedWithOneSpaceAtMost) {
  EXPECT_EQ(Narrow(RemoveInlineTags(GetParam().text)), Narrow(GetParam().shown));
}
// A removed tag leaves one blank where text follows and no blank is beside it: "x<1>y" gives "x
// y", while "x <1>y" gains no second one. Two adjacent tags share a blank, a tag at the end leaves
// none, and one at the start does. A > inside quotes does not close the tag, and an unclosed <
// stays in the text.
INSTANTIATE_TEST_SUITE_P(
    Tags, XmlInlineTags,
    ::testing::Values(TagCase{"Between", u"x<1>y", u"x y"}, TagCase{"AfterSpace", u"x <1>y", u"x y"},
                      TagCase{"BeforeSpace", u"x<1> y", u"x y"}, TagCase{"AtEnd", u"x<1>", u"x"},
                      TagCase{"AtStart", u"<1>x", u" x"}, TagCase{"Unclosed", u"a<b", u"a<b"},
                      TagCase{"QuotedGreaterThan", u"a<t v='>'>b", u"a b"}, TagCase{"Two", u"a<1><2>b", u"a b"}),
    [](const ::testing::TestParamInfo<TagCase> &info) { return std::string(info.param.name); });

// ---- groups, verdicts and the document ----

class CFixedClock : public CXmlEnvironment {
 public:
  // SYSTEMTIME has the day of the week in third place: the 3 is Wednesday and the 31 is the day of
  // the month.
  void Now(SYSTEMTIME *time) override { *time = SYSTEMTIME{2024, 1, 3, 31, 12, 5, 9, 0}; }
  std::u16string LanguageName(LCID language) override { return language == 0x0407 ? u"German" : u"English"; }
  std::u16string FileVersion(HMODULE) override { return u"1.2.3.4"; }
};

struct VerdictCase {
  const char *name;
  double rate;
  LONG ko;
  std::string verdict;
};
class XmlVerdict : public ::testing::TestWithParam<VerdictCase> {};
// Both limits are inclusive: with 2 and 3 set here, a rate of 2.0 is still good and 3.0 still
// accepted.
TEST_P(XmlVerdict, UsesTheCommonBoundaries) {
  CFixedClock clock;
  CReportParam param(nullptr, nullptr, nullptr, nullptr, nullptr, &clock);
  param.levelGood = 2;
  param.levelAccept = 3;
  EXPECT_EQ(Narrow(param.GetVerdict(GetParam().rate, GetParam().ko)), GetParam().verdict);
}
// 2.05 lies just above the first limit, so rounding to one decimal before comparing could change
// its verdict. The last case has a perfect rate and is rejected all the same, because KO errors
// are looked at before the rate counts.
INSTANTIATE_TEST_SUITE_P(
    Rates, XmlVerdict,
    ::testing::Values(VerdictCase{"Below", 1.9, 0, "Good"}, VerdictCase{"AtGood", 2.0, 0, "Good"},
                      VerdictCase{"AboveGood", 2.05, 0, "Accepted"}, VerdictCase{"AtAccept", 3.0, 0, "Accepted"},
                      VerdictCase{"Above", 3.1, 0, "Rejected"}, VerdictCase{"KoWins", 0.0, 2, "Rejected due 2 KO errors"}),
    [](const ::testing::TestParamInfo<VerdictCase> &info) { return std::string(info.param.name); });

class XmlDocument : public ::testing::Test {
 protected:
  // Builds a tree in which the empty key leads to root, and root to three items. Terminology
  // reaches its two sub-items through a group level, so the report has to look below direct
  // children to find them.
  void SetUp() override {
    summary = new htest::CTreeSummary;
    auto &e = summary->entries;
    e[u""].children = {u"root"};
    e[u""].errorPoints = 30;
    e[u"root"].children = {u"terms", u"numbers", u"off"};
    // 20 and 5 are the two shares of the points; the report is expected to show their sum, 25.
    e[u"terms"] = htest::Entry{u"Terminology", u"", 3, 20, 5, -1, 0, 0, true, {u"t.group"}};
    e[u"t.group"] = htest::Entry{u"Term group", u"", 0, 0, 0, -1, 0, 0, true, {u"1.6.1.2", u"1.6.1.8"}};
    e[u"1.6.1.2"] = htest::Entry{u"", u"Missing term", 2, 20, 0, 10, 0, 0, true, {}};
    // This sub-item and "Off" are the inactive entries; their weight of -1 is written as "n.a.".
    e[u"1.6.1.8"] = htest::Entry{u"", u"Double space", 1, 0, 5, -1, 0, 0, false, {}};
    e[u"numbers"] = htest::Entry{u"", u"Numbers", 1, 10, 0, 25, 0, 0, true, {}};
    e[u"off"] = htest::Entry{u"", u"Off", 0, 0, 0, -1, 0, 0, false, {}};
    // The list has no rows, so the figures checked below for the items come from the summary.
    list = new htest::CRowList(std::vector<htest::Row>{});
  }
  void TearDown() override {
    list->Release();
    summary->Release();
  }
  // Writes the whole report as UTF-8, so the tests can search the bytes as an ordinary string.
  std::string Document(DWORD flags) {
    auto *stream = new htest::CMemoryStream;
    {
      CReportParam param(nullptr, nullptr, summary, nullptr, list, &clock);
      // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void. Flags
      // and levels are set after Prepare, so the values given here are the ones in force when
      // Write runs.
      EXPECT_EQ(param.Prepare(), S_OK);
      param.flags = flags;
      param.levelGood = 2;
      param.levelAccept = 3;
      CXmlOut out(stream, XMLFORMAT_UTF8);
      EXPECT_EQ(param.Write(out, false, false), S_OK);
    }
    std::string bytes = stream->bytes;
    stream->Release();
    return bytes;
  }
  // Cuts from the opening text through the first closing text after it. A missing opening gives an
  // empty string, so a later search in it fails the test; a missing close gives the rest of the
  // document.
  static std::string Element(const std::string &document, const std::string &open, const std::string &close) {
    size_t at = document.find(open);
    if (at == std::string::npos) return "";
    size_t end = document.find(close, at);
    return document.substr(at, end == std::string::npos ? std::string::npos : end + close.size() - at);
  }
  CFixedClock clock;
  htest::CTreeSummary *summary = nullptr;
  htest::CRowList *list = nullptr;
};

TEST_F(XmlDocument, QualityItemsSubItemsAndWeights) {
  // Every flag is on, the workflow switch and the inactive items among them.
  std::string d = Document(0xFFFFFFFF);
  EXPECT_NE(d.find("<quorvixreport type=\"translate\" version=\"3.0\" status=\"qualified\" corvale=\"false\">"),
            std::string::npos);
  // The line break and indent in the search text tie it to the start of a quality item, not to
  // some other element with the same name.
  std::string terms = Element(d, "<qualityitem>\r\n      <name>Terminology", "</qualityitem>");
  EXPECT_NE(terms.find("<error_points>25</error_points>"), std::string::npos);
  EXPECT_NE(terms.find("<subitem_internal_name>Missing term</subitem_internal_name>"), std::string::npos);
  EXPECT_NE(terms.find("<error_weight>10</error_weight>"), std::string::npos);
  EXPECT_NE(terms.find("<error_weight>n.a.</error_weight>"), std::string::npos);  // the inactive sub-item
  std::string numbers = Element(d, "<name>Numbers</name>", "</qualityitem>");
  EXPECT_NE(numbers.find("<error_weight>25</error_weight>"), std::string::npos);
  // A count of zero is still written out.
  EXPECT_NE(numbers.find("<xu_match>0</xu_match>"), std::string::npos);
  std::string off = Element(d, "<name>Off</name>", "</qualityitem>");
  EXPECT_NE(off.find("<error_weight>n.a.</error_weight>"), std::string::npos);
  // C2 A0 is the UTF-8 form of the no-break space.
  EXPECT_NE(d.find("<name>Error\xC2\xA0rate</name>"), std::string::npos);
  EXPECT_NE(d.find("<value>30.0\xC2\xA0%</value>"), std::string::npos);  // 30 points, 100 words
  EXPECT_NE(d.find("<without_xu>"), std::string::npos);
  // The closing tag is 16 characters long and must be the very end, with no line break after it.
  EXPECT_EQ(d.substr(d.size() - 16), "</quorvixreport>");
}

TEST_F(XmlDocument, WithoutTheWorkflowSwitchAndWithHiddenInactiveItems) {
  // Clears two bits and leaves the rest on, so whatever is missing below is due to these two
  // switches.
  std::string d = Document(0xFFFFFFFF & ~DWORD(RF_LUMORA | RF_SHOWINACTIVE));
  EXPECT_NE(d.find("<quorvixreport version=\"3.0\">"), std::string::npos);
  EXPECT_EQ(d.find("<task>"), std::string::npos);
  // Bare words without brackets catch an opening tag, a closing tag or a longer name alike.
  EXPECT_EQ(d.find("no_match"), std::string::npos);
  EXPECT_EQ(d.find("without_xu"), std::string::npos);
  EXPECT_EQ(d.find("<name>Off</name>"), std::string::npos);
  EXPECT_EQ(d.find("Double space"), std::string::npos);
  EXPECT_NE(d.find("<errorname>Off</errorname>"), std::string::npos);  // the lists keep every item
  EXPECT_NE(d.find("<warningname>Off</warningname>"), std::string::npos);
  EXPECT_NE(d.find("<numberOfFiles>0</numberOfFiles>"), std::string::npos);
  // The fixed clock's time, cut to minutes: the 9 seconds do not show.
  EXPECT_NE(d.find("<date>2024-01-31 12:05</date>"), std::string::npos);
}

TEST(XmlStateFilter, ShowIsErrorOffDropsErrorsAndPotentialOnes) {
  htest::CSettings settings;
  // One setting at 0 has to take out two states, as the expected string shows.
  settings.values[ReportKey::ShowIsError] = 0;
  DWORD mask = ReportStateMask(&settings);
  std::vector<htest::Row> rows(5);
  LONG states[] = {0, 1, 2, 3, 6};
  for (int i = 0; i < 5; ++i) rows[i].state = states[i];
  auto *list = new htest::CRowList(rows);
  auto *filtered = new iEListFiltered(list, mask);
  std::string passed;
  for (ULONG i = 0; i < 5; ++i) {
    // Zeroed and sized anew for every row, so nothing is carried over from the row before.
    ERROR_INFO info{};
    info.size = sizeof(info);
    HRESULT hr = filtered->GetError(i, &info);
    passed += hr == S_OK ? "1" : "0";
    // A filtered row keeps its index and answers S_FALSE with no flags, so callers can go on
    // counting.
    if (hr == S_FALSE) {
      EXPECT_EQ(info.flags, 0u);
    }
  }
  // In the order of states: 0, 2 and 3 pass, 1 and 6 are held back.
  EXPECT_EQ(passed, "10110");
  filtered->Release();
  list->Release();
}

}  // namespace
