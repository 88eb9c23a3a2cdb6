// The pane dialogs of the single-file page: the edged pane's size around an unchanged client
// area, the size locks, notifications handed to the holder unchanged, Enter pressing no
// default button; replacing a pane's window and hiding one item.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>
#include <win32/win32.h>
#include "splitdlg.h"
#include "windows/fitdialog.h"
#include "windows/splitview.h"

namespace {

// A classic in-memory template: a captioned popup of cx x cy dialog units with an edit
// (id 10) and a default push button (id 5). The edged panes' templates have no modal frame
// (the dialog procedure cannot answer a handled 0, so the default frame would follow the edge).
constexpr DWORD kModalFrame = WS_EX_DLGMODALFRAME;
// Writes the template as a run of 16-bit words in the order the dialog manager reads them: styles,
// item count, position and size, menu, class, title, then the items. No font is given, so no font
// fields follow the title.
class CTemplate {
 public:
  CTemplate(short cx, short cy, DWORD exStyle = WS_EX_CONTROLPARENT | kModalFrame) {
    Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | (exStyle & kModalFrame ? DS_MODALFRAME : 0));
    Dword(exStyle);
    // The item count has to match the number of Item calls below, or the dialog manager would read
    // past the data or miss a control.
    Word(2);
    for (short v : {short(0), short(0), cx, cy}) Word(static_cast<WORD>(v));
    // Two zero words: no menu, and the standard dialog class.
    Word(0);
    Word(0);
    Text(u"Pane");
    Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 2, 2, 40, 12, 10, 0x0081, u"");
    Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 44, 2, 30, 12, 5, 0x0080, u"Go");
  }
  // Points into the object's own storage. A temporary passed as CTemplate(...).Get() lives until
  // the end of the full expression, which is long enough for CreateIndirect, but the pointer must
  // not be kept longer.
  const DLGTEMPLATE *Get() const { return reinterpret_cast<const DLGTEMPLATE *>(bytes.data()); }

 private:
  void Word(WORD w) { bytes.push_back(w); }
  void Dword(DWORD d) {
    // Low word first, the order of a 32-bit value in memory on Windows.
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const char16_t *t) {
    for (; *t; ++t) Word(*t);
    Word(0);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const char16_t *text) {
    // Each item must begin on a 32-bit boundary, and the vector counts 16-bit words, so an odd
    // size needs one more. The header with the title Pane takes 16 words, so the edit starts at
    // once; it takes 13, which makes 29, and the button gets one word of padding.
    if (bytes.size() % 2) Word(0);
    Dword(style);
    Dword(0);
    for (short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
    Word(id);
    // 0xFFFF says that the class is given by the predefined number that follows and not by a name:
    // 0x0081 for an edit, 0x0080 for a button.
    Word(0xFFFF);
    Word(atom);
    Text(text);
    // No creation data.
    Word(0);
  }
  std::vector<WORD> bytes;
};

// The holder of the panes: records what reaches it.
std::vector<MSG> g_received;

LRESULT CALLBACK HolderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND || message == WM_NOTIFY) {
    g_received.push_back(MSG{window, message, wParam, lParam, 0, {}});
    // An unusual answer, so that a test can tell that the result came from the holder and was
    // passed back by the pane.
    return 77;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeHolder() {
  // A static initialiser runs once, while the holder is made anew for each test; registering the
  // same class name a second time would fail.
  static ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HolderProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"PaneHolder";
    return RegisterClassW(&wc);
  }();
  (void)atom;
  return CreateWindowExW(0, u"PaneHolder", u"", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

SIZE ClientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE WindowSize(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

int XHeight(HWND window) {
  HDC dc = GetDC(window);
  // The pane's own font must be selected, since the height of its caption line follows from that
  // font. The former object is put back before the context is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
  SIZE x{};
  GetTextExtentPoint32W(dc, u"X", 1, &x);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return x.cy;
}

class SplitDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The class library's window class, once for the program: another suite may have
    // registered it already (the holder below is made of it).
    static const ATOM registered = bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
    (void)registered;
    // The list is global and outlives a test, so messages of the previous one are dropped before
    // the new holder exists.
    g_received.clear();
    holder = MakeHolder();
    ASSERT_NE(holder, nullptr);
  }
  // Destroying the holder also destroys the panes that belong to it.
  void TearDown() override { DestroyWindow(holder); }
  HWND holder = nullptr;
};

TEST_F(SplitDialogs, EdgedPaneGrowsByItsMarginsAndTheCaptionLineAroundTheSameClientArea) {
  // Dialog units can be turned into pixels only with the help of a real dialog and its font. This
  // plain pane serves for that, so the expected size does not come from the pane under test.
  CSplitDlgNoEdge probe;
  ASSERT_TRUE(probe.CreateIndirect(CTemplate(50, 20).Get(), holder));
  RECT design{0, 0, 80, 30};
  MapDialogRect(probe.GetHwnd(), &design);

  CSplitDlgEdge pane;
  ASSERT_TRUE(pane.CreateIndirect(CTemplate(80, 30, WS_EX_CONTROLPARENT).Get(), holder));
  HWND window = pane.GetHwnd();
  const int x = XHeight(window);
  EXPECT_GT(x, 0);
  EXPECT_EQ(pane.TextSize().cy, x);
  EXPECT_EQ(ClientSize(window).cx, design.right);
  EXPECT_EQ(ClientSize(window).cy, design.bottom);
  // The client area keeps the template's size and the window grows around it: 6 pixels left and
  // right make 12; 6 above and below make 12 more plus the caption line of height x.
  EXPECT_EQ(WindowSize(window).cx, design.right + 12);
  EXPECT_EQ(WindowSize(window).cy, design.bottom + 12 + x);
  // A client area of 100 x 40 pixels inside the edge.
  SetWindowPos(window, nullptr, 0, 0, 112, 52 + x, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(ClientSize(window).cx, 100);
  EXPECT_EQ(ClientSize(window).cy, 40);
  const RECT &m = pane.Margins();
  EXPECT_EQ(m.left, 6);
  EXPECT_EQ(m.right, 6);
  EXPECT_EQ(m.bottom, 6);
  EXPECT_EQ(m.top, 6 + x);
  // A child pane without caption, frame or control-parent bit.
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  EXPECT_TRUE(style & WS_CHILD);
  // WS_CAPTION includes WS_BORDER, so this also rules out a plain border.
  EXPECT_FALSE(style & (WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU));
  EXPECT_FALSE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
}

// The edge painted into the margins: the etched frame from the middle of the caption line
// on, and the pane's caption in the group colour over it.
TEST_F(SplitDialogs, EdgedPanePaintsTheEtchedFrameAndItsCaptionInTheMargins) {
  CSplitDlgEdge pane;
  ASSERT_TRUE(pane.CreateIndirect(CTemplate(80, 30, WS_EX_CONTROLPARENT).Get(), holder));
  HWND window = pane.GetHwnd();
  SetWindowTextW(window, u"Results");
  // The pane is painted only if the holder is shown too. SW_SHOWNA shows both without activating
  // them.
  ShowWindow(holder, SW_SHOWNA);
  ShowWindow(window, SW_SHOWNA);
  // RDW_FRAME includes the margins, which lie outside the client area, and RDW_UPDATENOW paints
  // before the call returns, so the pixels can be read at once.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
  const SIZE size = WindowSize(window);
  // The height of the top line: with a text height of 16 it is (16 + 4) / 2 = 10.
  const int top = (pane.TextSize().cy + 4) / 2;
  // The window's context, not the client's: its origin is the outer corner, so the margins can be
  // reached.
  HDC dc = GetWindowDC(window);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  // The etched line is a dark pixel with a light one beside it, here at 2 and 3 from the left
  // edge.
  EXPECT_EQ(GetPixel(dc, 2, size.cy / 2), shadow);
  EXPECT_EQ(GetPixel(dc, 3, size.cy / 2), light);
  EXPECT_EQ(GetPixel(dc, size.cx - 3, size.cy / 2), light);
  EXPECT_EQ(GetPixel(dc, size.cx / 2, size.cy - 4), shadow);
  // Read near the right end, away from the caption, which is looked for in the left half below.
  EXPECT_EQ(GetPixel(dc, size.cx - 8, top), shadow) << "the top line through the caption line's middle";
  int captionPixels = 0;
  for (int y = 2; y < top + pane.TextSize().cy; ++y)
    for (int x = 0; x < size.cx / 2; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // A COLORREF holds blue in the high byte, so 0xD54600 is red 0x00, green 0x46, blue 0xD5.
      // The differences of the three parts are added and a sum below 60 counts, which leaves room
      // for smoothed letter edges.
      captionPixels += std::abs(GetRValue(c) - 0x00) + std::abs(GetGValue(c) - 0x46) + std::abs(GetBValue(c) - 0xD5) < 60;
    }
  ReleaseDC(window, dc);
  EXPECT_GT(captionPixels, 0) << "the caption in 0xD54600";
}

// The single-file page makes a pane's window again when its view changes: the edge is the
// same each time, it does not grow by the pane's own margins again.
TEST_F(SplitDialogs, AnEdgedPaneMadeAgainHasTheSameMargins) {
  // One object for both rounds: if margins were added to those of the first window, the second
  // round would find 12 and not 6.
  CSplitDlgEdge pane;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(pane.CreateIndirect(CTemplate(80, 30, WS_EX_CONTROLPARENT).Get(), holder));
    const int x = XHeight(pane.GetHwnd());
    EXPECT_EQ(pane.Margins().left, 6);
    EXPECT_EQ(pane.Margins().bottom, 6);
    EXPECT_EQ(pane.Margins().top, 6 + x);
    // The window is gone before the same object makes its next one.
    DestroyWindow(pane.GetHwnd());
  }
}

TEST_F(SplitDialogs, PlainPaneKeepsItsClientSizeAsWindowSize) {
  CSplitDlgNoEdge pane;
  ASSERT_TRUE(pane.CreateIndirect(CTemplate(80, 30).Get(), holder));
  HWND window = pane.GetHwnd();
  EXPECT_EQ(WindowSize(window).cx, ClientSize(window).cx);
  EXPECT_EQ(WindowSize(window).cy, ClientSize(window).cy);
  EXPECT_FALSE(GetWindowLongW(window, GWL_EXSTYLE) & (WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT));
  // The two items of the template.
  EXPECT_EQ(pane.Count(), 2u);
}

TEST_F(SplitDialogs, SizeLocksBoundTheTrackingSizeToTheMinimum) {
  struct Case {
    DWORD lock;
    bool widthFixed, heightFixed;
  } cases[] = {{0, false, false}, {SPLITDLG_FIXEDWIDTH, true, false}, {SPLITDLG_FIXEDHEIGHT, false, true},
               {SPLITDLG_FIXEDWIDTH | SPLITDLG_FIXEDHEIGHT, true, true}};
  for (const Case &c : cases) {
    CSplitDlgEdge pane;
    ASSERT_TRUE(pane.CreateIndirect(CTemplate(80, 30).Get(), holder));
    pane.SetSizeLock(c.lock);
    MINMAXINFO info{};
    // A value no pane comes near: where a direction is not locked it must come back untouched,
    // where it is locked it is lowered to the minimum. The minimum itself applies with each lock,
    // even 0.
    info.ptMaxTrackSize = POINT{5000, 5000};
    SendMessageW(pane.GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, pane.MinWidth()) << c.lock;
    EXPECT_EQ(info.ptMinTrackSize.y, pane.MinHeight()) << c.lock;
    EXPECT_EQ(info.ptMaxTrackSize.x, c.widthFixed ? pane.MinWidth() : 5000) << c.lock;
    EXPECT_EQ(info.ptMaxTrackSize.y, c.heightFixed ? pane.MinHeight() : 5000) << c.lock;
  }
}

TEST_F(SplitDialogs, ResizingMovesAnchoredControls) {
  CSplitDlgNoEdge pane;
  ASSERT_TRUE(pane.CreateIndirect(CTemplate(80, 30).Get(), holder));
  HWND edit = GetDlgItem(pane.GetHwnd(), 10);
  // Tied to both sides, the edit must stretch and not move; a result of 0 or more means that the
  // anchor was taken.
  EXPECT_GE(pane.Anchor(10, RESIZE_LEFT | RESIZE_RIGHT), 0);
  RECT before{};
  GetWindowRect(edit, &before);
  const SIZE client = ClientSize(pane.GetHwnd());
  // In a plain pane window and client size are equal, so 30 pixels more for the window are exactly
  // 30 more for the edit.
  SetWindowPos(pane.GetHwnd(), nullptr, 0, 0, client.cx + 30, client.cy, SWP_NOMOVE | SWP_NOZORDER);
  RECT after{};
  GetWindowRect(edit, &after);
  EXPECT_EQ((after.right - after.left) - (before.right - before.left), 30);
}

TEST_F(SplitDialogs, ButtonClickReachesTheHolderUnchanged) {
  for (int edged = 0; edged < 2; ++edged) {
    // Emptied in each round as well, so that exactly one message can be expected for the edged and
    // for the plain pane.
    g_received.clear();
    CSplitDlgEdge edge;
    CSplitDlgNoEdge plain;
    bDlg &pane = edged ? static_cast<bDlg &>(edge) : static_cast<bDlg &>(plain);
    ASSERT_TRUE(pane.CreateIndirect(CTemplate(80, 30).Get(), holder));
    SetParent(pane.GetHwnd(), holder);  // as the split view holds its panes
    HWND button = GetDlgItem(pane.GetHwnd(), 5);
    const WPARAM wParam = MAKEWPARAM(5, BN_CLICKED);
    // Sent to the pane as its button would send it. The pane has to hand on the same parameters
    // and return the holder's 77.
    const LRESULT result = SendMessageW(pane.GetHwnd(), WM_COMMAND, wParam, reinterpret_cast<LPARAM>(button));
    ASSERT_EQ(g_received.size(), 1u) << edged;
    EXPECT_EQ(g_received[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(g_received[0].wParam, wParam);
    EXPECT_EQ(g_received[0].lParam, reinterpret_cast<LPARAM>(button));
    EXPECT_EQ(result, 77);
  }
}

TEST_F(SplitDialogs, EnterPressesNoDefaultButton) {
  CSplitDlgEdge pane;
  ASSERT_TRUE(pane.CreateIndirect(CTemplate(80, 30).Get(), holder));
  SetParent(pane.GetHwnd(), holder);
  // The template marks button 5 as default, yet the pane must report none; the low word carries
  // the id.
  EXPECT_EQ(LOWORD(SendMessageW(pane.GetHwnd(), DM_GETDEFID, 0, 0)), 0);
  HWND edit = GetDlgItem(pane.GetHwnd(), 10);
  SetFocus(edit);
  MSG key{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  // IsDialogMessage is what turns Enter into a command for the default button, so the key is
  // passed to it and not straight to the edit.
  IsDialogMessageW(pane.GetHwnd(), &key);
  // Other messages may arrive, such as the edit's focus notices with id 10; only button 5 is ruled
  // out.
  for (const MSG &m : g_received) EXPECT_NE(LOWORD(m.wParam), 5) << "the default button was pressed";
}

// A pane host that makes plain windows by id (none for id 0).
class CMaker : public vSplitterViewHost {
 public:
  explicit CMaker(HWND parent) : parent(parent) {}
  HWND CreateView(UINT id, const RECT *rect) override {
    // Lets a test ask for a pane whose window cannot be made.
    if (!id) return nullptr;
    made.push_back(id);
    return CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, rect->left, rect->top, rect->right - rect->left,
                           rect->bottom - rect->top, parent, nullptr, nullptr, nullptr);
  }
  void ViewDestroyed(UINT) override {}
  void LayoutChanged(HWND) override {}
  HRESULT GetPaneObject(UINT, IUnknown **) override { return E_NOINTERFACE; }
  HWND parent;
  std::vector<UINT> made;
};

TEST_F(SplitDialogs, ReplacePaneWindowSwapsTheWindowAndTheId) {
  CSplitView view;
  CMaker maker(holder);
  RECT area{0, 0, 300, 200};
  ASSERT_NE(view.CreateWindowAt(holder, &area, &maker), nullptr);
  view.AddPaneAbove(&maker, 201);
  view.AddPaneAbove(&maker, 206);
  CSplitter *pane = view.FindById(201);
  ASSERT_NE(pane, nullptr);
  HWND old = pane->GetView();

  // No pane holds the window; no creator; a creator that makes nothing.
  EXPECT_EQ(ReplacePaneWindow(&view, &maker, holder, 204), nullptr);
  // Without a creator, and with one that fails, the pane is still returned, but it keeps its old
  // window and id. Null is returned only when no pane holds the given window.
  EXPECT_EQ(ReplacePaneWindow(&view, nullptr, old, 204), pane);
  EXPECT_EQ(pane->GetView(), old);
  EXPECT_EQ(ReplacePaneWindow(&view, &maker, old, 0), pane);
  EXPECT_EQ(pane->GetView(), old);
  EXPECT_EQ(pane->GetId(), 201u);

  EXPECT_EQ(ReplacePaneWindow(&view, &maker, old, 204), pane);
  // On success the old window is destroyed, and the pane is found under the new id only.
  EXPECT_FALSE(IsWindow(old));
  EXPECT_NE(pane->GetView(), old);
  EXPECT_EQ(pane->GetId(), 204u);
  EXPECT_EQ(view.FindById(201), nullptr);
  EXPECT_EQ(view.FindById(204), pane);
  // The maker is declared after the view and so is destroyed first; clearing here removes the
  // panes while their host still exists.
  view.Clear(true);
}

TEST_F(SplitDialogs, HideItemAndFitHidesTheItemAndShrinksTheDialog) {
  CSplitDlgNoEdge pane;
  ASSERT_TRUE(pane.CreateIndirect(CTemplate(120, 40).Get(), holder));
  // An id that no item has also answers 1, so the result does not tell whether something was
  // hidden.
  EXPECT_EQ(HideItemAndFit(pane.GetHwnd(), 99, 4), 1);
  const SIZE before = ClientSize(pane.GetHwnd());
  EXPECT_EQ(HideItemAndFit(pane.GetHwnd(), 5, 4), 1);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(pane.GetHwnd(), 5)));
  RECT edit{};
  GetWindowRect(GetDlgItem(pane.GetHwnd(), 10), &edit);
  // Turns screen coordinates into those of the pane; the rectangle is passed as its two corner
  // points.
  MapWindowPoints(nullptr, pane.GetHwnd(), reinterpret_cast<POINT *>(&edit), 2);
  EXPECT_LT(ClientSize(pane.GetHwnd()).cx, before.cx);
  // With the button gone the edit is the rightmost item, so the width ends at its right side plus
  // the margin of 4.
  EXPECT_EQ(ClientSize(pane.GetHwnd()).cx, edit.right + 4);
}

}  // namespace
