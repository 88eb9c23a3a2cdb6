// Menu bars and popup menus as windows use them: the bar in the non-client area, entering
// the menu loop from the keyboard and the mouse, TrackPopupMenu(Ex), item rectangles.
#include "user/menu/hooks.h"
#include "user/menu/input.h"
#include "user/menu/track.h"
#include "user/menu/view.h"
#include "user/window/nonclient.h"
#include <win32/error.h>
#include <win32/nls.h>
#include <win32/sysmetrics.h>

namespace qv::user::menu {
namespace {

// Each thread has its own flag: NoteInputTaken sets and clears it as messages are taken, and
// AltReleasedAlone reads and resets it. Both must therefore run on the thread that takes the
// window's input.
thread_local bool altAlone = false;

// Menu loops nest through `outer`, so the walk starts at the innermost tracker and stops at the
// first one that runs this window's bar. Level 0 is the bar itself, so a popup hangs from it only
// when there are at least two levels.
bool BarOpen(HWND window) {
  for (Tracker *t = Current(); t; t = t->outer)
    if (t->bar && t->owner == window) return t->levels.size() > 1;
  return false;
}

bool BarKeyboard(HWND window) {
  for (Tracker *t = Current(); t; t = t->outer)
    if (t->bar && t->owner == window) return t->keyboard;
  return false;
}

// Reports the choice after the loop has ended. The message is posted, not sent, so the owner
// handles it once the tracking call has unwound. TPM_RETURNCMD hands the command to the caller
// instead, and then nothing is posted.
void Deliver(const Tracker &t) {
  if (!t.chosen || (t.flags & TPM_RETURNCMD) || !t.notify) return;
  // MIM_STYLE asks for the style of the menu that held the item, which may be a submenu.
  // MNS_NOTIFYBYPOS there switches the report from the item's id to its index and menu handle.
  MENUINFO mi{sizeof mi, MIM_STYLE, 0, 0, nullptr, 0, 0};
  GetMenuInfo(t.chosenMenu, &mi);
  if (t.system)
    PostMessageW(t.owner, WM_SYSCOMMAND, t.command, 0);
  else if (mi.dwStyle & MNS_NOTIFYBYPOS)
    PostMessageW(t.owner, WM_MENUCOMMAND, static_cast<WPARAM>(t.chosenIndex), reinterpret_cast<LPARAM>(t.chosenMenu));
  else
    PostMessageW(t.owner, WM_COMMAND, MAKEWPARAM(t.command, 0), 0);
}

void Begin(Tracker &t, HMENU top) {
  if (!t.notify) return;
  SendMessageW(t.owner, WM_ENTERMENULOOP, t.bar ? FALSE : TRUE, 0);
  SendMessageW(t.owner, WM_INITMENU, reinterpret_cast<WPARAM>(top), 0);
}

// The bar's loop: `index` selected, its popup open when `open`.
void TrackBar(HWND window, HMENU bar, int index, bool open, bool keyboard) {
  Tracker t;
  t.owner = window;
  t.bar = true;
  t.keyboard = keyboard;
  Begin(t, bar);
  // Begin sends messages, and the owner's handlers may destroy the menu or change its items. The
  // handle is therefore tested again, and the layout is done only afterwards, so it fits the items
  // as they are now.
  if (!IsMenu(bar)) return;
  LayoutForWindow(window, bar);
  // The null window marks the level as the bar, which is drawn in its owner's window. HitTest and
  // GetMenuItemRect fall back to the owner when they see it.
  t.levels.push_back(Level{bar, nullptr, -1});
  Select(t, 0, index, !keyboard);
  if (open) OpenSubmenu(t, 0, keyboard);
  RunLoop(t);
  Deliver(t);
}

void KeyMenu(HWND window, WCHAR typed) {
  HMENU bar = GetMenu(window);
  // Alt+Space opens the system menu as an ordinary popup near the window's top left corner. This
  // comes before the bar is checked, so it works for windows without a menu bar too.
  if (typed == u' ') {
    HMENU system = SystemMenuFor(window);
    if (!system) return;
    RECT w;
    GetWindowRect(window, &w);
    POINT at{w.left + GetSystemMetrics(SM_CXFRAME), w.top + GetSystemMetrics(SM_CYCAPTION)};
    TrackPopupMenuEx(system, TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, window, nullptr);
    return;
  }
  if (!bar || !IsMenu(bar)) {
    if (typed) MessageBeep(0);
    return;
  }
  // A zero character means that Alt or F10 was used alone: the first selectable item is
  // highlighted and no popup opens until a further key asks for one.
  if (!typed) {
    TrackBar(window, bar, NextSelectable(bar, -1, 1), false, true);
    return;
  }
  WCHAR ch = typed;
  CharLowerBuffW(&ch, 1);
  std::vector<int> matches = MnemonicMatches(bar, ch);
  int index = matches.empty() ? -1 : matches[0];
  // Without a matching mnemonic the window may name an item in the low word of its answer. That
  // index comes from outside, so it is checked against the item count: with 5 items, an answer of
  // 7 is dropped and no tracking starts.
  if (index < 0) {
    LRESULT r = SendMessageW(window, WM_MENUCHAR, MAKEWPARAM(typed, 0), reinterpret_cast<LPARAM>(bar));
    if (HIWORD(r) == MNC_EXECUTE || HIWORD(r) == MNC_SELECT) index = LOWORD(r);
    if (index < 0 || static_cast<int>(LOWORD(r)) >= GetMenuItemCount(bar)) {
      if (HIWORD(r) == MNC_IGNORE) MessageBeep(0);
      return;
    }
  }
  TrackBar(window, bar, index, true, true);
}

}  // namespace

// Item rectangles are kept relative to the window's corner, as the window DC needs them. With the
// window at (100, 50), a band starting at (104, 73) on the screen is laid out from (4, 23).
void LayoutForWindow(HWND window, HMENU bar) {
  RECT band = BarScreenRect(window);
  RECT w;
  GetWindowRect(window, &w);
  OffsetRect(&band, -w.left, -w.top);
  LayoutBar(bar, window, band);
}

RECT BarScreenRect(HWND window) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  DWORD exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  RECT w;
  // Child windows are excluded because their menu slot holds a control id, not a menu. The empty
  // rectangle tells callers that there is no bar.
  if (!GetWindowRect(window, &w) || (style & WS_CHILD) || !GetMenu(window)) return {};
  return LayoutNc(style, exStyle, w, true).menu;
}

void PaintBar(HWND window, HDC dc, const RECT &band) {
  HMENU bar = GetMenu(window);
  if (!IsMenu(bar)) {
    FillRect(dc, &band, GetSysColorBrush(COLOR_MENU));
    return;
  }
  DrawBar(dc, bar, window, band, BarKeyboard(window), BarOpen(window));
}

void SysCommand(HWND window, WPARAM command, LPARAM lParam) {
  HWND root = GetAncestor(window, GA_ROOT);
  // A second menu loop is refused while one is running on this thread's tracker chain, unless the
  // running one was started with TPM_RECURSE.
  if (!root || (Current() && !(Current()->flags & TPM_RECURSE))) return;
  // The low four bits of a WM_SYSCOMMAND code are for the system's own use and have to be masked
  // off before comparing.
  if ((command & 0xFFF0) == SC_KEYMENU) {
    KeyMenu(root, static_cast<WCHAR>(lParam));
    return;
  }
  HMENU bar = GetMenu(root);
  if (!IsMenu(bar)) return;
  LayoutForWindow(root, bar);
  RECT w;
  GetWindowRect(root, &w);
  // For the mouse, lParam carries a screen point. It is made relative to the window because
  // LayoutForWindow has just placed the items that way. The signed macros matter on monitors left
  // of or above the primary one, where coordinates are negative.
  POINT p{GET_X_LPARAM(lParam) - w.left, GET_Y_LPARAM(lParam) - w.top};
  int index = ItemAt(bar, p);
  if (index >= 0) TrackBar(root, bar, index, true, false);
}

void NoteInputTaken(const MSG &msg) {
  UINT m = msg.message;
  bool keyDown = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  bool buttonDown = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_NCLBUTTONDOWN ||
                    m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN;
  if (keyDown && msg.wParam == VK_MENU) {
    // Bit 30 is set when the key was already down, so auto-repeat does not set the flag again.
    // After Alt, F, and more repeats of Alt, the flag stays cleared by the F.
    if (!(msg.lParam & (1 << 30))) altAlone = true;
  } else if (keyDown || buttonDown) {
    altAlone = false;
  }
}

// Reading also resets the flag, so one press of Alt can enter the bar only once.
bool AltReleasedAlone() {
  bool alone = altAlone;
  altAlone = false;
  return alone;
}

void WindowGone(HWND window, HMENU bar) {
  DropSystemMenu(window);
  if (bar && IsMenu(bar)) DestroyMenu(bar);
}

}  // namespace qv::user::menu

using namespace qv::user;

BOOL TrackPopupMenuEx(HMENU handle, UINT flags, int x, int y, HWND window, LPTPMPARAMS params) {
  if (!IsMenu(handle)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (menu::Current() && !(flags & TPM_RECURSE)) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  if (params && params->cbSize != sizeof(TPMPARAMS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    menu::Tracker t;
    t.owner = window;
    t.flags = flags;
    t.notify = !(flags & TPM_NONOTIFY);
    {
      Guard g(Lock());
      menu::Menu *m = menu::Get(handle);
      t.system = m && m->systemMenu;
    }
    menu::Begin(t, handle);
    if (t.notify) SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(handle), MAKELPARAM(0, t.system ? 1 : 0));
    // WM_INITMENU and WM_INITMENUPOPUP let the owner fill in the popup, or even destroy the menu
    // or the window. Size and place are worked out only after both have returned and both handles
    // still hold.
    if (!IsMenu(handle) || !IsWindow(window)) return FALSE;
    SIZE size = menu::LayoutPopup(handle, window);
    POINT at = menu::PlacePopup(size, {x, y}, flags, params ? &params->rcExclude : nullptr);
    HWND popup = menu::ShowPopupWindow(handle, window, at, size);
    if (!popup) return FALSE;
    t.levels.push_back(menu::Level{handle, popup, -1});
    UINT command = menu::RunLoop(t);
    menu::Deliver(t);
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
    return TRUE;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int, HWND window, const RECT *) {
  return TrackPopupMenuEx(handle, flags, x, y, window, nullptr);
}

BOOL GetMenuItemRect(HWND window, HMENU handle, UINT item, LPRECT rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A bar is placed afresh, as its window would draw it now.
  if (window && GetMenu(window) == handle) menu::LayoutForWindow(window, handle);
  RECT r;
  if (!menu::ItemRect(handle, static_cast<int>(item), r)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // A bar's items are placed in its window, a popup's in its popup window.
  HWND origin = window && GetMenu(window) == handle ? window : nullptr;
  // If the menu is not the window's bar, the running loops are searched from the innermost
  // outwards for a level showing it. A menu that is neither has no place on the screen, and the
  // call returns FALSE.
  for (menu::Tracker *t = menu::Current(); t && !origin; t = t->outer)
    for (const menu::Level &l : t->levels)
      if (l.menu == handle) origin = l.window ? l.window : t->owner;
  if (!origin) return FALSE;
  RECT w;
  GetWindowRect(origin, &w);
  OffsetRect(&r, w.left, w.top);
  *rect = r;
  return TRUE;
}

int MenuItemFromPoint(HWND window, HMENU handle, POINT screenPoint) {
  int count = GetMenuItemCount(handle);
  // An invalid menu gives a count of -1, so the loop does not run and the result is -1. PtInRect
  // leaves out the right and bottom edges, so a point on the border of two adjoining items belongs
  // to just one.
  for (int i = 0; i < count; ++i) {
    RECT r;
    if (GetMenuItemRect(window, handle, static_cast<UINT>(i), &r) && PtInRect(&r, screenPoint)) return i;
  }
  return -1;
}
