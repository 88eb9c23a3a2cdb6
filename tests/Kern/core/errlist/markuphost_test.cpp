// The markup host: findings by document, segment and occurrence with and without the look-up
// index, the two lock pairs, what the source and target questions fill, suggestions, colours,
// and the editor's site told about the chosen finding.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "listfixture.h"
#include "objects/guid.h"
#include "support/test_names.h"
#include "testfilter.h"
#include "viewhost.h"

using namespace errtest;

namespace {

// Asks the list about findings the way a bilingual editor does. SetUp fills the list with five
// findings and takes both markup interfaces from the same report object. A key of document,
// segment and occurrence names a finding; occurrences count from 0 in list order, across separate
// runs of the same document. Questions go through markup, while lookup brackets them with an index
// that must not change the answers. A site set on markup is told which finding is current, as such
// a key.
class MarkupTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    host = new CViewHost;
    // Takes the place of the profile that the base fixture set as host, as these tests need
    // editor, colours and suggestions from it.
    list->SetHost(static_cast<IFrameHost *>(host));
    check = new CTestCheck;
    filter = new CTestFilter;
    filter->segments = {{u"a", u"x"}, {u"b", u"y"}, {u"c", u"z"}};
    // "/one.xlf" is begun twice with an unnamed document in between, so its findings in segment 2
    // are entries 0, 2 and 4 and not neighbours.
    report->BeginFile(u"/one.xlf", nullptr, filter->Unknown());
    list->SetFileLanguages(1033, 1031);
    Add(2, u"first", 1);   // entry 0
    Add(1, u"other", 2);   // entry 1
    Add(2, u"second", 3);  // entry 2
    report->BeginFile(u"", nullptr, filter->Unknown());
    Add(2, u"no file", 4);  // entry 3
    report->BeginFile(u"/one.xlf", nullptr, filter->Unknown());
    Add(2, u"third", 5);  // entry 4
    list->Commit();
    ASSERT_EQ(report->QueryInterface(IID_IBilingualMarkupHost, reinterpret_cast<void **>(&markup)), S_OK);
    ASSERT_EQ(report->QueryInterface(IID_IBilingualMarkupHost2, reinterpret_cast<void **>(&lookup)), S_OK);
  }
  void TearDown() override {
    // The site and both interfaces go first, then the list is emptied and parted from its host.
    // After that, host, check and filter can be released without the list still using them.
    markup->SetSite(nullptr);
    markup->Release();
    lookup->Release();
    list->Clear(0);
    list->SetHost(nullptr);
    host->Release();
    check->Release();
    filter->Release();
    ListTest::TearDown();
  }
  // Hides the base fixture's Add. A different start for each finding makes the ranges tell them
  // apart: start 3 gives source 3 to 4 and target 13 to 14.
  void Add(int32_t segment, const WCHAR *message, int32_t start) {
    ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_SOURCERANGE | ERRINFO_TARGETRANGE | ERRINFO_ERRORTYPE |
                           ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_PLUGIN);
    info.segment = segment;
    info.sourceStart = start;
    info.sourceEnd = start + 1;
    info.targetStart = start + 10;
    info.targetEnd = start + 11;
    info.errorType = u"Type";
    info.message = message;
    info.value = u"val";
    info.plugIn = static_cast<IProcessSegments *>(check);
    ASSERT_EQ(report->AddError(&info), S_OK);
  }
  // The message of the finding a key names, "(none)" for none.
  std::u16string Message(const WCHAR *file, int32_t segment, int32_t occurrence) {
    MARKUP_KEY key{file, segment, occurrence};
    MARKUP_TARGET_INFO info{};
    info.flags = MARKUP_MESSAGE;
    HRESULT hr = markup->GetTargetInfo(&key, &info);
    // Any result but S_OK counts as no finding. The message is copied and not freed, since no
    // allocator was passed.
    return hr == S_OK ? std::u16string(info.message) : u"(none)";
  }

  CViewHost *host = nullptr;
  CTestCheck *check = nullptr;
  CTestFilter *filter = nullptr;
  IBilingualMarkupHost *markup = nullptr;
  IBilingualMarkupHost2 *lookup = nullptr;
};

struct OccurrenceCase {
  const char *name;
  const char16_t *file;
  int32_t segment;
  int32_t occurrence;
  const char16_t *message;
  // Lets GoogleTest print the case's name instead of the bytes of the struct.
  friend void PrintTo(const OccurrenceCase &c, std::ostream *os) { *os << c.name; }
};
class MarkupOccurrence : public MarkupTest, public ::testing::WithParamInterface<std::tuple<OccurrenceCase, bool>> {};
TEST_P(MarkupOccurrence, NamesTheSameFindingWithAndWithoutTheIndex) {
  const auto &[c, indexed] = GetParam();
  // Without the index the same question has to be answered by a search; both runs expect the same
  // message.
  if (indexed) {
    ASSERT_EQ(lookup->BeginLookup(), S_OK);
  }
  EXPECT_EQ(Message(c.file, c.segment, c.occurrence), c.message);
  if (indexed) lookup->EndLookup();
}
// Entries 0, 2 and 4 are occurrences 0, 1 and 2 of segment 2 in "/one.xlf"; entry 3 lies between
// them but belongs to the unnamed document and is not counted. A null name and an empty one both
// mean that document, and do not match the named one.
const OccurrenceCase kOccurrences[] = {
    {"FirstOfTheSegment", u"/one.xlf", 2, 0, u"first"},
    {"SecondInListOrder", u"/one.xlf", 2, 1, u"second"},
    {"ThirdAfterAnotherDocument", u"/one.xlf", 2, 2, u"third"},
    {"PastTheLast", u"/one.xlf", 2, 3, u"(none)"},
    {"OtherSegment", u"/one.xlf", 1, 0, u"other"},
    {"EmptyFileOnlyEmpty", u"", 2, 0, u"no file"},
    {"NullFileAsEmpty", nullptr, 2, 0, u"no file"},
    {"NoSuchSegment", u"/one.xlf", 0, 0, u"(none)"},
    {"NoSuchFile", u"/two.xlf", 2, 0, u"(none)"},
};
INSTANTIATE_TEST_SUITE_P(Cases, MarkupOccurrence,
                         ::testing::Combine(::testing::ValuesIn(kOccurrences), ::testing::Bool()),
                         [](const auto &info) {
                           // Each case runs twice, so the suffix is needed to keep the test names
                           // unique.
                           return qvtest::CaseName(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Indexed" : "_Scanned");
                         });

TEST_F(MarkupTest, TheTwoLockPairsKeepTheIndexUntilBothEnd) {
  const CListMarkupHost &part = list->MarkupHost();
  EXPECT_FALSE(part.HasIndex());
  lookup->BeginLookup();
  lookup->BeginLookup2();
  // Ends the first pair alone; the second still holds the index, and questions go on being
  // answered.
  EXPECT_EQ(lookup->EndLookup(), S_OK);
  EXPECT_TRUE(part.HasIndex());
  EXPECT_EQ(Message(u"/one.xlf", 2, 1), u"second");
  EXPECT_EQ(lookup->EndLookup2(), S_OK);
  EXPECT_FALSE(part.HasIndex());
  // The second pair also builds the index on its own, after it was dropped once.
  lookup->BeginLookup2();
  EXPECT_TRUE(part.HasIndex());
  lookup->EndLookup2();
  EXPECT_FALSE(part.HasIndex());
}

TEST_F(MarkupTest, SourceAndTargetQuestionsFillWhatIsAsked) {
  MARKUP_KEY key{u"/one.xlf", 2, 1};
  MARKUP_SOURCE_INFO source{};
  EXPECT_EQ(markup->GetSourceInfo(&key, &source), E_INVALIDARG);  // nothing wanted
  // The flags go both ways: they name what is wanted on entry and what was filled on return, so
  // they must be set again before each call.
  source.flags = MARKUP_RANGE | MARKUP_COLOR;
  ASSERT_EQ(markup->GetSourceInfo(&key, &source), S_OK);
  EXPECT_EQ(source.flags, MARKUP_RANGE);  // no colour configured
  // The key means "second", which was added with start 3; its target range below therefore starts
  // at 13.
  EXPECT_EQ(source.start, 3);
  EXPECT_EQ(source.end, 4);
  // A GUID in braces has 38 characters; the last place is for the closing zero.
  WCHAR clsid[39];
  GuidToString(CTestCheck::kClassId, clsid, 39);
  // The colour is kept under the class id of the check that reported the finding.
  host->colours[clsid] = 0x123456;
  source.flags = MARKUP_COLOR;
  ASSERT_EQ(markup->GetSourceInfo(&key, &source), S_OK);
  EXPECT_EQ(source.flags, MARKUP_COLOR);
  EXPECT_EQ(source.color, 0x123456u);

  MARKUP_TARGET_INFO target{};
  target.flags = MARKUP_RANGE | MARKUP_TYPE | MARKUP_MESSAGE | MARKUP_VALUE | MARKUP_STATE;
  // A value no finding has, so the 0 below must have been written. The findings were added without
  // a state.
  target.state = 99;
  ASSERT_EQ(markup->GetTargetInfo(&key, &target), S_OK);
  EXPECT_EQ(target.flags, MARKUP_RANGE | MARKUP_TYPE | MARKUP_MESSAGE | MARKUP_VALUE | MARKUP_STATE);
  EXPECT_EQ(target.start, 13);
  EXPECT_EQ(std::u16string(target.type), u"Type");
  EXPECT_EQ(std::u16string(target.value), u"val");
  EXPECT_EQ(target.state, 0);

  MARKUP_TARGET_INFO missing{};
  missing.flags = MARKUP_RANGE;
  // A marker to show that a question without a finding leaves the structure as it was, flags
  // included.
  missing.start = 77;
  MARKUP_KEY none{u"/one.xlf", 7, 0};
  EXPECT_EQ(markup->GetTargetInfo(&none, &missing), E_INVALIDARG);
  EXPECT_EQ(missing.start, 77);
  EXPECT_EQ(missing.flags, MARKUP_RANGE);
  EXPECT_EQ(markup->GetTargetInfo(nullptr, &missing), E_POINTER);
  EXPECT_EQ(markup->GetSourceInfo(&key, nullptr), E_POINTER);
  EXPECT_EQ(markup->Reserved1(), E_NOTIMPL);
}

TEST_F(MarkupTest, SuggestionsComeInOneBlockOnlyWithAnAllocator) {
  host->suggestions = {u"better", u"best"};
  MARKUP_KEY key{u"/one.xlf", 2, 0};
  MARKUP_TARGET_INFO info{};
  info.flags = MARKUP_SUGGESTIONS;
  info.count = 5;
  // Count and pointer start with wrong values, because the call has to reset both when it cannot
  // give suggestions.
  info.suggestions = reinterpret_cast<WCHAR **>(&info);
  EXPECT_EQ(markup->GetTargetInfo(&key, &info), S_FALSE);
  EXPECT_EQ(info.flags, 0u);
  EXPECT_EQ(info.count, 0u);
  EXPECT_EQ(info.suggestions, nullptr);

  info.flags = MARKUP_SUGGESTIONS;
  info.allocator = heap;
  ASSERT_EQ(markup->GetTargetInfo(&key, &info), S_OK);
  EXPECT_EQ(info.flags, MARKUP_SUGGESTIONS);
  ASSERT_EQ(info.count, 2u);
  EXPECT_EQ(std::u16string(info.suggestions[0]), u"better");
  EXPECT_EQ(std::u16string(info.suggestions[1]), u"best");
  // The one call frees the pointer array and the texts, which lie in the same block; freeing a
  // text by itself would be wrong.
  heap->Free(info.suggestions);

  host->suggestions.clear();
  info.flags = MARKUP_SUGGESTIONS;
  ASSERT_EQ(markup->GetTargetInfo(&key, &info), S_OK);  // reported filled whatever the number
  EXPECT_EQ(info.count, 0u);
  EXPECT_EQ(info.suggestions, nullptr);
}

TEST_F(MarkupTest, TheSiteLearnsTheChosenFinding) {
  auto *site = new CTestSite;
  // Made before the site exists: SetSite must tell the current finding at once, which is the first
  // text expected below.
  list->SetSelection(2, 1);
  EXPECT_EQ(markup->SetSite(static_cast<IBilingualMarkupSite *>(site)), S_OK);
  LONG one = 4;
  list->ShowSelectedEntries(&one, 1);
  LONG none = 3;
  list->ShowSelectedEntries(&none, 1);
  // Entry 2 is occurrence 1, entry 4 is occurrence 2, and entry 3 is the first finding in the
  // document without a name.
  EXPECT_EQ(site->told, (std::vector<std::u16string>{u"/one.xlf:2:1", u"/one.xlf:2:2", u":2:0"}));
  markup->SetSite(nullptr);  // let go: nothing more is told
  list->ShowSelectedEntries(&one, 1);
  EXPECT_EQ(site->told.size(), 3u);
  site->Release();
}

// "EditError" opens a finding in the bilingual editor when the profile asks for it and the
// editor can open the document; the editor's site then learns the finding.
struct EditorCase {
  const char *name;
  DWORD action;  // profile value 11
  bool editorOpens;
  std::vector<int> shown;
  bool told;
};
// Actions 1 and 2 are the two ways to show the editor; 0 and 3 leave it closed. In the third case
// the editor is asked but declines, so nothing is shown or told.
const EditorCase kEditorCases[] = {
    {"OwnWindow", 1, true, {1}, true},
    {"TabOfTheMainWindow", 2, true, {2}, true},
    {"EditorCannotOpenTheDocument", 1, false, {}, false},
    {"ProfileAsksForTheResultPage", 0, true, {}, false},
    {"UnknownActionIsTheResultPage", 3, true, {}, false},
};
class EditorPath : public MarkupTest, public ::testing::WithParamInterface<EditorCase> {};
TEST_P(EditorPath, ShowsTheEditorWhenAskedAndAble) {
  const EditorCase &c = GetParam();
  host->values[QVPROF_ENUMEDITOR] = c.action;
  host->editorOpens = c.editorOpens;
  auto *site = new CTestSite;
  ASSERT_EQ(markup->SetSite(static_cast<IBilingualMarkupSite *>(site)), S_OK);
  site->told.clear();  // what the site learns when it is set
  IDispatch *me = nullptr;
  ASSERT_EQ(report->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&me)), S_OK);
  // Invoke takes its arguments last one first, so args[0] is the second parameter, the entry
  // number.
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[1].vt = VT_I4;  // the owner window comes first
  args[0].vt = VT_I4;
  args[0].lVal = 4;  // the third finding of segment 2
  DISPPARAMS params{args, nullptr, 2, 0};
  LPOLESTR name[] = {const_cast<LPOLESTR>(u"EditError")};
  DISPID id = DISPID_UNKNOWN;
  // Finds the method by its name, as a script would, so the test does not depend on its number.
  ASSERT_EQ(me->GetIDsOfNames(IID_NULL, name, 1, 0, &id), S_OK);
  EXPECT_EQ(me->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  me->Release();
  EXPECT_EQ(host->editorShown, c.shown);
  const bool asked = c.action == 1 || c.action == 2;
  // The host is asked about the document even when it then cannot open it; for other actions it is
  // not asked.
  EXPECT_EQ(host->editorAsked, asked ? std::vector<std::u16string>{u"/one.xlf"} : std::vector<std::u16string>{});
  // Entry 4 is occurrence 2 of segment 2, and the site gets it once.
  EXPECT_EQ(site->told, c.told ? std::vector<std::u16string>{u"/one.xlf:2:2"} : std::vector<std::u16string>{});
  markup->SetSite(nullptr);
  site->Release();
}
INSTANTIATE_TEST_SUITE_P(Cases, EditorPath, ::testing::ValuesIn(kEditorCases), qvtest::ByName);

}  // namespace
