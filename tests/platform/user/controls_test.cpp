// The Button and Static controls: dialog codes, clicks by mouse, key and message, check
// states, notifications, images and drawing.
#include <gtest/gtest.h>

#include "recorder.h"

using namespace usertest;

namespace {

// Shared by all controls in these tests. Where a test has several, a WM_COMMAND code alone does
// not tell which of them sent it.
constexpr int kId = 7;

// Without a rectangle of its own, a control is 100 wide and 30 high.
HWND Control(HWND parent, LPCWSTR cls, DWORD style, LPCWSTR text = u"Text", RECT r = {10, 10, 110, 40}) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId)), nullptr,
                         nullptr);
}

// The notification codes the parent got from the control through WM_COMMAND.
std::vector<int> Notifications(HWND parent) {
  std::vector<int> codes;
  // The codes keep the order in which they arrived. The log keeps growing, so tests clear it just
  // before the action they want to check.
  for (const Seen &s : Log())
    if (s.hwnd == parent && s.message == WM_COMMAND && LOWORD(s.wParam) == kId) codes.push_back(HIWORD(s.wParam));
  return codes;
}

// The result is in screen coordinates and can go straight to the simulated mouse.
POINT Center(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

struct ButtonCase {
  DWORD style;
  LRESULT dlgCode;
  UINT checks[3];  // BM_GETCHECK after each of three clicks
};

TEST(Button, ClicksByMessageKeyAndMouse) {
  // The auto styles change their own check: a check box goes 1, 0, 1, a three-state box 1, 2, 0,
  // and a radio button stays at 1. The styles without "auto" leave the check to the program, so
  // they stay at 0 although they notify. The dialog codes tell a dialog which push button is the
  // default one and which are radio buttons.
  const ButtonCase cases[] = {
      {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON, {0, 0, 0}},
      {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON, {0, 0, 0}},
      {BS_CHECKBOX, DLGC_BUTTON, {0, 0, 0}},
      {BS_AUTOCHECKBOX, DLGC_BUTTON, {1, 0, 1}},
      {BS_3STATE, DLGC_BUTTON, {0, 0, 0}},
      {BS_AUTO3STATE, DLGC_BUTTON, {1, 2, 0}},
      {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON, {0, 0, 0}},
      {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON, {1, 1, 1}},
      {BS_OWNERDRAW, DLGC_BUTTON, {0, 0, 0}},
      {BS_SPLITBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON, {0, 0, 0}},
  };
  HWND parent = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  for (const ButtonCase &c : cases) {
    HWND b = Control(parent, u"Button", c.style);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), c.dlgCode) << "style " << c.style;
    Log().clear();
    SendMessageW(b, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.checks[0])) << "style " << c.style;
    // The key goes to the window with the focus. The test does not set the focus itself, so it
    // relies on BM_CLICK having given it to the button; the order of the steps matters.
    qvtest::ui::Press(VK_SPACE);
    qvtest::ui::Pump();
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.checks[1])) << "style " << c.style;
    POINT p = Center(b);
    // To the left of the centre, well away from the arrow that a split button has at its right
    // end.
    qvtest::ui::Click(p.x - 20, p.y);
    qvtest::ui::Pump();
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.checks[2])) << "style " << c.style;
    // Each way of clicking gives exactly one BN_CLICKED, also when the check did not change.
    EXPECT_EQ(Notifications(parent), (std::vector<int>{BN_CLICKED, BN_CLICKED, BN_CLICKED})) << "style " << c.style;
    DestroyWindow(b);
  }
  DestroyWindow(parent);
}

// `notifications` is the running total, because the log is cleared once before the first row and
// not between rows.
struct CharCase {
  WPARAM ch;
  UINT check;
  size_t notifications;
};

TEST(Button, CheckBoxKeys) {
  HWND parent = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND b = Control(parent, u"Button", BS_AUTOCHECKBOX);
  // Plus and equals check the box, and minus unchecks it. The second row finds the box already
  // checked and still notifies, taking the total from 1 to 2. Another character changes neither
  // the check nor the total.
  const CharCase cases[] = {{u'+', BST_CHECKED, 1}, {u'=', BST_CHECKED, 2}, {u'-', BST_UNCHECKED, 3}, {u'x', BST_UNCHECKED, 3}};
  Log().clear();
  for (const CharCase &c : cases) {
    SendMessageW(b, WM_CHAR, c.ch, 0);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.check));
    EXPECT_EQ(Notifications(parent).size(), c.notifications);
  }
  // Space pushes on the way down and clicks on the way up.
  SendMessageW(b, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_TRUE(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  SendMessageW(b, WM_KEYUP, VK_SPACE, 0);
  EXPECT_FALSE(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  DestroyWindow(parent);
}

TEST(Button, ReleasingOutsideDoesNotClick) {
  HWND parent = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND b = Control(parent, u"Button", BS_PUSHBUTTON);
  Log().clear();
  POINT p = Center(b);
  qvtest::ui::MoveTo(p.x, p.y);
  // Press and release are injected separately, so that the pointer can leave the button while the
  // mouse button is down.
  INPUT down{};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &down, sizeof down);
  qvtest::ui::Pump();
  EXPECT_TRUE(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_TRUE(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_FOCUS);
  // The button is 30 high, so 100 below its centre is well outside. The button has to notice the
  // pointer leaving and drop its pushed state before the release arrives.
  qvtest::ui::MoveTo(p.x, p.y + 100);
  qvtest::ui::Pump();
  EXPECT_FALSE(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  // The copy keeps the input type, and just the flag changes from press to release.
  INPUT up = down;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &up, sizeof up);
  qvtest::ui::Pump();
  EXPECT_TRUE(Notifications(parent).empty());
  DestroyWindow(parent);
}

struct NotifyCase {
  DWORD style;
  std::vector<int> codes;  // focus in, focus out, double click
};

TEST(Button, NotificationsOfFocusAndDoubleClicks) {
  // Without BS_NOTIFY, a push button takes the second press of a double click as one more click.
  // With it, that press gives BN_DOUBLECLICKED, and focus changes are reported too. A radio button
  // reports the double click even without BS_NOTIFY.
  const NotifyCase cases[] = {
      {BS_PUSHBUTTON, {BN_CLICKED, BN_CLICKED}},
      {BS_PUSHBUTTON | BS_NOTIFY, {BN_SETFOCUS, BN_CLICKED, BN_DOUBLECLICKED, BN_KILLFOCUS}},
      {BS_AUTORADIOBUTTON, {BN_CLICKED, BN_DOUBLECLICKED}},
  };
  HWND parent = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  for (const NotifyCase &c : cases) {
    HWND b = Control(parent, u"Button", c.style);
    // The focus has to start elsewhere, or the click would not bring BN_SETFOCUS.
    SetFocus(parent);
    Log().clear();
    POINT p = Center(b);
    qvtest::ui::DoubleClick(p.x, p.y);
    qvtest::ui::Pump();
    // Takes the focus away again to bring out BN_KILLFOCUS, so this has to come before the codes
    // are compared.
    SetFocus(parent);
    EXPECT_EQ(Notifications(parent), c.codes) << "style " << c.style;
    DestroyWindow(b);
  }
  DestroyWindow(parent);
}

TEST(Button, AutoRadioButtonsUncheckTheirGroup) {
  HWND parent = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // WS_GROUP starts a group, so `a` and `b` belong together and the third button begins the next
  // group. Clicking `b` must therefore clear `a` and leave `other` checked.
  HWND a = Control(parent, u"Button", BS_AUTORADIOBUTTON | WS_GROUP, u"a", {10, 10, 100, 30});
  HWND b = Control(parent, u"Button", BS_AUTORADIOBUTTON, u"b", {10, 30, 100, 50});
  HWND other = Control(parent, u"Button", BS_AUTORADIOBUTTON | WS_GROUP, u"c", {10, 50, 100, 70});
  SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED);
  DestroyWindow(parent);
}

// A tap that draws the button for the parent. The fill colour depends on the selected state, so a
// single pixel shows both that the request arrived and which state it carried.
LRESULT OwnerDraw(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
  if (m != WM_DRAWITEM) return 0;
  auto *dis = reinterpret_cast<DRAWITEMSTRUCT *>(l);
  EXPECT_EQ(dis->CtlType, static_cast<UINT>(ODT_BUTTON));
  EXPECT_EQ(dis->CtlID, static_cast<UINT>(kId));
  FillRect(dis->hDC, &dis->rcItem, GetSysColorBrush((dis->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  *handled = true;
  return TRUE;
}

TEST(Button, OwnerDrawnButtonsDrawThroughTheParent) {
  HWND parent = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetTap(OwnerDraw);
  HWND b = Control(parent, u"Button", BS_OWNERDRAW);
  // Puts the button into its pushed state without a click; the parent sees it as ODS_SELECTED and
  // fills with the highlight colour.
  SendMessageW(b, BM_SETSTATE, TRUE, 0);
  // Paints now, so that the pixel read below is not from before the drawing.
  UpdateWindow(b);
  HDC dc = GetDC(b);
  EXPECT_EQ(GetPixel(dc, 5, 5), GetSysColor(COLOR_HIGHLIGHT));
  ReleaseDC(b, dc);
  SetTap(nullptr);
  DestroyWindow(parent);
}

// Checks the code and leaves the message unhandled; the test counts the notifications from the
// log.
LRESULT DropDownTap(HWND, UINT m, WPARAM, LPARAM l, bool *) {
  if (m == WM_NOTIFY) {
    EXPECT_EQ(reinterpret_cast<NMHDR *>(l)->code, static_cast<UINT>(BCN_DROPDOWN));
  }
  return 0;
}

TEST(Button, SplitButtonsDropDownFromTheirArrow) {
  HWND parent = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetTap(DropDownTap);
  HWND b = Control(parent, u"Button", BS_SPLITBUTTON);
  Log().clear();
  RECT r;
  GetWindowRect(b, &r);
  // Five pixels in from the right edge lies the arrow. A click there sends the drop-down
  // notification in place of BN_CLICKED.
  qvtest::ui::Click(r.right - 5, (r.top + r.bottom) / 2);
  qvtest::ui::Pump();
  EXPECT_EQ(Messages({WM_NOTIFY}, parent).size(), 1u);
  EXPECT_TRUE(Notifications(parent).empty());
  SetTap(nullptr);
  DestroyWindow(parent);
}

TEST(Button, ImagesAndDisabledClicks) {
  HWND parent = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND b = Control(parent, u"Button", BS_PUSHBUTTON | BS_ICON);
  HICON icon = LoadIconW(nullptr, IDI_WARNING);
  // The message returns the previous image, which is 0 the first time.
  EXPECT_EQ(SendMessageW(b, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(SendMessageW(b, BM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
  // A disabled button must ignore BM_CLICK as well, not just the mouse.
  EnableWindow(b, FALSE);
  Log().clear();
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_TRUE(Notifications(parent).empty());
  DestroyWindow(parent);
}

TEST(Static, NotifyStyleMakesItAnswerTheMouse) {
  HWND parent = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND quiet = Control(parent, u"Static", SS_LEFT, u"quiet", {10, 10, 110, 30});
  HWND loud = Control(parent, u"Static", SS_LEFT | SS_NOTIFY, u"loud", {10, 50, 110, 70});
  // Without SS_NOTIFY the control lets the mouse through to whatever lies below it.
  EXPECT_EQ(SendMessageW(quiet, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessageW(loud, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  Log().clear();
  POINT p = Center(quiet);
  qvtest::ui::Click(p.x, p.y);
  p = Center(loud);
  qvtest::ui::DoubleClick(p.x, p.y);
  qvtest::ui::Pump();
  EnableWindow(loud, FALSE);
  EnableWindow(loud, TRUE);
  // Both controls share one id, so a code sent by the quiet one would show up here as an extra
  // entry. The double click gives the first two codes, and disabling and enabling give the last
  // two.
  EXPECT_EQ(Notifications(parent), (std::vector<int>{STN_CLICKED, STN_DBLCLK, STN_DISABLE, STN_ENABLE}));
  DestroyWindow(parent);
}

TEST(Static, IconsTakeTheirSize) {
  HWND parent = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Created 2 by 2 on purpose: the 32 by 32 measured below can come only from the icon.
  HWND s = Control(parent, u"Static", SS_ICON, u"", {10, 10, 12, 12});
  HICON icon = LoadIconW(nullptr, IDI_INFORMATION);
  EXPECT_EQ(SendMessageW(s, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
  RECT r;
  GetClientRect(s, &r);
  EXPECT_EQ(r.right, 32);
  EXPECT_EQ(r.bottom, 32);
  EXPECT_EQ(SendMessageW(s, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(SendMessageW(s, STM_SETIMAGE, IMAGE_BITMAP, 0), 0);  // not a bitmap static
  // Setting no icon returns the old one, which also shows that the refused bitmap call above left
  // the icon in place.
  EXPECT_EQ(SendMessageW(s, STM_SETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
  DestroyWindow(parent);
}

// Counts dark pixels over the full height, in columns from `fromX` up to but not including `toX`.
// Just the red channel is tested, which is enough for black text on a light ground. A point
// outside the window reads as CLR_INVALID, whose red is 255, so it does not count as ink.
int DarkPixels(HWND w, int fromX, int toX) {
  HDC dc = GetDC(w);
  RECT r;
  GetClientRect(w, &r);
  int n = 0;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = fromX; x < toX; ++x)
      if (GetRValue(GetPixel(dc, x, y)) < 100) ++n;
  ReleaseDC(w, dc);
  return n;
}

struct AlignCase {
  DWORD style;
  bool left, right;  // ink in the left third, in the right third
};

TEST(Static, TextAlignments) {
  // The control is 300 wide, so the thirds end at 100 and 200. Centred text this short stays in
  // the middle third and leaves no ink in either outer one.
  const AlignCase cases[] = {{SS_LEFT, true, false}, {SS_RIGHT, false, true}, {SS_CENTER, false, false},
                             {SS_SIMPLE, true, false}, {SS_LEFTNOWORDWRAP, true, false}};
  HWND parent = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 400, 100});
  for (const AlignCase &c : cases) {
    HWND s = Control(parent, u"Static", c.style, u"Wide", {0, 0, 300, 30});
    // The text has to be on the screen before its pixels are counted.
    UpdateWindow(s);
    EXPECT_EQ(DarkPixels(s, 0, 100) > 0, c.left) << "style " << c.style;
    EXPECT_EQ(DarkPixels(s, 200, 300) > 0, c.right) << "style " << c.style;
    DestroyWindow(s);
  }
  DestroyWindow(parent);
}

TEST(Static, ShapesUseTheThreeDColours) {
  HWND parent = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 200, 100});
  HWND black = Control(parent, u"Static", SS_BLACKRECT, u"", {0, 0, 20, 20});
  // Two pixels high, so the row at y = 0 is the shadow line and the row at y = 1 the highlight
  // below it.
  HWND etched = Control(parent, u"Static", SS_ETCHEDHORZ, u"", {0, 40, 100, 42});
  UpdateWindow(parent);
  HDC dc = GetDC(black);
  EXPECT_EQ(GetPixel(dc, 10, 10), GetSysColor(COLOR_3DDKSHADOW));
  ReleaseDC(black, dc);
  dc = GetDC(etched);
  EXPECT_EQ(GetPixel(dc, 50, 0), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(GetPixel(dc, 50, 1), GetSysColor(COLOR_3DHILIGHT));
  ReleaseDC(etched, dc);
  DestroyWindow(parent);
}

}  // namespace

namespace {

// Reads the outermost border pixel, after painting whatever is still pending.
COLORREF Corner(HWND w) {
  UpdateWindow(w);
  HDC dc = GetDC(w);
  COLORREF c = GetPixel(dc, 0, 0);
  ReleaseDC(w, dc);
  return c;
}

TEST(Button, DefaultLookFollowsTheStyle) {
  HWND parent = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 200, 100});
  HWND b = Control(parent, u"Button", BS_PUSHBUTTON);
  EXPECT_EQ(Corner(b), GetSysColor(COLOR_3DLIGHT));
  // TRUE asks for a redraw, so the Corner call below finds the new border: the window frame colour
  // in place of the light 3D edge.
  SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  // The new type replaces the old one in the window's style bits, so code that reads the style
  // sees the change too.
  EXPECT_EQ(GetWindowLongW(b, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(Corner(b), GetSysColor(COLOR_WINDOWFRAME));
  DestroyWindow(parent);
}

}  // namespace
