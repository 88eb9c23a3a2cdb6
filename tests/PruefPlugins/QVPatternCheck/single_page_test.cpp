// The single-file pattern check's page in a window: the panes by user level, display mode
// and view; storing the edit row; the display-mode switches; the walk over shown panes only;
// the page opened again below and above user level 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "pagehost.h"
#include "plugin.h"
#include "single.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/test_env.h"

using namespace pattest;

namespace {

// Holds one page for the length of a test. The host is set before the page is activated, and the
// destructor goes the other way: deactivate, destroy the parent, detach the host, then release the
// plug-in and the host. The page object comes from the plug-in and is not released on its own.
struct CSinglePage {
  explicit CSinglePage(DWORD userMode) : owner(new iQVPlugIn), host(new CPageHost(userMode)) {
    BindTexts();
    // The module's window class, as the module's entry registers it.
    static const ATOM registered = bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
    (void)registered;
    single = owner->Single();
    static_cast<IPlugIn *>(single)->SetHost(host);
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
    Open();
  }
  ~CSinglePage() {
    Close();
    DestroyWindow(parent);
    static_cast<IPlugIn *>(single)->SetHost(nullptr);
    static_cast<IPlugIn *>(owner)->Release();
    host->Release();
  }
  void Open() {
    RECT area{0, 0, 600, 600};
    // Cleared first, so that a failed activation while reopening leaves null for the tests to
    // notice, not the handle of the earlier window.
    window = nullptr;
    if (single->Activate(parent, &area, FALSE) == S_OK) single->GetWindow(&window);
  }
  void Close() { single->Deactivate(); }
  HWND Item(UINT id) const { return single->GetControl(id); }
  // Reads the control's own style bit. IsWindowVisible would also ask the parents, and the top
  // window is created without WS_VISIBLE and not shown, so it would answer false for each control.
  bool Shown(UINT id) const { return Item(id) && (GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE); }
  // A pane counts as shown only if it exists, is visible and has a window; false therefore does
  // not tell a hidden pane from an absent one. Tests that need the difference ask FindById.
  bool PaneShown(UINT id) const {
    CSplitter *pane = single->Splitter().FindById(id);
    return pane && pane->IsVisible() && pane->GetView();
  }
  void Click(UINT id) const {
    HWND item = Item(id);
    // BM_CLICK makes the button notify its parent, and SendMessage returns only after that was
    // handled, so results can be checked on the next line.
    SendMessageW(item, BM_CLICK, 0, 0);
  }
  void SetText(UINT id, const char16_t *text) const { SetWindowTextW(Item(id), text); }
  std::string Text(UINT id) const {
    WCHAR text[200] = {};
    GetWindowTextW(Item(id), text, 200);
    return Narrow(text);
  }
  void ChooseMode(int mode) const {
    HWND list = Item(6001);
    // CB_SETCURSEL sends no notification to the parent, so the selection notice that a user's
    // choice would cause is sent by hand after it.
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(mode), 0);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(6001, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
  }
  void AddRow(const char16_t *source, const char16_t *target, DWORD srcflg, DWORD dstflg) const {
    CExpressionEdit edit;
    edit.SetSource(source);
    edit.SetTarget(target);
    edit.SetSourceFlags(srcflg);
    edit.SetTargetFlags(dstflg);
    // Writes straight into the table and not through the edit row; the table data is then handed
    // to the page again so that its list takes up the new row.
    single->Rows().AddRow(edit);
    single->SetTableData(static_cast<ITreeListDataW *>(single->TableData()));
  }

  iQVPlugIn *owner;
  iSinglePlugin *single;
  CPageHost *host;
  HWND parent = nullptr, window = nullptr;
};

TEST(SinglePage, BelowAdministratorLevelThePlainViewShows) {
  CSinglePage page(2);
  ASSERT_NE(page.window, nullptr);
  EXPECT_EQ(page.single->DisplayMode(), 2);
  EXPECT_FALSE(page.single->State() & iSinglePlugin::kAdministrator);
  for (UINT pane : {204u, 205u, 1105u, 203u, 208u}) EXPECT_TRUE(page.PaneShown(pane)) << pane;
  // These panes must not exist at all at this level, which is stricter than the hidden check that
  // follows for 206 and 213.
  for (UINT pane : {201u, 202u}) EXPECT_EQ(page.single->Splitter().FindById(pane), nullptr) << pane;
  for (UINT pane : {206u, 213u}) EXPECT_FALSE(page.PaneShown(pane)) << pane;
  EXPECT_TRUE(page.Shown(101));
  EXPECT_TRUE(page.Shown(114));
  EXPECT_TRUE(page.Shown(119));
  EXPECT_FALSE(page.Shown(107));
  EXPECT_EQ(page.Text(8001), "Advanced >>");
}

TEST(SinglePage, AdvancedShowsTheTableAndBackEmptiesIt) {
  CSinglePage page(2);
  page.SetText(101, u"colour");
  page.Click(8001);
  EXPECT_EQ(page.single->DisplayMode(), 5);
  EXPECT_TRUE(page.single->State() & iSinglePlugin::kAdvanced);
  EXPECT_TRUE(page.PaneShown(213));
  EXPECT_TRUE(page.Shown(107));
  EXPECT_EQ(page.Text(8001), "<< Normal");
  // Button 107 appends the edit row, so the text typed before the switch to the advanced view must
  // have survived that switch.
  page.Click(107);
  ASSERT_EQ(page.single->Rows().Count(), 1u);
  EXPECT_EQ(Narrow(page.single->Rows().Row(0).src), "colour");
  page.Click(8001);
  EXPECT_EQ(page.single->DisplayMode(), 2);
  // Going back to the plain view throws the rows away; the one added above is the proof.
  EXPECT_EQ(page.single->Rows().Count(), 0u);
  EXPECT_EQ(page.Text(8001), "Advanced >>");
}

TEST(SinglePage, AtAdministratorLevelTheModeListReplacesButtonAndOptions) {
  CSinglePage page(5);
  EXPECT_EQ(page.single->DisplayMode(), 5);
  EXPECT_TRUE(page.single->State() & iSinglePlugin::kAdministrator);
  for (UINT pane : {206u, 201u, 202u, 203u, 213u}) EXPECT_TRUE(page.PaneShown(pane)) << pane;
  for (UINT pane : {208u, 1105u}) EXPECT_FALSE(page.PaneShown(pane)) << pane;
  EXPECT_EQ(page.single->Splitter().FindById(204), nullptr);
  EXPECT_TRUE(page.Shown(1003));
  EXPECT_TRUE(page.Shown(107));
  EXPECT_EQ(SendMessageW(page.Item(6001), CB_GETCOUNT, 0, 0), 6);
  // The list has one entry for each mode from 0 to 5, and its index equals the mode. ChooseMode
  // depends on this when it passes a mode as the selection.
  EXPECT_EQ(SendMessageW(page.Item(6001), CB_GETCURSEL, 0, 0), 5);
}

TEST(SinglePage, SwitchingModesKeepsOrRemovesRowsAndForcesFlags) {
  CSinglePage page(5);
  // The two rows cover a regular expression on both sides and on the target only. At administrator
  // level mode 3 keeps both and clears the flag, where the filter for normal users would remove
  // them.
  page.AddRow(u"\\d+", u"\\d+", REXSIDE_REGEX, REXSIDE_REGEX | REXSIDE_CASE);
  page.AddRow(u"a", u"b", REXSIDE_CASE, REXSIDE_REGEX);
  // The edit row gets the flag separately, because it has to be forced by the switch as well as
  // the table rows.
  page.single->EditRow().SetSourceFlags(REXSIDE_REGEX);
  page.single->EditRow().SetTargetFlags(REXSIDE_REGEX);
  page.ChooseMode(3);
  EXPECT_EQ(page.single->DisplayMode(), 3);
  ASSERT_EQ(page.single->Rows().Count(), 2u);
  for (UINT i = 0; i < 2; ++i) {
    EXPECT_FALSE(page.single->Rows().Row(i).srcflg & REXSIDE_REGEX) << i;
    EXPECT_FALSE(page.single->Rows().Row(i).dstflg & REXSIDE_REGEX) << i;
  }
  // Only the regular-expression bit may go; the case flag of the text side stays.
  EXPECT_EQ(page.single->Rows().Row(1).srcflg, DWORD(REXSIDE_CASE));
  EXPECT_FALSE(page.single->EditRow().Data().srcflg & REXSIDE_REGEX);
  EXPECT_FALSE(page.single->EditRow().Data().dstflg & REXSIDE_REGEX);
  // Mode 0 works on a single expression: the table is emptied and its pane 213 hidden.
  page.ChooseMode(0);
  EXPECT_EQ(page.single->Rows().Count(), 0u);
  EXPECT_FALSE(page.PaneShown(213));
}

TEST(SinglePage, StoringTheEditRowWithoutCurrentRow) {
  struct Case {
    const char *name;
    DWORD userMode;
    bool advanced;
    UINT rowsBefore;
    const char *row0After;  // source of row 0 after typing "typed" (nullptr: no row)
  } cases[] = {
      {"plain view: the table is empty", 2, false, 0, nullptr},
      {"advanced view: nothing written", 2, true, 1, "kept"},
      {"administrator: row 0 takes it", 5, false, 1, "typed"},
  };
  for (const Case &c : cases) {
    CSinglePage page(c.userMode);
    if (c.advanced) page.Click(8001);
    for (UINT i = 0; i < c.rowsBefore; ++i) page.AddRow(u"kept", u"t", 0, 0);
    // Row -1 means no current row. The typed text then has no row of its own to go to, and the
    // three cases differ in what happens to it: only at administrator level does row 0 take it.
    page.single->SelectTableRow(0, -1);
    page.SetText(101, u"typed");  // the edit's change notice
    if (!c.row0After) {
      EXPECT_EQ(page.single->Rows().Count(), 0u) << c.name;
      continue;
    }
    ASSERT_EQ(page.single->Rows().Count(), c.rowsBefore) << c.name;
    EXPECT_EQ(Narrow(page.single->Rows().Row(0).src), c.row0After) << c.name;
  }
}

TEST(SinglePage, CheckClickReachesTheCurrentRowBeforeAnotherRowIsSelected) {
  CSinglePage page(5);
  page.AddRow(u"first", u"f", 0, 0);
  page.AddRow(u"second", u"s", 0, 0);
  page.single->SelectTableRow(0, 0);
  ASSERT_EQ(Narrow(page.single->EditRow().Data().src), "first");
  page.Click(1006);  // "Case sensitive" of the source
  // Selecting another row refills the edit row, so the click has to be stored in row 0 before
  // that. If the order were reversed, the case flag would be lost or land in row 1, which the last
  // two checks would show.
  page.single->SelectTableRow(0, 1);
  ASSERT_EQ(Narrow(page.single->EditRow().Data().src), "second");
  EXPECT_EQ(page.single->Rows().Row(0).srcflg & REXSIDE_CASE, DWORD(REXSIDE_CASE));
  EXPECT_EQ(page.single->Rows().Row(1).srcflg & REXSIDE_CASE, 0u);
}

TEST(SinglePage, HiddenPanesAreNotWalked) {
  CSinglePage page(5);
  // Pane 208 is hidden at administrator level: its button is not asked for its state.
  HWND button = nullptr;
  // FindById also finds hidden panes, and the pane keeps its window, so the button can be fetched
  // even though the page passes over it.
  if (CSplitter *pane = page.single->Splitter().FindById(208)) button = GetDlgItem(pane->GetView(), 8001);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(page.single->IsOwnControl(GetParent(button), 1));
  // A marker text: it would be replaced if the walk in Exchange reached this button and set its
  // caption.
  SetWindowTextW(button, u"untouched");
  page.single->Exchange(1);
  WCHAR text[40] = {};
  GetWindowTextW(button, text, 40);
  EXPECT_EQ(Narrow(text), "untouched");
  EXPECT_TRUE(page.single->IsOwnControl(page.Item(101), 1));
}

TEST(SinglePage, LoadingAnExpressionWithoutCurrentRowAppendsItUnlessTheTableHasIt) {
  const std::filesystem::path folder = qvtest::FreshFolder("singleregex");
  std::ofstream(folder / "colour.regex") << "[regex]\nexpression=colour\nexpression2=color\n";
  const std::string path = (folder / "colour.regex").string();
  struct Case {
    const char *name;
    DWORD userMode;
    UINT button;
    bool rowPresent;
    UINT rowsAfter;
  } cases[] = {
      {"simple mode: the loaded expression is the row", 2, 102, false, 1},
      {"administrator, empty table: appended", 5, 104, false, 1},
      {"administrator, the same texts present: not appended", 5, 102, true, 1},
  };
  for (const Case &c : cases) {
    CSinglePage page(c.userMode);
    // Puts in a row with the same source and target as the file, so that loading must recognise it
    // and leave the count at 1.
    if (c.rowPresent) page.AddRow(u"colour", u"color", 1, 1);
    page.single->SelectTableRow(0, -1);
    // The answer must wait in the queue before the click, since the file dialog is opened and
    // answered inside it. Unused answers are cleared afterwards so they cannot reach the next
    // case.
    qvtest::ui::QueueFileDialogAnswer(std::u16string(path.begin(), path.end()));
    page.Click(c.button);
    qvtest::ui::ClearCommonDialogAnswers();
    ASSERT_EQ(page.single->Rows().Count(), c.rowsAfter) << c.name;
    EXPECT_EQ(Narrow(page.single->Rows().Row(0).src), "colour") << c.name;
    EXPECT_EQ(Narrow(page.single->Rows().Row(0).dst), "color") << c.name;
    EXPECT_EQ(page.Text(101), "colour") << c.name;
  }
}

TEST(SinglePage, ReopenedBelowAndAboveUserLevel3) {
  // Levels 2 and 3 lie on both sides of the limit. At 2 the page reopens in mode 2 with an empty
  // table, although it was closed in the advanced view; at 3 it keeps mode 5 and its row.
  for (DWORD userMode : {2u, 3u}) {
    CSinglePage page(userMode);
    page.Click(8001);  // below level 3 the advanced view, above it nothing changes the mode
    page.AddRow(u"kept", u"t", 0, 0);
    page.Close();
    page.Open();
    ASSERT_NE(page.window, nullptr);
    EXPECT_EQ(page.single->DisplayMode(), userMode >= 3 ? 5 : 2) << userMode;
    EXPECT_EQ(page.single->Rows().Count(), userMode >= 3 ? 1u : 0u) << userMode;
    // Holds for both levels: reopening ends the advanced view, and at level 3 the click did not
    // start it.
    EXPECT_FALSE(page.single->State() & iSinglePlugin::kAdvanced) << userMode;
  }
}

}  // namespace
