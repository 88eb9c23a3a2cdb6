// The common report settings page: the full page with its panels, lists and weights grid
// in the modal page frame (golden captures in basic and advanced user mode), the switch of
// advanced weighting, the commands, the compact page and the check lists.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "pagehost.h"
#include "../../../reports/common/plugin.h"
#include "../../../reports/common/texts.h"
#include "lang/multilang.h"
#include "user/golden.h"
#include "objects/module.h"
#include <win32/module.h>

namespace {

using ptest::CPageHost;
using ptest::CTitledCheck;
using ptest::Settings;

// Drives the common report page against a fake host that offers two checks, named by these two
// ids. A test loads the page from an XML settings element, shows it in the modal frame or in a
// plain owner window, sends clicks, keys or commands, and then reads the page's record, its
// controls or the saved XML. The fixture holds the host, page and owner window and takes them down
// in a fixed order. The last test leaves the fixture aside and gets the page through the entry
// point of the loaded module.
const GUID kTerms = {0x5A5A5A5A, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kTags = {0x6B6B6B6B, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 9}};

class CommonPage : public ::testing::Test {
 protected:
  // The suites derived from this fixture run this function again, but the static handle loads the
  // module once. It is not freed here, so the texts bound to it stay usable for the later tests.
  // The texts are bound before SetUp creates the first page.
  static void SetUpTestSuite() {
    static HMODULE module = LoadLibraryW(u"QVReportCommon.dll");
    ASSERT_NE(module, nullptr);
    ReportTexts().Bind(module);
  }
  // The test drops its own references to the two checks as soon as the host has them. It keeps
  // those to the host and the page, which TearDown gives back.
  void SetUp() override {
    host = new CPageHost;
    auto *terms = new CTitledCheck(kTerms, {u"1.1.1", u"1.1.2"}, u"Terminology");
    auto *tags = new CTitledCheck(kTags, {u"1.8.1.1", u"1.8.1.2"}, u"Tags");
    host->Add(UnkOf(static_cast<rtest::CFakeCheck *>(terms)));
    host->Add(UnkOf(static_cast<rtest::CFakeCheck *>(tags)));
    terms->Release();
    tags->Release();
    page = new iQVComReportPlugIn;
    host->Add(UnkOf(page));
  }
  // The window goes first, while its page still exists. Host and page know each other, the host
  // through Add and the page through SetHost, so the page lets go of the host before both are
  // released.
  void TearDown() override {
    if (owner) DestroyWindow(owner);
    page->SetHost(nullptr);
    page->Release();
    host->Release();
  }
  // Loads the page's values from the settings and hands it the host.
  void Load(Settings &settings) {
    // The order matters: the host first, then the document with its element, and LoadValues last,
    // as it reads from what the two calls before it handed over. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(page->SetHost(UnkOf(host)), S_OK);
    IUnknown *objects[] = {static_cast<IQVXmlDocument *>(settings.doc.doc), settings.element};
    ASSERT_EQ(page->SetObjects(2, objects), S_OK);
    ASSERT_EQ(page->LoadValues(), S_OK);
  }
  // The page shown modeless in a window of its own.
  HWND Show() {
    // The owner is kept in the fixture so that TearDown can destroy it. The checks below are
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 720, nullptr, nullptr,
                            nullptr, nullptr);
    RECT area{0, 0, 600, 680};
    EXPECT_EQ(page->Activate(owner, &area, FALSE), S_OK);
    EXPECT_EQ(page->Show(SW_SHOW), S_OK);
    return page->GetHwnd();
  }
  LONG Value(int key) {
    // Starts at -1, which is no switch value, so a failed read cannot pass for a 0 or a 1.
    LONG value = -1;
    EXPECT_EQ(page->Record().GetValue(key, &value), S_OK) << key;
    return value;
  }
  DWORD WeightingState() { return page->Panels()->GetPanelState(page->WeightingPanel()); }
  // Naming the base class binds the call to the implementation in biOptional, without virtual
  // dispatch.
  bool AdvancedPageAvailable() { return page->Extended()->biOptional::IsAvailable() == S_OK; }

  CPageHost *host = nullptr;
  iQVComReportPlugIn *page = nullptr;
  HWND owner = nullptr;
};

// ---- the full page in the modal frame ----

struct ModeCase {
  const char *name;
  // 4 stands for the advanced user and 0 for the basic one; the test derives the expected number
  // of grid columns from it.
  DWORD userMode;
};

class CommonPageModes : public CommonPage, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CommonPageModes, FullPageMatchesItsGoldenCaptures) {
  host->SetUserMode(GetParam().userMode);
  Settings settings("<page><val Name=\"Tester\">Rita Reviser</val><val Name=\"LevelGood\">4</val></page>");
  Load(settings);
  std::string name = std::string("reports_common_page_") + GetParam().name;
  // Neither expected count is 0. If the last step leaves early at its ASSERT, which ends only the
  // lambda, the column check after the window has closed fails too.
  int columns = 0;
  // The steps run one after the other while the window is open: capture the page as it comes up,
  // close the four panels, capture again with the grid in view and read its column count. Closing
  // the panels before the first capture would change what that capture shows.
  int result = ptest::RunModal(page,
                               {[&](HWND page) { usertest::ExpectMatchesGolden(GetParent(page), name); },
                                [&](HWND) {
                                  // The user closes the first four panels: the weights grid comes into view.
                                  for (int i = 0; i < 4; ++i) this->page->Panels()->SetPanelOpen(i, FALSE);
                                },
                                [&](HWND page) {
                                  usertest::ExpectMatchesGolden(GetParent(page), name + "_weights");
                                  int items = 0;
                                  ASSERT_NE(this->page->Grid(), nullptr);
                                  this->page->Extended()->Data()->GetSize(&columns, &items);
                                }},
                               IDCANCEL);
  EXPECT_EQ(result, IDCANCEL);
  // The identifier column of the weights grid is for advanced users only.
  EXPECT_EQ(columns, GetParam().userMode == 4 ? 3 : 2);
}

INSTANTIATE_TEST_SUITE_P(UserModes, CommonPageModes,
                         ::testing::Values(ModeCase{"basic", 0}, ModeCase{"advanced", 4}),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

// Clicks the switch three times, taking it from off to on, off and on again. Each click is the
// last act of its step and its effect is checked in the next one.
TEST_F(CommonPage, AdvancedWeightingSwitchesThePanelAndThePage) {
  Settings settings;
  Load(settings);
  int result = ptest::RunModal(
      page,
      {[&](HWND) {
         ASSERT_GE(page->WeightingPanel(), 0);
         // Masked, because the panel state may carry other bits. With the switch off all three
         // flags must be clear; with it on all three must be set, so the closed panel can't be
         // opened on this page.
         EXPECT_EQ(WeightingState() & (BLIND_CLOSED | BLIND_DISABLED | BLIND_NOCAPTION), 0u);
         EXPECT_FALSE(AdvancedPageAvailable());
         // The extended page's data is shown in one place at a time. While the switch is off, its
         // attached view is the grid in this page's panel; once it is on, nothing is attached here
         // and the extended page becomes available with a full view of its own.
         EXPECT_EQ(page->Extended()->AttachedView(), page->Grid());
         ptest::ClickButton(page->Panels()->FindPanelItem(iQVComReportPlugIn::kAdvanced));
       },
       [&](HWND) {
         EXPECT_EQ(Value(ReportKey::AdvancedWeight), 1);
         EXPECT_EQ(WeightingState() & (BLIND_CLOSED | BLIND_DISABLED | BLIND_NOCAPTION),
                   static_cast<DWORD>(BLIND_CLOSED | BLIND_DISABLED | BLIND_NOCAPTION));
         EXPECT_TRUE(AdvancedPageAvailable());
         EXPECT_EQ(page->Extended()->AttachedView(), nullptr);
         EXPECT_TRUE(page->Extended()->FullView());
         ptest::ClickButton(page->Panels()->FindPanelItem(iQVComReportPlugIn::kAdvanced));
       },
       [&](HWND) {
         EXPECT_EQ(Value(ReportKey::AdvancedWeight), 0);
         EXPECT_EQ(WeightingState() & (BLIND_CLOSED | BLIND_DISABLED | BLIND_NOCAPTION), 0u);
         EXPECT_FALSE(AdvancedPageAvailable());
         EXPECT_EQ(page->Extended()->AttachedView(), page->Grid());
         // Leaves the switch on, so the saved 1 differs from the state the test began with and
         // proves that OK stored the last click.
         ptest::ClickButton(page->Panels()->FindPanelItem(iQVComReportPlugIn::kAdvanced));
       }});
  EXPECT_EQ(result, IDOK);
  // OK stored the last state.
  std::string saved = settings.Saved();
  EXPECT_NE(saved.find("<AdvancedWeight>1</AdvancedWeight>"), std::string::npos) << saved;
}

// ---- the commands ----

struct CommandCase {
  const char *name;
  UINT command;
  LONG start;  // every switch starts with this value
  std::vector<std::pair<int, LONG>> expected;
  // True if the command leaves the texts "Rita" and "7" alone. Otherwise the tester must be empty
  // and the good level back at 2.
  bool textsKept;
};

class CommonPageCommands : public CommonPage, public ::testing::WithParamInterface<CommandCase> {};

// Puts every switch to one start value, runs a command and compares the listed keys. A start from
// all on and one from all off are both needed to tell a switch the command sets from one it leaves
// alone: after a reset ShowSource is 1 from either start, so it is set, while Overwrite stays 1
// from 1 and 0 from 0, so it is kept.
TEST_P(CommonPageCommands, KeepWhatTheyPromise) {
  const CommandCase &c = GetParam();
  Settings settings;
  Load(settings);
  for (int key = 0; key < ReportKey::Count; ++key)
    if (CReportExchange::IsSwitchKey(key)) page->Record().SetValue(key, c.start);
  page->Record().SetText(ReportKey::Tester, u"Rita");
  // 7 differs from the default 2, so a kept level and a reset one can't be confused.
  page->Record().SetText(ReportKey::LevelGood, u"7");
  // The values are in the record before the window exists, so the controls start with them and the
  // command then has to update controls already filled.
  HWND window = Show();
  ASSERT_NE(window, nullptr);
  SendMessageW(window, WM_COMMAND, c.command, 0);
  for (auto [key, value] : c.expected) EXPECT_EQ(Value(key), value) << "key " << key;
  WCHAR text[64] = {};
  page->Record().GetText(ReportKey::Tester, text, 64);
  EXPECT_EQ(std::u16string(text), c.textsKept ? u"Rita" : u"");
  EXPECT_EQ(Value(ReportKey::LevelGood), c.textsKept ? 7 : 2);
  // The controls show the new values.
  HWND reviser = page->Panels()->FindPanelItem(303);
  WCHAR shown[64] = {};
  GetWindowTextW(reviser, shown, 64);
  EXPECT_EQ(std::u16string(shown), std::u16string(text));
}

using K = std::pair<int, LONG>;
// Together the two server cases show three groups. ShowSource and Overwrite are among those that
// go from 0 to 1, ShowChanges and OpenAfterCreate go from 1 to 0, and GroupErrors, ShowComments,
// ShowCategory, Consolidate and AdvancedWeight keep whatever they had. A new switch needs an entry
// in both cases to show its group.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommonPageCommands,
    ::testing::Values(
        CommandCase{"ResetFromAllOn", iQVComReportPlugIn::kReset, 1,
                    {K{ReportKey::OpenAfterCreate, 1}, K{ReportKey::Overwrite, 1}, K{ReportKey::Consolidate, 1},
                     K{ReportKey::AdvancedWeight, 1}, K{ReportKey::ShowPossibly, 1}, K{ReportKey::GroupErrors, 0},
                     K{ReportKey::ShowUndefined, 0}, K{ReportKey::ShowNoError, 0}, K{ReportKey::ShowKOError, 0},
                     K{ReportKey::ShowSource, 1}},
                    false},
        CommandCase{"ResetFromAllOff", iQVComReportPlugIn::kReset, 0,
                    {K{ReportKey::OpenAfterCreate, 0}, K{ReportKey::Overwrite, 0}, K{ReportKey::Consolidate, 0},
                     K{ReportKey::AdvancedWeight, 0}, K{ReportKey::ShowPossibly, 0}, K{ReportKey::ShowSource, 1},
                     K{ReportKey::ShowIsError, 1}, K{ReportKey::ShowCategory, 1}, K{ReportKey::ShowComments, 1}},
                    false},
        CommandCase{"ServerDefaultsFromAllOff", iQVComReportPlugIn::kServerDefaults, 0,
                    {K{ReportKey::ShowSource, 1}, K{ReportKey::ShowTarget, 1}, K{ReportKey::ShowErrorName, 1},
                     K{ReportKey::ShowErrorMessage, 1}, K{ReportKey::ShowErrorValue, 1},
                     K{ReportKey::ShowErrorState, 1}, K{ReportKey::UndefinedIsError, 1},
                     K{ReportKey::ShowUndefined, 1}, K{ReportKey::ShowNoError, 1}, K{ReportKey::ShowIsError, 1},
                     K{ReportKey::ShowKOError, 1}, K{ReportKey::ShowPossibly, 1}, K{ReportKey::Overwrite, 1},
                     K{ReportKey::GroupErrors, 0}, K{ReportKey::ShowComments, 0}, K{ReportKey::ShowCategory, 0},
                     K{ReportKey::Consolidate, 0}, K{ReportKey::AdvancedWeight, 0}},
                    true},
        CommandCase{"ServerDefaultsFromAllOn", iQVComReportPlugIn::kServerDefaults, 1,
                    {K{ReportKey::ShowChanges, 0}, K{ReportKey::OpenAfterCreate, 0}, K{ReportKey::GroupErrors, 1},
                     K{ReportKey::ShowComments, 1}, K{ReportKey::ShowCategory, 1}, K{ReportKey::Consolidate, 1},
                     K{ReportKey::AdvancedWeight, 1}},
                    true}),
    [](const ::testing::TestParamInfo<CommandCase> &info) { return std::string(info.param.name); });

TEST_F(CommonPage, BrowseTakesThePickedFolder) {
  class CPicking : public iQVComReportPlugIn {
   public:
    // Replaces the folder dialog, which would wait for a user. The string goes both ways: it comes
    // in with the folder to start from, which is noted for the test, and goes out with the choice.
    // True means that a folder was picked.
    bool PickFolder(HWND, std::u16string &folder) override {
      started = folder;
      folder = u"/reports/out";
      return true;
    }
    std::u16string started;
  };
  // Swaps the fixture's page and host for new ones. The first page was never given a host, so it
  // can be released without SetHost(nullptr). TearDown later releases the replacements through the
  // same two members.
  page->Release();
  host->Release();
  host = new CPageHost;
  auto *picking = new CPicking;
  page = picking;
  Settings settings("<page><val Name=\"SaveDir\">/old</val></page>");
  Load(settings);
  HWND window = Show();
  SendMessageW(window, WM_COMMAND, iQVComReportPlugIn::kBrowse, 0);
  // The dialog must start at the folder from the settings, not at an empty one.
  EXPECT_EQ(picking->started, u"/old");
  WCHAR shown[64] = {};
  GetWindowTextW(page->Panels()->FindPanelItem(602), shown, 64);
  EXPECT_EQ(std::u16string(shown), u"/reports/out");
  // A picked folder counts as a change, just like typed text: S_OK means dirty, S_FALSE unchanged.
  EXPECT_EQ(page->IsPageDirty(), S_OK);
}

// ---- typed values and the check lists ----

TEST_F(CommonPage, TypedTextsAndToggledItemsAreStored) {
  Settings settings;
  Load(settings);
  HWND window = Show();
  ASSERT_NE(window, nullptr);
  SetWindowTextW(page->Panels()->FindPanelItem(317), u"ACME");
  // The space bar toggles the selected item of the display list: "Display source segment".
  HWND list = page->DisplayList().List();
  ASSERT_NE(list, nullptr);
  // The item has to be on first, so that the space bar turns it to the 0 looked for in the saved
  // text. Nothing here selects an item: the test relies on the list coming up with the source
  // segment item selected.
  ASSERT_EQ(Value(ReportKey::ShowSource), 1);
  SetFocus(list);
  SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(page->SaveValues(), S_OK);
  std::string saved = settings.Saved();
  EXPECT_NE(saved.find("<val Name=\"Customer\">ACME</val>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<AnzeigeAusgangssegment>0</AnzeigeAusgangssegment>"), std::string::npos) << saved;
  // Saving also clears the dirty state; without that the page would go on reporting changes
  // already stored.
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

TEST_F(CommonPage, DisplayChangesIsListedOnlyWithTheCommentService) {
  Settings settings;
  Load(settings);
  Show();
  CDlgCheckList &list = page->DisplayList();
  // Searches by id, as an entry's index need not be its row: the list object also counts entries
  // that are not shown. An unknown id gives false, the same as a hidden entry.
  auto listed = [&](UINT id) {
    for (UINT i = 0; i < list.Count(); ++i)
      if (list.IdOf(i) == id) return list.IsListed(i);
    return false;
  };
  int shownBefore = ListView_GetItemCount(list.List());
  EXPECT_FALSE(listed(410));
  host->offerComments = true;
  // The page is told to look again after each change of what the host offers, in both directions,
  // so an entry must be able to come and to go while the window is open.
  page->Refresh();
  EXPECT_TRUE(listed(410));
  // Exactly one row more, so no other entry came or went with it.
  EXPECT_EQ(ListView_GetItemCount(list.List()), shownBefore + 1);
  host->offerComments = false;
  page->Refresh();
  EXPECT_FALSE(listed(410));
  EXPECT_EQ(ListView_GetItemCount(list.List()), shownBefore);
}

// ---- the compact page ----

struct CompactCase {
  const char *name;
  LONG undefined, noError;
  // The expected choice: 0 for all messages, 1 for errors only. The test also computes the
  // switches expected after the read-back from it, as 1 - errorsOnly.
  int errorsOnly;
};

class CommonCompactPage : public CommonPage, public ::testing::WithParamInterface<CompactCase> {};

// The compact page folds two switches into one choice and writes that choice back to both. With
// UndefinedOnly the record starts with 1 and 0, the page shows errors only, and after the
// read-back both are 0. With AllMessages both are 1, the choice is 0, and both stay 1.
TEST_P(CommonCompactPage, ReadBackSetsTheStateSwitches) {
  const CompactCase &c = GetParam();
  Settings settings;
  Load(settings);
  // Kind 0 is the compact page. It is set before Show, which creates the window.
  page->SetPageKind(0);
  page->Record().SetValue(ReportKey::ShowUndefined, c.undefined);
  page->Record().SetValue(ReportKey::ShowNoError, c.noError);
  // Cleared first, so the 1 expected at the end can only come from the read-back, which turns
  // these three on whatever the choice was.
  for (int key : {ReportKey::ShowIsError, ReportKey::ShowKOError, ReportKey::ShowPossibly})
    page->Record().SetValue(key, 0);
  HWND window = Show();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(page->Panels(), nullptr);
  EXPECT_NE(GetDlgItem(window, 607), nullptr);
  EXPECT_EQ(page->ErrorsOnly(), c.errorsOnly);
  // Hiding the page is what makes it read its controls back into the record; no save is called.
  page->Show(SW_HIDE);
  EXPECT_EQ(Value(ReportKey::ShowUndefined), 1 - c.errorsOnly);
  EXPECT_EQ(Value(ReportKey::ShowNoError), 1 - c.errorsOnly);
  for (int key : {ReportKey::ShowIsError, ReportKey::ShowKOError, ReportKey::ShowPossibly})
    EXPECT_EQ(Value(key), 1) << key;
}

INSTANTIATE_TEST_SUITE_P(Choices, CommonCompactPage,
                         ::testing::Values(CompactCase{"AllMessages", 1, 1, 0}, CompactCase{"UndefinedOnly", 1, 0, 1},
                                           CompactCase{"NoErrorOnly", 0, 1, 1}, CompactCase{"Neither", 0, 0, 1}),
                         [](const ::testing::TestParamInfo<CompactCase> &info) { return std::string(info.param.name); });

TEST_F(CommonPage, WithoutAViewTheWeightingPanelKeepsItsFrame) {
  // Set before the page is loaded and shown, so it finds no view when it builds the weighting
  // panel. The panel must still exist and still hold the control that frames the grid.
  host->offerViews = false;
  Settings settings;
  Load(settings);
  Show();
  EXPECT_EQ(page->Grid(), nullptr);
  ASSERT_GE(page->WeightingPanel(), 0);
  HWND panel = page->Panels()->GetPanel(page->WeightingPanel())->window;
  EXPECT_NE(GetDlgItem(panel, iQVComReportPlugIn::kGrid), nullptr);
}

}  // namespace

namespace {

// Searches depth first through the children of root and their descendants. The class of root
// itself is not looked at.
bool HasWindowOfClass(HWND root, const char16_t *className) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[64] = u"";
    GetClassNameW(child, name, 64);
    if (std::u16string(name) == className || HasWindowOfClass(child, className)) return true;
  }
  return false;
}

// The page of the loaded module, on a host that offers no views: the weights grid is a view
// of the widgets module beside it.
TEST(CommonPageModule, WithoutHostViewsTheWeightsViewComesFromTheWidgetsModule) {
  HMODULE module = LoadLibraryW(u"QVReportCommon.dll");
  ASSERT_NE(module, nullptr);
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IPlugIn *plugIn = nullptr;
  // Asks the module's entry point for the plug-in interface itself, with a null class id, so no
  // class factory is involved.
  ASSERT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugIn)), S_OK);
  IPropertyPage *page = nullptr;
  ASSERT_EQ(plugIn->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  CPageHost *host = new CPageHost;
  host->offerViews = false;
  host->Add(plugIn);
  ASSERT_EQ(plugIn->SetHost(UnkOf(host)), S_OK);
  {
    Settings settings;
    IUnknown *objects[] = {static_cast<IQVXmlDocument *>(settings.doc.doc), settings.element};
    ASSERT_EQ(page->SetObjects(2, objects), S_OK);
    HWND owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 720, nullptr,
                                 nullptr, nullptr, nullptr);
    RECT area{0, 0, 600, 680};
    ASSERT_EQ(page->Activate(owner, &area, FALSE), S_OK);
    page->Show(SW_SHOW);
    EXPECT_TRUE(HasWindowOfClass(owner, u"iTreeListView"));
    // The host made no view, so the tree list found above must have come from elsewhere.
    EXPECT_EQ(host->viewsMade, 0);
    // The page gives up its window before the owner is destroyed. After that the page interface
    // goes, the plug-in lets go of the host, and the host is released last.
    page->Deactivate();
    DestroyWindow(owner);
  }
  page->Release();
  plugIn->SetHost(nullptr);
  plugIn->Release();
  host->Release();
}

}  // namespace
