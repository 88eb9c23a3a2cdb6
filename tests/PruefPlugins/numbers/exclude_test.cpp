// The exclusion list validators: plain and expression entries found and evaluated, the
// entries of another list injected and taken back, and the list in the settings.
#include <gtest/gtest.h>

#include <fstream>
#include <win32/listview.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include "exclude.h"
#include "plugin.h"
#include "support.h"
#include "support/test_env.h"

using namespace numtest;
using qvtest::Ptr;

namespace {

// One find as the table tests compare it. The initial values mean nothing was found, so a case
// that expects no match lists -1, 0, 0, -1. An entry of -1 beside a valid start means the find was
// evaluated to something other than NK_PAIR, as with an expression that matches by content.
struct CFound {
  int start = -1, length = 0, kind = 0, entry = -1;
};

// The first find of the validator in the text: by scanning when it scans, else at every
// position; evaluated.
// The class words of the text by the language (the expressions need them).
std::vector<DWORD> WordsOf(IParseTable *language, const std::u16string &text) {
  // The two spare words keep the buffer non-empty even for an empty text. ClassifyText gets a
  // pointer to this storage, not the null pointer that asks for an allocation elsewhere, because
  // the vector itself is what goes back to the caller.
  std::vector<DWORD> words(text.size() + 2);
  DWORD *out = words.data();
  ULONG count = 0;
  auto *heap = new iMallocHeap;
  language->ClassifyText(text.c_str(), static_cast<int>(text.size()), heap, &out, &count);
  heap->Release();
  return words;
}

// Scanning goes first and a hit there ends the search, so the result is not always the leftmost
// match. In "ISO 9001 and AB-12" with a plain and an expression entry, the scan gives the
// expression at 13 although the plain entry stands at 0.
CFound FindIn(iNVexclude *v, const std::u16string &text, IParseTable *language) {
  CFound out;
  // Kept in a named local because the clip and the span take its data pointer; it has to live
  // until Evaluate has returned.
  std::vector<DWORD> words = WordsOf(language, text);
  CLIP_NUMBER clip;
  clip.text = text.c_str();
  clip.classes = words.data();
  clip.length = static_cast<int>(text.size());
  bool found = false;
  if (v->BeginScan() == S_OK) found = v->FindNext(&clip) == S_OK;
  // Runs when the validator does not scan, and also when its scan found nothing. For "Certified to
  // ISO 9001 now" the positions 0 to 12 fail and 13 gives the match of length 8.
  for (int p = 0; !found && p < clip.length; ++p) {
    clip.position = p;
    // Passed by address, so it is set to 1 afresh for each position.
    unsigned readings = 1;
    found = v->ParseAt(&clip, 0, &readings) == S_OK;
  }
  if (!found) return out;
  // The range is stored before the evaluation: if Evaluate fails, the caller still sees where the
  // match was, with kind 0 and entry -1.
  out.start = clip.match.start;
  out.length = clip.match.length;
  NUMBER_SPAN span;
  span.text = clip.text;
  span.classes = clip.classes;
  span.length = clip.length;
  span.match = clip.match;
  _RESULT_NUMBER result;
  if (v->Evaluate(&span, &result, nullptr) == S_OK) {
    out.kind = result.value.kind;
    // tv.second is read as the index of the entry only for NK_PAIR; for another kind it is not
    // consulted and -1 is given.
    out.entry = result.value.kind == NK_PAIR ? result.value.tv.second : -1;
  }
  return out;
}

// Each case gets a validator holding a single entry, so a pairing find must name entry 0. With
// kContent the same expression on the same text gives NK_TEXT and no entry, because the matched
// text then decides the comparison instead of the entry.
TEST(ExcludeNumbers, PlainAndExpressionEntries) {
  BindTexts();
  checktest::CLanguage english(1033);
  ASSERT_TRUE(english.language);
  struct {
    const char *name;
    const char16_t *source, *target;
    int options;
    // Selects which of the entry's two texts is searched for. With false, "DIN EN ISO 9001" is
    // found at 5 with length 15, not the shorter source text "ISO 9001" inside it.
    bool sourceSide;
    const char16_t *text;
    int start, length, kind, entry;
  } cases[] = {
      {"a plain entry", u"ISO 9001", u"ISO 9001", 0, true, u"Certified to ISO 9001 now", 13, 8, NK_PAIR, 0},
      {"the target side takes the target text", u"ISO 9001", u"DIN EN ISO 9001", 0, false,
       u"Nach DIN EN ISO 9001", 5, 15, NK_PAIR, 0},
      {"an expression", u"[A-Z]{2}-[0-9]+", u"[A-Z]{2}-[0-9]+", iNVexclude::kRegex, true, u"Part AB-12 here", 5, 5,
       NK_PAIR, 0},
      {"an expression with content match", u"[A-Z]{2}-[0-9]+", u"x", iNVexclude::kRegex | iNVexclude::kContent, true,
       u"Part AB-12 here", 5, 5, NK_TEXT, -1},
      {"an empty text never matches", u"", u"", 0, true, u"anything", -1, 0, 0, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto *v = new iNVexclude;
    iNumberFlags *flags = new iNumberFlags;
    v->SetNumberFlags(static_cast<IUnknown *>(flags));
    v->Add(c.source, c.target, c.options);
    // The entry is added before the language is set, the order the other tests that search a text
    // keep too.
    v->SetLanguage(english, c.sourceSide);
    CFound found = FindIn(v, c.text, english);
    EXPECT_EQ(found.start, c.start);
    EXPECT_EQ(found.length, c.length);
    EXPECT_EQ(found.kind, c.kind);
    EXPECT_EQ(found.entry, c.entry);
    v->Release();
    // Released after the validator, so the flags object outlives the one it was handed to.
    flags->Release();
  }
}

// The two kinds of entry are reached by different calls: the expression through BeginScan and
// FindNext, the plain text through ParseAt. A caller that used only one of them on this list would
// miss an entry.
TEST(ExcludeNumbers, TwoEntriesOfOneListAreBothFound) {
  BindTexts();
  checktest::CLanguage english(1033);
  auto *v = new iNVexclude;
  v->Add(u"ISO 9001", u"ISO 9001", 0);
  v->Add(u"[A-Z]{2}-[0-9]+", u"[A-Z]{2}-[0-9]+", iNVexclude::kRegex);
  v->SetLanguage(english, TRUE);
  EXPECT_EQ(v->BeginScan(), S_OK);  // an expression is compiled: the validator scans
  std::u16string text = u"ISO 9001 and AB-12";
  CFound plain = FindIn(v, text, english);
  EXPECT_EQ(plain.start, 13);  // the scan finds the expression
  // Entries are numbered in the order they were added, plain and expression together, so the
  // second one is 1.
  EXPECT_EQ(plain.entry, 1);
  std::vector<DWORD> words = WordsOf(english, text);
  // A new clip, since the one inside FindIn is gone. Its position is not set here; the match is
  // expected at the very start of the text.
  CLIP_NUMBER clip;
  clip.text = text.c_str();
  clip.classes = words.data();
  clip.length = static_cast<int>(text.size());
  unsigned readings = 1;
  ASSERT_EQ(v->ParseAt(&clip, 0, &readings), S_OK);  // the plain entry at 0
  EXPECT_EQ(clip.match.length, 8);
  v->Release();
}

// Each pass injects, saves while the injected entry is still in the list, reloads into a new
// validator and takes the injection back. Saving after the removal would prove nothing about
// temporary entries.
TEST(ExcludeNumbers, InjectedEntriesAreTemporaryAndNotSaved) {
  BindTexts();
  auto *own = new iNVexclude;
  auto *common = new iNVexcludeCommon;
  own->Add(u"own", u"eigen", 0);
  common->Add(u"ISO 9001", u"ISO 9001", 0);
  struct {
    BOOL enabled;
    // The flag acts on the list's own entries only: with FALSE the own entry loses kActive, while
    // the injected one is active in both passes.
    int ownState;
  } cases[] = {{TRUE, iNVexclude::kActive}, {FALSE, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.enabled);
    ASSERT_EQ(own->AddExclusions(static_cast<INumValidate *>(common), c.enabled), S_OK);
    ASSERT_EQ(own->Entries().size(), 2u);
    EXPECT_EQ(own->Entries()[0].state, c.ownState);
    EXPECT_EQ(own->Entries()[1].state, iNVexclude::kTemporary | iNVexclude::kActive);
    EXPECT_EQ(own->Entries()[1].source, u"ISO 9001");
    // Saved: the own entry only.
    Ptr<IQVXmlDocument> document;
    Ptr<IQVXmlNode> node;
    // The node starts with two items of its own. The single entry read back later therefore also
    // shows that saving leaves no earlier item to be loaded.
    ASSERT_EQ(checktest::SettingsNode("<NumTyp><item option=\"0\" src=\"a\" dst=\"b\"/><item/></NumTyp>", &document.p,
                                      &node.p),
              S_OK);
    ASSERT_EQ(own->SaveSettings(document, node), S_OK);
    auto *again = new iNVexclude;
    again->LoadSettings(document, node);
    // In the FALSE pass the own entry is switched off at this moment and is saved all the same;
    // only being temporary keeps an entry out of the settings.
    ASSERT_EQ(again->Entries().size(), 1u);
    EXPECT_EQ(again->Entries()[0].source, u"own");
    EXPECT_EQ(again->Entries()[0].target, u"eigen");
    again->Release();
    ASSERT_EQ(own->RemoveAddedExclusions(), S_OK);
    ASSERT_EQ(own->Entries().size(), 1u);
    // The removal also restores the state, from 0 back to kActive in the FALSE pass. The loop
    // relies on it, as both passes use the same list.
    EXPECT_EQ(own->Entries()[0].state, iNVexclude::kActive);
  }
  // A list that is no exclusion list changes nothing.
  auto *other = new iNVexclude;
  iNumberFlags *flags = new iNumberFlags;
  EXPECT_EQ(own->AddExclusions(static_cast<IUnknown *>(flags), TRUE), S_OK);
  // A null list is an error, unlike an object of another type, which is accepted with S_OK and
  // ignored.
  EXPECT_EQ(own->AddExclusions(nullptr, TRUE), E_FAIL);
  EXPECT_EQ(own->Entries().size(), 1u);
  flags->Release();
  other->Release();
  own->Release();
  common->Release();
}

TEST(ExcludeNumbers, AnExcludedTextPairsInTheCheck) {
  BindTexts();
  auto *plugin = new iQVFiguresPlugIn;
  CTableLanguage *en = MakeLanguage(u".", u",", u"3;0"), *de = MakeLanguage(u",", u".", u"3;0");
  plugin->SetOptions(0x22);  // every finding, matches too
  plugin->SetExecuteChecks(1 | 0x400);
  // The plug-in holds one validator for each side, and both need the entry for the texts to pair.
  // The cast is unchecked and holds only because NV_EXCLUDE selects an iNVexclude.
  for (INumValidate *v : {plugin->SourceValidator(NV_EXCLUDE), plugin->TargetValidator(NV_EXCLUDE)})
    static_cast<iNVexclude *>(v)->Add(u"Windows 95", u"Windows 95", 0);
  plugin->SetLanguages(en, de);
  std::u16string source = u"Runs on Windows 95", target = u"Läuft unter Windows 95";
  std::vector<DWORD> sc = Classes(source, *plugin->SourceFlags()), tc = Classes(target, *plugin->TargetFlags());
  // The segment holds pointers into the two strings and the two class vectors, so these must stay
  // unchanged until RunSegment returns.
  SEGMENT_DATA segment{};
  segment.size = sizeof(SEGMENT_DATA);
  segment.source = source.c_str();
  segment.sourceClasses = sc.data();
  segment.sourceLength = static_cast<uint32_t>(source.size());
  segment.target = target.c_str();
  segment.targetClasses = tc.data();
  segment.targetLength = static_cast<uint32_t>(target.size());
  // The excluded text pairs as one item of its entry (kind 9 outranks the plain numbers),
  // and the number inside it is not paired on its own.
  struct CMatches : vEmitError {
    std::string calls;
    int SetPositionMaps(const CFilteredText *, const CFilteredText *) override { return 1; }
    // Every Report method ends here, whatever its verdict, so the log has one word per reported
    // pair. The expected "exclude " thus means exactly one pair in total; if 95 were paired too, a
    // second word would follow.
    int Note(const _NUMBER_PAIR &p) {
      calls += checktest::Narrow(p.sourceType) + " ";
      return 1;
    }
    int ReportMatch(int, const SEGMENT_DATA &, const _NUMBER_PAIR &p) override { return Note(p); }
    int ReportApproximate(int, const SEGMENT_DATA &, const _NUMBER_PAIR &p) override { return Note(p); }
    int ReportMismatch(int, const SEGMENT_DATA &, const _NUMBER_PAIR &p) override { return Note(p); }
    int ReportTargetFormat(int, const SEGMENT_DATA &, const _NUMBER_PAIR &p) override { return Note(p); }
    int ReportTargetFormatAlt(int, const SEGMENT_DATA &, const _NUMBER_PAIR &p) override { return Note(p); }
    int ReportSourceFormat(int, const SEGMENT_DATA &, const _NUMBER_PAIR &p) override { return Note(p); }
    int ReportTargetFormatNote(int, const SEGMENT_DATA &, const _NUMBER_PAIR &p) override { return Note(p); }
    int ReportSourceMissing(int, const SEGMENT_DATA &, const _NUMBER_PAIR &p) override { return Note(p); }
    int ReportTargetMissing(int, const SEGMENT_DATA &, const _NUMBER_PAIR &p) override { return Note(p); }
    int ReportExpectedFormat(int, const SEGMENT_DATA &, const _NUMBER_PAIR &p) override { return Note(p); }
    int ReportMismatchAndFormat(int, const SEGMENT_DATA &, const _NUMBER_PAIR &p) override { return Note(p); }
    int ItemsFound(const _NUMBER_ITEM *, unsigned, const _NUMBER_ITEM *, unsigned) override { return 1; }
    // Leaves no trace in the log, like ItemsFound: a segment with too many numbers would not show
    // in the expected string through this call.
    int SetTooMany(bool, const _NUMBER_PAIR *, unsigned) override { return 1; }
  } recorder;
  plugin->RunSegment(segment, recorder);
  EXPECT_EQ(recorder.calls, "exclude ");
  plugin->EndRun(nullptr);
  plugin->Release();
  en->Release();
  de->Release();
}

// An empty match must neither stop the scan nor count as a find. In "abc xx" the expression x*
// matches empty text at 0 to 3 and is reported only for "xx" at 4. With q? on "abc" nothing is
// left, and the position by position search in FindIn accepts nothing either.
TEST(ExcludeNumbers, ExpressionEntriesThatCanMatchEmptyText) {
  BindTexts();
  checktest::CLanguage english(1033);
  ASSERT_TRUE(english.language);
  const struct {
    const char *name;
    std::u16string expression;
    std::u16string text;
    HRESULT scan;
    int start, length;
  } cases[] = {
      {"an expression that can match empty text ends and keeps its real match", u"x*", u"abc xx", S_OK, 4, 2},
      {"an expression that only matches empty text finds nothing", u"q?", u"abc", S_OK, -1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto *v = new iNVexclude;
    v->Add(c.expression, c.expression, iNVexclude::kRegex);
    v->SetLanguage(english, TRUE);
    EXPECT_EQ(v->BeginScan(), c.scan);
    CFound found = FindIn(v, c.text, english);
    EXPECT_EQ(found.start, c.start);
    EXPECT_EQ(found.length, c.length);
    v->Release();
  }
}

// With kContent two finds of the same entry are equal only if their matched texts are, whereas
// finds without it pair by the entry alone.
TEST(ExcludeNumbers, ContentMatchAndMismatchIsError) {
  BindTexts();
  checktest::CLanguage english(1033);
  auto *source = new iNVexclude, *target = new iNVexclude;
  for (iNVexclude *v : {source, target}) {
    v->Add(u"ISO [0-9]+", u"ISO [0-9]+", iNVexclude::kRegex | iNVexclude::kContent | iNVexclude::kMismatchError);
    // Both validators hold the same entry; this comparison makes the first the source side and the
    // second the target side.
    v->SetLanguage(english, v == source);
  }
  // Calls the scan directly rather than through FindIn because the whole result is needed for
  // CompareResults, not just its kind and entry.
  auto evaluate = [&](iNVexclude *v, const std::u16string &text, _RESULT_NUMBER &result) {
    std::vector<DWORD> words = WordsOf(english, text);
    CLIP_NUMBER clip;
    clip.text = text.c_str();
    clip.classes = words.data();
    clip.length = static_cast<int>(text.size());
    EXPECT_EQ(v->BeginScan(), S_OK);
    EXPECT_EQ(v->FindNext(&clip), S_OK);
    NUMBER_SPAN span;
    span.text = clip.text;
    span.classes = clip.classes;
    span.length = clip.length;
    span.match = clip.match;
    EXPECT_EQ(v->Evaluate(&span, &result, nullptr), S_OK);
  };
  // Named strings that live to the end of the test, as the results are compared after evaluate has
  // returned and its class words are gone.
  std::u16string a = u"Per ISO 9001 only", b = u"Nach ISO 9002", c = u"Nach ISO 9001";
  _RESULT_NUMBER ra, rb, rc;
  evaluate(source, a, ra);
  evaluate(target, b, rb);
  evaluate(target, c, rc);
  EXPECT_EQ(ra.value.kind, NK_TEXT);
  EXPECT_EQ(ra.formatFlags, 0x118000u);
  EXPECT_NE(CompareResults(ra.value, rb.value, source, target), 0);  // 9001 against 9002
  // Only the matched part counts: "ISO 9001" equals "ISO 9001" although the sentences around them
  // differ.
  EXPECT_EQ(CompareResults(ra.value, rc.value, source, target), 0);
  source->Release();
  target->Release();
}

// The page of a list in a window of its own.
struct CExcludePage {
  iNVexclude *v = new iNVexclude;
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr, nullptr,
                                nullptr);
  // Stays null when Activate fails, so each test asserts it before using the helpers, which all
  // send to this window.
  HWND page = nullptr;
  CExcludePage() {
    RECT area{0, 0, 580, 380};
    if (static_cast<IPropertyPage *>(v)->Activate(parent, &area, FALSE) == S_OK) page = v->PageWindow();
  }
  // The page is closed while its validator still exists, and the parent window goes last.
  ~CExcludePage() {
    static_cast<IPropertyPage *>(v)->Deactivate();
    v->Release();
    DestroyWindow(parent);
  }
  // A copy would release the validator and destroy the parent window a second time.
  CExcludePage(const CExcludePage &) = delete;
  CExcludePage &operator=(const CExcludePage &) = delete;
  // SendMessageW returns only after the page has handled the click, so results can be checked on
  // the next line. The message goes to the page and not to the button, so a disabled button would
  // not hold it back.
  void Click(int id) { SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  std::u16string Text(int id) {
    // Room for 299 characters and the terminating null; a longer field text would come back cut.
    WCHAR text[300] = {};
    GetDlgItemTextW(page, id, text, 300);
    return text;
  }
  bool Checked(int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
  int Rows() { return ListView_GetItemCount(GetDlgItem(page, iNVexclude::kList)); }
  void Select(int row) {
    ListView_SetItemState(GetDlgItem(page, iNVexclude::kList), row, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
  }
};

// Widens each char by itself, which is right for ASCII only: a character of several UTF-8 bytes
// would become several wrong ones. It is used here for file paths.
std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

TEST(ExcludeNumbers, LoadFillsTheFieldsAndTheListChangesOnlyOnAdd) {
  BindTexts();
  const std::string path = (qvtest::FreshFolder("exclude_regex") / "codes.regex").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before LoadFields opens it.
  std::ofstream(path) << "[regex]\nname=Codes\nexpression=[A-Z]{2}-[0-9]+\n[options]\ncontent=1\n";
  CExcludePage shown;
  ASSERT_TRUE(shown.page);
  ASSERT_EQ(shown.v->LoadFields(Wide(path).c_str()), S_OK);
  EXPECT_EQ(shown.Text(iNVexclude::kSourceEdit), u"[A-Z]{2}-[0-9]+");
  EXPECT_EQ(shown.Text(iNVexclude::kTargetEdit), u"[A-Z]{2}-[0-9]+");  // no "expression2": the source's
  EXPECT_TRUE(shown.Checked(iNVexclude::kRegexBox));
  EXPECT_TRUE(shown.Checked(iNVexclude::kContentBox));
  EXPECT_FALSE(shown.Checked(iNVexclude::kMismatchBox));
  EXPECT_TRUE(shown.v->Entries().empty());
  EXPECT_EQ(shown.Rows(), 0);
  shown.Click(iNVexclude::kAddButton);
  ASSERT_EQ(shown.v->Entries().size(), 1u);
  // The options of the new entry come from the boxes that the load has ticked: expression and
  // content, without the mismatch flag.
  EXPECT_EQ(shown.v->Entries()[0].options, iNVexclude::kRegex | iNVexclude::kContent);
  EXPECT_EQ(shown.Rows(), 1);
  EXPECT_EQ(shown.v->LoadFields(u"/no/such/file.regex"), E_FAIL);
  EXPECT_EQ(shown.v->Entries().size(), 1u);
}

// "Load..." asks for a .regex file: the chosen one fills the fields (the list is left alone),
// a cancelled dialog changes nothing.
TEST(ExcludeNumbers, LoadButtonAsksForTheFile) {
  BindTexts();
  const std::string path = (qvtest::FreshFolder("exclude_load") / "parts.regex").string();
  // Here expression2 gives the target field a text of its own, and contenterror is what ticks the
  // mismatch box.
  std::ofstream(path) << "[regex]\nname=Parts\nexpression=P[0-9]+\nexpression2=T[0-9]+\n[options]\ncontenterror=1\n";
  const struct {
    const char *name;
    std::u16string chosen;
    int answer;
    std::u16string source, target;
    bool mismatch;
  } cases[] = {
      {"a chosen file fills the fields", Wide(path), IDOK, u"P[0-9]+", u"T[0-9]+", true},
      {"a cancelled dialog keeps the fields", u"", IDCANCEL, u"typed", u"typed", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CExcludePage shown;
    ASSERT_TRUE(shown.page);
    // Both fields get a known text first, so a load that overwrites them and a cancel that leaves
    // them can be told apart.
    SetDlgItemTextW(shown.page, iNVexclude::kSourceEdit, u"typed");
    SetDlgItemTextW(shown.page, iNVexclude::kTargetEdit, u"typed");
    // The answer has to be queued before the click, because the dialog opens and closes within it.
    qvtest::ui::QueueFileDialogAnswer(c.chosen, c.answer);
    shown.Click(iNVexclude::kLoad);
    EXPECT_EQ(shown.Text(iNVexclude::kSourceEdit), c.source);
    EXPECT_EQ(shown.Text(iNVexclude::kTargetEdit), c.target);
    EXPECT_EQ(shown.Checked(iNVexclude::kMismatchBox), c.mismatch);
    EXPECT_TRUE(shown.v->Entries().empty());
    EXPECT_EQ(shown.Rows(), 0);
  }
}

TEST(ExcludeNumbers, PageButtonsEditTheList) {
  BindTexts();
  CExcludePage shown;
  ASSERT_TRUE(shown.page);
  // Entries added on the validator directly, not through the page; the page is then closed and
  // opened again and must list both.
  shown.v->Add(u"ISO\\ 9001\\.", u"ISO\\ 9001\\.", iNVexclude::kRegex | iNVexclude::kEscaped);
  shown.v->Add(u"A", u"B", 0);
  static_cast<IPropertyPage *>(shown.v)->Deactivate();
  RECT area{0, 0, 580, 380};
  ASSERT_EQ(static_cast<IPropertyPage *>(shown.v)->Activate(shown.parent, &area, FALSE), S_OK);
  // Opening again may give another window, so the handle used by Click, Text and Select is read
  // anew.
  shown.page = shown.v->PageWindow();
  EXPECT_EQ(shown.Rows(), 2);
  // The first row is selected on opening: its escaped texts are shown as plain text.
  shown.Select(1);
  // Row 1 is selected in between so that choosing row 0 is a real change of selection again.
  shown.Select(0);
  EXPECT_EQ(shown.Text(iNVexclude::kSourceEdit), u"ISO\\ 9001.");
  // Selecting the row is enough to change the stored entry: kRegex and kEscaped are both gone
  // before Modify is clicked, and the entry is a plain one from here on.
  EXPECT_EQ(shown.v->Entries()[0].options, 0);
  EXPECT_FALSE(shown.Checked(iNVexclude::kRegexBox));
  // Matching by content applies to expressions, so its box is disabled while the expression box is
  // off.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(shown.page, iNVexclude::kContentBox)));
  SetDlgItemTextW(shown.page, iNVexclude::kSourceEdit, u"ISO 9002");
  shown.Click(iNVexclude::kModify);
  // Modify writes the fields into the selected row 0 and leaves the number of entries alone.
  EXPECT_EQ(shown.v->Entries()[0].source, u"ISO 9002");
  shown.Select(1);
  shown.Click(iNVexclude::kRemove);
  ASSERT_EQ(shown.v->Entries().size(), 1u);
  EXPECT_EQ(shown.Rows(), 1);
  shown.Click(iNVexclude::kRemoveAll);
  EXPECT_TRUE(shown.v->Entries().empty());
  EXPECT_EQ(shown.Rows(), 0);
  // With the list empty there is nothing to remove or modify, so both buttons must be disabled.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(shown.page, iNVexclude::kRemoveAll)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(shown.page, iNVexclude::kModify)));
}

}  // namespace
