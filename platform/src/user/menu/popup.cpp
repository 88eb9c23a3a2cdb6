// Popup menu windows (class "#32768"): placement on the monitor, showing without
// activation, painting the menu they hold.
#include <algorithm>

#include "user/menu/track.h"
#include "user/menu/view.h"
#include "user/window/classes.h"
#include "user/window/msgmap.h"
#include <win32/sysmetrics.h>

namespace qv::user::menu {
namespace {

// Creates, places and paints the windows that show popup menus. A window holds no menu state
// beyond two values in its extra bytes, the menu handle and the owner; ShowPopupWindow stores them
// and Paint reads them back whenever the content is needed. PlacePopup is independent of any
// window and just computes the top left corner for a given size.
constexpr int kMenuSlot = 0;
// Byte offset of the second slot, directly after the first; the class registration reserves room
// for both.
constexpr int kOwnerSlot = static_cast<int>(sizeof(LONG_PTR));

void Paint(HWND h, HDC dc) {
  auto menu = reinterpret_cast<HMENU>(GetWindowLongPtrW(h, kMenuSlot));
  auto owner = reinterpret_cast<HWND>(GetWindowLongPtrW(h, kOwnerSlot));
  RECT client;
  GetClientRect(h, &client);
  Tracker *t = Current();
  // Without an active tracker the keyboard flag is passed as false.
  DrawPopup(dc, menu, owner, client, t && t->keyboard);
}

LRESULT OnPaint(HWND h, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint also validate the update region; without them WM_PAINT would keep
  // coming.
  Paint(h, BeginPaint(h, &ps));
  EndPaint(h, &ps);
  return 0;
}

LRESULT OnPrintClient(HWND h, WPARAM wParam, LPARAM) {
  // The DC comes from the sender in wParam and stays the sender's, so it is not released here.
  Paint(h, reinterpret_cast<HDC>(wParam));
  return 0;
}

// MA_NOACTIVATE keeps a click on the popup from activating it, and returning 1 for WM_ERASEBKGND
// stops the default background from being painted first.
constexpr auto kHandlers = MakeMessageMap<WindowHandler>({
    {WM_MOUSEACTIVATE, [](HWND, WPARAM, LPARAM) -> LRESULT { return MA_NOACTIVATE; }},
    {WM_ERASEBKGND, [](HWND, WPARAM, LPARAM) -> LRESULT { return 1; }},  // WM_PAINT covers every pixel
    {WM_PAINT, OnPaint},
    {WM_PRINTCLIENT, OnPrintClient},
});

void RegisterPopupClass() {
  // The static initialiser runs once, so later popups don't register the class again.
  static bool done = [] {
    RegisterSystemClass(u"#32768", Dispatch<kHandlers>, CS_SAVEBITS | CS_DBLCLKS, 2 * static_cast<int>(sizeof(LONG_PTR)));
    return true;
  }();
  (void)done;
}

// Rectangles that merely touch don't intersect, so a popup may sit flush against the excluded
// area.
bool Overlaps(const RECT &a, const RECT &b) {
  RECT common;
  return IntersectRect(&common, &a, &b);
}

}  // namespace

HWND ShowPopupWindow(HMENU menu, HWND owner, POINT at, SIZE size) {
  RegisterPopupClass();
  HWND h = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, u"#32768", u"", WS_POPUP | WS_CLIPSIBLINGS, at.x,
                           at.y, size.cx, size.cy, owner, nullptr, nullptr, nullptr);
  if (!h) return nullptr;
  // The window is created hidden and both slots are filled before it is shown, because painting
  // reads them.
  SetWindowLongPtrW(h, kMenuSlot, reinterpret_cast<LONG_PTR>(menu));
  SetWindowLongPtrW(h, kOwnerSlot, reinterpret_cast<LONG_PTR>(owner));
  SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(h);
  return h;
}

POINT PlacePopup(SIZE s, POINT at, UINT flags, const RECT *exclude) {
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &mi);
  RECT area = (flags & TPM_WORKAREA) ? mi.rcWork : mi.rcMonitor;
  // Alignment gives the first guess. For a 200 wide menu at x = 1850 on a screen ending at 1920,
  // 2050 is too far right, so the step below moves left to 1650.
  int left = (flags & TPM_RIGHTALIGN) ? at.x - s.cx : (flags & TPM_CENTERALIGN) ? at.x - s.cx / 2 : at.x;
  int top = (flags & TPM_BOTTOMALIGN) ? at.y - s.cy : (flags & TPM_VCENTERALIGN) ? at.y - s.cy / 2 : at.y;
  // A menu that would leave the screen opens on the other side of the point.
  if (left + s.cx > area.right) left = at.x - s.cx;
  if (top + s.cy > area.bottom) top = at.y - s.cy;
  if (exclude && Overlaps(RECT{left, top, left + s.cx, top + s.cy}, *exclude)) {
    // TPM_VERTICAL moves the popup below the excluded area, or above if it doesn't fit there;
    // otherwise it goes to the right, or else to the left.
    if (flags & TPM_VERTICAL) {
      top = exclude->bottom;
      if (top + s.cy > area.bottom) top = exclude->top - s.cy;
    } else {
      left = exclude->right;
      if (left + s.cx > area.right) left = exclude->left - s.cx;
    }
  }
  // Last correction, after which the popup may cover the excluded area again. The outer max wins
  // for a menu larger than the screen: a height of 1200 in an area from 0 to 1080 gives max(0,
  // -120) = 0, keeping its top visible.
  left = std::max<int>(area.left, std::min<int>(left, area.right - s.cx));
  top = std::max<int>(area.top, std::min<int>(top, area.bottom - s.cy));
  return {left, top};
}

}  // namespace qv::user::menu
