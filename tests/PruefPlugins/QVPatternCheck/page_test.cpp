// The normal pattern check's settings page in a window: its template, panels and table
// columns by user mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <interfaces/profile.h>
#include "plugin.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/fakeprofile.h"
#include "windows/blindgroup.h"

using namespace pattest;

namespace {

// A host with a profile of the user mode.
class CHost final : public bUnk {
 public:
  // The FakeProfile starts with a reference that belongs to this host and is given back in the
  // destructor. The user mode is the one value stored here.
  explicit CHost(DWORD userMode) : profile(new qvtest::FakeProfile) { profile->values[QVPROF_USERMODE] = userMode; }
  ~CHost() override { profile->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The pointer handed out is the profile object's own, not the host's, so its references are
    // counted on the profile. A null ppv skips this branch and goes to bUnk.
    if (ppv && IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  qvtest::FakeProfile *profile;
};

// The plug-in's page shown in a parent window.
struct CShownPage {
  // Takes over one reference to `given`, or to the plug-in it creates, and the destructor releases
  // it either way. The rows are added before SetHost and Activate, so the page is built over a
  // table that is already filled.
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
    // When Activate fails, `window` stays null. The tests therefore assert it before they touch
    // the panels.
    if (check->Activate(parent, &area, FALSE) == S_OK) check->GetWindow(&window);
  }
  ~CShownPage() {
    // The page is deactivated while its parent window still exists, and the plug-in lets go of the
    // host before either object is released.
    check->Deactivate();
    DestroyWindow(parent);
    static_cast<IPlugIn *>(check)->SetHost(nullptr);
    static_cast<IPlugIn *>(check)->Release();
    host->Release();
  }
  std::vector<std::string> PanelTitles() const {
    std::vector<std::string> titles;
    CBlindGroupBox *panels = check->Panels();
    // Without panels the loop does not run and the result is empty, so a comparison of titles
    // fails instead of crashing. The buffer holds up to 79 characters of a title.
    for (int i = 0; panels && i < panels->PanelCount(); ++i) {
      WCHAR text[80] = {};
      GetWindowTextW(panels->GetPanel(i)->window, text, 80);
      titles.push_back(Narrow(text));
    }
    return titles;
  }
  bool Shown(UINT id) const {
    HWND control = check->Panels() ? check->Panels()->FindPanelItem(id) : nullptr;
    // Reads the control's own style bit. IsWindowVisible would also ask the ancestors, and the
    // parent window is created without WS_VISIBLE, so it would report false for every control
    // here.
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

// Modes 4 and 5 share the full template and differ in "Show found ". Mode 100 lies just past the
// range 4 to 99 and falls back to the same layout as mode 2.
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
  // Compares the titles in panel order, so a panel in the wrong place fails as well as a missing
  // one.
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
  // A class name of "Static" would mean that item 106 is still the placeholder of the template and
  // that no table took over its identifier.
  EXPECT_NE(Narrow(className), "Static");
  int columns = 0, rows = 0;
  shown.check->TableData()->GetSize(&columns, &rows);
  EXPECT_EQ(columns, c.columns);
  // The allowed columns are the first ones, without gaps: with 4 columns the last has the
  // identifier 3, with 8 columns it has 7.
  EXPECT_EQ(shown.check->Rows().ColumnId(c.columns - 1), static_cast<UINT>(c.columns - 1));
  // The expressions in the fixed-pitch font, the name in the page's.
  const LRESULT fixed = reinterpret_cast<LRESULT>(GetStockObject(SYSTEM_FIXED_FONT));
  // A stock font has one shared handle, so comparing handles is enough to tell whether a control
  // uses it.
  EXPECT_EQ(SendMessageW(shown.check->Panels()->FindPanelItem(101), WM_GETFONT, 0, 0), fixed);
  EXPECT_EQ(SendMessageW(shown.check->Panels()->FindPanelItem(103), WM_GETFONT, 0, 0), fixed);
  EXPECT_NE(SendMessageW(shown.check->Panels()->FindPanelItem(105), WM_GETFONT, 0, 0), fixed);
  // The combo box of the predefined sets only in the basic template.
  EXPECT_EQ(shown.Shown(114), c.templateId == 102);
}

// The case name becomes the suffix of the test name, where googletest accepts letters and digits
// only. New cases need such a name, different from the others.
INSTANTIATE_TEST_SUITE_P(Pattern, PageModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST(PatternPage, PanelsShrinkToTheirVisibleControls) {
  CShownPage basic(2), full(4);
  ASSERT_TRUE(basic.window && full.window);
  // The options panel loses "Show found " in the basic template and so ends higher.
  RECT small{}, large{};
  GetClientRect(basic.check->Panels()->GetPanel(0)->window, &small);
  GetClientRect(full.check->Panels()->GetPanel(0)->window, &large);
  // A client area starts at 0, so `bottom` is the panel's height and the two pages can be compared
  // although they are separate windows.
  EXPECT_LT(small.bottom, large.bottom);
}

// A page of user mode 4 over three rows.
struct CRowsPage : CShownPage {
  CRowsPage() : CShownPage(4, {u"a", u"b", u"c"}) {}
  HWND Item(UINT id) const { return check->Panels()->FindPanelItem(id); }
  // SendMessageW returns after the click has been handled, so a test can check the result on the
  // next line without running a message loop.
  void Press(UINT id) { SendMessageW(Item(id), BM_CLICK, 0, 0); }
  // The character goes straight to the control, so neither the focus nor the keyboard state
  // matters.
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
  // The three sources joined are still "abc": without a selected row the typed x reached the edit
  // row and none of the table's rows.
  EXPECT_EQ(page.SourceOf(0) + page.SourceOf(1) + page.SourceOf(2), "abc");

  page.check->SelectTableRow(0, 1);
  EXPECT_EQ(Narrow(page.check->EditRow().Data().src), "b");
  page.TypeInto(101, u'z');
  const std::string typed = Narrow(page.check->EditRow().Data().src);
  // Only the length is checked, because z may land before or after the b depending on the caret.
  // The next line then requires the row to hold exactly the same text as the edit row.
  EXPECT_EQ(typed.size(), 2u);
  EXPECT_EQ(page.SourceOf(1), typed);
  // A second key shows that writing the first one into the table did not lose the selection: the
  // row grows to three characters and stays selected.
  page.TypeInto(101, u'q');
  EXPECT_EQ(page.SourceOf(1).size(), 3u);
  EXPECT_EQ(page.SourceOf(0) + page.SourceOf(2), "ac");
  EXPECT_EQ(page.check->GetSelectedRow(), 1);
}

TEST(PatternPage, AddDeleteAndEmptyTheTable) {
  CRowsPage page;
  ASSERT_TRUE(page.window);
  page.Press(119);
  // The fields are filled as whole texts instead of key by key. With no row selected they change
  // no existing row, and "Add to list" turns them into row 3.
  SetWindowTextW(page.Item(105), u"name");
  SetWindowTextW(page.Item(101), u"s+");
  SetWindowTextW(page.Item(103), u"t+");
  page.Press(107);  // "Add to list"
  ASSERT_EQ(page.check->Rows().Count(), 4u);
  EXPECT_EQ(page.SourceOf(3), "s+");
  EXPECT_EQ(Narrow(page.check->Rows().Row(3).name), "name");
  EXPECT_EQ(page.check->GetSelectedRow(), 3);

  page.check->SelectTableRow(0, 1);
  // Of the rows a, b, c and s+ the one at index 1 goes. Index 1 stays selected and now means c,
  // the row that followed.
  page.Press(109);  // "Delete selected": the following row is selected
  ASSERT_EQ(page.check->Rows().Count(), 3u);
  EXPECT_EQ(page.SourceOf(0) + page.SourceOf(1), "ac");
  EXPECT_EQ(page.check->GetSelectedRow(), 1);

  page.Press(112);  // "Empty table...": at once, without asking
  EXPECT_EQ(page.check->Rows().Count(), 0u);
  // Starts at -1, so the 0 expected below must really have been written by GetSize.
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
  // Unlike typed text, a side flag goes into the edit row only. The table row keeps `before`
  // through both presses, even though it is selected.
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
  // Item 2004 stays disabled, since the presses changed the source's boxes and left the target's
  // alone.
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
    // ReadControls copies the current state of the panels into the plug-in's state block. The
    // block starts with a tag of 4 bytes, so it must be longer than that to hold any panel.
    page.check->ReadControls(page.window);
    const tArr<BYTE> &state = page.check->PanelState();
    ASSERT_GT(state.Count(), 4u);
    DWORD tag = 0;
    std::memcpy(&tag, state.Items(), 4);
    EXPECT_EQ(tag, iQVPlugIn::kBlindStateTag);
    // The bytes are copied because `state` refers to memory of a plug-in that is released at the
    // end of this scope.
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
    // SetPanelState takes the block without its tag, so the first 4 bytes are skipped. The "tag
    // only" case therefore hands over 4 - 4 = 0 bytes, and panel 2 must come up open as by
    // default. The call comes before the page is shown.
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
    // The box answers CB_ERR, which is negative, when nothing is selected. The empty text then
    // stands for "no set matches".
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
  // The target flags are the difference that counts: with the same 0x300 but 0 in place of 1, the
  // combination belongs to no set and the box must go blank.
  edit.SetTargetFlags(0);
  page.check->Rows().UpdateRow(1, edit);
  page.check->SelectTableRow(0, 0);
  EXPECT_EQ(selectedText(), "Source regex match");
  page.check->SelectTableRow(0, 1);
  EXPECT_EQ(selectedText(), "");
  // Choosing a set in the box changes the selected row's flag words.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  const std::string chosen = selectedText();
  // CB_SETCURSEL sends no notification to the parent, so the message that a user's choice would
  // cause is sent by hand.
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(114, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  // Going to row 0 and back makes the box show what row 1 holds. The chosen text can only return
  // if the choice was stored in the row.
  page.check->SelectTableRow(0, 0);
  page.check->SelectTableRow(0, 1);
  EXPECT_EQ(selectedText(), chosen);
}

}  // namespace
