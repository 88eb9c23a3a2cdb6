// The plug-in list page base: the stored list of active modules read into the plug-ins and
// written back, titles from file names, the version column, and the list's check boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/win32.h>
#include <win32/wstring.h>
#include "coretexts.h"
#include "fakeplugins.h"
#include "settings/pagecheck.h"
#include "settings/settingstext.h"
#include "support/testdoc.h"

namespace {
using qvtest::FakePlugIn;
using qvtest::FakeRoot;

// {7C2E0001-5A1B-4C3D-9E8F-102030405061} and so on: the test plug-ins' class ids.
const CLSID kClassA = {0x7C2E0001, 0x5A1B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61}};
// There is no kClassC: plug-in C is the one without a class id.
const CLSID kClassB = {0x7C2E0002, 0x5A1B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x20, 0x30, 0x40, 0x50, 0x62}};
const CLSID kClassD = {0x7C2E0004, 0x5A1B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x20, 0x30, 0x40, 0x50, 0x64}};
// {5F1D0C2B-3A49-4E87-B6D5-C4B3A2918070}
const CLSID kPageClass = {0x5F1D0C2B, 0x3A49, 0x4E87, {0xB6, 0xD5, 0xC4, 0xB3, 0xA2, 0x91, 0x80, 0x70}};

// A list page over template 11002 with the detail columns when asked.
class ListPage : public bUnk, public biPageCheckPlugins {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // A query for IUnknown gets the IPropertyPage part each time, which gives the object one
    // identity. Other ids, and a null ppv, go on to the page base.
    if (ppv && IsEqualGuid(riid, IID_IUnknown)) {
      *ppv = static_cast<IPropertyPage *>(this);
      AddRef();
      return S_OK;
    }
    return biPageCheckPlugins::QueryInterface(riid, ppv);
  }
  HRESULT GetClassID(CLSID *clsid) override { return clsid ? (*clsid = kPageClass, S_OK) : E_POINTER; }
  // The template is built into the program's resources, so the page window needs no file beside
  // it.
  bool Create(HWND parent) override {
    DWORD size = 0;
    const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
    return CreatePageWindow(dialogTemplate, size, parent);
  }
  const DLGTEMPLATE *GetTemplate(DWORD *size) override {
    return static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(11002, size));
  }
  // Returns the length that fitted, not the full length: with a capacity of 3 the buffer holds
  // "Li" and the result is 2.
  int GetTitle(WCHAR *buffer, int capacity, DWORD *) override { return lstrlenW(lstrcpynW(buffer, u"List", capacity)); }
  int GetHelpFile(WCHAR *, int) override { return 0; }
  // Reads `details` on each call, so a test can change it and fill the same window again.
  void FillControls(HWND window) override { FillList(GetDlgItem(window, kList), details, nullptr); }
  int UsesSingleChoice() override { return single; }
  // Replaces the modal dialog with prepared answers, taken from the front. With {0, 1} the first
  // run ends invalid, the second valid, and a third finds the queue empty and counts as invalid.
  // The run is counted before the choice between the real dialog and the answers.
  int RunPluginSettings(INode *plugIn) override {
    ++settingsRuns;
    if (realDialog) return biPageCheckPlugins::RunPluginSettings(plugIn);
    if (answers.empty()) return 0;
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  // Only counts the request: a real pop-up menu would wait for input and hold up the test.
  UINT TrackListMenu(HWND, POINT) override {
    ++menus;
    return 0;
  }

  BOOL details = FALSE;
  // Nonzero turns the list into a single choice, in which a right click opens no menu.
  int single = 0;
  std::vector<int> answers;  // the validity each settings dialog ends with
  bool realDialog = false;   // run the plug-in settings dialog itself
  int settingsRuns = 0;
  int menus = 0;
};

// The page's dialog and texts are built into this test program.
void BindCoreTexts() {
  // Later fixtures in the same process find the flag set and skip the binding.
  static bool bound = false;
  if (bound) return;
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  bound = true;
}

// The document's "page" element (no reference kept: the document holds it).
IQVXmlNode *PageOf(qvtest::Doc &doc) {
  iMallocHeap *heap = new iMallocHeap;
  IQVXmlNode *page = FindChildElement(doc.root, nullptr, u"page", nullptr, nullptr, heap);
  heap->Release();
  // Gives back the reference from the search, so the pointer may be used only as long as doc
  // lives.
  if (page) page->Release();
  return page;
}

// The saved document without its declaration.
std::string Body(qvtest::Doc &doc) {
  std::string text = doc.Save();
  // Skips to the first "<" after the declaration, which also drops a line break between them. Text
  // without a declaration is returned whole.
  size_t start = text.find("?>");
  return start == std::string::npos ? text : text.substr(text.find('<', start));
}

// Owns a page over four plug-ins A to D. The state strings below use their order of creation, so
// "1010" means A and C.
struct Fixture {
  FakeRoot *root = new FakeRoot;
  std::vector<FakePlugIn *> plugIns;
  ListPage *page = new ListPage;

  Fixture() {
    BindCoreTexts();
    // Each plug-in covers one case: A has a name in mixed case, B one in lower case, C no class
    // id, and D a path with forward slashes.
    Add(new FakePlugIn(u"A", u"C:\\Programs\\QVTestA.dll", &kClassA));
    Add(new FakePlugIn(u"B", u"C:\\Programs\\qvtestb.dll", &kClassB));
    Add(new FakePlugIn(u"C", u"C:\\Programs\\NoClass.dll", nullptr));
    Add(new FakePlugIn(u"D", u"/opt/quorvix/bin/Other.dll", &kClassD));
    page->SetPluginRoot(root->AsNode());
  }
  ~Fixture() {
    // The page goes first, while the nodes it works on still exist; the root goes last.
    page->Release();
    for (FakePlugIn *p : plugIns) p->Release();
    root->Release();
  }
  void Add(FakePlugIn *p) {
    // The vector keeps the reference from `new`, which the destructor releases; the root holds its
    // children itself.
    plugIns.push_back(p);
    root->AddChild(static_cast<INodeEx *>(p));
  }
  // The checked state of A, B, C, D as "1010".
  std::string States() {
    std::string s;
    for (FakePlugIn *p : plugIns) s += p->Checked() ? '1' : '0';
    return s;
  }
  std::string Enabled() {
    std::string s;
    for (FakePlugIn *p : plugIns) s += p->Enabled() ? '1' : '0';
    return s;
  }
  // The document ends with this call, so later checks see only what the page has put into the
  // plug-ins. A failed ASSERT here leaves Load but not the test that called it.
  void Load(const std::string &xml) {
    qvtest::Doc doc(xml);
    ASSERT_EQ(doc.loaded, S_OK);
    page->InitValues(doc.doc, PageOf(doc));
  }
};

struct LoadCase {
  const char *name;
  const char *xml;
  const char *before;  // the checked states before loading (A B C D); B and D start disabled
  const char *after;
  const char *enabled;
};

// The rules behind the cases: without an Active element nothing changes; with one, every plug-in
// is enabled and only the matching ones are checked. An entry counts only with Active="1". With a
// class id it finds the plug-in of that class; without a readable one it finds, by name and
// regardless of case, only a plug-in that has no class id either. In the case with two entries for
// the same file, the first carries B's id and the second A's, which gives "1100".
const LoadCase kLoadCases[] = {
    {"NoActiveKeepsEveryState", "<page/>", "1010", "1010", "1010"},
    {"EmptyActiveUnchecksAndEnablesAll", "<page><Active/></page>", "1111", "0000", "1111"},
    {"NameInOtherCase", "<page><Active><File Active=\"1\" clsid=\"{7C2E0001-5A1B-4C3D-9E8F-102030405061}\">QVTESTA.DLL</File></Active></page>",
     "0000", "1000", "1111"},
    {"ZeroAndMissingActiveAreSkipped",
     "<page><Active><File Active=\"0\">QVTestA.dll</File><File>qvtestb.dll</File></Active></page>", "1111", "0000",
     "1111"},
    // The entry's module name is A's but its class id B's: A stays off, and B is found by its
    // class id under the other name.
    {"ClassIdDiffering",
     "<page><Active><File Active=\"1\" clsid=\"{7C2E0002-5A1B-4C3D-9E8F-102030405062}\">QVTestA.dll</File></Active></page>",
     "0000", "0100", "1111"},
    {"LaterEntryWithTheSameNameMatches",
     "<page><Active><File Active=\"1\" clsid=\"{7C2E0002-5A1B-4C3D-9E8F-102030405062}\">QVTestA.dll</File>"
     "<File Active=\"1\" clsid=\"{7C2E0001-5A1B-4C3D-9E8F-102030405061}\">qvtesta.dll</File></Active></page>",
     "0000", "1100", "1111"},
    {"NoClassIdMatchesByNameAlone", "<page><Active><File Active=\"1\">NoClass.dll</File></Active></page>", "0000",
     "0010", "1111"},
    {"EntryWithoutClassIdDoesNotCheckAPlugInWithOne", "<page><Active><File Active=\"1\">QVTestA.dll</File></Active></page>",
     "0000", "0000", "1111"},
    {"ModulePathWithForwardSlashes",
     "<page><Active><File Active=\"1\" clsid=\"{7C2E0004-5A1B-4C3D-9E8F-102030405064}\">Other.dll</File></Active></page>",
     "0000", "0001", "1111"},
    {"UnreadableClassIdCountsAsNone", "<page><Active><File Active=\"1\" clsid=\"{zz}\">NoClass.dll</File></Active></page>",
     "0000", "0010", "1111"},
};

class PageCheckLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(PageCheckLoad, TheListChecksTheNamedPlugIns) {
  const LoadCase &c = GetParam();
  Fixture f;
  // Even positions are enabled, so A and C start enabled while B and D do not. An expected "1111"
  // therefore shows that loading enabled B and D, and "1010" that it left them alone.
  for (size_t i = 0; i < f.plugIns.size(); ++i) f.plugIns[i]->Set(c.before[i] == '1', i % 2 == 0);
  f.Load(c.xml);
  EXPECT_EQ(f.States(), c.after);
  EXPECT_EQ(f.Enabled(), c.enabled);
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Page, PageCheckLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PageCheckStore, WritesOnlyTheCheckedPlugInsAndReadsThemBack) {
  Fixture f;
  f.plugIns[0]->Set(true);
  f.plugIns[1]->Set(false);
  f.plugIns[2]->Set(true);
  f.plugIns[3]->Set(true);
  // Gone.dll belongs to none of the plug-ins. Its absence from the result shows that the old list
  // is replaced, not extended.
  qvtest::Doc doc("<page><Active><File Active=\"1\">Gone.dll</File></Active></page>");
  f.page->StoreValues(doc.doc, PageOf(doc));
  // B is unchecked and left out. C is written without a clsid attribute, since it has none to
  // give.
  EXPECT_EQ(Body(doc),
            "<page><Active>"
            "<File Active=\"1\" ver=\"\" clsid=\"{7C2E0001-5A1B-4C3D-9E8F-102030405061}\">QVTestA.dll</File>"
            "<File Active=\"1\" ver=\"\">NoClass.dll</File>"
            "<File Active=\"1\" ver=\"\" clsid=\"{7C2E0004-5A1B-4C3D-9E8F-102030405064}\">Other.dll</File>"
            "</Active></page>");
  // Everything is switched off first, so the "1011" below can come only from the stored list.
  for (FakePlugIn *p : f.plugIns) p->Set(false);
  f.page->InitValues(doc.doc, PageOf(doc));
  EXPECT_EQ(f.States(), "1011");
}

TEST(PageCheckStore, WithoutRootStoresAnEmptyList) {
  ListPage *page = new ListPage;
  qvtest::Doc doc("<page/>");
  page->StoreValues(doc.doc, PageOf(doc));
  // An empty Active element differs from a missing one: loaded again it unchecks every plug-in,
  // whereas a bare page element changes nothing.
  EXPECT_EQ(Body(doc), "<page><Active/></page>");
  page->Release();
}

struct TitleCase {
  const char16_t *file;
  // The capacity handed to the function, closing zero included.
  int size;
  const char16_t *title;
};

// The title stops at the first dot, and a blank goes before a capital that begins a new word:
// "QVTermCheck.dll" becomes "QV Term Check", with the leading capitals kept together. With a
// capacity of 6, "WordOrder" yields "Word ", since the blank still fits and the "O" does not.
TEST(PageCheckHelpers, TitleFromFileName) {
  const TitleCase cases[] = {
      {u"WordOrderCheck.dll", 64, u"Word Order Check"},
      {u"QVTermCheck.dll", 64, u"QV Term Check"},
      {u"plain", 64, u"plain"},
      {u"A.b.c", 64, u"A"},
      {u"", 64, u""},
      {u"WordOrder", 5, u"Word"},   // a full buffer gives up its last character
      {u"WordOrder", 6, u"Word "},
      {u"x2Go", 64, u"x2 Go"},
  };
  for (const TitleCase &c : cases) {
    WCHAR buffer[64];
    int n = TitleFromFileName(c.file, buffer, c.size);
    EXPECT_EQ(std::u16string(buffer), std::u16string(c.title)) << qv::ToUtf8(c.file);
    // The result is the length without the closing zero, so 5 for "Word ".
    EXPECT_EQ(n, static_cast<int>(std::u16string(c.title).size()));
  }
}

TEST(PageCheckHelpers, FileNameAfterEitherSeparator) {
  EXPECT_EQ(std::u16string(FileNameOf(u"C:\\a\\b.dll")), u"b.dll");
  EXPECT_EQ(std::u16string(FileNameOf(u"/opt/a/b.dll")), u"b.dll");
  // With both separators in one path, the last one of either kind counts.
  EXPECT_EQ(std::u16string(FileNameOf(u"C:\\a/b\\c.dll")), u"c.dll");
  EXPECT_EQ(std::u16string(FileNameOf(u"b.dll")), u"b.dll");
}

TEST(PageCheckHelpers, VersionColumn) {
  const std::u16string module = qv::FromUtf8(QV_TEST_CORE_MODULE);
  WCHAR version[64];
  // The version is read from the module at run time, so the expected texts do not depend on the
  // number the build gives it.
  ASSERT_GT(FileVersionText(module.c_str(), version, 64), 0);
  const std::u16string current(version);
  FakePlugIn *p = new FakePlugIn(u"A", module, &kClassA);
  EXPECT_EQ(VersionText(p->AsOptional(), module.c_str()), current);
  // Text 1 is the version stored with the plug-in, and 3 is its length. It differs from the
  // module's version, so both appear, joined by " / ".
  p->SetText(1, u"1.1", 3);
  EXPECT_EQ(VersionText(p->AsOptional(), module.c_str()), current + u" / 1.1");
  // A stored version equal to the module's is not repeated.
  p->SetText(1, current.c_str(), static_cast<int>(current.size()));
  EXPECT_EQ(VersionText(p->AsOptional(), module.c_str()), current);
  // A module without a version resource: nothing, whatever was stored.
  p->SetText(1, u"1.1", 3);
  EXPECT_EQ(VersionText(p->AsOptional(), u"C:\\none\\Missing.dll"), u"");
  p->Release();
}

// ---- the list window ----

class PageCheckList : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host stays hidden, as these tests send messages and take no pictures; the page still
    // needs a real parent window.
    top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(top, nullptr);
  }
  void TearDown() override {
    // The page closes its window before the host is destroyed. The fixture member is destructed
    // after TearDown, so the plug-ins are still there at this point.
    f.page->Deactivate();
    DestroyWindow(top);
  }
  HWND Open() {
    RECT rect{0, 0, 400, 300};
    EXPECT_EQ(f.page->Activate(top, &rect, FALSE), S_OK);
    HWND window = nullptr;
    f.page->GetWindow(&window);
    // Fills the list from the plug-ins as they stand now, so a test sets their first states before
    // it calls Open.
    f.page->FillControls(window);
    return GetDlgItem(window, biPageCheckPlugins::kList);
  }
  std::string Rows(HWND list) {
    std::string s;
    int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // The number of the state image sits in bits 12 to 15: 1 is an empty box and 2 a checked
      // one, so 0x2000 >> 12 gives 2.
      UINT state = static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK));
      s += ((state >> 12) == 2) ? '1' : '0';
    }
    return s;
  }
  std::u16string Header(HWND list, int column) {
    WCHAR text[64] = {};
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = text;
    c.cchTextMax = 64;
    // "-" marks a missing column and cannot be confused with one whose header is empty.
    if (!SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&c))) return u"-";
    return text;
  }
  Fixture f;
  HWND top = nullptr;
};

TEST_F(PageCheckList, ColumnsWithAndWithoutDetails) {
  HWND list = Open();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Header(list, 0), u"Plugins");
  EXPECT_EQ(Header(list, 1), u"-");
  f.page->details = TRUE;
  HWND window = nullptr;
  f.page->GetWindow(&window);
  // The same window is filled a second time, so the columns must follow the changed setting
  // without the page being opened again.
  f.page->FillControls(window);
  EXPECT_EQ(Header(list, 1), u"Modul");
  EXPECT_EQ(Header(list, 2), u"Version");
  WCHAR text[64] = {};
  LVITEMW item{};
  item.iSubItem = 1;
  item.pszText = text;
  item.cchTextMax = 64;
  // Row 3 is D, whose path uses forward slashes; the module column still shows the bare file name.
  SendMessageW(list, LVM_GETITEMTEXTW, 3, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(std::u16string(text), u"Other.dll");
}

TEST_F(PageCheckList, SetAllCheckedSwitchesEveryEnabledPlugIn) {
  f.plugIns[1]->Set(false, false);  // B is fixed off
  HWND list = Open();
  // New fakes start checked, so all but B are on.
  EXPECT_EQ(Rows(list), "1011");
  f.page->SetAllChecked(0);
  EXPECT_EQ(f.States(), "0000");
  EXPECT_EQ(Rows(list), "0000");
  f.page->SetAllChecked(1);
  // B was off before and stays off: switching all passes over a disabled plug-in in both
  // directions.
  EXPECT_EQ(f.States(), "1011");
  EXPECT_EQ(Rows(list), "1011");
  // The menu's message does the same.
  HWND window = nullptr;
  f.page->GetWindow(&window);
  // wParam carries the wanted state, so 0 here unchecks like SetAllChecked(0).
  SendMessageW(window, biPageCheckPlugins::kSetAllChecked, 0, 0);
  EXPECT_EQ(f.States(), "0000");
}

TEST_F(PageCheckList, CheckingAPlugInThatNeedsSettingsAsksForThem) {
  for (FakePlugIn *p : f.plugIns) p->Set(false);
  f.plugIns[0]->SetAvailable(FALSE);  // A needs settings first
  f.plugIns[2]->SetAvailable(FALSE);  // so does C
  HWND list = Open();
  // Used in list order: A takes the 0 and stays unchecked, C takes the 1 and is checked. B and D
  // are available and checked without a dialog, which gives "0111" after two runs.
  f.page->answers = {0, 1};  // A's settings stay invalid, C's become valid
  f.page->SetAllChecked(1);
  EXPECT_EQ(f.page->settingsRuns, 2);
  EXPECT_EQ(f.States(), "0111");
  EXPECT_EQ(Rows(list), "0111");
  // The plug-ins are unavailable again after their dialogs.
  EXPECT_EQ(f.plugIns[0]->IsAvailable(), S_FALSE);
  // An available plug-in is checked without a dialog.
  f.page->SetAllChecked(0);
  f.plugIns[0]->SetAvailable(TRUE);
  // The answers are used up by now, so C's third run ends invalid; only the number of runs is
  // tested here.
  f.page->SetAllChecked(1);
  EXPECT_EQ(f.page->settingsRuns, 3);  // only C asked again
}

TEST_F(PageCheckList, ConfigureOnCheckDecidesTheRow) {
  f.plugIns[0]->Set(false);
  f.plugIns[0]->SetAvailable(FALSE);
  // The node interface has to be named, as the fake has several interface parts.
  INode *a = static_cast<INodeEx *>(f.plugIns[0]);
  f.page->answers = {0};
  EXPECT_EQ(f.page->ConfigureOnCheck(a, 1), 0);
  f.page->answers = {1};
  EXPECT_EQ(f.page->ConfigureOnCheck(a, 1), 1);
  f.plugIns[0]->Enable(FALSE);  // a fixed plug-in is never asked
  // No answers are left, so a dialog would have returned 0. The 1 and the unchanged count of 2
  // both show that none was run.
  EXPECT_EQ(f.page->ConfigureOnCheck(a, 1), 1);
  EXPECT_EQ(f.page->settingsRuns, 2);
}

// The modal loop of the plug-in settings dialog: once it waits, it is told to close.
int g_dialogsClosed = 0;
// Takes the place of GetMessageW in the dialog's loop. An empty queue means that the dialog has
// opened and would now wait for input.
BOOL CloseWhenIdle(MSG *msg, HWND window, UINT first, UINT last) {
  // PM_NOREMOVE leaves a waiting message in the queue for GetMessageW below.
  if (!PeekMessageW(msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (HWND active = GetActiveWindow()) {
      ++g_dialogsClosed;
      // Posted, not sent: the command then lies in the queue for GetMessageW to return. A sent one
      // would close the dialog at once and leave the call below waiting.
      PostMessageW(active, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
  }
  return GetMessageW(msg, window, first, last);
}

TEST_F(PageCheckList, ThePlugInSettingsDialogDecidesWhetherACheckedPlugInStaysChecked) {
  FakeRoot *root = new FakeRoot;
  auto *plugIn = new FakePlugIn(u"Needs settings", u"C:\\bin\\Needs.dll", &kClassA,
                                qvtest::kPlugIn | qvtest::kSegments | qvtest::kWithPage | qvtest::kValidate);
  root->AddChild(plugIn->AsNode());
  // Takes the place of the fixture's four plug-ins, so Rows returns a single digit.
  f.page->SetPluginRoot(root->AsNode());
  f.page->realDialog = true;
  HWND list = Open();
  bDlg::SetModalMessageSource(&CloseWhenIdle);
  for (bool valid : {false, true}) {
    // Both rounds start from the same state: unchecked, enabled and in need of settings.
    plugIn->Set(false);
    plugIn->SetAvailable(FALSE);
    plugIn->valid = valid;
    g_dialogsClosed = 0;
    // Refills the list from the reset plug-in, so that the row does not keep the state of the
    // previous round.
    f.page->FillControls(GetParent(list));
    f.page->SetAllChecked(1);
    // At least one, since the queue can be found empty more than once before the dialog is gone.
    EXPECT_GE(g_dialogsClosed, 1) << valid;
    // Both rounds close the dialog with Cancel, so the outcome depends on what Validate answers
    // and not on the button.
    EXPECT_EQ(plugIn->Checked(), valid) << valid;
    EXPECT_EQ(Rows(list), valid ? "1" : "0");
    EXPECT_EQ(plugIn->IsAvailable(), S_FALSE);
  }
  // The source applies to later modal dialogs as well, so it is taken out before other tests run.
  bDlg::SetModalMessageSource(nullptr);
  // The fixture's page outlives this test body, so it lets go of the local root before the nodes
  // are released.
  f.page->SetPluginRoot(nullptr);
  plugIn->Release();
  root->Release();
}

TEST_F(PageCheckList, RightClickMenuOnlyInACheckList) {
  HWND list = Open();
  HWND window = nullptr;
  f.page->GetWindow(&window);
  NMHDR click{list, biPageCheckPlugins::kList, static_cast<UINT>(NM_RCLICK)};
  // SendMessageW returns only after the page has handled the click, so the counter can be read
  // straight away.
  SendMessageW(window, WM_NOTIFY, biPageCheckPlugins::kList, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(f.page->menus, 1);
  f.page->single = 1;
  f.page->FillControls(window);
  SendMessageW(window, WM_NOTIFY, biPageCheckPlugins::kList, reinterpret_cast<LPARAM>(&click));
  // Still 1: the second right click, now in a single-choice list, asked for no menu.
  EXPECT_EQ(f.page->menus, 1);
}

}  // namespace
