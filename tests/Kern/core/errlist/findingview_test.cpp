// The segment views of findings: the segment set (sorting, differences, neighbours, classes),
// the page of one finding byte for byte, the group and several findings, the RTF form, the
// document opened once per segment, and the segment of an entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <win32/win32.h>
#include "application.h"
#include "listfixture.h"
#include "segarray.h"
#include "support/test_names.h"
#include "testfilter.h"
#include "viewhost.h"

using namespace errtest;

// Drives an error list with a recording host and compares what reaches the source and target
// displays. Find reports a finding, Show commits the list and selects one entry, and the tests
// then read the page, style sheet and call log from the host. Findings must be committed before an
// entry can be shown or read. The SegmentSet tests leave the list out and feed CSegmentArray with
// records made by hand, checking its order, differences and character classes.
void BindCoreTexts();

namespace {

// The style sheet the pages should carry, one array element per line, with two markers that
// ExpectedStyle fills in. The comparison is byte for byte, so even the double spaces count.
constexpr const char *kStyleLines[] = {
    "html { background-color:white; border-width:1px; border-style:solid; border-color:#e0e0e0; min-height:99%; }",
    "body { font-family:'@FACE@'; font-size:@SIZE@pt; margin:0px; padding:4pt; }",
    "p { font-size:100%; }",
    "p.segment { background-color:white; margin:0pt; margin-bottom:2pt; padding:4pt; border-style:solid; "
    "border-color:#e0e0e0;  border-width:0px; border-bottom-width:1px; word-wrap: break-word; }",
    "p.active, p.active.empty { background-color:ANTIQUEWHITE; }",
    "p.empty { background-color:rgb(234,234,234); }",
    ".UT    { font-family:'Consolas'; color:lightgrey; display:inline; font-size:80%; }",
    ".mark { text-decoration:underline; }",
    ".error { background-color:crimson; color:white; }",
    ".diff { border-bottom-style:dotted; border-bottom-color:red;  border-bottom-width:2px; }",
};

std::string ExpectedStyle(const std::string &face, int points) {
  std::string out;
  for (const char *line : kStyleLines) {
    // The line break goes between lines only; there is none after the last.
    if (!out.empty()) out += "\r\n";
    out += line;
  }
  // 6 is the length of either marker. Each occurs once, and replace would throw if find came back
  // empty-handed.
  out.replace(out.find("@FACE@"), 6, face);
  out.replace(out.find("@SIZE@"), 6, std::to_string(points));
  return out;
}

// Converts with the screen's own resolution, so the expected size holds on any display setting. At
// 96 dpi, 16 pixels are 12 points, and 13 pixels are 9.75, which MulDiv rounds to 10.
int ScreenPoints(int pixels) {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return MulDiv(pixels, 72, dpi);
}

class ViewTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    BindCoreTexts();
    host = new CViewHost;
    list->SetHost(static_cast<IFrameHost *>(host));
    check = new CTestCheck;
    filter = new CTestFilter;
    // Segment 0 has a placeholder and no translation; segments 1 and 2 differ in a single source
    // letter, which the tests of differences rely on.
    filter->segments = {{u"Say {1} now", u""}, {u"one two", u"eins zwei"}, {u"one too", u"eins zwo"}};
    // Findings reported from here on belong to this document unless they name a file of their own,
    // and their segment texts come from this filter.
    report->BeginFile(u"/doc.xlf", nullptr, filter->Unknown());
    list->SetFileLanguages(1033, 1031);
  }
  void TearDown() override {
    // The list is emptied and loses its host first, because findings carry the check and the list
    // holds the host; only then are the test's own references released.
    list->Clear(0);
    list->SetHost(nullptr);
    host->Release();
    check->Release();
    filter->Release();
    ListTest::TearDown();
  }
  // A finding of the test check with its ranges.
  void Find(int32_t segment, int32_t sourceStart, int32_t sourceEnd, int32_t targetStart = 0, int32_t targetEnd = 0,
            int32_t group = -1, const WCHAR *file = nullptr) {
    // The flags tell which fields of the record count, so each field set below needs its flag here
    // or next to its assignment.
    ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_SOURCERANGE | ERRINFO_TARGETRANGE | ERRINFO_ERRORTYPE |
                           ERRINFO_MESSAGE | ERRINFO_PLUGIN);
    info.segment = segment;
    info.sourceStart = sourceStart;
    info.sourceEnd = sourceEnd;
    info.targetStart = targetStart;
    info.targetEnd = targetEnd;
    info.errorType = u"Type";
    info.message = u"m";
    info.plugIn = static_cast<IProcessSegments *>(check);
    // The comma ties both assignments to the condition. A group of -1 leaves flag and field unset,
    // so the finding belongs to no group.
    if (group != -1) info.flags |= ERRINFO_GROUP, info.errorGroup = group;
    if (file) info.flags |= ERRINFO_SOURCEFILE, info.sourceFile = file;
    ASSERT_EQ(report->AddError(&info), S_OK);
  }
  void Show(LONG entry) {
    // Entry numbers refer to the committed list, so this has to come before the selection.
    list->Commit();
    list->ShowSelectedEntries(&entry, 1);
  }

  CViewHost *host = nullptr;
  CTestCheck *check = nullptr;
  CTestFilter *filter = nullptr;
};

TEST_F(ViewTest, OneFindingWritesItsPagesByteForByte) {
  // Range ends are exclusive: 8 to 11 in "Say {1} now" covers the three letters of "now".
  Find(0, 8, 11);
  host->sourceMarks = {{0, 0, 3}, {1, 4, 2}};  // the second is not shown (flags not 0)
  Show(0);
  EXPECT_EQ(host->source->log, "[begin][style][body][bytes][/body][end]");
  EXPECT_EQ(host->source->style, ExpectedStyle("Test Face", ScreenPoints(16)));
  EXPECT_EQ(host->source->body,
            "<P class=\"segment active\"><span class=\"mark\">Say</span>&ensp;<span class=\"UT\">{1}</span>&ensp;"
            "<span class=\"error\">now</span></P>\r\n\r\n");
  // Segment 0 has no translation, so the target page shows a non-breaking space in a paragraph
  // with the extra class "empty".
  EXPECT_EQ(host->target->body, "<P class=\"segment empty active\">&nbsp;</P>\r\n\r\n");
  EXPECT_EQ(host->rechecks, 1);
  EXPECT_EQ(host->recheckSegments, std::vector<int>{0});
}

// The application's own re-check behind the view: the reporting check's marks reach the page.
TEST_F(ViewTest, TheApplicationsRecheckPutsTheChecksMarksOnThePage) {
  // With a real application behind the host, the marks must come from the check that reported the
  // finding, so they are set on the check here and not on the host.
  ASSERT_EQ(CreateApplication(nullptr, IID_IApplicationSelf, reinterpret_cast<void **>(&host->application)), S_OK);
  host->resolver = static_cast<IResolveLanguage *>(new CTestResolver(host->language));
  check->sourceMarks = {{0, 0, 3}, {1, 4, 2}};
  Find(0, 8, 11);
  Show(0);
  EXPECT_EQ(host->source->body,
            "<P class=\"segment active\"><span class=\"mark\">Say</span>&ensp;<span class=\"UT\">{1}</span>&ensp;"
            "<span class=\"error\">now</span></P>\r\n\r\n");
  EXPECT_EQ(host->source->style, ExpectedStyle("Test Face", ScreenPoints(16)));
  EXPECT_EQ(check->checkedSegments, std::vector<uint32_t>{0});
  EXPECT_EQ(host->rechecks, 0);  // not the stand-in's
}

TEST_F(ViewTest, BlanksAsCirclesAndHiddenUntranslatables) {
  // Together these option bits make the blank a circle and the untranslatable style display:none
  // instead of display:inline.
  host->values[QVPROF_APPOPTIONS] = 0x10 | 0x4000;
  // Start and end are equal, so the page has no error span.
  Find(1, 0, 0);
  host->recheckFails = true;  // no marks: the page is written all the same
  Show(0);
  EXPECT_EQ(host->source->body, "<P class=\"segment active\">one&#x25cf;two</P>\r\n\r\n");
  EXPECT_NE(host->source->style.find("display:none"), std::string::npos);
  EXPECT_EQ(host->source->style.find("display:inline"), std::string::npos);
}

TEST_F(ViewTest, TheFaceNameIsWrittenAsAnEscapedCssString) {
  host->language->face = u"A'B<\\C\u00e9\"";
  Find(1, 0, 3);
  Show(0);
  // Each special character becomes a backslash, its hexadecimal code and a blank. The blank ends
  // the code: without it the B after \27 would be read as one more hexadecimal digit.
  EXPECT_NE(host->source->style.find("font-family:'A\\27 B\\3c \\5c C\\e9 \\22 ';"), std::string::npos)
      << host->source->style;
}

TEST_F(ViewTest, WithoutLanguageFontsTheDefaultFontAndNoClasses) {
  host->languages = false;
  Find(0, 8, 11);
  Show(0);
  // The fallback is Arial at 13 pixels, which is 10 points at 96 dpi, in place of the language's
  // own face and 16 pixels.
  EXPECT_EQ(host->source->style, ExpectedStyle("Arial", ScreenPoints(13)));
  // No language objects: no classes, so no untranslatable run.
  EXPECT_EQ(host->source->body.find("UT"), std::string::npos);
  EXPECT_NE(host->source->body.find("<span class=\"error\">now</span>"), std::string::npos);
}

TEST_F(ViewTest, TwoFindingsOfOneSegmentOpenTheDocumentOnce) {
  Find(1, 0, 3);
  Find(1, 4, 7);
  list->Commit();
  LONG first = 0, second = 1;
  list->ShowSelectedEntries(&first, 1);
  list->ShowSelectedEntries(&second, 1);
  // The second view needs the same segment with another range, so the document opened for the
  // first one has to serve again.
  EXPECT_EQ(filter->opens, 1);
  EXPECT_NE(host->source->body.find("one&ensp;<span class=\"error\">two</span>"), std::string::npos);
}

TEST_F(ViewTest, NeighboursWithOption0x200AndNoDifferences) {
  host->values[QVPROF_APPOPTIONS] = 0x200;
  // The finding is in segment 2, so its possible neighbours are 1 and 3.
  Find(2, 0, 3);
  Show(0);
  // Segment 3 does not exist: only segment 1 joins.
  EXPECT_EQ(host->source->body,
            "<P class=\"segment\">one&ensp;two</P>\r\n\r\n<P class=\"segment active\"><span class=\"error\">one</span>"
            "&ensp;too</P>\r\n\r\n");
  // Neighbours are there for context only: "two" and "too" differ, but the language object is
  // never asked to compare them.
  EXPECT_EQ(host->language->compares, 0);
}

TEST_F(ViewTest, TheGroupAddsItsOtherSegmentsWithDottedDifferences) {
  // This finding is entry 0 and thus the active one, although the page puts segment 1 before it:
  // paragraphs follow segment numbers, not the order of reporting.
  Find(2, 0, 3, 0, 0, 7);
  Find(1, 0, 3, 0, 0, 7);
  Find(2, 4, 7, 0, 0, 7);  // same segment and document as the shown one: no further item
  Find(0, 0, 3);           // not in the group
  Show(0);
  // The sources part at offset 5, "w" against "o", and each side gets its own letter dotted. In
  // the targets, "eins zwei" and "eins zwo" share everything up to "zw", which leaves "ei" to be
  // marked.
  EXPECT_EQ(host->source->body,
            "<P class=\"segment\">one&ensp;t<span class=\"diff\">w</span>o</P>\r\n\r\n"
            "<P class=\"segment active\"><span class=\"error\">one</span>&ensp;t<span class=\"diff\">o</span>o</P>"
            "\r\n\r\n");
  EXPECT_NE(host->target->body.find("eins&ensp;zw<span class=\"diff\">ei</span>"), std::string::npos)
      << host->target->body;
}

TEST_F(ViewTest, SeveralFindingsShowOneSegmentEachNoneActive) {
  Find(1, 0, 3);
  Find(1, 4, 7);
  list->Commit();
  LONG both[] = {0, 1};
  list->ShowSelectedEntries(both, 2);
  // No paths are carried: the same segment twice.
  EXPECT_EQ(host->source->body, "<P class=\"segment\">one&ensp;two</P>\r\n\r\n<P class=\"segment\">one&ensp;two</P>\r\n\r\n");
  // An empty selection clears both displays with a plain SetText instead of writing a page.
  list->ShowSelectedEntries(nullptr, 0);
  // 9 is the length of "[settext]", so this looks at the last call only.
  EXPECT_EQ(host->source->log.substr(host->source->log.size() - 9), "[settext]");
  EXPECT_EQ(host->target->text, u"");
}

TEST_F(ViewTest, DisplaysWithoutPagesGetRtf) {
  // Once the displays offer no page interface, the same content has to arrive as RTF.
  host->source->pages = host->target->pages = false;
  Find(0, 8, 11);
  Show(0);
  EXPECT_EQ(host->source->log, "[rtf]");
  EXPECT_NE(host->source->rtf.find("now"), std::string::npos);
  EXPECT_NE(host->source->rtf.find("\\highlight"), std::string::npos);
  // A failed RTF falls back to the plain text.
  host->target->rtfFails = true;
  Show(0);
  // The target of segment 0 is empty, so its plain text is too; the log below is what shows that
  // SetText followed the failed RTF.
  EXPECT_EQ(host->target->text, u"");
  EXPECT_NE(host->target->log.find("[rtf][settext]"), std::string::npos);
}

TEST_F(ViewTest, WithOption0x200TheMainWindowsDisplayTakesTheRtfAndItsLength) {
  host->values[QVPROF_APPOPTIONS] = 0x200;
  host->source->pages = false;
  host->source->displayEx = true;
  // "Say {1} now" has 11 characters, the length expected in the display's log.
  Find(0, 8, 11);
  Show(0);
  // The first segment of the set, the finding's own here (segment 1 joined after it).
  EXPECT_EQ(host->source->log, "[highlight 0 11]");
}

TEST_F(ViewTest, AFindingWithoutItsDocumentIsShownFromItself) {
  Find(9, 0, 3);  // the filter has no segment 9
  Show(0);
  // With no text to be had, the finding still gets its active paragraph, marked empty. There is
  // nothing to check again either, hence no re-check.
  EXPECT_EQ(host->source->body, "<P class=\"segment empty active\">&nbsp;</P>\r\n\r\n");
  EXPECT_EQ(host->rechecks, 0);
}

TEST_F(ViewTest, TheSegmentOfAnEntry) {
  Find(1, 0, 3);
  list->Commit();
  SEGMENT_DATA data{};
  // The size field has to be filled in by the caller. 80 is refused with E_FAIL, while
  // sizeof(data) is accepted further down.
  data.size = 80;
  EXPECT_EQ(list->GetEntrySegment(0, &data, heap), E_FAIL);
  data.size = sizeof(data);
  // Only entry 0 exists, so 1 is just past the end.
  EXPECT_EQ(list->GetEntrySegment(1, &data, heap), E_FAIL);
  EXPECT_EQ(list->GetEntrySegment(0, nullptr, heap), E_POINTER);
  ASSERT_EQ(list->GetEntrySegment(0, &data, heap), S_OK);
  EXPECT_EQ(data.index, 1u);
  EXPECT_EQ(std::u16string(data.source), u"one two");
  EXPECT_EQ(std::u16string(data.target), u"eins zwei");
  // Lengths leave out the terminating zero: "one two" is 7 and "eins zwei" is 9.
  EXPECT_EQ(data.sourceLength, 7u);
  EXPECT_EQ(data.targetLength, 9u);
  EXPECT_EQ(data.sourceLcid, 1033u);
  EXPECT_EQ(data.targetLcid, 1031u);
  ASSERT_NE(data.filter, nullptr);
  // The texts and classes were allocated on the heap passed in and now belong to the caller, who
  // also has to release the filter. The class arrays can be null, hence the checks.
  heap->Free(const_cast<WCHAR *>(data.source));
  heap->Free(const_cast<WCHAR *>(data.target));
  if (data.sourceClasses) heap->Free(const_cast<DWORD *>(data.sourceClasses));
  if (data.targetClasses) heap->Free(const_cast<DWORD *>(data.targetClasses));
  data.filter->Release();
}

// ---- the segment set on its own ----

class SegmentSet : public ::testing::Test {
 protected:
  // Each test's set is a local variable and already gone here, so nothing uses the language object
  // or the heap any more.
  void TearDown() override {
    language->Release();
    heap->Release();
  }
  // The record only points at the texts and classes, so these have to stay alive for as long as
  // the record is used.
  static SEGMENT_DATA Record(uint32_t index, const WCHAR *source, const WCHAR *target,
                             const DWORD *sourceClasses = nullptr) {
    SEGMENT_DATA d{};
    d.size = sizeof(d);
    d.index = index;
    d.source = source;
    d.sourceLength = static_cast<uint32_t>(std::char_traits<char16_t>::length(source));
    d.target = target;
    d.targetLength = static_cast<uint32_t>(std::char_traits<char16_t>::length(target));
    d.sourceClasses = sourceClasses;
    return d;
  }
  static ERROR_INFO WithPath(const WCHAR *path) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_SOURCEFILE;
    info.sourceFile = path;
    return info;
  }
  iMallocHeap *heap = new iMallocHeap;
  CTestLanguage *language = new CTestLanguage;
};

TEST_F(SegmentSet, SortsBySegmentThenPathAndSkipsWhatItHolds) {
  CSegmentArray set(heap);
  SEGMENT_DATA a = Record(1, u"b", u"b"), b = Record(1, u"a", u"a"), c = Record(0, u"c", u"c");
  ERROR_INFO pb = WithPath(u"/b"), pa = WithPath(u"/a");
  set.AddSegment(&a, &pb);
  set.AddSegment(&b, &pa);
  set.AddSegment(&c, nullptr);
  // Same segment and same path as an item already in the set, so it adds nothing; neither does the
  // null record after it. That leaves three items out of five calls.
  set.AddSegment(&a, &pb);  // held already
  set.AddSegment(nullptr, &pb);
  ASSERT_EQ(set.Sort(), 3u);
  // The segment number decides first, so segment 0 leads although it was added last and has no
  // path. The two items of segment 1 are then ordered by path.
  EXPECT_EQ(set.Item(0)->segment, 0);
  EXPECT_EQ(std::u16string(set.Item(1)->file), u"/a");
  EXPECT_EQ(std::u16string(set.Item(2)->file), u"/b");
  // An index past the end gives null.
  EXPECT_EQ(set.Item(3), nullptr);
  EXPECT_FALSE(set.Flags() & CSegmentArray::kNotSorted);
}

TEST_F(SegmentSet, DifferenceRunsThroughTheLanguageObject) {
  CSegmentArray set(heap);
  set.SetLanguages(language, language);
  SEGMENT_DATA a = Record(0, u"abc", u"same"), b = Record(1, u"abd", u"same");
  set.AddSegment(&a, nullptr);
  set.AddSegment(&b, nullptr);
  // The differences are read only after sorting, since each item is compared with another one of
  // the set.
  set.Sort();
  const CSegmentArray::SIDE &first = set.Item(0)->source;
  ASSERT_EQ(first.deltaCount, 1u);
  // "abc" and "abd" share two letters, so the run starts at 2 and is 1 long. The equal targets
  // have no run at all.
  EXPECT_EQ(set.Delta(first.deltaStart)->start, 2);
  EXPECT_EQ(set.Delta(first.deltaStart)->length, 1);
  EXPECT_EQ(set.Delta(first.deltaStart)->kind, 2);
  EXPECT_EQ(set.Item(0)->target.deltaCount, 0u);
}

struct ClassCase {
  const char *name;
  std::vector<DWORD> given;  // empty: none
  std::vector<DWORD> expected;
  // Makes a failing case print its name instead of its raw bytes.
  friend void PrintTo(const ClassCase &c, std::ostream *os) { *os << c.name; }
};
class SegmentClasses : public SegmentSet, public ::testing::WithParamInterface<ClassCase> {};
TEST_P(SegmentClasses, AreMadeKeptOrMerged) {
  CSegmentArray set(heap);
  set.SetLanguages(language, language);
  const ClassCase &c = GetParam();
  // An empty vector's data() need not be null, so the case with no classes passes null explicitly.
  SEGMENT_DATA d = Record(0, u"a{b}", u"x", c.given.empty() ? nullptr : c.given.data());
  set.AddSegment(&d, nullptr);
  const CSegmentArray::SIDE &side = set.Item(0)->source;
  ASSERT_NE(side.classes, nullptr);
  // One class value per character of "a{b}", hence four.
  EXPECT_EQ(std::vector<DWORD>(side.classes, side.classes + 4), c.expected);
}
// Classifying "a{b}" gives 0x4, 0x20000, 0x20004, 0x20000. If the given array holds nothing but
// 0x20000 marks, these are merged into the new classes, so the first character becomes 0x4 |
// 0x20000 = 0x20004. All zeros count as nothing given, and any other value makes the set copy the
// array unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentClasses,
    ::testing::Values(ClassCase{"NoneGivenClassified", {}, {0x4, 0x20000, 0x20004, 0x20000}},
                      ClassCase{"OnlyUntranslatableMarksKeptOnNewClasses",
                                {0x20000, 0, 0, 0},
                                {0x20004, 0x20000, 0x20004, 0x20000}},
                      ClassCase{"AllZeroClassified", {0, 0, 0, 0}, {0x4, 0x20000, 0x20004, 0x20000}},
                      ClassCase{"OtherValuesCopied", {0x8, 0, 0x1, 0}, {0x8, 0, 0x1, 0}}),
    [](const auto &info) { return qvtest::CaseName(info.param.name); });

}  // namespace
