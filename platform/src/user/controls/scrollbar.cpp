// The "ScrollBar" control: SBM_* over the window's own SB_CTL record, drawing and mouse tracking
// shared with the scroll bars of windows, keys, and size boxes.
#include "user/controls/listbox.h"
#include "user/window/msgmap.h"
#include "user/window/scrolltrack.h"
#include <win32/sysmetrics.h>
#include <win32/userinput.h>

namespace qv::user::controls {
namespace {

// Runs a scroll bar control on the scroll record that SB_CTL selects for its window. ScrollBarProc
// dispatches through kHandlers; the SBM_ handlers read and write the record with GetBarInfo and
// SetBarInfo, while drawing and mouse presses go on to PaintScrollBar and BeginScrollTrack. Scroll
// keys do not change the position here: the parent gets WM_HSCROLL or WM_VSCROLL and has to set
// the new position itself. The style is read afresh when a message needs it, and the size box
// styles switch off the bar's drawing, tracking and key reports.
DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
bool SizeBox(DWORD style) { return style & (SBS_SIZEBOX | SBS_SIZEGRIP); }

void ToParent(HWND hwnd, int code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  // SBS_HORZ is zero and cannot be tested for, so a bar without SBS_VERT is horizontal.
  UINT message = (StyleOf(hwnd) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  // The position half of wParam stays 0, as these codes carry none. The handle in lParam lets the
  // parent tell this control from its own window scroll bars, which send null there.
  SendMessageW(parent, message, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(hwnd));
}

// The alignment styles give the bar its standard thickness along one edge of the rectangle.
void Align(HWND hwnd, const CREATESTRUCTW &cs) {
  DWORD style = static_cast<DWORD>(cs.style);
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  RECT r{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
  // These two bits also stand for the left and right alignments and for the two size box corners,
  // so one pair of tests serves all three shapes. With both bits set, the top or left one wins.
  bool first = style & SBS_TOPALIGN, last = style & SBS_BOTTOMALIGN;
  if (!first && !last) return;
  if (SizeBox(style))
    r = first ? RECT{r.left, r.top, r.left + cx, r.top + cy} : RECT{r.right - cx, r.bottom - cy, r.right, r.bottom};
  else if (style & SBS_VERT)
    r = first ? RECT{r.left, r.top, r.left + cx, r.bottom} : RECT{r.right - cx, r.top, r.right, r.bottom};
  else
    r = first ? RECT{r.left, r.top, r.right, r.top + cy} : RECT{r.left, r.bottom - cy, r.right, r.bottom};
  // For example, a vertical bar at x 10, 50 wide, with the bottom/right bit and a system width of
  // 17 has r.right 60 and r.left 43, so it ends up 17 wide at x 43.
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Paint(HWND hwnd, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  DWORD style = StyleOf(hwnd);
  if (SizeBox(style)) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (style & SBS_SIZEGRIP) DrawFrameControl(dc, &client, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    return;
  }
  HWND parent = GetParent(hwnd);
  // The parent may choose the background brush; with no parent or a null answer the system scroll
  // bar colour is used.
  auto brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSCROLLBAR, reinterpret_cast<WPARAM>(dc),
                                                              reinterpret_cast<LPARAM>(hwnd)))
                      : nullptr;
  FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_SCROLLBAR));
  PaintScrollBar(hwnd, SB_CTL, dc, client);
}

// SB_LINEUP is 0, so "not a scroll key" has to be -1, and callers must test for >= 0 and not for
// nonzero.
int KeyCode(WPARAM key) {
  switch (key) {
    case VK_UP:
    case VK_LEFT: return SB_LINEUP;
    case VK_DOWN:
    case VK_RIGHT: return SB_LINEDOWN;
    case VK_PRIOR: return SB_PAGEUP;
    case VK_NEXT: return SB_PAGEDOWN;
    case VK_HOME: return SB_TOP;
    case VK_END: return SB_BOTTOM;
  }
  return -1;
}

LRESULT OnButtonDown(HWND hwnd, WPARAM, LPARAM lParam) {
  DWORD style = StyleOf(hwnd);
  if (SizeBox(style)) return 0;
  if (style & WS_TABSTOP) SetFocus(hwnd);
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // The mouse message gives client coordinates, but tracking is started with a screen point.
  ClientToScreen(hwnd, &p);
  BeginScrollTrack(hwnd, SB_CTL, p);
  return 0;
}

LRESULT OnSetInfo(HWND hwnd, WPARAM redraw, LPARAM lParam) {
  auto *info = reinterpret_cast<const SCROLLINFO *>(lParam);
  // Accepts the full structure and the shorter form that ends before nTrackPos; a null pointer or
  // another size returns 0 and changes nothing.
  if (!info || (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - sizeof(int))) return 0;
  return SetBarInfo(hwnd, SB_CTL, *info, static_cast<BOOL>(redraw));
}

LRESULT OnGetInfo(HWND hwnd, WPARAM, LPARAM lParam) {
  auto *info = reinterpret_cast<SCROLLINFO *>(lParam);
  return info && GetBarInfo(hwnd, SB_CTL, *info) ? TRUE : FALSE;
}

LRESULT SetPos(HWND hwnd, int pos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  // The old position must be read before si is reused for the new one. The mask stays SIF_POS, so
  // range and page are not part of the change.
  GetBarInfo(hwnd, SB_CTL, si);
  int old = si.nPos;
  si.nPos = pos;
  SetBarInfo(hwnd, SB_CTL, si, redraw);
  return old;
}

LRESULT SetRange(HWND hwnd, int min, int max, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  GetBarInfo(hwnd, SB_CTL, si);
  int old = si.nPos;
  si = SCROLLINFO{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
  // Reports the old position only if the new range moved it. If the bar stood at 80 and SetBarInfo
  // returns 50, the result is 80; if it still returns 80, the result is 0.
  return SetBarInfo(hwnd, SB_CTL, si, redraw) != old ? old : 0;
}

LRESULT OnGetRange(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  GetBarInfo(hwnd, SB_CTL, si);
  if (auto *min = reinterpret_cast<LPINT>(wParam)) *min = si.nMin;
  if (auto *max = reinterpret_cast<LPINT>(lParam)) *max = si.nMax;
  return 0;
}

LRESULT OnBarInfo(HWND hwnd, WPARAM, LPARAM lParam) {
  auto *info = reinterpret_cast<SCROLLBARINFO *>(lParam);
  if (!info || info->cbSize != sizeof(SCROLLBARINFO)) return FALSE;
  FillBarInfo(hwnd, SB_CTL, *info);
  return TRUE;
}

LRESULT OnCreate(HWND hwnd, WPARAM, LPARAM lParam) {
  // A window's scroll record starts with the range 0 to 100, but a scroll bar control has to start
  // with 0 to 0.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS, 0, 0, 0, 0, 0};
  SetBarInfo(hwnd, SB_CTL, si, FALSE);
  Align(hwnd, *reinterpret_cast<CREATESTRUCTW *>(lParam));
  return 0;
}

LRESULT OnPaint(HWND hwnd, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  if (HDC dc = BeginPaint(hwnd, &ps)) Paint(hwnd, dc);
  EndPaint(hwnd, &ps);
  return 0;
}

LRESULT OnPrintClient(HWND hwnd, WPARAM wParam, LPARAM) {
  // The caller supplies the DC, so there is no BeginPaint and the update area is left as it is.
  if (wParam) Paint(hwnd, reinterpret_cast<HDC>(wParam));
  return 0;
}

LRESULT Redraw(HWND hwnd, WPARAM, LPARAM) {
  InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

LRESULT OnHitTest(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // Any answer but HTCLIENT turns a press into a non-client message, so a press on the grip does
  // not reach OnButtonDown.
  if (StyleOf(hwnd) & SBS_SIZEGRIP) return HTBOTTOMRIGHT;
  return DefWindowProcW(hwnd, WM_NCHITTEST, wParam, lParam);
}

LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM) {
  if (int code = KeyCode(wParam); code >= 0 && !SizeBox(StyleOf(hwnd))) ToParent(hwnd, code);
  return 0;
}

LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM) {
  // Closes what OnKeyDown began: a held key repeats its scroll code, and the release sends one
  // SB_ENDSCROLL.
  if (KeyCode(wParam) >= 0 && !SizeBox(StyleOf(hwnd))) ToParent(hwnd, SB_ENDSCROLL);
  return 0;
}

LRESULT OnSetPos(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  return SetPos(hwnd, static_cast<int>(wParam), static_cast<BOOL>(lParam));
}

LRESULT OnGetPos(HWND hwnd, WPARAM, LPARAM) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  GetBarInfo(hwnd, SB_CTL, si);
  return si.nPos;
}

template <BOOL redraw>
LRESULT OnSetRange(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  return SetRange(hwnd, static_cast<int>(wParam), static_cast<int>(lParam), redraw);
}

LRESULT OnEnableArrows(HWND hwnd, WPARAM wParam, LPARAM) {
  return SetBarArrows(hwnd, SB_CTL, static_cast<UINT>(wParam)) ? TRUE : FALSE;
}

// WM_ERASEBKGND answers 1 without drawing because Paint fills the whole client area. A double
// click counts as another press, so fast clicking keeps scrolling. DLGC_WANTARROWS keeps a dialog
// from using the arrow keys to move the focus.
constexpr auto kHandlers = MakeMessageMap<WindowHandler>({
    {WM_CREATE, OnCreate},
    {WM_PAINT, OnPaint},
    {WM_PRINTCLIENT, OnPrintClient},
    {WM_ERASEBKGND, [](HWND, WPARAM, LPARAM) -> LRESULT { return 1; }},
    {WM_ENABLE, Redraw},
    {WM_SETFOCUS, Redraw},
    {WM_KILLFOCUS, Redraw},
    {WM_GETDLGCODE, [](HWND, WPARAM, LPARAM) -> LRESULT { return DLGC_WANTARROWS; }},
    {WM_NCHITTEST, OnHitTest},
    {WM_LBUTTONDOWN, OnButtonDown},
    {WM_LBUTTONDBLCLK, OnButtonDown},
    {WM_KEYDOWN, OnKeyDown},
    {WM_KEYUP, OnKeyUp},
    {SBM_SETPOS, OnSetPos},
    {SBM_GETPOS, OnGetPos},
    {SBM_SETRANGE, OnSetRange<FALSE>},
    {SBM_SETRANGEREDRAW, OnSetRange<TRUE>},
    {SBM_GETRANGE, OnGetRange},
    {SBM_ENABLE_ARROWS, OnEnableArrows},
    {SBM_SETSCROLLINFO, OnSetInfo},
    {SBM_GETSCROLLINFO, OnGetInfo},
    {SBM_GETSCROLLBARINFO, OnBarInfo},
});

}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return Dispatch<kHandlers>(hwnd, message, wParam, lParam);
  } catch (...) {
    // An exception must not leave a window procedure through its caller, so it ends here as the
    // result 0.
    return 0;
  }
}

}  // namespace qv::user::controls
