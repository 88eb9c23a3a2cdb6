// The terminology check's settings page in a window: the panels of the panel layout, the
// controls a user mode hides, the panels that follow a switch, the tagged pairs, the
// separator text taken over and stored back, the dictionary list's check boxes after a
// sort and the panel states kept across page windows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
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
  explicit Fixture(DWORD userMode) {
    BindTexts();
    profile->values[QVPROF_USERMODE] = userMode;
    host->profile = profile;
    static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
    EXPECT_EQ(checktest::SettingsNode("<qvterm3/>", &document, &node), S_OK);
  }
  ~Fixture() {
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
    if (check->Activate(parent, &area, FALSE) == S_OK) check->GetWindow(&window);
    if (window) check->Show(SW_SHOW);
  }
  ~ShownPage() {
    check->Deactivate();
    DestroyWindow(parent);
  }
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
  HWND parent = nullptr, window = nullptr;
};

bool Shown(HWND w) { return w && (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE); }
bool Checked(HWND w) { return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }

TEST(TermPage, PanelLayoutAndTheControlsOfTheUserMode) {
  Fixture f(1);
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
  EXPECT_EQ(Checked(page.Item(2010)), (f.check->Options() & TO_LIMITMESSAGE) != 0);
  EXPECT_EQ(SendMessageW(page.Item(2009), CB_GETCOUNT, 0, 0), 3);
}

TEST(TermPage, TaggedTermsPanelFollowsItsSwitch) {
  Fixture f(4);
  f.check->LoadSettings(f.document, f.node);
  f.check->SetOptions(f.check->Options() & ~DWORD(TO_EXAMINE_TAGGED));
  ShownPage page(f.check);
  ASSERT_NE(f.check->pagePanels, nullptr);
  const int tagged = f.check->page.panels[2];
  ASSERT_GE(tagged, 0);
  EXPECT_TRUE(f.check->pagePanels->GetPanelState(tagged) & BLIND_DISABLED);
  EXPECT_TRUE(f.check->pagePanels->GetPanelState(tagged) & BLIND_CLOSED);
  EXPECT_FALSE(IsWindowEnabled(page.Item(5003))) << "tag edits off without tagged terms";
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
  SendMessageW(GetParent(page.Item(5003)), WM_COMMAND, MAKEWPARAM(5003, EN_CHANGE),
               reinterpret_cast<LPARAM>(page.Item(5003)));
  EXPECT_TRUE(IsWindowEnabled(page.Item(5007)));
  page.Click(5007);
  ASSERT_EQ(f.check->TaggedItems().size(), 1u);
  EXPECT_EQ(f.check->TaggedItems()[0].open, u"<b>");
  EXPECT_EQ(f.check->TaggedItems()[0].flags, 0u);
  EXPECT_EQ(SendMessageW(page.Item(5006), LB_GETCOUNT, 0, 0), 1);
  SendMessageW(page.Item(5010), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(GetParent(page.Item(5003)), WM_COMMAND, MAKEWPARAM(5003, EN_CHANGE),
               reinterpret_cast<LPARAM>(page.Item(5003)));
  EXPECT_FALSE(IsWindowEnabled(page.Item(5007))) << "same texts, other expression flag";
}

TEST(TermPage, SeparatorTextTakenOverAndStoredBack) {
  Fixture f(4);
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
  ASSERT_EQ(f.check->SaveSettings(f.document, f.node), S_OK);
  EXPECT_EQ(f.Get(u"recurring_separators"), u";\n");
  EXPECT_EQ(f.Get(u"recurring_separatorf"), u"1");
}

TEST(TermPage, PanelsComeBackAsSaved) {
  Fixture f(4);
  f.check->LoadSettings(f.document, f.node);
  {
    ShownPage page(f.check);
    ASSERT_NE(f.check->pagePanels, nullptr);
    f.check->pagePanels->OpenPanel(1, FALSE);
  }
  EXPECT_EQ(f.check->pagePanels, nullptr);
  ASSERT_GE(f.check->page.blindState.size(), 5u);
  ASSERT_EQ(f.check->SaveSettings(f.document, f.node), S_OK);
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
    f.check->page.blindState = block;
    ShownPage page(f.check);
    ASSERT_NE(f.check->pagePanels, nullptr);
    EXPECT_FALSE(f.check->pagePanels->GetPanelState(0) & BLIND_CLOSED);
    EXPECT_FALSE(f.check->pagePanels->GetPanelState(1) & BLIND_CLOSED);
  }
}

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
  NMLISTVIEW click{};
  click.hdr = {list, 1001, static_cast<UINT>(LVN_COLUMNCLICK)};
  click.iItem = -1;
  click.iSubItem = 5;  // "Open command"
  SendMessageW(GetParent(list), WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(f.check->page.sortState, 1);
  ASSERT_EQ(f.check->page.rowEntries, (std::vector<UINT>{1, 0})) << "a.csv first";
  LVITEMW check{};
  check.stateMask = LVIS_STATEIMAGEMASK;
  check.state = INDEXTOSTATEIMAGEMASK(1);  // unchecked
  SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&check));
  NMLISTVIEW changed{};
  changed.hdr = {list, 1001, static_cast<UINT>(LVN_ITEMCHANGED)};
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
  const size_t bar = filter.text.find(u'|');
  ASSERT_NE(bar, std::u16string::npos);
  EXPECT_GT(bar, 0u) << "the module's type name";
  EXPECT_EQ(filter.text.substr(bar, 3), u"|*.");
  EXPECT_EQ(filter.text.back(), u'|');
  EXPECT_EQ(std::count(filter.text.begin(), filter.text.end(), u'|'), 2);

  const std::filesystem::path file = qvtest::FreshFolder("termpage") / "terms.csv";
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
  page.Click(1007);
  ASSERT_EQ(f.check->DataSources().Count(), 3u);
  EXPECT_EQ(f.check->DataSources()[0], second);
  EXPECT_EQ(f.check->DataSources()[1], first);
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1) << "the moved row stays selected";
  page.Click(1003);
  ASSERT_EQ(f.check->DataSources().Count(), 2u);
  EXPECT_EQ(f.check->DataSources()[0], second);
  EXPECT_EQ(f.check->DataSources()[1], third);
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1) << "selected by position after the refill";
  EXPECT_FALSE(IsWindowEnabled(page.Item(1007))) << "the last entry cannot go down";
}

TEST(TermPage, F2WritesTheTraceToTheLogAndStaysInThePage) {
  Fixture f(4);
  f.check->LoadSettings(f.document, f.node);
  ShownPage page(f.check);
  MSG key{page.window, WM_KEYDOWN, VK_F2, 0, 0, {}};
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
