// The normal pattern check's settings page in a window: its template, panels and table
// columns by user mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <interfaces/profile.h>
#include <win32/controls.h>
#include <win32/qvtest.h>
#include "pagehost.h"
#include "plugin.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/fakeprofile.h"
#include "windows/blindgroup.h"

using namespace pattest;

namespace {

using CHost = CPageHost;

// The plug-in's page shown in a parent window.
struct CShownPage {
  explicit CShownPage(DWORD userMode, std::vector<const char16_t *> sources = {}, iQVPlugIn *given = nullptr)
      : check(given ? given : new iQVPlugIn), host(new CHost(userMode)) {
    BindTexts();
    for (const char16_t *source : sources) {
      CExpressionEdit edit;
      edit.SetSource(source);
      edit.SetTarget(u"t");
      check->Rows().AddRow(edit);
    }
    static_cast<IPlugIn *>(check)->SetHost(host);
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 600, 600};
    if (check->Activate(parent, &area, FALSE) == S_OK) check->GetWindow(&window);
  }
  ~CShownPage() {
    check->Deactivate();
    DestroyWindow(parent);
    static_cast<IPlugIn *>(check)->SetHost(nullptr);
    static_cast<IPlugIn *>(check)->Release();
    host->Release();
  }
  std::vector<std::string> PanelTitles() const {
    std::vector<std::string> titles;
    CBlindGroupBox *panels = check->Panels();
    for (int i = 0; panels && i < panels->PanelCount(); ++i) {
      WCHAR text[80] = {};
      GetWindowTextW(panels->GetPanel(i)->window, text, 80);
      titles.push_back(Narrow(text));
    }
    return titles;
  }
  bool Shown(UINT id) const {
    HWND control = check->Panels() ? check->Panels()->FindPanelItem(id) : nullptr;
    return control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE);
  }
  iQVPlugIn *check;
  CHost *host;
  HWND parent = nullptr, window = nullptr;
};

struct ModeCase {
  const char *name;
  DWORD userMode;
  UINT templateId;
  std::vector<std::string> panels;
  int columns;
  bool restricted;  // the controls of the user modes 4 to 99 may be shown
  bool showFound;   // "Show found " (its state handler: user mode 4 only)
};

const std::vector<std::string> kAllPanels = {"Options",
                                             "Expressions",
                                             "Source expression options",
                                             "Target expression options",
                                             "Expression options - error conditions",
                                             "Expression list"};
const std::vector<std::string> kNormalPanels = {"Options", "Expressions", "Expression options", "Expression list"};

const ModeCase kModes[] = {
    {"UserModeTwo", 2, 102, kNormalPanels, 4, false, false},
    {"UserModeFour", 4, 101, kAllPanels, 8, true, true},
    {"UserModeFive", 5, 101, kAllPanels, 8, true, false},
    {"UserModeHundred", 100, 102, kNormalPanels, 4, false, false},
};

class PageModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PageModes, TemplatePanelsAndColumns) {
  const ModeCase &c = GetParam();
  CShownPage shown(c.userMode);
  ASSERT_TRUE(shown.window);
  EXPECT_EQ(shown.check->TemplateId(), c.templateId);
  EXPECT_EQ(shown.PanelTitles(), c.panels);
  EXPECT_EQ(shown.Shown(120), c.showFound);
  EXPECT_EQ(shown.Shown(118), c.restricted);
  EXPECT_EQ(shown.Shown(128), c.restricted);
  EXPECT_EQ(shown.Shown(122), true);
  EXPECT_EQ(shown.Shown(108), false);  // "Update list item" is never visible
  // The table stands in place of the list placeholder, with the allowed columns.
  HWND table = shown.check->Panels()->FindPanelItem(106);
  ASSERT_TRUE(table);
  WCHAR className[64] = {};
  GetClassNameW(table, className, 64);
  EXPECT_NE(Narrow(className), "Static");
  int columns = 0, rows = 0;
  shown.check->TableData()->GetSize(&columns, &rows);
  EXPECT_EQ(columns, c.columns);
  EXPECT_EQ(shown.check->Rows().ColumnId(c.columns - 1), static_cast<UINT>(c.columns - 1));
  // The expressions in the fixed-pitch font, the name in the page's.
  const LRESULT fixed = reinterpret_cast<LRESULT>(GetStockObject(SYSTEM_FIXED_FONT));
  EXPECT_EQ(SendMessageW(shown.check->Panels()->FindPanelItem(101), WM_GETFONT, 0, 0), fixed);
  EXPECT_EQ(SendMessageW(shown.check->Panels()->FindPanelItem(103), WM_GETFONT, 0, 0), fixed);
  EXPECT_NE(SendMessageW(shown.check->Panels()->FindPanelItem(105), WM_GETFONT, 0, 0), fixed);
  // The combo box of the predefined sets only in the basic template.
  EXPECT_EQ(shown.Shown(114), c.templateId == 102);
}

INSTANTIATE_TEST_SUITE_P(Pattern, PageModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST(PatternPage, PanelsShrinkToTheirVisibleControls) {
  CShownPage basic(2), full(4);
  ASSERT_TRUE(basic.window && full.window);
  // The options panel loses "Show found " in the basic template and so ends higher.
  RECT small{}, large{};
  GetClientRect(basic.check->Panels()->GetPanel(0)->window, &small);
  GetClientRect(full.check->Panels()->GetPanel(0)->window, &large);
  EXPECT_LT(small.bottom, large.bottom);
}

// A page of user mode 4 over three rows.
struct CRowsPage : CShownPage {
  CRowsPage() : CShownPage(4, {u"a", u"b", u"c"}) {}
  HWND Item(UINT id) const { return check->Panels()->FindPanelItem(id); }
  void Press(UINT id) { SendMessageW(Item(id), BM_CLICK, 0, 0); }
  void TypeInto(UINT id, char16_t c) { SendMessageW(Item(id), WM_CHAR, c, 0); }
  std::string SourceOf(UINT row) const { return Narrow(check->Rows().Row(row).src); }
};

TEST(PatternPage, TypingChangesTheSelectedRowOnly) {
  CRowsPage page;
  ASSERT_TRUE(page.window);
  page.Press(119);  // "New": no row selected
  EXPECT_EQ(page.check->GetSelectedRow(), -1);
  page.TypeInto(101, u'x');
  EXPECT_EQ(Narrow(page.check->EditRow().Data().src), "x");
  EXPECT_EQ(page.SourceOf(0) + page.SourceOf(1) + page.SourceOf(2), "abc");

  page.check->SelectTableRow(0, 1);
  EXPECT_EQ(Narrow(page.check->EditRow().Data().src), "b");
  page.TypeInto(101, u'z');
  const std::string typed = Narrow(page.check->EditRow().Data().src);
  EXPECT_EQ(typed.size(), 2u);
  EXPECT_EQ(page.SourceOf(1), typed);
  page.TypeInto(101, u'q');
  EXPECT_EQ(page.SourceOf(1).size(), 3u);
  EXPECT_EQ(page.SourceOf(0) + page.SourceOf(2), "ac");
  EXPECT_EQ(page.check->GetSelectedRow(), 1);
}

TEST(PatternPage, AddDeleteAndEmptyTheTable) {
  CRowsPage page;
  ASSERT_TRUE(page.window);
  page.Press(119);
  SetWindowTextW(page.Item(105), u"name");
  SetWindowTextW(page.Item(101), u"s+");
  SetWindowTextW(page.Item(103), u"t+");
  page.Press(107);  // "Add to list"
  ASSERT_EQ(page.check->Rows().Count(), 4u);
  EXPECT_EQ(page.SourceOf(3), "s+");
  EXPECT_EQ(Narrow(page.check->Rows().Row(3).name), "name");
  EXPECT_EQ(page.check->GetSelectedRow(), 3);

  page.check->SelectTableRow(0, 1);
  page.Press(109);  // "Delete selected": the following row is selected
  ASSERT_EQ(page.check->Rows().Count(), 3u);
  EXPECT_EQ(page.SourceOf(0) + page.SourceOf(1), "ac");
  EXPECT_EQ(page.check->GetSelectedRow(), 1);

  page.Press(112);  // "Empty table...": at once, without asking
  EXPECT_EQ(page.check->Rows().Count(), 0u);
  int columns = 0, rows = -1;
  page.check->TableData()->GetSize(&columns, &rows);
  EXPECT_EQ(rows, 0);
}

TEST(PatternPage, SideFlagsAreExchangedAtOnceWithoutChangingTheRow) {
  CRowsPage page;
  ASSERT_TRUE(page.window);
  page.check->SelectTableRow(0, 0);
  const DWORD before = page.check->Rows().Row(0).srcflg;
  ASSERT_TRUE(before & 0x1);  // a new row's sides are regular expressions
  EXPECT_FALSE(IsWindowEnabled(page.Item(1006)));
  page.Press(1003);  // "Regular expression" of the source off
  EXPECT_TRUE(IsWindowEnabled(page.Item(1006)));
  EXPECT_TRUE(IsWindowEnabled(page.Item(1007)));
  EXPECT_FALSE(page.check->EditRow().Data().srcflg & 0x1);
  EXPECT_EQ(page.check->Rows().Row(0).srcflg, before);
  page.Press(1003);  // and on again: case and words at once disabled
  EXPECT_FALSE(IsWindowEnabled(page.Item(1006)));
  EXPECT_FALSE(IsWindowEnabled(page.Item(1007)));
  EXPECT_TRUE(page.check->EditRow().Data().srcflg & 0x1);
  EXPECT_EQ(page.check->Rows().Row(0).srcflg, before);
  // Prefixes only for words-only plain expressions.
  page.Press(1003);
  EXPECT_FALSE(IsWindowEnabled(page.Item(1004)));
  page.Press(1007);
  EXPECT_TRUE(IsWindowEnabled(page.Item(1004)));
  EXPECT_TRUE(IsWindowEnabled(page.Item(1005)));
  EXPECT_FALSE(IsWindowEnabled(page.Item(2004)));
}

TEST(PatternPage, PanelStatesAreKeptAndRestored) {
  tArr<BYTE> kept;
  DWORD closed = 0, open = 0;
  {
    CShownPage page(4);
    ASSERT_TRUE(page.window);
    open = page.check->Panels()->GetPanelState(2);
    page.check->Panels()->SetPanelOpen(2, FALSE);
    closed = page.check->Panels()->GetPanelState(2);
    ASSERT_NE(open, closed);
    page.check->ReadControls(page.window);
    const tArr<BYTE> &state = page.check->PanelState();
    ASSERT_GT(state.Count(), 4u);
    DWORD tag = 0;
    std::memcpy(&tag, state.Items(), 4);
    EXPECT_EQ(tag, iQVPlugIn::kBlindStateTag);
    kept.SetSize(state.Count());
    std::memcpy(kept.Items(), state.Items(), state.Count());
  }
  struct Case {
    const char *name;
    UINT cut;  // bytes of the kept block handed over (0: all)
    bool restored;
  };
  for (const Case &c : {Case{"whole block", 0, true}, Case{"tag only", 4, false}}) {
    auto *check = new iQVPlugIn;
    const UINT size = c.cut ? c.cut : kept.Count();
    check->SetPanelState(kept.Items() + 4, size - 4);
    CShownPage page(4, {}, check);
    ASSERT_TRUE(page.window) << c.name;
    EXPECT_EQ(page.check->Panels()->GetPanelState(2), c.restored ? closed : open) << c.name;
  }
}

TEST(PatternPage, PredefinedSetsFollowAndSetTheSelectedRow) {
  CShownPage page(2, {u"a", u"b"});
  ASSERT_TRUE(page.window);
  HWND combo = page.check->Panels()->FindPanelItem(114);
  ASSERT_TRUE(combo);
  ASSERT_GT(SendMessageW(combo, CB_GETCOUNT, 0, 0), 1);
  auto selectedText = [&] {
    const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (item < 0) return std::string();
    WCHAR text[120] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
    return Narrow(text);
  };
  // Row 0 gets the flags of "Source regex match"; row 1 keeps flags of no set.
  CExpressionEdit edit;
  page.check->Rows().GetRow(0, edit);
  edit.SetFlag(0x300);
  edit.SetSourceFlags(1);
  edit.SetTargetFlags(1);
  page.check->Rows().UpdateRow(0, edit);
  page.check->Rows().GetRow(1, edit);
  edit.SetFlag(0x300);
  edit.SetTargetFlags(0);
  page.check->Rows().UpdateRow(1, edit);
  page.check->SelectTableRow(0, 0);
  EXPECT_EQ(selectedText(), "Source regex match");
  page.check->SelectTableRow(0, 1);
  EXPECT_EQ(selectedText(), "");
  // Choosing a set in the box changes the selected row's flag words.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  const std::string chosen = selectedText();
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(114, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  page.check->SelectTableRow(0, 0);
  page.check->SelectTableRow(0, 1);
  EXPECT_EQ(selectedText(), chosen);
}

}  // namespace

namespace {

// Closing the page: what was changed last and the panel states survive, with the full
// template (whose panels go first) and the basic one.
TEST(PatternPage, ClosingKeepsTheLastChangesAndThePanelStates) {
  for (DWORD mode : {4u, 2u}) {
    CShownPage page(mode);
    ASSERT_TRUE(page.window) << mode;
    const DWORD options = page.check->Options();
    ASSERT_TRUE(options & REXOPT_REMOVE_UT);
    SendMessageW(page.check->Panels()->FindPanelItem(123), BM_CLICK, 0, 0);  // "Remove UT elements" off
    page.check->Panels()->SetPanelOpen(1, FALSE);
    const DWORD closed = page.check->Panels()->GetPanelState(1);
    const DWORD count = static_cast<DWORD>(page.check->Panels()->PanelCount());
    page.check->Deactivate();
    EXPECT_EQ(page.check->Options(), options & ~DWORD(REXOPT_REMOVE_UT)) << mode;
    const tArr<BYTE> &state = page.check->PanelState();
    ASSERT_EQ(state.Count(), 8u + 4u * count) << mode;
    DWORD stored = 0, second = 0;
    std::memcpy(&stored, state.Items() + 4, 4);
    std::memcpy(&second, state.Items() + 12, 4);
    EXPECT_EQ(stored, count) << mode;
    EXPECT_EQ(second, closed) << mode;
  }
}

}  // namespace

namespace {

std::u16string Wide(const std::filesystem::path &path) {
  const std::string text = path.string();
  return std::u16string(text.begin(), text.end());
}

std::string WindowText(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return Narrow(text);
}

std::string MenuText(HMENU menu, int position) {
  WCHAR text[256] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
  return Narrow(text);
}

// The profile's expression folder: two listed files, one in capitals, a bare ".regex" and
// a folder with the extension.
struct CExpressionFolder {
  CExpressionFolder() : folder(qvtest::FreshFolder("pagewordlists")) {
    std::ofstream(folder / "alpha.regex") << "[regex]\nname=Alpha\nexpression=al+pha\nexpression2=ALPHA\n"
                                          << "[expression]\nflags=5\n";
    std::ofstream(folder / "gamma.regex") << "[regex]\nexpression=ga+\nexpression2=GA\n";
    std::ofstream(folder / "Upper.REGEX") << "[regex]\nexpression=up\n";
    std::ofstream(folder / ".regex") << "[regex]\nexpression=bare\n";
    std::filesystem::create_directory(folder / "sub.regex");
    g_wordLists = Wide(folder);
  }
  ~CExpressionFolder() { g_wordLists.clear(); }
  std::filesystem::path folder;
};

// A page of user mode 4 over three rows whose profile names the expression folder.
struct CMenuPage : CExpressionFolder, CShownPage {
  CMenuPage() : CShownPage(4, {u"a", u"b", u"c"}) {}
  HWND Item(UINT id) const { return check->Panels()->FindPanelItem(id); }
  std::vector<std::string> Captions(int side) {
    HMENU popup = check->ExpressionMenu(side).Popup();
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(popup); ++i) texts.push_back(MenuText(popup, i));
    return texts;
  }
  // The drop-down of the split button after the keys were queued; the posted command runs.
  void DropDown(UINT id, std::initializer_list<WORD> keys) {
    for (WORD k : keys) qvtest::ui::Press(k);
    NMBCDROPDOWN note{};
    note.hdr.hwndFrom = Item(id);
    note.hdr.idFrom = id;
    note.hdr.code = BCN_DROPDOWN;
    SendMessageW(GetParent(Item(id)), WM_NOTIFY, id, reinterpret_cast<LPARAM>(&note));
    qvtest::ui::Pump();
  }
};

TEST(PatternPageMenus, BothButtonsListTheExpressionFolder) {
  CMenuPage page;
  ASSERT_TRUE(page.window);
  for (int side : {0, 1}) {
    SCOPED_TRACE(side);
    CSplitButtonMenu &menu = page.check->ExpressionMenu(side);
    EXPECT_EQ(menu.CurrentId(), 201u);
    EXPECT_EQ(WindowText(page.Item(side ? 104 : 102)), "Load expression...");
    EXPECT_EQ(menu.FirstId(), 210u);
    std::vector<std::string> texts = page.Captions(side);
    ASSERT_EQ(texts.size(), 4u);
    // The files above the template's items; capitals and a bare extension are not listed.
    std::sort(texts.begin(), texts.begin() + 2);
    EXPECT_EQ(texts, (std::vector<std::string>{"alpha", "gamma", "Load expression...", "Save expression..."}));
  }
}

TEST(PatternPageMenus, AChosenFileLoadsIntoItsSide) {
  CMenuPage page;
  ASSERT_TRUE(page.window);
  page.check->SelectTableRow(0, -1);
  SendMessageW(page.Item(119), BM_CLICK, 0, 0);  // "New"
  const std::string top = page.Captions(0)[0];
  page.DropDown(102, {VK_DOWN, VK_RETURN});
  EXPECT_EQ(WindowText(page.Item(102)), top);
  EXPECT_GE(page.check->ExpressionMenu(0).CurrentId(), 210u);
  const std::string source = top == "alpha" ? "al+pha" : "ga+";
  EXPECT_EQ(Narrow(page.check->EditRow().Data().src), source);
  EXPECT_EQ(WindowText(page.Item(101)), source);
  // A click runs the current entry again, without the menu; the target menu is its own.
  SetWindowTextW(page.Item(101), u"typed");
  SendMessageW(page.Item(102), BM_CLICK, 0, 0);
  EXPECT_EQ(WindowText(page.Item(101)), source);
  EXPECT_EQ(page.check->ExpressionMenu(1).CurrentId(), 201u);
  // Dismissing the menu loads nothing.
  SetWindowTextW(page.Item(101), u"kept");
  page.DropDown(102, {VK_ESCAPE});
  EXPECT_EQ(Narrow(page.check->EditRow().Data().src), "kept");
  EXPECT_EQ(page.check->Rows().Count(), 3u);
}

TEST(PatternPageMenus, LoadAndSaveAnExpressionThroughTheDialogs) {
  CMenuPage page;
  ASSERT_TRUE(page.window);
  SendMessageW(page.Item(119), BM_CLICK, 0, 0);
  // "Load expression..." is current: the click opens the dialog; the target side is loaded.
  qvtest::ui::QueueFileDialogAnswer(Wide(page.folder / "alpha.regex"));
  SendMessageW(page.Item(104), BM_CLICK, 0, 0);
  EXPECT_EQ(WindowText(page.Item(103)), "ALPHA");
  // A cancelled dialog changes nothing.
  qvtest::ui::QueueFileDialogAnswer(Wide(page.folder / "gamma.regex"), IDCANCEL);
  SendMessageW(page.Item(104), BM_CLICK, 0, 0);
  EXPECT_EQ(WindowText(page.Item(103)), "ALPHA");

  // "Save expression..." writes the side; both menus list the new file at once.
  page.check->ExpressionMenu(0).SelectItem(202, page.Item(102));
  SetWindowTextW(page.Item(101), u"de+lta");
  qvtest::ui::QueueFileDialogAnswer(Wide(page.folder / "delta.regex"));
  SendMessageW(page.Item(102), BM_CLICK, 0, 0);
  CRegexFile written(Wide(page.folder / "delta.regex").c_str());
  EXPECT_EQ(Narrow(written.GetExpression(0, -1)), "de+lta");
  for (int side : {0, 1}) {
    std::vector<std::string> texts = page.Captions(side);
    ASSERT_EQ(texts.size(), 5u) << side;
    std::sort(texts.begin(), texts.begin() + 3);
    EXPECT_EQ(texts[1], "delta") << side;
    EXPECT_EQ(texts[3], "Load expression...") << side;
  }
  EXPECT_EQ(page.check->ExpressionMenu(0).CurrentId(), 202u);
}

}  // namespace

namespace {

std::string Sources(iQVPlugIn *check) {
  std::string all;
  for (UINT i = 0; i < check->Rows().Count(); ++i) all += Narrow(check->Rows().Row(i).src) + ",";
  return all;
}

TEST(PatternPage, UpdateListItemTakesTheRowWithTheEditRowsTexts) {
  CRowsPage page;
  ASSERT_TRUE(page.window);
  page.Press(119);  // no row selected: typing changes the edit row only
  SetWindowTextW(page.Item(101), u"b");
  SetWindowTextW(page.Item(103), u"t");
  SetWindowTextW(page.Item(105), u"named");
  EXPECT_EQ(Narrow(page.check->Rows().Row(1).name), "");
  // The button stays hidden and, without a selected row, disabled: its command as sent.
  EXPECT_FALSE(IsWindowEnabled(page.Item(108)));
  auto update = [&] { SendMessageW(page.window, WM_COMMAND, MAKEWPARAM(108, 0), 0); };
  update();
  EXPECT_EQ(Narrow(page.check->Rows().Row(1).name), "named");
  EXPECT_EQ(page.check->GetSelectedRow(), 1);
  // No selected row and none with those texts: only the controls are read.
  page.Press(119);
  SetWindowTextW(page.Item(101), u"zz");
  update();
  EXPECT_EQ(Sources(page.check), "a,b,c,");
  EXPECT_EQ(page.check->GetSelectedRow(), -1);
  EXPECT_EQ(Narrow(page.check->EditRow().Data().src), "zz");
  // With a selected row that row takes the edit row.
  page.check->SelectTableRow(0, 2);
  EXPECT_TRUE(IsWindowEnabled(page.Item(108)));
  SetWindowTextW(page.Item(105), u"third");
  update();
  EXPECT_EQ(Narrow(page.check->Rows().Row(2).name), "third");
  EXPECT_EQ(page.check->GetSelectedRow(), 2);
}

TEST(PatternPage, TablesAreSavedEmptiedAndLoadedBack) {
  CRowsPage page;
  ASSERT_TRUE(page.window);
  const std::filesystem::path folder = qvtest::FreshFolder("pagetables");
  const std::u16string file = Wide(folder / "rows.rextab");
  qvtest::ui::QueueFileDialogAnswer(file);
  page.Press(111);  // "Save table..."
  ASSERT_TRUE(std::filesystem::exists(folder / "rows.rextab"));
  page.Press(112);
  EXPECT_EQ(page.check->Rows().Count(), 0u);
  qvtest::ui::QueueFileDialogAnswer(file, IDCANCEL);
  page.Press(110);  // cancelled: nothing
  EXPECT_EQ(page.check->Rows().Count(), 0u);
  qvtest::ui::QueueFileDialogAnswer(file);
  page.Press(110);  // "Load table..."
  EXPECT_EQ(Sources(page.check), "a,b,c,");
  int columns = 0, rows = 0;
  page.check->TableData()->GetSize(&columns, &rows);
  EXPECT_EQ(rows, 3);
  EXPECT_TRUE(page.check->LastFileError().empty());
}

TEST(PatternPage, ATableFileNotReadWholeIsRefusedWithItsReason) {
  const std::filesystem::path folder = qvtest::FreshFolder("pagebadtables");
  std::string whole;
  {
    CRowsPage page;
    ASSERT_TRUE(page.window);
    qvtest::ui::QueueFileDialogAnswer(Wide(folder / "whole.rextab"));
    page.Press(111);
    std::ifstream in(folder / "whole.rextab", std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(whole.size(), 40u);
  const struct {
    const char *name;
    std::string text;
    const char *reason;
  } cases[] = {
      {"cut.rextab", whole.substr(0, whole.size() - 20), "not written whole"},
      {"other.rextab", "<?xml version=\"1.0\"?><other><x/></other>", "no row table"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder / c.name, std::ios::binary) << c.text;
    CRowsPage page;
    ASSERT_TRUE(page.window);
    page.Press(112);
    CExpressionEdit edit;
    edit.SetSource(u"kept");
    page.check->Rows().AddRow(edit);
    qvtest::ui::QueueFileDialogAnswer(Wide(folder / c.name));
    qvtest::ui::QueueMessageBoxAnswer(IDOK);
    page.Press(110);
    EXPECT_EQ(Sources(page.check), "kept,");
    EXPECT_NE(page.check->LastFileError().find(Wide(folder / c.name)), std::u16string::npos);
    EXPECT_NE(Narrow(page.check->LastFileError().c_str()).find(c.reason), std::string::npos)
        << Narrow(page.check->LastFileError().c_str());
    qvtest::ui::ClearMessageBoxAnswers();
  }
}

}  // namespace

namespace {

std::string Hex(const std::vector<DWORD> &words) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (DWORD word : words)
    for (int i = 0; i < 4; ++i) {
      const BYTE b = static_cast<BYTE>(word >> (8 * i));
      text += kDigits[b >> 4];
      text += kDigits[b & 15];
    }
  return text;
}

// Settings loaded and saved while the page is shown: its panels take and give the states.
TEST(PatternPage, PanelStatesOfTheSettingsWhileThePageIsShown) {
  CShownPage page(4);
  ASSERT_TRUE(page.window);
  CBlindGroupBox *panels = page.check->Panels();
  std::vector<DWORD> words = {iQVPlugIn::kBlindStateTag, static_cast<DWORD>(panels->PanelCount())};
  for (int i = 0; i < panels->PanelCount(); ++i) words.push_back(panels->GetPanelState(i));
  ASSERT_FALSE(words[4] & BLIND_CLOSED);
  words[4] |= BLIND_CLOSED;  // panel 2 closed in the stored block
  IUnknown *plugin = static_cast<IPlugIn *>(page.check);
  ASSERT_EQ(checktest::LoadThroughPage(plugin, "<qvtest><val Name=\"blind_state\">" + Hex(words) + "</val></qvtest>"),
            S_OK);
  EXPECT_TRUE(panels->GetPanelState(2) & BLIND_CLOSED);

  // Saved: the tag and the states the panels have now.
  panels->SetPanelOpen(2, TRUE);
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
  ASSERT_EQ(checktest::SettingsNode("<qvtest/>", &document, &node), S_OK);
  qvtest::Ptr<IPropertyPage> sheet;
  qvtest::Ptr<IPropertyValidate> validate;
  plugin->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&sheet));
  plugin->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate));
  IUnknown *objects[] = {document, node};
  sheet->SetObjects(2, objects);
  EXPECT_EQ(validate->LoadValues(), S_OK);  // nothing stored: the shown panels stay
  EXPECT_FALSE(panels->GetPanelState(2) & BLIND_CLOSED);
  panels->SetPanelOpen(3, FALSE);
  EXPECT_EQ(validate->SaveValues(), S_OK);
  sheet->SetObjects(0, nullptr);
  tArr<BYTE> saved;
  ASSERT_EQ(static_cast<CXmlProps *>(page.check)->ReadBinary(node, u"blind_state", saved), S_OK);
  ASSERT_EQ(saved.Count(), 8u + 4u * panels->PanelCount());
  DWORD tag = 0, third = 0, fourth = 0;
  std::memcpy(&tag, saved.Items(), 4);
  std::memcpy(&third, saved.Items() + 16, 4);
  std::memcpy(&fourth, saved.Items() + 20, 4);
  EXPECT_EQ(tag, iQVPlugIn::kBlindStateTag);
  EXPECT_FALSE(third & BLIND_CLOSED);
  EXPECT_TRUE(fourth & BLIND_CLOSED);
  node->Release();
  document->Release();
}

}  // namespace
