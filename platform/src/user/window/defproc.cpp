// DefWindowProcW: one handler per message, found in a sorted table.
#include <algorithm>
#include <cstring>

#include "user/backend/backend.h"
#include "user/dialog/uistate.h"
#include "user/input/cursors.h"
#include "user/input/state.h"
#include "user/menu/hooks.h"
#include "user/window/geometry.h"
#include "user/window/msgmap.h"
#include "user/paint/paint.h"
#include "user/window/nonclient.h"
#include "user/window/scrolltrack.h"
#include <win32/sysmetrics.h>
#include <win32/userinput.h>

namespace qv::user {
namespace {

using Handler = WindowHandler;

// A snapshot of one window, copied under the lock so that a handler can send messages and compute
// layouts after the lock is released. For a handle that names no window it stays at its defaults,
// so tests on `child` and on style bits fail and both rectangles are empty.
struct WindowFacts {
  DWORD style = 0, exStyle = 0;
  bool child = false, topLevel = false, hasMenu = false;
  HWND parent = nullptr;
  RECT screen{};
  RECT frame{};  // the part of `screen` the standard frame and scroll bars take
};

WindowFacts Facts(HWND h) {
  Guard g(Lock());
  WindowFacts f;
  Window *w = Get(h);
  if (!w) return f;
  f.style = w->style;
  f.exStyle = w->exStyle;
  f.child = w->style & WS_CHILD;
  f.topLevel = IsTopLevel(w);
  // `id` has two uses: a child keeps its control id there, other windows their menu bar handle.
  // Without the test on `child`, a button with id 5 would count as having a menu.
  f.hasMenu = !f.child && w->id != 0;
  f.parent = w->parent;
  f.screen = ScreenWindowRect(w);
  // Shrinks the window rectangle by the insets that OnNcCalcSize recorded, so hit testing looks
  // for the standard frame where it was laid out.
  f.frame = NcFrameRect(w->ncInset, f.screen);
  return f;
}

// Sends the message to the parent of a WS_CHILD window and returns the answer; for other windows
// the answer is 0. If the parent leaves the message to the default too, its own handler comes here
// again, so the message climbs until a window answers or the chain of children ends.
LRESULT ToParent(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowFacts f = Facts(h);
  return f.child ? SendMessageW(f.parent, message, wParam, lParam) : 0;
}

LRESULT OnNcCreate(HWND h, WPARAM, LPARAM lParam) {
  auto *cs = reinterpret_cast<CREATESTRUCTW *>(lParam);
  // The name may be a small integer instead of a pointer, and reading it as a string would then
  // fault. Such a window keeps the text it had.
  if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
    bool top = false;
    {
      Guard g(Lock());
      Window *w = Get(h);
      if (w) {
        w->text = cs->lpszName;
        top = IsTopLevel(w);
      }
    }
    if (top) backend::Current().SetTitle(h, cs->lpszName);  // the display shows the first title too
  }
  // FALSE from WM_NCCREATE would abandon the creation of the window.
  return TRUE;
}

// Turns the proposed window rectangle into the client rectangle, in place. CalcClient sends the
// message and reads the result back from the same memory.
LRESULT OnNcCalcSize(HWND h, WPARAM wParam, LPARAM lParam) {
  if (!lParam) return 0;
  RECT *r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS *>(lParam)->rgrc[0] : reinterpret_cast<RECT *>(lParam);
  {
    // A window that moved the rectangle before handing it on has its frame there.
    Guard g(Lock());
    // CalcClient sets the pending mark and the whole rectangle just before sending. If the
    // window's procedure shrank the rectangle first, the difference is the strip it keeps outside
    // the standard frame: whole {0,0,200,100} and *r {10,30,190,90} give the insets {10,30,10,10}.
    // A side that was moved outwards counts as 0.
    if (Window *w = Get(h); w && w->ncCalcPending) {
      const RECT &whole = w->ncCalcWindow;
      w->ncInset = RECT{std::max<LONG>(0, r->left - whole.left), std::max<LONG>(0, r->top - whole.top),
                        std::max<LONG>(0, whole.right - r->right), std::max<LONG>(0, whole.bottom - r->bottom)};
      // One calculation records one inset; a second default call within it must not measure an
      // already reduced rectangle.
      w->ncCalcPending = false;
    }
  }
  WindowFacts f = Facts(h);
  // A minimized window gets an empty client area at its top left corner.
  if (f.style & WS_MINIMIZE) {
    r->right = r->left;
    r->bottom = r->top;
    return 0;
  }
  *r = LayoutNc(f.style, f.exStyle, *r, f.hasMenu).client;
  // Zero carries no WVR_ flags, so Repaint decides from the class style and the sizes what to draw
  // again.
  return 0;
}

LRESULT OnNcHitTest(HWND h, WPARAM, LPARAM lParam) {
  WindowFacts f = Facts(h);
  // The macros extend the sign, which keeps points on a monitor left of or above the primary one
  // negative.
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (!PtInRect(&f.screen, p)) return HTNOWHERE;
  if (!PtInRect(&f.frame, p)) return HTBORDER;  // outside the rectangle the window kept for its frame
  return HitTestNc(LayoutNc(f.style, f.exStyle, f.frame, f.hasMenu), f.style, f.frame, p);
}

LRESULT OnNcActivate(HWND h, WPARAM, LPARAM) {
  RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
  // TRUE lets the change of activation go on; FALSE would refuse a deactivation.
  return TRUE;
}

// Stores the text, null counting as empty, then updates the title the display shows and the drawn
// caption. The copy is taken under the lock because the backend is called after it is released.
LRESULT OnSetText(HWND h, WPARAM, LPARAM lParam) {
  auto text = reinterpret_cast<LPCWSTR>(lParam);
  bool top;
  std::u16string copy;
  {
    Guard g(Lock());
    Window *w = Get(h);
    if (!w) return FALSE;
    w->text = text ? text : u"";
    copy = w->text;
    top = IsTopLevel(w);
  }
  if (top) backend::Current().SetTitle(h, copy);
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be present. A plain
  // bit test would also accept a window that has just a border.
  if ((Facts(h).style & WS_CAPTION) == WS_CAPTION) RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  return TRUE;
}

LRESULT OnGetText(HWND h, WPARAM wParam, LPARAM lParam) {
  auto buffer = reinterpret_cast<LPWSTR>(lParam);
  // A zero count must leave here, since `wParam - 1` below would wrap round to a huge number.
  if (!buffer || !wParam) return 0;
  Guard g(Lock());
  Window *w = Get(h);
  if (!w) return 0;
  // The count includes the terminator. With the text "Hello" and a count of 4, n is 3, the buffer
  // receives "Hel" and a zero, and 3 is returned.
  size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
  std::memcpy(buffer, w->text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT OnGetTextLength(HWND h, WPARAM, LPARAM) {
  Guard g(Lock());
  Window *w = Get(h);
  return w ? static_cast<LRESULT>(w->text.size()) : 0;
}

// Closing means destroying by default. A window that wants to ask the user first handles WM_CLOSE
// and doesn't pass it on.
LRESULT OnClose(HWND h, WPARAM, LPARAM) {
  DestroyWindow(h);
  return 0;
}

// Holds a new size within the tracking limits by editing the WINDOWPOS in place. SetPos sends this
// message before Measure, so the corrected size is the one that gets measured and stored.
LRESULT OnPosChanging(HWND h, WPARAM, LPARAM lParam) {
  auto *pos = reinterpret_cast<WINDOWPOS *>(lParam);
  WindowFacts f = Facts(h);
  if (!pos || (pos->flags & SWP_NOSIZE) || (f.style & (WS_MINIMIZE | WS_MAXIMIZE))) return 0;
  // Popups and children without a sizing frame may take any size. An overlapped window is held to
  // the limits even without that frame.
  if (!(f.style & WS_THICKFRAME) && (f.style & (WS_POPUP | WS_CHILD))) return 0;
  MINMAXINFO mmi = MinMaxInfo(h);
  // The minimum is applied last and so wins. With limits of 120 and 1000, a width of 50 becomes
  // 120 and one of 3000 becomes 1000.
  pos->cx = std::max<int>(std::min<int>(pos->cx, mmi.ptMaxTrackSize.x), mmi.ptMinTrackSize.x);
  pos->cy = std::max<int>(std::min<int>(pos->cy, mmi.ptMaxTrackSize.y), mmi.ptMinTrackSize.y);
  return 0;
}

// Derives WM_MOVE and WM_SIZE from the finished change. A window that handles WM_WINDOWPOSCHANGED
// without passing it on doesn't get these two from here.
LRESULT OnPosChanged(HWND h, WPARAM, LPARAM lParam) {
  auto *pos = reinterpret_cast<WINDOWPOS *>(lParam);
  if (!pos) return 0;
  RECT client;
  DWORD style;
  {
    Guard g(Lock());
    Window *w = Get(h);
    if (!w) return 0;
    // Copied before sending, since the WM_MOVE handler may itself move or destroy the window.
    client = w->client;
    style = w->style;
  }
  if (!(pos->flags & SWP_NOCLIENTMOVE)) SendMessageW(h, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
  // A change of state is reported even when the client size came out the same. The two client
  // flags are set by Measure, not by callers of SetWindowPos.
  if (!(pos->flags & SWP_NOCLIENTSIZE) || (pos->flags & SWP_STATECHANGED)) {
    // Minimized is tested first because a window can carry both bits, when it was maximized before
    // being minimized.
    WPARAM type = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageW(h, WM_SIZE, type, MAKELPARAM(client.right - client.left, client.bottom - client.top));
  }
  return 0;
}

LRESULT OnActivate(HWND h, WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(h)) SetFocus(h);
  return 0;
}

// The parent chain is asked first and a nonzero answer from it stands, so a parent can keep a
// click on its child from activating the window.
LRESULT OnMouseActivate(HWND h, WPARAM wParam, LPARAM lParam) {
  if (LRESULT r = ToParent(h, WM_MOUSEACTIVATE, wParam, lParam)) return r;
  return MA_ACTIVATE;
}

LRESULT OnSetCursor(HWND h, WPARAM wParam, LPARAM lParam) {
  // A parent that returns nonzero has set the cursor itself; setting another here would undo its
  // choice.
  if (ToParent(h, WM_SETCURSOR, wParam, lParam)) return TRUE;
  // Hit codes are signed: HTERROR is -2 and arrives as 0xFFFE in the low word, so without the cast
  // the comparison below would never match.
  short hit = static_cast<short>(LOWORD(lParam));
  if (hit == HTERROR) {
    UINT button = HIWORD(lParam);
    if (button == WM_LBUTTONDOWN || button == WM_RBUTTONDOWN || button == WM_MBUTTONDOWN) MessageBeep(0);
    return FALSE;
  }
  if (hit == HTCLIENT) {
    HCURSOR cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrW(h, GCLP_HCURSOR));
    if (cursor) SetCursor(cursor);
    // Without a class cursor nothing is set, and FALSE reports that.
    return cursor ? TRUE : FALSE;
  }
  SetCursor(CursorForHit(hit));
  return TRUE;
}

LRESULT OnSysCommand(HWND h, WPARAM wParam, LPARAM lParam) {
  // The low four bits carry extra information and are masked off for the choice. SC_MOUSEMENU |
  // HTMENU is 0xF095 and matches SC_MOUSEMENU, 0xF090; the menu code still receives the full
  // value.
  switch (wParam & 0xFFF0) {
    case SC_CLOSE: SendMessageW(h, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: ShowWindow(h, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(h, SW_MAXIMIZE); break;
    case SC_RESTORE: ShowWindow(h, SW_RESTORE); break;
    case SC_KEYMENU:
    case SC_MOUSEMENU: menu::SysCommand(h, wParam, lParam); break;
  }
  return 0;
}

// Maps a caption button to its system command, or 0 for other hits. The maximize button depends on
// the state at the time of the call, so one button serves both directions.
WPARAM CommandForButton(HWND h, LRESULT hit) {
  if (hit == HTCLOSE) return SC_CLOSE;
  if (hit == HTMINBUTTON) return SC_MINIMIZE;
  if (hit == HTMAXBUTTON) return IsZoomed(h) ? SC_RESTORE : SC_MAXIMIZE;
  return 0;
}

LRESULT OnNcLButtonDown(HWND h, WPARAM wParam, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
    BeginScrollTrack(h, wParam == HTVSCROLL ? SB_VERT : SB_HORZ, p);
    return 0;
  }
  if (wParam == HTMENU) {
    // The menu bar belongs to the top-level window, so the command goes to the root.
    SendMessageW(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, lParam);
    return 0;
  }
  // Moving and sizing by mouse is offered to the backend, for a root window alone. If it declines,
  // the hit goes on to the button check, which has no command for captions and borders.
  if ((wParam == HTCAPTION || (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)) && GetAncestor(h, GA_ROOT) == h &&
      backend::Current().BeginMoveSize(h, static_cast<LRESULT>(wParam)))
    return 0;
  // A press on a caption button is just remembered. The command waits for OnNcLButtonUp, so
  // sliding off the button before releasing cancels it.
  if (CommandForButton(h, static_cast<LRESULT>(wParam))) {
    Guard g(Lock());
    Input().ncPressWindow = h;
    Input().ncPressHit = static_cast<LRESULT>(wParam);
  }
  return 0;
}

LRESULT OnNcLButtonUp(HWND h, WPARAM wParam, LPARAM lParam) {
  bool pressed;
  {
    Guard g(Lock());
    // Both window and button must match the press: pressing close and releasing over maximize does
    // nothing.
    pressed = Input().ncPressWindow == h && Input().ncPressHit == static_cast<LRESULT>(wParam);
    // Cleared whether or not it matched, so a press can trigger one command at most.
    Input().ncPressWindow = nullptr;
  }
  if (WPARAM command = pressed ? CommandForButton(h, static_cast<LRESULT>(wParam)) : 0)
    SendMessageW(h, WM_SYSCOMMAND, command, lParam);
  return 0;
}

// Double clicks on the caption toggle maximizing and on the system menu icon close the window. On
// a scroll bar the second of two quick clicks arrives as this message instead of a button press,
// so it is treated as a press; otherwise fast clicking would lose every other step.
LRESULT OnNcLButtonDblClk(HWND h, WPARAM wParam, LPARAM lParam) {
  WindowFacts f = Facts(h);
  if (wParam == HTCAPTION && (f.style & WS_MAXIMIZEBOX))
    SendMessageW(h, WM_SYSCOMMAND, IsZoomed(h) ? SC_RESTORE : SC_MAXIMIZE, lParam);
  else if (wParam == HTSYSMENU && (f.style & WS_SYSMENU))
    SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, lParam);
  else if (wParam == HTVSCROLL || wParam == HTHSCROLL)
    return OnNcLButtonDown(h, wParam, lParam);
  return 0;
}

LRESULT OnRButtonUp(HWND h, WPARAM, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // WM_CONTEXTMENU carries screen coordinates, while WM_RBUTTONUP has client ones. The non-client
  // version below already has screen coordinates and passes them unchanged.
  ClientToScreen(h, &p);
  SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(p.x, p.y));
  return 0;
}

LRESULT OnNcRButtonUp(HWND h, WPARAM, LPARAM lParam) {
  SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), lParam);
  return 0;
}

LRESULT OnContextMenu(HWND h, WPARAM w, LPARAM l) { return ToParent(h, WM_CONTEXTMENU, w, l); }
// An unhandled wheel message climbs in this way to the nearest ancestor that scrolls.
LRESULT OnMouseWheel(HWND h, WPARAM w, LPARAM l) { return ToParent(h, WM_MOUSEWHEEL, w, l); }
LRESULT OnMouseHWheel(HWND h, WPARAM w, LPARAM l) { return ToParent(h, WM_MOUSEHWHEEL, w, l); }
LRESULT OnAppCommand(HWND h, WPARAM w, LPARAM l) { return ToParent(h, WM_APPCOMMAND, w, l); }
LRESULT OnHelp(HWND h, WPARAM w, LPARAM l) { return ToParent(h, WM_HELP, w, l); }

LRESULT OnKeyDown(HWND h, WPARAM wParam, LPARAM) {
  if (wParam == VK_F10) SendMessageW(h, WM_SYSCOMMAND, SC_KEYMENU, 0);
  return 0;
}

LRESULT OnSysKeyDown(HWND h, WPARAM wParam, LPARAM lParam) {
  // Bit 29 is set while Alt is down. WM_SYSKEYDOWN can also come without Alt, when no window has
  // the focus, and F4 alone must not close anything.
  if (wParam == VK_F4 && (lParam & (1 << 29))) {
    // The focus is often in a child control, yet Alt+F4 is meant for the whole window.
    HWND root = GetAncestor(h, GA_ROOT);
    SendMessageW(root, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (wParam == VK_F10) {
    SendMessageW(h, WM_SYSCOMMAND, SC_KEYMENU, 0);
  }
  return 0;
}

// Alt released with nothing pressed meanwhile enters the menu bar.
LRESULT OnSysKeyUp(HWND h, WPARAM wParam, LPARAM) {
  if (wParam == VK_MENU && menu::AltReleasedAlone())
    SendMessageW(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
  return 0;
}

// Alt and a character opens the menu bar item with that mnemonic (or the system menu for Space).
LRESULT OnSysChar(HWND h, WPARAM wParam, LPARAM lParam) {
  if ((lParam & (1 << 29)) && wParam != VK_RETURN && wParam != VK_ESCAPE) {
    SendMessageW(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
    return 0;
  }
  // Reached without the Alt bit, or for Return and Escape, which stay silent.
  if (wParam != VK_RETURN && wParam != VK_ESCAPE && wParam != VK_SPACE && !GetMenu(GetAncestor(h, GA_ROOT)))
    MessageBeep(0);
  return 0;
}

LRESULT OnEraseBkgnd(HWND h, WPARAM wParam, LPARAM) { return EraseBackground(h, reinterpret_cast<HDC>(wParam)); }

// BeginPaint validates the update region. Without the pair, the region would stay dirty and
// WM_PAINT would keep coming back.
LRESULT OnPaint(HWND h, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  BeginPaint(h, &ps);
  EndPaint(h, &ps);
  return 0;
}

LRESULT OnNcPaint(HWND h, WPARAM wParam, LPARAM) {
  PaintNonClient(h, reinterpret_cast<HRGN>(wParam));
  return 0;
}

// Changes state alone: no surface is hidden and nothing is repainted, so the caller invalidates
// the window after turning drawing on again.
LRESULT OnSetRedraw(HWND h, WPARAM wParam, LPARAM) {
  Guard g(Lock());
  Window *w = Get(h);
  if (!w) return 0;
  w->redrawOff = !wParam;
  if (wParam)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
  return 0;
}

LRESULT OnGetIcon(HWND h, WPARAM wParam, LPARAM) {
  Guard g(Lock());
  Window *w = Get(h);
  if (!w) return 0;
  // Any type other than ICON_BIG, ICON_SMALL2 included, yields the small icon.
  return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
}

LRESULT OnSetIcon(HWND h, WPARAM wParam, LPARAM lParam) {
  HICON old, big, small;
  bool top;
  {
    Guard g(Lock());
    Window *w = Get(h);
    if (!w) return 0;
    HICON &slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
    // The previous handle is returned to the sender and not destroyed here.
    old = slot;
    slot = reinterpret_cast<HICON>(lParam);
    big = w->iconBig;
    small = w->iconSmall;
    top = IsTopLevel(w);
  }
  if (top) backend::Current().SetIcons(h, big, small);  // the display shows them too
  return reinterpret_cast<LRESULT>(old);
}

LRESULT OnCancelMode(HWND h, WPARAM, LPARAM) {
  // Capture held by another window is left alone.
  if (GetCapture() == h) ReleaseCapture();
  return 0;
}

LRESULT OnPrint(HWND h, WPARAM wParam, LPARAM lParam) {
  PrintWindowTo(h, reinterpret_cast<HDC>(wParam), static_cast<DWORD>(lParam));
  return 0;
}

// A handler isn't told which message it serves, so each WM_CTLCOLOR message gets its own
// instantiation with the number built in.
template <UINT message>
LRESULT OnCtlColor(HWND h, WPARAM wParam, LPARAM) {
  return ControlColor(h, reinterpret_cast<HDC>(wParam), message);
}

LRESULT True(HWND, WPARAM, LPARAM) { return TRUE; }
// For WM_VKEYTOITEM and WM_CHARTOITEM, -1 tells the list box to carry out its own default action
// for the key.
LRESULT MinusOne(HWND, WPARAM, LPARAM) { return -1; }
LRESULT Unicode(HWND, WPARAM, LPARAM) { return NFR_UNICODE; }

// Entries stand in ascending message number, from WM_ACTIVATE (0x0006) to WM_APPCOMMAND (0x0319);
// a new one belongs at its numeric place.
constexpr auto kHandlers = MakeMessageMap<Handler>({
    {WM_ACTIVATE, OnActivate},
    {WM_SETREDRAW, OnSetRedraw},
    {WM_SETTEXT, OnSetText},
    {WM_GETTEXT, OnGetText},
    {WM_GETTEXTLENGTH, OnGetTextLength},
    {WM_PAINT, OnPaint},
    {WM_CLOSE, OnClose},
    {WM_QUERYENDSESSION, True},
    {WM_QUERYOPEN, True},
    {WM_ERASEBKGND, OnEraseBkgnd},
    {WM_CANCELMODE, OnCancelMode},
    {WM_SETCURSOR, OnSetCursor},
    {WM_MOUSEACTIVATE, OnMouseActivate},
    {WM_VKEYTOITEM, MinusOne},
    {WM_CHARTOITEM, MinusOne},
    {WM_WINDOWPOSCHANGING, OnPosChanging},
    {WM_WINDOWPOSCHANGED, OnPosChanged},
    {WM_HELP, OnHelp},
    {WM_NOTIFYFORMAT, Unicode},
    {WM_CONTEXTMENU, OnContextMenu},
    {WM_GETICON, OnGetIcon},
    {WM_SETICON, OnSetIcon},
    {WM_NCCREATE, OnNcCreate},
    {WM_NCCALCSIZE, OnNcCalcSize},
    {WM_NCHITTEST, OnNcHitTest},
    {WM_NCPAINT, OnNcPaint},
    {WM_NCACTIVATE, OnNcActivate},
    {WM_NCLBUTTONDOWN, OnNcLButtonDown},
    {WM_NCLBUTTONUP, OnNcLButtonUp},
    {WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk},
    {WM_NCRBUTTONUP, OnNcRButtonUp},
    {WM_KEYDOWN, OnKeyDown},
    {WM_SYSKEYDOWN, OnSysKeyDown},
    {WM_SYSKEYUP, OnSysKeyUp},
    {WM_SYSCHAR, OnSysChar},
    {WM_SYSCOMMAND, OnSysCommand},
    {WM_CHANGEUISTATE, dialog::OnChangeUIState},
    {WM_UPDATEUISTATE, dialog::OnUpdateUIState},
    {WM_QUERYUISTATE, dialog::OnQueryUIState},
    {WM_CTLCOLORMSGBOX, OnCtlColor<WM_CTLCOLORMSGBOX>},
    {WM_CTLCOLOREDIT, OnCtlColor<WM_CTLCOLOREDIT>},
    {WM_CTLCOLORLISTBOX, OnCtlColor<WM_CTLCOLORLISTBOX>},
    {WM_CTLCOLORBTN, OnCtlColor<WM_CTLCOLORBTN>},
    {WM_CTLCOLORDLG, OnCtlColor<WM_CTLCOLORDLG>},
    {WM_CTLCOLORSCROLLBAR, OnCtlColor<WM_CTLCOLORSCROLLBAR>},
    {WM_CTLCOLORSTATIC, OnCtlColor<WM_CTLCOLORSTATIC>},
    {WM_RBUTTONUP, OnRButtonUp},
    {WM_MOUSEWHEEL, OnMouseWheel},
    {WM_MOUSEHWHEEL, OnMouseHWheel},
    {WM_PRINT, OnPrint},
    {WM_APPCOMMAND, OnAppCommand},
});

}  // namespace
}  // namespace qv::user

using namespace qv::user;

// A message without an entry answers 0. Exceptions end here as 0 too, a failed string allocation
// for example, since callers of this API don't expect C++ exceptions.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Handler handler = kHandlers.Find(message);
  if (!handler) return 0;
  try {
    return handler(window, wParam, lParam);
  } catch (...) {
    return 0;
  }
}
