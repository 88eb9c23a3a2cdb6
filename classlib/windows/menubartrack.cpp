// CMenuBar: selecting, opening and closing items, hot tracking, and the hooks and popup
// subclass that follow the mouse and keep popups on the monitor while one is tracked.
#include "windows/menubar.h"

#include "windows/winhelpers.h"

namespace {

// One bar at a time tracks a popup in the process.
CMenuBar *g_trackingBar = nullptr;
HHOOK g_mouseHook = nullptr;
HHOOK g_creationHook = nullptr;
// One slot is enough because only the first window created during tracking is subclassed.
WNDPROC g_popupPreviousProc = nullptr;
RECT g_openItemScreen{};

// The high bit says whether the key is down at this moment, whatever messages are still queued.
bool KeyDown(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

}  // namespace

void CMenuBar::StartTimer() {
  if (timerId || !hwnd) return;
  if (SetTimer(hwnd, MENUBAR_TIMER, MENUBAR_TIMER_PERIOD, nullptr)) timerId = MENUBAR_TIMER;
}

void CMenuBar::StopTimer() {
  if (timerId && hwnd) KillTimer(hwnd, timerId);
  timerId = 0;
}

void CMenuBar::SelectItem(int position, const RECT *rect, bool open) {
  if (selectedItem >= 0) {
    RECT old = itemRect;
    CloseItem(selectedItem);
    InvalidateItem(&old);
    state &= ~MBS_MENUMODE;
  }
  // Setting both makes HotTrack ignore further mouse movement within the same item.
  selectedItem = hotItem = position;
  if (position < 0) return;
  if (rect) itemRect = *rect;
  InvalidateItem(&itemRect);
  if (open) OpenItem(position, &itemRect);
}

void CMenuBar::OpenItem(int position, const RECT *rect) {
  if (state & MBS_TRACKING) {
    // The previous popup's loop has not returned yet, so the request is queued. If it arrives
    // while the flag is still set, OnOpenPosted leads back here and it is posted again.
    PostMessageW(hwnd, WM_QV_MENUBAR_OPEN, static_cast<WPARAM>(position), 0);
    return;
  }
  // Set before the submenu test, so passing over an item without a submenu still leaves the bar
  // opening items as the mouse moves.
  state |= MBS_MENUMODE;
  if (!hmenu || position < 0 || position >= ItemCount()) return;
  BarItem item;
  if (!ReadItem(position, &item)) return;
  if (!item.submenu) {
    HWND parent = GetParent(hwnd);
    if (parent && item.Selectable() && item.id != static_cast<UINT>(-1))
      PostMessageW(parent, WM_COMMAND, MAKEWPARAM(item.id, 0), 0);
    return;
  }
  RECT itemArea = rect ? *rect : itemRect;
  openItemRect = itemArea;
  if (!OnMenuOpened(item.submenu, position)) return;
  openSubmenu = item.submenu;
  RECT screen = itemArea;
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&screen), 2);
  TPMPARAMS params{sizeof params, screen};
  HWND self = hwnd;
  // Runs its own message loop and returns only when the popup has closed. TPM_RETURNCMD gives back
  // the chosen id, or 0 when nothing was chosen.
  UINT command = static_cast<UINT>(TrackPopupMenuEx(item.submenu, TPM_NONOTIFY | TPM_RETURNCMD | TPM_NOANIMATION,
                                                    screen.left, screen.bottom, hwnd, &params));
  // Messages handled inside that loop can destroy the bar, so the check uses a local handle and
  // returns before touching any member.
  if (!IsWindow(self)) return;
  // This must precede CloseItem: it clears MBS_TRACKING, so CloseItem forgets the popup window
  // instead of forcing it shut.
  OnMenuClosed(item.submenu, position);
  CloseItem(position);
  HWND parent = GetParent(hwnd);
  // Posted rather than sent, so the parent acts after this call has unwound.
  if (command && parent) PostMessageW(parent, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

void CMenuBar::CloseItem(int position) {
  if ((state & MBS_TRACKING) && popupWindow && IsWindow(popupWindow)) ForceClosePopup();
  if (!(state & MBS_TRACKING)) popupWindow = nullptr;
  if (position == selectedItem && position >= 0) {
    selectedItem = -1;
    state &= ~MBS_MENUMODE;  // the selection is cleared: the next open starts afresh
    InvalidateItem(&itemRect);
  }
  openSubmenu = nullptr;
  // OnMenuOpened stopped the timer, so hot tracking needs it started again.
  StartTimer();
}

// The popup's own loop ends once its window is gone or hidden.
void CMenuBar::ForceClosePopup() {
  // A local copy is kept because the messages sent below can lead to code that changes
  // popupWindow.
  HWND popup = popupWindow;
  while (IsWindow(popup) && IsWindowVisible(popup)) {
    bool held = KeyDown(VK_LBUTTON);
    // Releases the button as far as the popup knows, both at once and through the queue.
    if (held) {
      SendMessageW(popup, WM_LBUTTONUP, 0, 0);
      PostMessageW(popup, WM_LBUTTONUP, 0, 0);
    }
    SendMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    if (!IsWindow(popup)) break;
    LONG_PTR exStyle = GetWindowLongPtrW(popup, GWL_EXSTYLE);
    // A layered popup takes two passes: the first removes the style and waits, the second arrives
    // here and hides the window. With the button held, only one pass is made.
    if (!(exStyle & WS_EX_LAYERED)) {
      ShowWindow(popup, SW_HIDE);
      if (state & MBS_NT4) DestroyWindow(popup);
      break;
    }
    SetWindowLongPtrW(popup, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    SetWindowPos(popup, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER |
                     SWP_NOSENDCHANGING);
    Sleep(1);
    if (held) break;
  }
}

void CMenuBar::HotTrack(int position, const RECT *rect) {
  if (position == hotItem) return;
  if (selectedItem < 0) {
    RECT old = itemRect;
    if (hotItem >= 0) InvalidateItem(&old);
    hotItem = position;
    if (position < 0) {
      StopTimer();
      return;
    }
    if (rect) itemRect = *rect;
    InvalidateItem(&itemRect);
    StartTimer();
    return;
  }
  // Leaving the bar keeps the current selection, unlike a merely hot item.
  if (position < 0 || position == selectedItem) return;
  // Read before CloseItem, which clears the flag. While a popup is tracked, CloseItem forces it
  // shut and the SelectItem call below ends in a posted open request.
  bool open = (state & MBS_MENUMODE) != 0;
  CloseItem(selectedItem);
  selectedItem = hotItem = position;
  if (rect) itemRect = *rect;
  InvalidateItem(&itemRect);
  SelectItem(position, &itemRect, open);
}

// ---- tracking ----

int CMenuBar::OnMenuOpened(HMENU submenu, int item) {
  HWND parent = GetParent(hwnd);
  // Sent before the popup is shown, so the parent can still change its items.
  if (parent) SendMessageW(parent, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(submenu), MAKELPARAM(item, 0));
  StopTimer();
  state |= MBS_TRACKING;
  RemoveHooks();
  // The hooks find their bar through this pointer, so it is set before they are installed.
  // RemoveHooks above clears it when this bar still held it.
  g_trackingBar = this;
  DWORD thread = GetCurrentThreadId();
  g_mouseHook = SetWindowsHookExW(WH_MOUSE, &CMenuBar::MouseHook, nullptr, thread);
  g_creationHook = SetWindowsHookExW(WH_CALLWNDPROC, &CMenuBar::CreationHook, nullptr, thread);
  return 1;
}

void CMenuBar::OnMenuClosed(HMENU, int) {
  RemoveHooks();
  MSG msg;
  // Discards mouse messages left over for the bar, so the click that ended the popup is not taken
  // for a new one.
  while (PeekMessageW(&msg, hwnd, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  while (PeekMessageW(&msg, hwnd, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, PM_REMOVE)) {
  }
  state &= ~MBS_TRACKING;
}

void CMenuBar::RemoveHooks() {
  // The hooks may belong to another bar, which must keep them.
  if (g_trackingBar != this) return;
  if (g_mouseHook) UnhookWindowsHookEx(g_mouseHook);
  if (g_creationHook) UnhookWindowsHookEx(g_creationHook);
  g_mouseHook = g_creationHook = nullptr;
  g_trackingBar = nullptr;
}

LRESULT CALLBACK CMenuBar::MouseHook(int code, WPARAM wParam, LPARAM lParam) {
  CMenuBar *bar = g_trackingBar;
  if (code >= 0 && wParam == WM_MOUSEMOVE && bar && bar->hwnd && lParam) {
    POINT point = reinterpret_cast<MOUSEHOOKSTRUCT *>(lParam)->pt;
    ScreenToClient(bar->hwnd, &point);
    WPARAM keys = 0;
    if (KeyDown(VK_LBUTTON)) keys |= MK_LBUTTON;
    if (KeyDown(VK_RBUTTON)) keys |= MK_RBUTTON;
    if (KeyDown(VK_SHIFT)) keys |= MK_SHIFT;
    if (KeyDown(VK_CONTROL)) keys |= MK_CONTROL;
    if (KeyDown(VK_MBUTTON)) keys |= MK_MBUTTON;
    if (KeyDown(VK_MENU)) keys |= 0x20;
    // The popup's loop holds the mouse, so the bar is sent the movement in its own client
    // coordinates. This lets OnMouseMove switch items while a popup is open.
    SendMessageW(bar->hwnd, WM_MOUSEMOVE, keys, MAKELPARAM(point.x, point.y));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CMenuBar::CreationHook(int code, WPARAM wParam, LPARAM lParam) {
  CMenuBar *bar = g_trackingBar;
  auto *call = reinterpret_cast<CWPSTRUCT *>(lParam);
  // The first window created on this thread after OnMenuOpened is taken as the popup. The hook
  // then removes itself, so nested submenus are not subclassed.
  if (code >= 0 && bar && call && call->message == WM_NCCREATE && g_creationHook) {
    bar->popupWindow = call->hwnd;
    UnhookWindowsHookEx(g_creationHook);
    g_creationHook = nullptr;
    g_openItemScreen = bar->openItemRect;
    MapWindowPoints(bar->hwnd, nullptr, reinterpret_cast<POINT *>(&g_openItemScreen), 2);
    g_popupPreviousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(call->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CMenuBar::PopupProc)));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CMenuBar::PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = g_popupPreviousProc;
  auto *pos = reinterpret_cast<WINDOWPOS *>(lParam);
  // lParam is a WINDOWPOS only for these two messages, so pos must not be read for others.
  if ((message == WM_WINDOWPOSCHANGING || message == WM_WINDOWPOSCHANGED) && pos) {
    RECT now{};
    GetWindowRect(window, &now);
    RECT proposed = now;
    // Fields whose SWP_NOMOVE or SWP_NOSIZE flag is set hold no meaningful values, so the current
    // rectangle stands in for them.
    if (!(pos->flags & SWP_NOMOVE)) OffsetRect(&proposed, pos->x - now.left, pos->y - now.top);
    if (!(pos->flags & SWP_NOSIZE)) {
      proposed.right = proposed.left + pos->cx;
      proposed.bottom = proposed.top + pos->cy;
    }
    RECT work{};
    GetMonitorWorkArea(&work, g_openItemScreen.left, g_openItemScreen.top);
    RECT moved{};
    if (KeepPopupInside(proposed, g_openItemScreen, work, &moved)) {
      // After the change the structure is only a report, so the window has to be moved by a call.
      // Before it, editing the structure is enough.
      if (message == WM_WINDOWPOSCHANGED) {
        SetWindowPos(window, nullptr, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top,
                     SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
      } else {
        pos->x = moved.left;
        pos->y = moved.top;
        pos->cx = moved.right - moved.left;
        pos->cy = moved.bottom - moved.top;
        // With these flags still set, Windows would ignore the new position and size.
        pos->flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
      }
    }
  }
  return previous ? CallWindowProcW(previous, window, message, wParam, lParam)
                  : DefWindowProcW(window, message, wParam, lParam);
}
