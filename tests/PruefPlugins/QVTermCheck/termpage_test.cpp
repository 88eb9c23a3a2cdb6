// The terminology check's settings page in a window: the panels of the panel layout, the
// controls a user mode hides, the panels that follow a switch, the tagged pairs, the
// separator text taken over and stored back, the dictionary list's check boxes after a
// sort and the panel states kept across page windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>
#include <win32/commctrl.h>
#include <win32/user.h>
#include "checktest.h"
#include "pluginshell/settingsstring.h"
#include "plugin.h"
#include "pagerules.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include <win32/qvtest.h>
#include "termhost.h"
#include "texts.h"
#include "user/golden.h"
#include "windows/blindgroup.h"
#include "windows/waitcursor.h"

namespace {

using termtest::CTermHost;

void BindTexts() {
  static bool bound = [] {
    TermTexts().Bind(LoadLibraryW(u"QVTermCheck.dll"));
    return true;
  }();
  (void)bound;
}

// The check under a host of the user mode, with its settings node.
struct Fixture {
  // Profile, host and check are made by their member initialisers before this body runs. The user
  // mode goes into the profile, and the profile into the host, before SetHost, so the check finds
  // both from its first question to the host.
  explicit Fixture(DWORD userMode) {
    BindTexts();
    profile->values[QVPROF_USERMODE] = userMode;
    host->profile = profile;
    static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
    EXPECT_EQ(checktest::SettingsNode("<qvterm3/>", &document, &node), S_OK);
  }
  ~Fixture() {
    // The check lets go of the host before anything is released, so it cannot call a host that no
    // longer exists.
    static_cast<IPlugIn *>(check)->SetHost(nullptr);
    check->Release();
    node->Release();
    document->Release();
    host->Release();
    profile->Release();
  }
  void Put(const WCHAR *key, const WCHAR *value) {
    ASSERT_EQ(WriteSettingString(*check, document, node, key, value), S_OK);
  }
  std::u16string Get(const WCHAR *key) {
    WCHAR value[256] = {};
    if (ReadSettingString(*check, document, node, key, value, 256) != S_OK) return u"<none>";
    return value;
  }
  qvtest::FakeProfile *profile = new qvtest::FakeProfile;
  CTermHost *host = new CTermHost;
  iQVP_Term3 *check = new iQVP_Term3(true);
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
};

// The page shown in a parent window.
struct ShownPage {
  explicit ShownPage(iQVP_Term3 *check) : check(check) {
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 600, 600};
    // When Activate fails, window stays null. Tests check it, or a control found through it,
    // before they rely on the page.
    if (check->Activate(parent, &area, FALSE) == S_OK) check->GetWindow(&window);
    if (window) check->Show(SW_SHOW);
  }
  ~ShownPage() {
    // The page window lives inside parent, so the check has to close it first; destroying parent
    // would otherwise take the window away from under it. Tests declare the ShownPage after the
    // Fixture, so it is also destroyed while the check still exists.
    check->Deactivate();
    DestroyWindow(parent);
  }
  HWND Item(UINT id) const {
    // In the panel layout the controls sit in panel windows, and GetDlgItem finds direct children
    // alone. The panels are asked first, and the page window serves for the simple layout and for
    // controls outside the panels.
    if (check->pagePanels)
      if (HWND item = check->pagePanels->FindPanelItem(id)) return item;
    return window ? GetDlgItem(window, static_cast<int>(id)) : nullptr;
  }
  // Sends the notification straight to the control's parent. The button does not change its own
  // check mark by this, so tests set it with BM_SETCHECK beforehand, and a disabled button would
  // be "clicked" as well, so its state has to be tested separately.
  void Click(UINT id) const {
    HWND item = Item(id);
    if (item) SendMessageW(GetParent(item), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item));
  }
  iQVP_Term3 *check;
  HWND parent = nullptr, window = nullptr;
};

// Reads the control's own style bit. IsWindowVisible would also ask for visible ancestors, and the
// parent made by ShownPage is hidden unless a test shows it.
bool Shown(HWND w) { return w && (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE); }
bool Checked(HWND w) { return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }

TEST(TermPage, PanelLayoutAndTheControlsOfTheUserMode) {
  Fixture f(1);
  // The settings node is still empty, so the page made afterwards shows the check's defaults.
  f.check->LoadSettings(f.document, f.node);
  ShownPage page(f.check);
  ASSERT_NE(page.window, nullptr);
  ASSERT_NE(f.check->pagePanels, nullptr);
  EXPECT_EQ(f.check->pagePanels->PanelCount(), 8);
  for (int i = 0; i < 5; ++i) EXPECT_GE(f.check->page.panels[i], 0) << i;
  struct Case {
    UINT id;
    bool shown;
  } cases[] = {{2020, true}, {10002, true}, {2021, false}, {2022, false}, {2017, false}, {2018, false},
               {2019, false}, {10003, false}, {3007, false}, {7008, false}, {3001, true}, {1006, true},
               {1005, false}};
  for (const Case &c : cases) EXPECT_EQ(Shown(page.Item(c.id)), c.shown) << c.id;
  EXPECT_TRUE(Checked(page.Item(6001))) << "the run mode's first bit";
  EXPECT_FALSE(Checked(page.Item(6002)));
  // Compared with the option itself instead of a fixed state, so the line holds for either
  // default.
  EXPECT_EQ(Checked(page.Item(2010)), (f.check->Options() & TO_LIMITMESSAGE) != 0);
  EXPECT_EQ(SendMessageW(page.Item(2009), CB_GETCOUNT, 0, 0), 3);
}

TEST(TermPage, TaggedTermsPanelFollowsItsSwitch) {
  Fixture f(4);
  f.check->LoadSettings(f.document, f.node);
  // Cleared before the page is made, so the page has to come up with the panel already closed and
  // disabled, not merely react to a click.
  f.check->SetOptions(f.check->Options() & ~DWORD(TO_EXAMINE_TAGGED));
  ShownPage page(f.check);
  ASSERT_NE(f.check->pagePanels, nullptr);
  const int tagged = f.check->page.panels[2];
  ASSERT_GE(tagged, 0);
  EXPECT_TRUE(f.check->pagePanels->GetPanelState(tagged) & BLIND_DISABLED);
  EXPECT_TRUE(f.check->pagePanels->GetPanelState(tagged) & BLIND_CLOSED);
  EXPECT_FALSE(IsWindowEnabled(page.Item(5003))) << "tag edits off without tagged terms";
  // Both check marks are set by hand because Click sends just the command. The page should read
  // the switch from the buttons when 5012 reports its click.
  SendMessageW(page.Item(5012), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(page.Item(5011), BM_SETCHECK, BST_UNCHECKED, 0);
  page.Click(5012);
  EXPECT_EQ(f.check->Options() & TO_EXAMINE_TAGGED, 1u);
  EXPECT_FALSE(f.check->pagePanels->GetPanelState(tagged) & BLIND_DISABLED);
  EXPECT_FALSE(f.check->pagePanels->GetPanelState(tagged) & BLIND_CLOSED);
  EXPECT_TRUE(IsWindowEnabled(page.Item(5003)));

  // A new pair: Add once, then not again for the same texts (also with the other flag).
  SetWindowTextW(page.Item(5003), u"<b>");
  SetWindowTextW(page.Item(5005), u"</b>");
  // Sent after both texts are in place, so the state of button 5007 is worked out from the
  // complete pair.
  SendMessageW(GetParent(page.Item(5003)), WM_COMMAND, MAKEWPARAM(5003, EN_CHANGE),
               reinterpret_cast<LPARAM>(page.Item(5003)));
  EXPECT_TRUE(IsWindowEnabled(page.Item(5007)));
  page.Click(5007);
  ASSERT_EQ(f.check->TaggedItems().size(), 1u);
  EXPECT_EQ(f.check->TaggedItems()[0].open, u"<b>");
  EXPECT_EQ(f.check->TaggedItems()[0].flags, 0u);
  EXPECT_EQ(SendMessageW(page.Item(5006), LB_GETCOUNT, 0, 0), 1);
  // The expression flag alone does not make a pair new: the list already holds these two texts
  // with flags 0, so the button has to go off although 5010 is now checked.
  SendMessageW(page.Item(5010), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(GetParent(page.Item(5003)), WM_COMMAND, MAKEWPARAM(5003, EN_CHANGE),
               reinterpret_cast<LPARAM>(page.Item(5003)));
  EXPECT_FALSE(IsWindowEnabled(page.Item(5007))) << "same texts, other expression flag";
}

TEST(TermPage, SeparatorTextTakenOverAndStoredBack) {
  Fixture f(4);
  // One stored string feeds two controls: ";" goes into the edit and the line feed into check box
  // 6108. Saving has to join them again into the same two characters.
  f.Put(u"recurring_separators", u";\n");
  f.Put(u"recurring_separatorf", u"0");
  f.check->LoadSettings(f.document, f.node);
  {
    ShownPage page(f.check);
    ASSERT_NE(page.window, nullptr);
    WCHAR text[16] = {};
    GetWindowTextW(page.Item(6105), text, 16);
    EXPECT_EQ(std::u16string(text), u";");
    EXPECT_TRUE(Checked(page.Item(6108))) << "the line feed became the check box";
    EXPECT_FALSE(Checked(page.Item(6109)));
  }
  // The inner block has closed the page, so what is saved now comes from the check and not from
  // live controls.
  ASSERT_EQ(f.check->SaveSettings(f.document, f.node), S_OK);
  EXPECT_EQ(f.Get(u"recurring_separators"), u";\n");
  // The flag was stored as 0 and comes back as 1, so a round trip through the page does change
  // this key.
  EXPECT_EQ(f.Get(u"recurring_separatorf"), u"1");
}

TEST(TermPage, PanelsComeBackAsSaved) {
  Fixture f(4);
  f.check->LoadSettings(f.document, f.node);
  {
    ShownPage page(f.check);
    ASSERT_NE(f.check->pagePanels, nullptr);
    // FALSE closes the panel. Panel 1 is the one that differs afterwards, while panel 0 stays open
    // and shows that the states are not mixed up.
    f.check->pagePanels->OpenPanel(1, FALSE);
  }
  // The panels exist as long as the page window does, so code must test pagePanels for null. Their
  // state outlives them in page.blindState, which is what SaveSettings can still store.
  EXPECT_EQ(f.check->pagePanels, nullptr);
  ASSERT_GE(f.check->page.blindState.size(), 5u);
  ASSERT_EQ(f.check->SaveSettings(f.document, f.node), S_OK);
  // A second check reads the same node, so the state it shows must have travelled through the
  // settings and not through memory.
  auto *other = new iQVP_Term3(true);
  static_cast<IPlugIn *>(other)->SetHost(static_cast<ILogFile *>(f.host));
  other->LoadSettings(f.document, f.node);
  {
    ShownPage page(other);
    ASSERT_NE(other->pagePanels, nullptr);
    EXPECT_TRUE(other->pagePanels->GetPanelState(1) & BLIND_CLOSED);
    EXPECT_FALSE(other->pagePanels->GetPanelState(0) & BLIND_CLOSED);
  }
  {
    ShownPage again(other);
    ASSERT_NE(other->pagePanels, nullptr) << "a new page window builds its layout again";
    EXPECT_EQ(other->pagePanels->PanelCount(), 8);
  }
  static_cast<IPlugIn *>(other)->SetHost(nullptr);
  other->Release();
}

TEST(TermPage, ShortOrForeignPanelStateLeavesTheBuiltState) {
  for (const std::vector<BYTE> &block : {std::vector<BYTE>{101, 0, 0}, std::vector<BYTE>{102, 0, 0, 0, 8, 0, 0, 0, 1, 0,
                                                                                         0, 0, 1, 0, 0, 0}}) {
    Fixture f(4);
    f.check->LoadSettings(f.document, f.node);
    // Put in after loading and before showing, since the saved state is applied while the page is
    // built. One block is 3 bytes long, the other is long enough but starts with 102 instead of
    // 101; both must leave the panels open.
    f.check->page.blindState = block;
    ShownPage page(f.check);
    ASSERT_NE(f.check->pagePanels, nullptr);
    EXPECT_FALSE(f.check->pagePanels->GetPanelState(0) & BLIND_CLOSED);
    EXPECT_FALSE(f.check->pagePanels->GetPanelState(1) & BLIND_CLOSED);
  }
}

// The tests do not release the returned pointer, and it must not be used once the entry has been
// removed from the list. Entries are added before the page is shown, because the page fills its
// list while it is built.
iDataSource *AddEntry(iQVP_Term3 *check, const char16_t *connection, DWORD state) {
  auto *e = new iDataSource;
  e->SetConnection(connection);
  e->state = state;
  check->DataSources().Add(e);
  return e;
}

TEST(TermPage, CheckBoxOfASortedRowSwitchesItsEntry) {
  Fixture f(4);
  f.check->LoadSettings(f.document, f.node);
  iDataSource *b = AddEntry(f.check, u"b.csv", 1);
  iDataSource *a = AddEntry(f.check, u"a.csv", 1);
  ShownPage page(f.check);
  HWND list = page.Item(1001);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
  // The notification a list view sends for a click on a column header is made by hand here. There
  // is no row in such a click, hence -1.
  NMLISTVIEW click{};
  click.hdr = {list, 1001, static_cast<UINT>(LVN_COLUMNCLICK)};
  click.iItem = -1;
  click.iSubItem = 5;  // "Open command"
  SendMessageW(GetParent(list), WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(f.check->page.sortState, 1);
  // rowEntries maps a row to the entry's index: row 0 shows entry 1 (a.csv) and row 1 entry 0
  // (b.csv). The entries themselves stay in the order they were added.
  ASSERT_EQ(f.check->page.rowEntries, (std::vector<UINT>{1, 0})) << "a.csv first";
  LVITEMW check{};
  check.stateMask = LVIS_STATEIMAGEMASK;
  check.state = INDEXTOSTATEIMAGEMASK(1);  // unchecked
  SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&check));
  NMLISTVIEW changed{};
  changed.hdr = {list, 1001, static_cast<UINT>(LVN_ITEMCHANGED)};
  // Row 0 must be looked up in rowEntries, which gives entry 1. Taking the row number as the index
  // would switch b.csv off instead of a.csv.
  changed.iItem = 0;
  SendMessageW(GetParent(list), WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&changed));
  EXPECT_EQ(a->state & 1, 0u) << "the row shows a.csv";
  EXPECT_EQ(b->state & 1, 1u);
}


TEST(TermPage, SimpleLayoutOpensADictionaryFileOfAFileBasedModule) {
  Fixture f(0);
  ASSERT_NE(termtest::CsvSource(), nullptr);
  f.host->members.push_back(termtest::CsvSource());
  f.check->LoadSettings(f.document, f.node);
  f.check->RefreshExchangeModules();
  const termpage::FILE_FILTER filter = termpage::BuildFileFilter(f.check->ExchangeModules());
  ASSERT_EQ(filter.modules.size(), 1u) << "one file-based module";
  EXPECT_EQ(filter.modules[0], 0u);
  // With one module the text has the form "name|*.ext|": a name in front of the first bar, a
  // pattern between the two, and a bar as the last character.
  const size_t bar = filter.text.find(u'|');
  ASSERT_NE(bar, std::u16string::npos);
  EXPECT_GT(bar, 0u) << "the module's type name";
  EXPECT_EQ(filter.text.substr(bar, 3), u"|*.");
  EXPECT_EQ(filter.text.back(), u'|');
  EXPECT_EQ(std::count(filter.text.begin(), filter.text.end(), u'|'), 2);

  const std::filesystem::path file = qvtest::FreshFolder("termpage") / "terms.csv";
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before the page can open it.
  std::ofstream(file) << "English;German\ndisk;Platte\n";
  ShownPage page(f.check);
  ASSERT_NE(page.window, nullptr);
  EXPECT_EQ(f.check->pagePanels, nullptr) << "the simple layout has no panels";
  EXPECT_EQ(SendMessageW(page.Item(2016), CB_GETCOUNT, 0, 0), 2);
  EXPECT_FALSE(IsWindowEnabled(page.Item(2014))) << "open... only for a dictionary file";
  SendMessageW(page.Item(2012), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(page.Item(2011), BM_SETCHECK, BST_UNCHECKED, 0);
  page.Click(2012);
  EXPECT_TRUE(IsWindowEnabled(page.Item(2014)));
  const std::string path = file.string();
  // Queued before the click, because the click opens a modal dialog and does not return until it
  // has an answer. The path is widened byte by byte, which is right for ASCII paths.
  qvtest::ui::QueueFileDialogAnswer(std::u16string(path.begin(), path.end()), IDOK, 1);
  page.Click(2014);
  ASSERT_EQ(f.check->DataSources().Count(), 1u);
  iDataSource *entry = f.check->DataSources()[0];
  EXPECT_EQ(checktest::Narrow(entry->Connection()), path);
  EXPECT_TRUE(IsEqualGuid(entry->clsid, termtest::CLSID_CsvSourceModule));
  WCHAR shown[600] = {};
  GetWindowTextW(page.Item(2013), shown, 600);
  EXPECT_EQ(checktest::Narrow(shown), path);
}


// The page as the user sees it: the panel layout with two term books (one whose module is
// missing) and a tagged pair; the simple layout of user mode 0.
TEST(TermPage, Captures) {
  {
    Fixture f(4);
    f.host->members.push_back(termtest::CsvSource());
    f.check->LoadSettings(f.document, f.node);
    f.check->RefreshExchangeModules();
    // The mask clears the tagged-terms setting and the 1 then sets its lowest bit, the same value
    // that the click on 5012 leaves in the test above.
    f.check->SetOptions((f.check->Options() & ~DWORD(TO_EXAMINE_TAGGED)) | 1 | TO_RECURRING);
    iDataSource *csv = AddEntry(f.check, u"terms.csv", 3);
    csv->clsid = termtest::CLSID_CsvSourceModule;
    csv->SetField(iDataSource::F_SRC, u"English");
    csv->SetField(iDataSource::F_DST, u"German");
    AddEntry(f.check, u"old.mdb", 1);
    iQVP_Term3::TAGED_ITEM pair;
    pair.open = u"<b>";
    pair.close = u"</b>";
    f.check->TaggedItems().push_back(pair);
    ShownPage page(f.check);
    ASSERT_NE(page.window, nullptr);
    // ShownPage leaves its parent hidden, so it has to be shown for the capture; this way it does
    // not take the activation from another window.
    ShowWindow(page.parent, SW_SHOWNOACTIVATE);
    f.check->Show(SW_SHOW);
    usertest::ExpectMatchesGolden(page.window, "termcheck_page_panels");
  }
  {
    Fixture f(0);
    f.host->members.push_back(termtest::CsvSource());
    f.check->LoadSettings(f.document, f.node);
    ShownPage page(f.check);
    ASSERT_NE(page.window, nullptr);
    ShowWindow(page.parent, SW_SHOWNOACTIVATE);
    f.check->Show(SW_SHOW);
    usertest::ExpectMatchesGolden(page.window, "termcheck_page_simple");
  }
}


TEST(TermPage, UpDownAndRemoveMoveTheEntries) {
  Fixture f(1);
  f.check->LoadSettings(f.document, f.node);
  iDataSource *first = AddEntry(f.check, u"1.csv", 1);
  iDataSource *second = AddEntry(f.check, u"2.csv", 1);
  iDataSource *third = AddEntry(f.check, u"3.csv", 1);
  ShownPage page(f.check);
  HWND list = page.Item(1001);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 0) << "the first row selected";
  EXPECT_FALSE(IsWindowEnabled(page.Item(1006))) << "the first entry cannot go up";
  EXPECT_TRUE(IsWindowEnabled(page.Item(1007)));
  // Moves the selected first entry down, from 1, 2, 3 to 2, 1, 3. The selection goes with the
  // entry to row 1, so the removal below hits the first entry again and leaves 2, 3.
  page.Click(1007);
  ASSERT_EQ(f.check->DataSources().Count(), 3u);
  EXPECT_EQ(f.check->DataSources()[0], second);
  EXPECT_EQ(f.check->DataSources()[1], first);
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1) << "the moved row stays selected";
  page.Click(1003);
  ASSERT_EQ(f.check->DataSources().Count(), 2u);
  EXPECT_EQ(f.check->DataSources()[0], second);
  EXPECT_EQ(f.check->DataSources()[1], third);
  // Row 1 now shows the third entry, which has moved up into the place of the removed one. It is
  // the last row, so the button for down must be off.
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1) << "selected by position after the refill";
  EXPECT_FALSE(IsWindowEnabled(page.Item(1007))) << "the last entry cannot go down";
}

TEST(TermPage, F2WritesTheTraceToTheLogAndStaysInThePage) {
  Fixture f(4);
  f.check->LoadSettings(f.document, f.node);
  ShownPage page(f.check);
  MSG key{page.window, WM_KEYDOWN, VK_F2, 0, 0, {}};
  // S_OK tells the caller that the key has been used up, so it is not passed on. The trace must
  // reach the host's log exactly once.
  EXPECT_EQ(f.check->TranslateAccelerator(&key), S_OK);
  EXPECT_EQ(f.host->Count("CDataSources::TraceTable\r\n"), 1);
  EXPECT_EQ(f.check->TranslateAccelerator(nullptr), E_POINTER);
}


TEST(TermPage, TargetToSourcePageHidesAutomaticCorrections) {
  Fixture f(4);
  iQVP_Term3 *inverse = f.check->InverseObject();
  ASSERT_NE(inverse, nullptr);
  inverse->LoadSettings(f.document, f.node);
  {
    ShownPage page(inverse);
    ASSERT_NE(page.window, nullptr);
    EXPECT_FALSE(Shown(page.Item(2003)));
    EXPECT_TRUE(Shown(page.Item(2010)));
    WCHAR title[64] = {};
    inverse->GetTitle(title, 64, nullptr);
    EXPECT_EQ(std::u16string(title), u"Source language terminology");
  }
  f.check->LoadSettings(f.document, f.node);
  ShownPage page(f.check);
  EXPECT_TRUE(Shown(page.Item(2003)));
}

}  // namespace

namespace {

// A modal run of a term book entry's page, driven by a thread timer: each tick runs the
// next step of the script over the entry page shown at that moment.
struct EntryScript {
  // Steps run in order, one per timer tick, and next counts those started. A test compares it with
  // the number of steps afterwards, because a script that stopped early would otherwise go
  // unnoticed.
  std::vector<std::function<void(iDataSource *entry, HWND frame)>> steps;
  size_t next = 0;
  iQVP_Term3 *check = nullptr;
};
// A timer callback gets no context pointer, so the running script is passed through this global.
// It points to a local of the test and must be null again before that local goes out of scope.
EntryScript *g_entryScript = nullptr;

// The entry whose page is shown now: the frame is the active popup of this thread.
iDataSource *ShownEntry(iQVP_Term3 *check, HWND *frame) {
  for (UINT i = 0; i < check->DataSources().Count(); ++i) {
    iDataSource *entry = check->DataSources()[i];
    HWND window = nullptr;
    // Entries without a page or with a window that is gone are passed over, so the first entry
    // with a live page wins. IsWindow guards against a handle that was kept after its window was
    // destroyed.
    if (entry->EntryPage() && entry->GetWindow(&window) == S_OK && window && IsWindow(window)) {
      *frame = GetParent(window);
      return entry;
    }
  }
  return nullptr;
}

void CALLBACK EntryTick(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_entryScript) return;
  HWND frame = nullptr;
  iDataSource *entry = ShownEntry(g_entryScript->check, &frame);
  if (!entry || !frame) return;
  // next is raised before the step runs, so a tick that arrives while the step handles messages
  // cannot start the same step again. A failed ASSERT leaves just that step's lambda, and later
  // ticks go on with the next one. A tick without a shown page uses up no step.
  if (g_entryScript->next < g_entryScript->steps.size()) g_entryScript->steps[g_entryScript->next++](entry, frame);
}

// The page in the modal frame: its controls as ShownPage finds them.
struct FramedPage {
  HWND Item(UINT id) const {
    if (check->pagePanels)
      if (HWND item = check->pagePanels->FindPanelItem(id)) return item;
    return window ? GetDlgItem(window, static_cast<int>(id)) : nullptr;
  }
  void Click(UINT id) const {
    HWND item = Item(id);
    if (item) SendMessageW(GetParent(item), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item));
  }
  iQVP_Term3 *check;
  // Filled in once the frame is up. The struct owns nothing and closes nothing, unlike ShownPage.
  HWND window = nullptr;
};

// A script over a modal frame of the check's own page, run by a thread timer once it answers
// true (the frame is up); not run again while it runs. A frame that never comes up is
// cancelled after about ten seconds, so that the test fails instead of waiting.
std::function<bool()> *g_frameScript = nullptr;
int g_frameTicks = 0;

void CALLBACK FrameTick(HWND, UINT, UINT_PTR, DWORD) {
  std::function<bool()> *run = g_frameScript;
  if (!run) return;
  // Clearing the pointer first blocks re-entry: the script opens further modal windows, whose
  // message loops keep delivering this timer's ticks. It is put back when the script answers
  // false, so the next tick tries again.
  g_frameScript = nullptr;
  if ((*run)()) return;
  g_frameScript = run;
  // 500 refused ticks of 20 ms make the ten seconds. Cancel is posted, not sent, so this callback
  // returns before the frame closes.
  if (++g_frameTicks > 500)
    if (HWND active = GetActiveWindow()) PostMessageW(active, WM_COMMAND, IDCANCEL, 0);
}

// Sent, not posted, so the frame has handled the button by the time this returns and CurrentStep
// gives the new step. A disabled button is not held back, so tests read its state with
// IsWindowEnabled.
void FrameButton(HWND frame, UINT id) {
  SendMessageW(frame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(frame, int(id))));
}

// CB_SETCURSEL and LB_SETCURSEL do not notify the parent, so after a selection made by message the
// page learns of it through this call.
void Changed(HWND control, WORD code) {
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
               reinterpret_cast<LPARAM>(control));
}

std::u16string Selected(HWND combo) {
  const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (at < 0) return u"<none>";
  WCHAR text[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
  return text;
}

void ChooseLanguage(HWND combo, LONG lcid) {
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // Looks the language up by its item data, so the order and the wording of the list do not
  // matter. If the language is missing, the old selection stays, and the notification goes out all
  // the same.
  for (LRESULT i = 0; i < n; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0) == lcid) SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
  Changed(combo, CBN_SELENDOK);
}

// The test's files live under its temporary home, whose name differs from machine to
// machine; the captures show the file's name, so the file is chosen through the process's
// own link to its current folder, which reads the same everywhere.
struct InFolder {
  // The current folder belongs to the whole process. previous is read before the body changes it,
  // and the destructor puts it back even when an ASSERT leaves the test early.
  explicit InFolder(const std::filesystem::path &folder) : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous); }
  std::filesystem::path previous;
};

// The link is resolved when the file is opened, not here, so an InFolder must still be alive at
// every use of the path.
std::string ShownPath(const std::string &name) { return "/proc/self/cwd/" + name; }

std::u16string Cell(HWND list, int row, int column) {
  WCHAR text[600] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 600;
  SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

}  // namespace

// The page in its modal frame, "Add..." over a host that lists the CSV term source: the
// module is chosen in the list, its own page is embedded in the open-source step and its
// "..." answered by a queued file choice, the field combo boxes fill from the file's header,
// the languages are set; OK puts the entry into the list, a tagged pair is added, the
// frame's OK applies and the settings store both; a double click runs the entry's page
// again, where Cancel leaves it as it was.
TEST(TermPage, AddRunsTheEntryPageOverTheCsvSource) {
  Fixture f(4);
  ASSERT_NE(termtest::CsvSource(), nullptr);
  f.host->members.push_back(termtest::CsvSource());
  f.check->LoadSettings(f.document, f.node);
  const std::filesystem::path folder = qvtest::FreshFolder("termentry");
  std::ofstream(folder / "terms.csv") << "English;German\ndisk;Platte\nscreen;Bildschirm\n";
  InFolder here(folder);
  const std::string path = ShownPath("terms.csv");
  const std::u16string widePath(path.begin(), path.end());

  std::vector<UINT> steps;
  // The flags start at the opposite of what is expected, so a step that does not run makes the
  // checks at the end fail.
  bool nextBeforeFile = true, nextAfterFile = false, okAtEnd = false;
  std::u16string sourceField, targetField;
  EntryScript script;
  script.check = f.check;
  script.steps = {
      [&](iDataSource *entry, HWND) {
        steps.push_back(entry->CurrentStep());
        HWND list = entry->EntryItem(113);
        ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        Changed(list, LBN_SELCHANGE);
      },
      [&](iDataSource *entry, HWND frame) {
        FrameButton(frame, 98);
        steps.push_back(entry->CurrentStep());
        ASSERT_EQ(entry->ModulePageCount(), 1u) << "the CSV source's own page";
        // Read before and after the file is chosen: the frame has to follow the embedded page,
        // whose button 2003 opens the file dialog answered by the queued path.
        nextBeforeFile = IsWindowEnabled(GetDlgItem(frame, 98)) != FALSE;
        HWND csvPage = nullptr;
        IOleWindow *window = nullptr;
        ASSERT_EQ(entry->ModulePage(0)->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&window)), S_OK);
        window->GetWindow(&csvPage);
        // QueryInterface added a reference for this pointer. It is given back at once, since the
        // window handle is all that is needed.
        window->Release();
        ASSERT_NE(csvPage, nullptr);
        EXPECT_TRUE(IsWindowVisible(csvPage));
        qvtest::ui::QueueFileDialogAnswer(widePath, IDOK, 1);
        HWND browse = GetDlgItem(csvPage, 2003);
        SendMessageW(csvPage, WM_COMMAND, MAKEWPARAM(2003, BN_CLICKED), reinterpret_cast<LPARAM>(browse));
        nextAfterFile = IsWindowEnabled(GetDlgItem(frame, 98)) != FALSE;
        usertest::ExpectMatchesGolden(frame, "termcheck_entry_source");
      },
      [&](iDataSource *entry, HWND frame) {
        FrameButton(frame, 98);
        steps.push_back(entry->CurrentStep());
        sourceField = Selected(entry->EntryItem(106));
        targetField = Selected(entry->EntryItem(108));
        usertest::ExpectMatchesGolden(frame, "termcheck_entry_fields");
      },
      [&](iDataSource *entry, HWND frame) {
        FrameButton(frame, 98);
        steps.push_back(entry->CurrentStep());
        ChooseLanguage(entry->EntryItem(602), 0x409);
        ChooseLanguage(entry->EntryItem(604), 0x407);
      },
      [&](iDataSource *, HWND frame) {
        okAtEnd = IsWindowEnabled(GetDlgItem(frame, 1)) != FALSE;
        FrameButton(frame, 1);
      },
  };
  // "qvterm3" runs in the modal frame; once it shows, the script runs over it and ends with OK.
  HWND qvFrame = nullptr;
  FramedPage page{f.check};
  auto inFrame = [&] {
    g_entryScript = &script;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, EntryTick);
    // Does not return until the entry's frame is closed. The timer must therefore be running
    // before the click, and its ticks are delivered by the frame's own message loop.
    page.Click(1002);
    KillTimer(nullptr, timer);
    g_entryScript = nullptr;
    HWND list = page.Item(1001);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_NE(Cell(list, 0, 0), u"") << "the module's title";
    EXPECT_EQ(Cell(list, 0, 3), u"English");
    EXPECT_EQ(Cell(list, 0, 4), u"German");
    EXPECT_NE(checktest::Narrow(Cell(list, 0, 5)).find(path), std::string::npos);

    // A tagged pair added on the page.
    SendMessageW(page.Item(5012), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(page.Item(5011), BM_SETCHECK, BST_UNCHECKED, 0);
    page.Click(5012);
    SetWindowTextW(page.Item(5003), u"<b>");
    SetWindowTextW(page.Item(5005), u"</b>");
    SendMessageW(GetParent(page.Item(5003)), WM_COMMAND, MAKEWPARAM(5003, EN_CHANGE),
                 reinterpret_cast<LPARAM>(page.Item(5003)));
    page.Click(5007);
    ASSERT_EQ(f.check->TaggedItems().size(), 1u);
  };
  std::function<bool()> whenShown = [&] {
    // Answering false leaves the work to a later tick. The window must be visible, not just
    // created, before controls are used and captured.
    if (f.check->GetWindow(&page.window) != S_OK || !page.window || !IsWindowVisible(page.window)) return false;
    qvFrame = GetParent(page.window);
    inFrame();
    // Runs even when an ASSERT in inFrame fails, because that leaves the inner lambda alone.
    // Without it the frame would stay open and Activate would not return.
    FrameButton(qvFrame, IDOK);
    return true;
  };
  g_frameScript = &whenShown;
  g_frameTicks = 0;
  UINT_PTR frameTimer = SetTimer(nullptr, 0, 20, FrameTick);
  const HRESULT ran = f.check->Activate(nullptr, nullptr, TRUE);
  KillTimer(nullptr, frameTimer);
  // whenShown is a local, so the global must not keep pointing to it if the frame closed before
  // the script had run.
  g_frameScript = nullptr;
  EXPECT_EQ(ran, S_OK) << "OK closed the frame";
  ASSERT_NE(qvFrame, nullptr);
  EXPECT_EQ(script.next, script.steps.size());
  // The order of the steps for a new entry: module list, the module's own page, fields, languages.
  // One number is recorded on each of the four.
  EXPECT_EQ(steps, (std::vector<UINT>{2004, 2005, 2003, 2006}));
  EXPECT_FALSE(nextBeforeFile) << "the CSV page does not validate without a file";
  EXPECT_TRUE(nextAfterFile);
  EXPECT_TRUE(okAtEnd);
  EXPECT_EQ(sourceField, u"English");
  EXPECT_EQ(targetField, u"German");

  ASSERT_EQ(f.check->DataSources().Count(), 1u);
  iDataSource *entry = f.check->DataSources()[0];
  EXPECT_TRUE(IsEqualGuid(entry->clsid, termtest::CLSID_CsvSourceModule));
  EXPECT_NE(checktest::Narrow(entry->Connection()).find(path), std::string::npos);
  ASSERT_EQ(f.check->TaggedItems().size(), 1u);

  // Stored and read back by a fresh check.
  ASSERT_EQ(f.check->SaveSettings(f.document, f.node), S_OK);
  {
    auto *fresh = new iQVP_Term3(true);
    fresh->LoadSettings(f.document, f.node);
    ASSERT_EQ(fresh->DataSources().Count(), 1u);
    iDataSource *stored = fresh->DataSources()[0];
    EXPECT_EQ(checktest::Narrow(stored->Field(iDataSource::F_SRC)), "English");
    EXPECT_EQ(checktest::Narrow(stored->Field(iDataSource::F_DST)), "German");
    EXPECT_EQ(stored->sLCID, 0x409);
    EXPECT_EQ(stored->tLCID, 0x407);
    ASSERT_EQ(fresh->TaggedItems().size(), 1u) << "the tagged pair under taglist";
    EXPECT_EQ(checktest::Narrow(fresh->TaggedItems()[0].open), "<b>");
    EXPECT_EQ(checktest::Narrow(fresh->TaggedItems()[0].close), "</b>");
    fresh->Release();
  }

  // The page again, embedded this time.
  ShownPage shown(f.check);
  ASSERT_NE(shown.window, nullptr);
  ShowWindow(shown.parent, SW_SHOWNOACTIVATE);
  HWND list = shown.Item(1001);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);

  // A double click runs the page again; Cancel leaves the entry as it was.
  const std::string before = checktest::Narrow(entry->Connection());
  EntryScript cancel;
  cancel.check = f.check;
  cancel.steps = {
      [&](iDataSource *shown, HWND frame) {
        steps.push_back(shown->CurrentStep());
        HWND modules = shown->EntryItem(113);
        SendMessageW(modules, LB_SETCURSEL, WPARAM(-1), 0);
        // Written straight into the entry, past the controls. For 0x409 to be found again below,
        // Cancel has to restore the entry itself and not merely drop what the controls hold.
        shown->sLCID = 0x40C;
        FrameButton(frame, 2);
      },
  };
  g_entryScript = &cancel;
  UINT_PTR timer = SetTimer(nullptr, 0, 20, EntryTick);
  NMITEMACTIVATE click{};
  click.hdr.hwndFrom = list;
  click.hdr.idFrom = 1001;
  click.hdr.code = NM_DBLCLK;
  click.iItem = 0;
  SendMessageW(GetParent(list), WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&click));
  KillTimer(nullptr, timer);
  g_entryScript = nullptr;
  EXPECT_EQ(cancel.next, 1u);
  EXPECT_EQ(steps.back(), 2005u) << "a chosen module starts at its own page";
  EXPECT_EQ(checktest::Narrow(entry->Connection()), before);
  EXPECT_EQ(entry->sLCID, 0x409);

  // A new page window: the entry in its list, the panels as they were left.
  ASSERT_NE(f.check->pagePanels, nullptr);
  f.check->pagePanels->OpenPanel(1, FALSE);
  std::vector<DWORD> states;
  for (int i = 0; i < f.check->pagePanels->PanelCount(); ++i)
    states.push_back(f.check->pagePanels->GetPanelState(i) & (BLIND_CLOSED | BLIND_DISABLED));
  f.check->Deactivate();
  RECT area{0, 0, 600, 600};
  ASSERT_EQ(f.check->Activate(shown.parent, &area, FALSE), S_OK);
  f.check->Show(SW_SHOW);
  ASSERT_NE(f.check->pagePanels, nullptr);
  std::vector<DWORD> again;
  for (int i = 0; i < f.check->pagePanels->PanelCount(); ++i)
    again.push_back(f.check->pagePanels->GetPanelState(i) & (BLIND_CLOSED | BLIND_DISABLED));
  EXPECT_EQ(again, states);
  EXPECT_TRUE(states[1] & BLIND_CLOSED);
  // list and shown.window belong to the former page window. Item asks the new panels first, so it
  // finds the control that exists now.
  EXPECT_EQ(SendMessageW(page.Item(1001), LVM_GETITEMCOUNT, 0, 0), 1);
}

namespace {

// A "Predefined"/"DataSource" record: class id, connection and name of each dictionary.
std::vector<BYTE> PredefinedRecord(const std::vector<std::tuple<GUID, std::u16string, std::u16string>> &entries) {
  std::vector<BYTE> record;
  // Entries follow each other without a count: 16 bytes of class id, then both texts as UTF-16,
  // low byte first, each with a two-byte null. "General" takes 16 bytes, 7 characters and the
  // null.
  for (const auto &[id, connection, name] : entries) {
    record.insert(record.end(), reinterpret_cast<const BYTE *>(&id), reinterpret_cast<const BYTE *>(&id) + 16);
    for (const std::u16string &text : {connection, name}) {
      for (char16_t c : text) record.push_back(static_cast<BYTE>(c)), record.push_back(static_cast<BYTE>(c >> 8));
      record.push_back(0), record.push_back(0);
    }
  }
  return record;
}

}  // namespace

// The simple layout: choosing a predefined dictionary in 1009 makes it the one term book;
// one whose module is missing leaves the list empty and the choice cleared.
TEST(TermPage, SimpleLayoutChoosesAPredefinedDictionary) {
  Fixture f(0);
  ASSERT_NE(termtest::CsvSource(), nullptr);
  f.host->members.push_back(termtest::CsvSource());
  const GUID missing = {0x0BADF00D, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  f.profile->binaries[{u"Predefined", u"DataSource"}] =
      PredefinedRecord({{termtest::CLSID_CsvSourceModule, u"C:/terms/general.csv", u"General"},
                        {missing, u"nowhere.db", u"Gone"}});
  // Fixture had already set the host when the record was put into the profile. Setting it again
  // gives the check the chance to read the new value.
  static_cast<IPlugIn *>(f.check)->SetHost(nullptr);
  static_cast<IPlugIn *>(f.check)->SetHost(static_cast<ILogFile *>(f.host));
  f.check->LoadSettings(f.document, f.node);
  AddEntry(f.check, u"old.csv", 3);
  ShownPage page(f.check);
  ASSERT_NE(page.window, nullptr);
  HWND combo = page.Item(1009);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1) << "the book on the page is none of them";
  ASSERT_TRUE(IsWindowEnabled(combo));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // The message that sets the selection sends no notification, so it is sent by hand. old.csv must
  // be replaced, not joined, by the chosen dictionary.
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(1009, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  ASSERT_EQ(f.check->DataSources().Count(), 1u) << "the list is emptied first";
  iDataSource *entry = f.check->DataSources()[0];
  EXPECT_TRUE(IsEqualGuid(entry->clsid, termtest::CLSID_CsvSourceModule));
  EXPECT_EQ(checktest::Narrow(entry->Connection()), "C:/terms/general.csv");
  EXPECT_EQ(f.check->IsPageDirty(), S_OK);

  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(1009, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  // The second choice empties the list as well, so general.csv from the first choice is gone even
  // though nothing takes its place.
  EXPECT_EQ(f.check->DataSources().Count(), 0u) << "no entry for a missing module";
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1) << "the choice is cleared";
}

// Below the advanced user modes "Add..." shows the entry's page in sections inside its
// frame (no Prev and Next); Cancel removes the half-made entry again.
TEST(TermPage, AddCancelledInSectionsLeavesNoEntry) {
  Fixture f(1);
  f.host->members.push_back(termtest::CsvSource());
  f.check->LoadSettings(f.document, f.node);
  ShownPage page(f.check);
  ASSERT_NE(page.window, nullptr);
  bool stepByStep = true, prevShown = true;
  UINT sections = 0;
  EntryScript script;
  script.check = f.check;
  script.steps = {
      [&](iDataSource *entry, HWND frame) {
        stepByStep = entry->StepByStep();
        prevShown = IsWindowVisible(GetDlgItem(frame, 97)) != FALSE;
        // In sections the modules stand in combo box 102; the step-by-step page of the test above
        // uses list 113. Both flags start as true, so a step that does not run is noticed.
        HWND combo = entry->EntryItem(102);
        sections = combo ? static_cast<UINT>(SendMessageW(combo, CB_GETCOUNT, 0, 0)) : 0;
        FrameButton(frame, 2);
      },
  };
  g_entryScript = &script;
  UINT_PTR timer = SetTimer(nullptr, 0, 20, EntryTick);
  page.Click(1002);
  KillTimer(nullptr, timer);
  g_entryScript = nullptr;
  EXPECT_EQ(script.next, 1u);
  EXPECT_FALSE(stepByStep);
  EXPECT_FALSE(prevShown);
  EXPECT_EQ(sections, 1u) << "the module combo box of the first section lists the CSV source";
  EXPECT_EQ(f.check->DataSources().Count(), 0u) << "the cancelled entry is gone";
  EXPECT_EQ(SendMessageW(page.Item(1001), LVM_GETITEMCOUNT, 0, 0), 0);
}

// "Modify..." runs the selected entry's page under a wait cursor (a cursor made while the
// page runs finds the one of "Modify..." and shows nothing); on OK the list keeps the order
// of the last column sort, so an entry whose sort text changed moves to its sorted row.
TEST(TermPage, ModifyWaitsOverThePageAndKeepsTheColumnSort) {
  Fixture f(4);
  ASSERT_NE(termtest::CsvSource(), nullptr);
  f.host->members.push_back(termtest::CsvSource());
  static_cast<IPlugIn *>(f.check)->SetHost(nullptr);
  static_cast<IPlugIn *>(f.check)->SetHost(static_cast<ILogFile *>(f.host));
  f.check->LoadSettings(f.document, f.node);
  const std::filesystem::path file = qvtest::FreshFolder("termmodify") / "terms.csv";
  std::ofstream(file) << "English;German\ndisk;Platte\n";
  const std::string path = file.string();
  const std::u16string widePath(path.begin(), path.end());
  // Both entries use the same file and fields and differ in the source language alone, so the sort
  // by that column has one thing to go by.
  for (LONG lcid : {0x409, 0x40C}) {
    iDataSource *e = AddEntry(f.check, widePath.c_str(), 3);
    e->clsid = termtest::CLSID_CsvSourceModule;
    e->SetField(iDataSource::F_SRC, u"English");
    e->SetField(iDataSource::F_DST, u"German");
    e->sLCID = lcid;
    e->tLCID = 0x407;
  }
  ShownPage page(f.check);
  HWND list = page.Item(1001);
  ASSERT_NE(list, nullptr);
  NMLISTVIEW click{};
  click.hdr = {list, 1001, static_cast<UINT>(LVN_COLUMNCLICK)};
  click.iItem = -1;
  click.iSubItem = 1;  // "Source language"
  SendMessageW(GetParent(list), WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&click));
  ASSERT_EQ(f.check->page.sortState, 1);
  ASSERT_EQ(f.check->page.rowEntries, (std::vector<UINT>{0, 1})) << "English before French";
  LVITEMW select{};
  select.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  select.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&select));

  bool waitedFor = false, okAtEnd = false;
  EntryScript script;
  script.check = f.check;
  script.steps = {
      [&](iDataSource *, HWND frame) {
        // The probe is a second wait cursor. Not getting the mutex means that another one holds
        // it, here the one put up by "Modify...".
        CWaitCursorC probe(frame);
        waitedFor = !probe.Spinner().HasMutex();
        FrameButton(frame, 98);
      },
      [&](iDataSource *, HWND frame) { FrameButton(frame, 98); },
      [&](iDataSource *entry, HWND frame) {
        ChooseLanguage(entry->EntryItem(602), 0x405);  // Czech: now before English
        okAtEnd = IsWindowEnabled(GetDlgItem(frame, 1)) != FALSE;
        FrameButton(frame, 1);
      },
  };
  g_entryScript = &script;
  // One wait window runs per desktop and test programs beside this one show theirs: the
  // desktop's is waited for until it is free, so that the page's own can come up.
  for (int tries = 0; tries < 1000; ++tries) {
    {
      // The inner block ends the probe before the sleep and also on the break. Otherwise the test
      // itself would hold the mutex that it waits for and that the page needs next.
      CWaitCursorC probe(nullptr);
      if (probe.Spinner().HasMutex()) break;
    }
    Sleep(10);
  }
  UINT_PTR timer = SetTimer(nullptr, 0, 20, EntryTick);
  page.Click(1004);
  KillTimer(nullptr, timer);
  g_entryScript = nullptr;
  EXPECT_EQ(script.next, script.steps.size());
  EXPECT_TRUE(waitedFor);
  EXPECT_TRUE(okAtEnd);
  // The entry keeps its index 1, since sorting rearranges rowEntries and not the entries. With
  // Czech in entry 1 the rows change from 0, 1 to 1, 0.
  EXPECT_EQ(f.check->DataSources()[1]->sLCID, 0x405);
  EXPECT_EQ(f.check->page.sortState, 1) << "a refill is no column click";
  EXPECT_EQ(f.check->page.rowEntries, (std::vector<UINT>{1, 0})) << "Czech before English";
  LVITEMW first{};
  first.mask = LVIF_PARAM;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&first));
  // Each row carries its entry's index in lParam, so this checks the list control itself and not
  // just the page's own table.
  EXPECT_EQ(first.lParam, 1) << "the first row shows the modified entry";

  // The same page under "Add..." has no wait cursor of its own. The spinner's mutex is
  // named, so a wait cursor of another test process may hold it for a moment: the probe
  // tries again for a while, and only a wait cursor held over the whole run fails it.
  bool addWaited = true;
  EntryScript add;
  add.check = f.check;
  add.steps = {
      [&](iDataSource *, HWND frame) {
        // 150 tries of 20 ms give another process about three seconds to let go. The first probe
        // that gets the mutex ends the loop, and the inner block frees it before the sleep.
        for (int attempt = 0; attempt < 150 && addWaited; ++attempt) {
          {
            CWaitCursorC probe(frame);
            addWaited = !probe.Spinner().HasMutex();
          }
          if (addWaited) Sleep(20);
        }
        FrameButton(frame, 2);
      },
  };
  g_entryScript = &add;
  timer = SetTimer(nullptr, 0, 20, EntryTick);
  page.Click(1002);
  KillTimer(nullptr, timer);
  g_entryScript = nullptr;
  EXPECT_EQ(add.next, 1u);
  EXPECT_FALSE(addWaited);
}
