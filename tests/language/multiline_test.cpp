// The multi-line row dialog of the language module's build: matching commands to rows,
// scrolling a row into view, the window messages it answers, CMultiline against the
// template's own initialisation, and, end to end, a page of the module's build holding 20
// rows in the modal frame, driven by keys.
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include <interfaces/drawframe.h>
#include "broker.h"
#include "classbuild.h"
#include "langpage_rc.h"
#include "multiline.h"
#include "objects/unk.h"
#include "user/golden.h"
#include "windows/proppage.h"

namespace {

// Looks the dialog up in the test executable itself and gives null when it holds no such resource.
// Resource memory stays valid as long as the module is loaded, so callers never free the pointer.
const DLGTEMPLATE *Template(UINT id) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(id), RT_DIALOG);
  return found ? static_cast<const DLGTEMPLATE *>(LockResource(LoadResource(self, found))) : nullptr;
}

// The stride is one more than the largest registered identifier, here the button's, so the
// identifiers of two rows cannot overlap. Row 0 keeps the template's own identifiers, and row 2's
// edit is IDC_ROWEDIT + 2 * kStride. Registering a larger identifier would change the stride and
// make RowId wrong.
constexpr UINT kStride = IDC_ROWBUTTON + 1;
UINT RowId(UINT templateId, int row) { return templateId + static_cast<UINT>(row) * kStride; }

// Window rectangle in the parent's client coordinates. The two corners are mapped in one call, and
// because they are client coordinates they shift when the parent scrolls.
RECT ClientRectOf(HWND window, HWND parent) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// The owner: records what the dialog tells it; anchors the edit (left, top, right) and the
// button (top, right) as the dictionary page does.
class CRowSink : public bDlgMultiLineRes::vNotify {
 public:
  // Reached while AddRow places a row, once for each registered control. The anchors are bit sums:
  // 7 is left 1, top 2 and right 4, and 6 leaves out the left. The label gets no anchor, so two
  // rows give four resize items.
  void OnRowControl(bDlgMultiLineRes *dialog, int row, UINT templateId, HWND window) override {
    placed.emplace_back(row, templateId);
    if (templateId == IDC_ROWEDIT) dialog->AddItem(window, 7);
    if (templateId == IDC_ROWBUTTON) dialog->AddItem(window, 6);
  }
  // Counting in the record itself shows that the caller's own RowExchange arrives here and not a
  // copy. A null record is allowed and only the call is noted.
  void OnExchange(bDlgMultiLineRes *, int row, UINT templateId, HWND, RowExchange *exchange) override {
    exchanged.emplace_back(row, templateId);
    if (exchange) ++exchange->length;
  }
  // Keeps the raw control identifier from the low word beside the row and template identifier
  // worked out by the dialog, so a test can compare both.
  void OnRowCommand(int row, UINT templateId, WPARAM wParam, LPARAM) override {
    commands.push_back({row, templateId, LOWORD(wParam)});
  }
  struct Command {
    int row;
    UINT templateId;
    UINT id;
  };
  // These lists only grow. A test that checks counts for several cases has to clear them before
  // each one.
  std::vector<std::pair<int, UINT>> placed, exchanged;
  std::vector<Command> commands;
};

// CMultiline with a command of its own outside the rows, which bDlg's routing reaches.
class CTestMultiline : public CMultiline {
 public:
  CTestMultiline() { LinkMessageMap(map_, entries_); }
  void OnOwnCommand(WPARAM *, LPARAM *) { ++ownCommands; }
  // Counts only WM_COMMAND for IDC_FIXEDLABEL, the single entry of the map below.
  int ownCommands = 0;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[1];
};
MessageMap CTestMultiline::map_{};
MessageMapEntry CTestMultiline::entries_[1] = {
    MapEntry(MessageKey(IDC_FIXEDLABEL, WM_COMMAND), &CTestMultiline::OnOwnCommand),
};

// Adds the three row controls and `rows` rows with a gap of 4.
bool BuildRows(bDlgMultiLineRes &dialog, int rows) {
  // All identifiers are registered before the first row, since a row is made from the registered
  // set and the stride depends on the largest of them. The first refusal ends the work and leaves
  // the earlier rows in place.
  for (UINT id : {IDC_ROWLABEL, IDC_ROWEDIT, IDC_ROWBUTTON})
    if (!dialog.AddTemplateId(id)) return false;
  for (int row = 0; row < rows; ++row)
    if (!dialog.AddRow(row, 4)) return false;
  return true;
}

// Gives each test a visible owner window under the language module's build settings. The build is
// switched before the window class is registered and put back to the core build last, so that
// later tests in the same process do not inherit it.
class MultiLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ApplyLanguageModuleBuild();
    bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
    owner = CreateWindowExW(0, u"bWnd", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 600, 400, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override {
    // The window has to go before its class is unregistered, because Windows refuses to unregister
    // a class that still has windows. The test for null covers a SetUp that failed to create it.
    if (owner) DestroyWindow(owner);
    bWnd::UnregisterWindowClass();
    ApplyCoreBuild();
  }
  // A CMultiline of `rows` rows in the owner, `height` pixels high, shown.
  void Make(CTestMultiline &dialog, int rows, int height) {
    // The sink is set before any row is added, because it attaches the edit and button anchors
    // while the rows are being placed. Set later, it would miss those calls and the controls would
    // not follow a resize.
    dialog.SetNotify(&sink);
    ASSERT_TRUE(dialog.CreateFrom(owner, Template(IDD_LANGROWS)));
    ASSERT_TRUE(BuildRows(dialog, rows));
    RECT r{};
    GetWindowRect(dialog.GetHwnd(), &r);
    // Only the height changes; the width stays as the template gave it. The height is that of the
    // whole window, so tests that need the visible area ask ClientHeight.
    MoveWindow(dialog.GetHwnd(), 0, 0, r.right - r.left, height, TRUE);
    ShowWindow(dialog.GetHwnd(), SW_SHOW);
  }
  int ClientHeight(HWND window) {
    RECT c{};
    GetClientRect(window, &c);
    // A client rectangle starts at 0, so its bottom is the height.
    return c.bottom;
  }

  HWND owner = nullptr;
  CRowSink sink;
};

TEST_F(MultiLine, CommandsFindTheirRow) {
  CTestMultiline dialog;
  Make(dialog, 20, 120);
  // Any non-null handle will do as the sender; the row is found from the identifier alone.
  HWND dummy = dialog.GetHwnd();
  // An identifier belongs to a row when taking off whole strides leaves a registered identifier
  // and the number of strides is below the row count. One past the last row leaves the label's
  // identifier but counts 20 strides with rows 0 to 19, so it is refused.
  const struct {
    const char *name;
    UINT id;
    int row;  // -1: no row
    UINT templateId;
  } cases[] = {
      {"label of row 0", IDC_ROWLABEL, 0, IDC_ROWLABEL},
      {"edit of row 1", RowId(IDC_ROWEDIT, 1), 1, IDC_ROWEDIT},
      {"button of the last row", RowId(IDC_ROWBUTTON, 19), 19, IDC_ROWBUTTON},
      {"between two strides", IDC_ROWLABEL + 50, -1, 0},
      {"one past the last row", RowId(IDC_ROWLABEL, 20), -1, 0},
      {"a control outside the rows", IDC_FIXEDLABEL, -1, 0},
  };
  for (const auto &c : cases) {
    sink.commands.clear();
    dialog.ownCommands = 0;
    // Each identifier goes in twice, first as a control's notification with a window handle, then
    // as a menu or accelerator would send it, with a zero lParam. Both must reach the sink, hence
    // the two commands expected below.
    SendMessageW(dialog.GetHwnd(), WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), reinterpret_cast<LPARAM>(dummy));
    SendMessageW(dialog.GetHwnd(), WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
    // Starts at -2, which is neither a row nor the table's -1, so an untouched output cannot pass
    // for a result.
    int row = -2;
    UINT templateId = 0;
    bool found = dialog.RowOfControl(c.id, &row, &templateId);
    if (c.row < 0) {
      EXPECT_FALSE(found) << c.name;
      EXPECT_TRUE(sink.commands.empty()) << c.name;
      continue;
    }
    EXPECT_TRUE(found) << c.name;
    EXPECT_EQ(row, c.row) << c.name;
    EXPECT_EQ(templateId, c.templateId) << c.name;
    ASSERT_EQ(sink.commands.size(), 2u) << c.name;
    EXPECT_EQ(sink.commands[0].row, c.row) << c.name;
    EXPECT_EQ(sink.commands[0].templateId, c.templateId) << c.name;
    EXPECT_EQ(sink.commands[0].id, c.id) << c.name;
    EXPECT_EQ(dialog.ownCommands, 0) << c.name;
  }
  // The loop also sent the fixed label's command but skipped the own-routing count for it. After
  // the reset exactly one message is sent, so the count must be exactly one.
  sink.commands.clear();
  dialog.ownCommands = 0;
  SendMessageW(dialog.GetHwnd(), WM_COMMAND, MAKEWPARAM(IDC_FIXEDLABEL, 0), 0);
  EXPECT_EQ(dialog.ownCommands, 1) << "a command outside the rows reaches the dialog's own routing";
  EXPECT_TRUE(sink.commands.empty());
}

// WM_COMMAND carries the control identifier in the 16-bit low word of wParam, so a row whose
// identifiers go beyond 65535 could not be told apart. With a widest identifier of 30000 the
// stride is 30001: row 1 ends at 30000 + 30001 = 60001 and fits, row 2 would end at 30000 + 60002
// = 90002 and is refused.
TEST_F(MultiLine, RowsNeverPassTheSixteenBitIdentifier) {
  CTestMultiline dialog;
  dialog.SetNotify(&sink);
  ASSERT_TRUE(dialog.CreateFrom(owner, Template(IDD_LANGROWS)));
  // For a child window the menu argument is its identifier. The control is made by hand so that
  // IDC_WIDEROW has a prototype in the dialog before it is registered.
  HWND wide = CreateWindowExW(0, u"EDIT", u"", WS_CHILD, 0, 40, 50, 14, dialog.GetHwnd(),
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_WIDEROW)), nullptr, nullptr);
  ASSERT_NE(wide, nullptr);
  // Zero and anything above 16 bits are refused at registration, before a stride is worked out
  // from them.
  EXPECT_FALSE(dialog.AddTemplateId(0));
  EXPECT_FALSE(dialog.AddTemplateId(0x10000));
  ASSERT_TRUE(dialog.AddTemplateId(IDC_ROWEDIT));
  ASSERT_TRUE(dialog.AddTemplateId(IDC_WIDEROW));
  EXPECT_FALSE(dialog.AddTemplateId(IDC_ROWEDIT)) << "registered twice";
  EXPECT_FALSE(dialog.AddRow(1, 4)) << "rows come in order";
  ASSERT_TRUE(dialog.AddRow(0, 4));
  EXPECT_EQ(dialog.Stride(), IDC_WIDEROW + 1u);
  ASSERT_TRUE(dialog.AddRow(1, 4)) << "row 1's identifiers end at 60001";
  // Row 1's copy of the wide control has its template identifier plus one stride, and the stride
  // is that identifier plus 1.
  EXPECT_NE(GetDlgItem(dialog.GetHwnd(), IDC_WIDEROW + IDC_WIDEROW + 1), nullptr);
  EXPECT_FALSE(dialog.AddRow(2, 4)) << "row 2 would take 90002";
  EXPECT_EQ(dialog.RowCount(), 2);
  // Two rows of two controls make four. The limit is therefore checked for the whole row before
  // its first control is made, and a refusal leaves no half-built row behind.
  EXPECT_EQ(sink.placed.size(), 4u) << "the refused row placed nothing";
}

TEST_F(MultiLine, ScrollingARowIntoView) {
  CTestMultiline dialog;
  Make(dialog, 20, 120);
  HWND window = dialog.GetHwnd();
  const int rowHeight = dialog.RowHeight();
  ASSERT_GT(rowHeight, 0);
  // Bottom edge of a row, gap included: the top of the next row or, for the last one, the end of
  // the content. If row 10 ended at 220 in a view 100 high, the expected position would be 120.
  auto next = [&](int row) { return row + 1 < dialog.RowCount() ? dialog.RowTop(row + 1) : dialog.ContentSize().cy; };
  const int height = ClientHeight(window);
  ASSERT_LT(height, dialog.ContentSize().cy) << "the rows do not fit";
  const struct {
    const char *name;
    int from;  // scroll position before
    int row;
    int expected;
  } cases[] = {
      {"below: the row ends at the bottom", 0, 10, next(10) - height},
      {"above: the row starts at the top", next(15) - height, 3, dialog.RowTop(3)},
      {"row 0 from below: the very top", next(15) - height, 0, 0},
      {"already visible: nothing moves", 0, 1, 0},
      {"the last row: the content's end", 0, 19, dialog.ContentSize().cy - height},
  };
  for (const auto &c : cases) {
    // Goes back to the top first, then sets the exact start through the thumb message, whose
    // position travels in the high word. The check after it makes sure the position was not
    // clamped, which would spoil the expected distances.
    dialog.ScrollRowIntoView(0);
    SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.from), 0);
    ASSERT_EQ(dialog.ScrollPosition().y, c.from) << c.name;
    // Row 0 uses the prototypes, so the plain template identifier finds its edit. Any row's
    // control would do, as all of them shift by the same distance: from 0 to 120 they move up by
    // 120.
    RECT before = ClientRectOf(GetDlgItem(window, IDC_ROWEDIT), window);
    dialog.ScrollRowIntoView(c.row);
    EXPECT_EQ(dialog.ScrollPosition().y, c.expected) << c.name;
    RECT after = ClientRectOf(GetDlgItem(window, IDC_ROWEDIT), window);
    EXPECT_EQ(after.top - before.top, c.from - c.expected) << c.name << ": the controls moved with the view";
  }
}

TEST_F(MultiLine, ARowTallerThanTheArea) {
  CTestMultiline dialog;
  Make(dialog, 6, 12);
  HWND window = dialog.GetHwnd();
  const int height = ClientHeight(window);
  // Neither end of a row can then be shown together with the other, so the outcome depends on the
  // side the view comes from.
  ASSERT_LT(height, dialog.RowHeight()) << "every row is taller than the area";
  // The view is still at the top, so row 3 lies below it and the smallest move brings its lower
  // edge, which is row 4's top, to the bottom of the area.
  dialog.ScrollRowIntoView(3);
  EXPECT_EQ(dialog.ScrollPosition().y, dialog.RowTop(4) - height) << "from above: aligned at its bottom";
  // Going to row 5 first puts the view below row 2, so that the next call has to scroll upwards.
  dialog.ScrollRowIntoView(5);
  dialog.ScrollRowIntoView(2);
  EXPECT_EQ(dialog.ScrollPosition().y, dialog.RowTop(2)) << "from below: aligned at its top";
}

TEST_F(MultiLine, SizeMovesTheAnchoredControlsWithTheView) {
  CTestMultiline dialog;
  Make(dialog, 20, 120);
  HWND window = dialog.GetHwnd();
  // A row other than 0 shows that the copies are anchored too, not just the prototypes.
  HWND edit = GetDlgItem(window, RowId(IDC_ROWEDIT, 5));
  HWND button = GetDlgItem(window, RowId(IDC_ROWBUTTON, 5));
  RECT edit0 = ClientRectOf(edit, window), button0 = ClientRectOf(button, window);
  RECT w{};
  GetWindowRect(window, &w);
  MoveWindow(window, 0, 0, w.right - w.left + 40, w.bottom - w.top, TRUE);
  RECT edit1 = ClientRectOf(edit, window), button1 = ClientRectOf(button, window);
  EXPECT_EQ(edit1.right - edit0.right, 40) << "the edit stretches";
  EXPECT_EQ(edit1.left, edit0.left);
  EXPECT_EQ(button1.left - button0.left, 40) << "the button follows the right edge";
  // Scrolls between the two resizes. A layout that ignored the scroll position would put the
  // controls back at their unscrolled tops on the next resize.
  SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30), 0);
  ASSERT_EQ(dialog.ScrollPosition().y, 30);
  // The width is now 20 over the first one, not 20 over the last. The edit's right edge must also
  // be 20 from its first place, so layout starts from the original rectangles and does not add up
  // the changes.
  MoveWindow(window, 0, 0, w.right - w.left + 20, w.bottom - w.top, TRUE);
  RECT edit2 = ClientRectOf(edit, window);
  EXPECT_EQ(edit2.top, edit0.top - 30) << "placed by the scroll position";
  EXPECT_EQ(edit2.right - edit0.right, 20);
}

TEST_F(MultiLine, MinMaxInfoAndBackgroundColour) {
  bDlgMultiLineRes dialog(IDD_LANGROWPAGE);
  ASSERT_TRUE(dialog.AddTemplateId(IDC_ROWEDIT));
  ASSERT_TRUE(dialog.Create(owner));
  // The size is taken before any row exists. It stays the smallest tracking size, while the
  // largest one grows with the content.
  SIZE initial = dialog.InitialClientSize();
  RECT c{};
  GetClientRect(dialog.GetHwnd(), &c);
  EXPECT_EQ(initial.cx, c.right);
  EXPECT_EQ(initial.cy, c.bottom);
  for (int row = 0; row < 8; ++row) ASSERT_TRUE(dialog.AddRow(row, 2));
  // Zeroed, so each limit checked below must have been filled in by the dialog.
  MINMAXINFO info{};
  SendMessageW(dialog.GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, initial.cx);
  EXPECT_EQ(info.ptMinTrackSize.y, initial.cy);
  EXPECT_EQ(info.ptMaxTrackSize.x, dialog.ContentSize().cx);
  EXPECT_EQ(info.ptMaxTrackSize.y, dialog.ContentSize().cy);
  EXPECT_GT(dialog.ContentSize().cy, initial.cy) << "eight rows are more than the template";

  HDC dc = GetDC(dialog.GetHwnd());
  for (UINT message : {UINT(WM_CTLCOLORDLG), UINT(WM_CTLCOLORSTATIC)}) {
    // CLR_INVALID means no colour of its own. Setting it at the start of each pass also drops the
    // colour left by the previous message.
    dialog.SetBackgroundColor(CLR_INVALID);
    auto plain = reinterpret_cast<HBRUSH>(SendMessageW(dialog.GetHwnd(), message, reinterpret_cast<WPARAM>(dc), 0));
    LOGBRUSH system{};
    // The reply may hold no brush; then the zeroed structure stays black, which still differs from
    // the test colour.
    if (plain) GetObjectW(plain, sizeof system, &system);
    EXPECT_NE(system.lbColor, RGB(10, 20, 30)) << "no colour: the dialog manager's own answer";
    dialog.SetBackgroundColor(RGB(10, 20, 30));
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(dialog.GetHwnd(), message, reinterpret_cast<WPARAM>(dc), 0));
    LOGBRUSH made{};
    ASSERT_EQ(GetObjectW(brush, sizeof made, &made), static_cast<int>(sizeof made)) << message;
    EXPECT_EQ(made.lbColor, RGB(10, 20, 30)) << message;
    // The same handle must come back for a repeated message. A new brush for each painting message
    // would use up GDI handles, since the sender does not delete the brush it is given.
    EXPECT_EQ(SendMessageW(dialog.GetHwnd(), message, reinterpret_cast<WPARAM>(dc), 0),
              reinterpret_cast<LRESULT>(brush))
        << "one brush until the colour changes";
  }
  ReleaseDC(dialog.GetHwnd(), dc);
  DestroyWindow(dialog.GetHwnd());
}

TEST_F(MultiLine, CMultilineLeavesTheRowsToItsOwner) {
  bDlgMultiLineRes own(IDD_LANGROWPAGE);
  for (UINT id : {IDC_ROWLABEL, IDC_ROWEDIT, IDC_ROWBUTTON}) ASSERT_TRUE(own.AddTemplateId(id));
  ASSERT_TRUE(own.Create(owner));
  ShowWindow(own.GetHwnd(), SW_SHOW);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(own.GetHwnd(), IDC_ROWEDIT))) << "the template's own: prototypes hidden";
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(own.GetHwnd(), IDC_FIXEDLABEL)));
  EXPECT_GT(own.RowHeight(), 0) << "measured";
  EXPECT_EQ(own.Stride(), IDC_ROWBUTTON + 1u);
  EXPECT_TRUE(own.HasFocusHook());
  // Taken before the first row is added. Row 0 shows the prototypes where they stand, and row 1
  // must lie one row height and the gap of 4 below this place.
  RECT edit = ClientRectOf(GetDlgItem(own.GetHwnd(), IDC_ROWEDIT), own.GetHwnd());
  ASSERT_TRUE(own.AddRow(0, 4));
  ASSERT_TRUE(own.AddRow(1, 4));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(own.GetHwnd(), IDC_ROWEDIT))) << "row 0 shows the prototypes";
  EXPECT_EQ(ClientRectOf(GetDlgItem(own.GetHwnd(), RowId(IDC_ROWEDIT, 1)), own.GetHwnd()).top,
            edit.top + own.RowHeight() + 4);
  EXPECT_EQ(own.RowTop(1), own.RowTop(0) + own.RowHeight() + 4);
  DestroyWindow(own.GetHwnd());
  EXPECT_FALSE(own.HasFocusHook()) << "destroying the window removes the hook";

  CTestMultiline multiline;
  ASSERT_TRUE(multiline.CreateFrom(owner, Template(IDD_LANGROWS)));
  // IsWindowVisible is also false while a parent is hidden, and this dialog has not been shown
  // yet. The style bit tells whether the control itself was left visible.
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(multiline.GetHwnd(), IDC_ROWEDIT)) ||
              (GetWindowLongW(GetDlgItem(multiline.GetHwnd(), IDC_ROWEDIT), GWL_STYLE) & WS_VISIBLE))
      << "CMultiline: prototypes left as they are";
  EXPECT_EQ(multiline.RowHeight(), 0) << "not measured";
  EXPECT_FALSE(multiline.HasFocusHook()) << "no hook before it is shown";
  EXPECT_EQ(multiline.Dialog(), multiline.GetHwnd()) << "resize items bound to the client rectangle";
  multiline.SetNotify(&sink);
  ASSERT_TRUE(BuildRows(multiline, 2));
  EXPECT_GT(multiline.RowHeight(), 0) << "measured by the first row";
  // Two rows with an anchored edit and button each; the labels add none.
  EXPECT_EQ(multiline.Count(), 4u) << "the owner's anchors";
  DestroyWindow(multiline.GetHwnd());
  EXPECT_EQ(multiline.Count(), 0u) << "emptied when the window goes";
}

TEST_F(MultiLine, ForEachRowControlIsBoundedByTheRows) {
  CTestMultiline dialog;
  RowExchange exchange;
  // Without a sink the call returns 0 and touches nothing. With one it returns 1, even for a range
  // that holds no row.
  EXPECT_EQ(dialog.ForEachRowControl(0, 5, &exchange), 0) << "no sink";
  Make(dialog, 20, 120);
  // Leaves a hole in the last row: a control whose window is gone must be skipped, not reported
  // with a null handle.
  DestroyWindow(GetDlgItem(dialog.GetHwnd(), RowId(IDC_ROWEDIT, 19)));
  // Both ends are included and cut to the existing rows. Rows 2 to 5 are 4 * 3 = 12 calls, 18 to
  // 40 shrinks to rows 18 and 19 with 6 - 1 = 5 controls, and -3 to 0 leaves row 0 with 3.
  const struct {
    const char *name;
    int first, last;
    size_t calls;
  } cases[] = {
      {"rows 2 to 5", 2, 5, 12},
      {"past the last row", 18, 40, 5},
      {"before the first row", -3, 0, 3},
      {"an empty range", 6, 5, 0},
  };
  for (const auto &c : cases) {
    sink.exchanged.clear();
    exchange.length = 0;
    EXPECT_EQ(dialog.ForEachRowControl(c.first, c.last, &exchange), 1) << c.name;
    EXPECT_EQ(sink.exchanged.size(), c.calls) << c.name;
    EXPECT_EQ(static_cast<size_t>(exchange.length), c.calls) << c.name << ": the record reaches the owner";
    // A set drops repeats, so equal sizes mean that no control was reported twice.
    std::set<std::pair<int, UINT>> once(sink.exchanged.begin(), sink.exchanged.end());
    EXPECT_EQ(once.size(), sink.exchanged.size()) << c.name << ": each control once";
  }
}

// The end-to-end page: a page of the module's build whose client area holds a CMultiline of
// 20 rows; in the modal frame it runs one step per timer tick.
class CRowsPage : public bUnk, public biPropertyPage {
 public:
  CRowsPage() : biPropertyPage(u"language.test") { LinkMessageMap(map_, entries_); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return biPropertyPage::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  bool Create(HWND parent) override {
    DWORD size = 0;
    const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
    return CreateFromTemplate(dialogTemplate, size, parent);
  }
  const DLGTEMPLATE *GetTemplate(DWORD *size) override {
    HMODULE self = GetModuleHandleW(nullptr);
    // Template gives only the pointer, so the resource is found once more to learn its size. A
    // missing resource gives size 0 and a null template.
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(IDD_LANGMULTIPAGE), RT_DIALOG);
    if (size) *size = found ? SizeofResource(self, found) : 0;
    return Template(IDD_LANGMULTIPAGE);
  }
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override {
    *helpContext = 0;
    // lstrcpynW cuts the text to capacity - 1 characters and ends it, so the returned length is
    // what really fitted.
    return lstrlenW(lstrcpynW(buffer, u"Rows", capacity));
  }
  int GetHelpFile(WCHAR *buffer, int capacity) override { return lstrlenW(lstrcpynW(buffer, u"", capacity)); }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}
  void OnActivated(HWND window) override {
    // Activation can come more than once; the rows are built only the first time, and only in a
    // modal frame.
    if (!(pageFlags & PPF_MODAL) || rows.GetHwnd()) return;
    rows.SetNotify(&sink);
    if (rows.CreateFrom(window, Template(IDD_LANGROWS)) && BuildRows(rows, 20)) {
      RECT client{};
      GetClientRect(window, &client);
      MoveWindow(rows.GetHwnd(), 0, 0, client.right, client.bottom, TRUE);
      ShowWindow(rows.GetHwnd(), SW_SHOW);
      built = true;
    }
    // The timer starts even when building failed, so the script still reaches its last step and
    // closes the modal frame instead of leaving the test hanging. Its identifier 1 is the key of
    // the message map entry below.
    SetTimer(window, 1, 20, nullptr);
  }
  HWND Row(UINT templateId, int row) const { return GetDlgItem(rows.GetHwnd(), static_cast<int>(RowId(templateId, row))); }

  // Runs one step per tick, because keys and posted clicks are handled only after the step has
  // returned to the frame's message loop. A step therefore reads the effect of the one before it,
  // and most results are stored in fields for the test to check after DoModal.
  void Step(WPARAM *, LPARAM *) {
    HWND frame = GetParent(hwnd);
    HWND list = rows.GetHwnd();
    RECT client{};
    if (list) GetClientRect(list, &client);
    switch (step++) {
      case 0:
        hookWhenShown = rows.HasFocusHook();
        SetFocus(Row(IDC_ROWBUTTON, 3));
        break;
      case 1:
        qvtest::ui::Press(VK_TAB);
        break;
      case 2:
        focusAfterTab = GetFocus() == Row(IDC_ROWEDIT, 4);
        afterTab = rows.ScrollPosition().y;
        // The scroll position at which row 4's lower edge, row 5's top, meets the bottom of the
        // client area. Read in the same step as the actual position so that both describe one
        // state.
        row4Bottom = rows.RowTop(5) - client.bottom;
        verticalBar = (GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL) != 0;
        usertest::ExpectMatchesGolden(hwnd, "language_multiline_rows");
        SetFocus(Row(IDC_ROWEDIT, 1));
        break;
      case 3:
        // Held across the step: the frame reads the shift key's state as the Tab arrives.
        qvtest::ui::KeyDown(VK_SHIFT);
        qvtest::ui::Press(VK_TAB);
        break;
      case 4:
        // Released before anything else is done, so that the shift key does not affect the later
        // clicks.
        qvtest::ui::KeyUp(VK_SHIFT);
        focusAfterShiftTab = GetFocus() == Row(IDC_ROWBUTTON, 0);
        afterShiftTab = rows.ScrollPosition().y;
        // Posted, so the click is handled after this step. The button then sends its own
        // WM_COMMAND to the row dialog, just as a mouse click would cause.
        PostMessageW(Row(IDC_ROWBUTTON, 7), BM_CLICK, 0, 0);
        break;
      case 5:
        SendMessageW(list, WM_COMMAND, MAKEWPARAM(IDC_FIXEDLABEL, 0), 0);
        forEach = rows.ForEachRowControl(2, 5, &exchange);
        ShowWindow(list, SW_HIDE);
        hookWhenHidden = rows.HasFocusHook();
        ShowWindow(list, SW_SHOW);
        hookShownAgain = rows.HasFocusHook();
        // The timer stops before OK is posted, so no further step can run while the frame closes
        // and step stays at 6.
        KillTimer(hwnd, 1);
        PostMessageW(GetDlgItem(frame, IDOK), BM_CLICK, 0, 0);
        break;
      default:
        break;
    }
  }

  CTestMultiline rows;
  CRowSink sink;
  RowExchange exchange;
  // The start values are chosen to fail the test's checks: hookWhenHidden begins true, and
  // afterTab and row4Bottom begin unequal. A script that stops early cannot pass by accident.
  int step = 0, forEach = -1;
  bool verticalBar = false;
  bool built = false, focusAfterTab = false, focusAfterShiftTab = false;
  bool hookWhenShown = false, hookWhenHidden = true, hookShownAgain = false;
  int afterTab = -1, row4Bottom = -2, afterShiftTab = -1;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[1];
};
MessageMap CRowsPage::map_{};
MessageMapEntry CRowsPage::entries_[1] = {
    MapEntry(MessageKey(1, WM_TIMER), &CRowsPage::Step),
};

// Lives on the test's stack; hands out QVLook's frame-drawing object.
class CLookHost final : public IHostDepends {
 public:
  explicit CLookHost(IDrawFrame *frame) : frame(frame) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IHostDepends)) return E_NOINTERFACE;
    *ppv = static_cast<IHostDepends *>(this);
    return S_OK;
  }
  // The counts are constant because the object belongs to the stack. Nothing keeps it alive, so a
  // page must let go of it before the test returns.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!frame || !IsEqualGuid(riid, IID_IDrawFrame)) return E_NOINTERFACE;
    // The caller gets a reference of its own and has to release it; the host itself only borrows
    // the frame object from the fixture.
    frame->AddRef();
    *ppv = frame;
    return S_OK;
  }
  IDrawFrame *frame;
};

// Adds the loaded language module and the frame-drawing object to the window fixture. Both are
// obtained before the base SetUp and given up after the base TearDown, so they outlast the
// windows.
class MultiLinePage : public MultiLine {
 protected:
  void SetUp() override {
    module = LoadLibraryW(u"QVLanguage.dll");
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(S_OK, ModuleQueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&look)));
    MultiLine::SetUp();
  }
  void TearDown() override {
    MultiLine::TearDown();
    // Interface references are released before FreeLibrary, as releasing one runs code that may
    // lie in a library unloaded by then. The null checks allow for a SetUp that stopped halfway.
    if (look) look->Release();
    ReleaseBrokerObjects();
    if (module) FreeLibrary(module);
  }
  HMODULE module = nullptr;
  IDrawFrame *look = nullptr;
};

TEST_F(MultiLinePage, TwentyRowsDrivenByKeysInTheModalFrame) {
  CLookHost host(look);
  // Made on the heap because it is reference counted. The reference held here keeps the recorded
  // results readable after the modal frame has closed, until the Release at the end.
  auto *page = new CRowsPage;
  page->SetHost(static_cast<IHostDepends *>(&host));
  EXPECT_EQ(page->DoModal(owner), IDOK);
  // Six steps, 0 to 5, each counted as it starts.
  EXPECT_EQ(page->step, 6) << "the script ran to its end";
  ASSERT_TRUE(page->built);
  EXPECT_GT(page->rows.ContentSize().cy, 200) << "the rows are taller than the page";
  EXPECT_TRUE(page->hookWhenShown);
  EXPECT_TRUE(page->verticalBar) << "the rows that do not fit give a vertical bar";
  EXPECT_TRUE(page->focusAfterTab) << "Tab from row 3's button reaches row 4's edit";
  EXPECT_GT(page->afterTab, 0);
  EXPECT_EQ(page->afterTab, page->row4Bottom) << "row 4 scrolled into view at the bottom";
  EXPECT_TRUE(page->focusAfterShiftTab) << "Shift+Tab from row 1's edit reaches row 0's button";
  EXPECT_EQ(page->afterShiftTab, 0) << "row 0 scrolled to the top";
  // The list is searched rather than counted, because edits also send WM_COMMAND when the focus
  // moves and those notifications are recorded as well.
  bool row7 = false;
  for (const auto &c : page->sink.commands)
    if (c.row == 7 && c.templateId == IDC_ROWBUTTON) row7 = true;
  EXPECT_TRUE(row7) << "row 7's button reaches the owner with row 7 and the registered identifier";
  EXPECT_EQ(page->rows.ownCommands, 1) << "a command outside the rows reaches the dialog";
  EXPECT_EQ(page->forEach, 1);
  // Rows 2 to 5 with three controls each, 12 pairs. Comparing the size as well as the set catches
  // both a missing and a repeated control.
  std::set<std::pair<int, UINT>> expected;
  for (int row = 2; row <= 5; ++row)
    for (UINT id : {IDC_ROWLABEL, IDC_ROWEDIT, IDC_ROWBUTTON}) expected.insert({row, id});
  EXPECT_EQ(page->sink.exchanged.size(), expected.size()) << "each row control once";
  std::set<std::pair<int, UINT>> reported(page->sink.exchanged.begin(), page->sink.exchanged.end());
  EXPECT_EQ(reported, expected);
  EXPECT_FALSE(page->hookWhenHidden) << "hiding removes the focus hook";
  EXPECT_TRUE(page->hookShownAgain) << "showing installs one again";
  // Lets go of the host while it still exists on this stack; the page's last Release comes after
  // it.
  page->SetHost(nullptr);
  static_cast<IPropertyPage *>(page)->Release();
}

}  // namespace
