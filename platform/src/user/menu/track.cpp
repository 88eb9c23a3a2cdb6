// The modal menu loop: selection and submenus, the closing notifications, and the loop
// that takes the thread's messages while a menu is open.
#include "user/menu/track.h"

#include "user/menu/input.h"
#include "user/menu/view.h"
#include <win32/userinput.h>

namespace qv::user::menu {
namespace {

thread_local Tracker *current = nullptr;

void Notify(const Tracker &t, UINT message, WPARAM wParam, LPARAM lParam) {
  if (t.notify) SendMessageW(t.owner, message, wParam, lParam);
}

// The item of a level as it is now (a copy: the menu may change while messages run).
bool ItemOf(HMENU handle, int index, Item &out) {
  Guard g(Lock());
  Menu *m = Get(handle);
  if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return false;
  out = m->items[static_cast<size_t>(index)];
  return true;
}

void SetHilite(HMENU handle, int index, bool on) {
  Guard g(Lock());
  Menu *m = Get(handle);
  if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return;
  UINT &state = m->items[static_cast<size_t>(index)].state;
  state = on ? (state | MFS_HILITE) : (state & ~static_cast<UINT>(MFS_HILITE));
}

void Redraw(const Tracker &t, const Level &level) {
  if (level.window)
    RedrawWindow(level.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  else
    RedrawWindow(t.owner, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOCHILDREN);
}

}  // namespace

void CloseLevels(Tracker &t, size_t from) {
  while (t.levels.size() > from) {
    Level level = t.levels.back();
    t.levels.pop_back();
    SetHilite(level.menu, level.selected, false);
    if (level.window) DestroyWindow(level.window);
    Notify(t, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(level.menu), MAKELPARAM(0, t.system ? MF_SYSMENU : 0));
  }
  if (!t.levels.empty()) Redraw(t, t.levels.back());
}

namespace {

// Where a submenu opens: below a bar item, beside a popup item.
POINT SubmenuPlace(const Tracker &t, const Level &parent, int index, SIZE size) {
  RECT item{};
  ItemRect(parent.menu, index, item);
  RECT origin;
  GetWindowRect(parent.window ? parent.window : t.owner, &origin);
  OffsetRect(&item, origin.left, origin.top);
  if (!parent.window) return PlacePopup(size, {item.left, item.bottom}, TPM_VERTICAL, &item);
  RECT beside{item.left, item.top, origin.right - kPopupFrame, item.bottom};
  return PlacePopup(size, {origin.right - kPopupFrame, item.top - kPopupFrame}, TPM_HORIZONTAL, &beside);
}

}  // namespace

Tracker *Current() { return current; }

int NextSelectable(HMENU handle, int from, int step) {
  Guard g(Lock());
  Menu *m = Get(handle);
  if (!m || m->items.empty()) return -1;
  int n = static_cast<int>(m->items.size());
  int at = from < 0 ? (step > 0 ? -1 : n) : from;
  for (int tries = 0; tries < n; ++tries) {
    at = ((at + step) % n + n) % n;
    if (!(m->items[static_cast<size_t>(at)].type & MFT_SEPARATOR)) return at;
  }
  return -1;
}

void Select(Tracker &t, size_t levelIndex, int index, bool mouse) {
  if (levelIndex >= t.levels.size()) return;
  Level &level = t.levels[levelIndex];
  Item item;
  if (index >= 0 && (!ItemOf(level.menu, index, item) || (item.type & MFT_SEPARATOR))) index = -1;
  if (level.selected == index) return;
  SetHilite(level.menu, level.selected, false);
  level.selected = index;
  SetHilite(level.menu, index, true);
  Redraw(t, level);
  if (index < 0) return;
  UINT flags = FlagsOf(item) | MF_HILITE | (mouse ? MF_MOUSESELECT : 0) | (t.system ? MF_SYSMENU : 0);
  UINT which = item.submenu ? static_cast<UINT>(index) : item.id;
  Notify(t, WM_MENUSELECT, MAKEWPARAM(which, flags), reinterpret_cast<LPARAM>(level.menu));
}

bool OpenSubmenu(Tracker &t, size_t levelIndex, bool selectFirst) {
  if (levelIndex >= t.levels.size()) return false;
  Level parent = t.levels[levelIndex];
  Item item;
  if (!ItemOf(parent.menu, parent.selected, item) || !item.submenu || (item.state & MFS_GRAYED)) return false;
  CloseLevels(t, levelIndex + 1);
  Notify(t, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.submenu), MAKELPARAM(parent.selected, t.system ? 1 : 0));
  if (!IsMenu(item.submenu) || t.done) return false;
  SIZE size = LayoutPopup(item.submenu, t.owner);
  POINT at = SubmenuPlace(t, parent, parent.selected, size);
  t.levels.push_back(Level{item.submenu, nullptr, -1});
  HWND window = ShowPopupWindow(item.submenu, t.owner, at, size);
  t.levels.back().window = window;
  if (!parent.window) Redraw(t, t.levels[levelIndex]);  // the bar item looks pressed now
  if (selectFirst) Select(t, t.levels.size() - 1, NextSelectable(item.submenu, -1, 1), false);
  return window != nullptr;
}

namespace {

// A popup window that was hidden or destroyed from outside (an owner closing the menu by
// force) ends the loop: the user can no longer see or use it.
bool PopupLost(const Tracker &t) {
  for (const Level &level : t.levels)
    if (level.window && (!IsWindow(level.window) || !IsWindowVisible(level.window))) return true;
  return false;
}

}  // namespace

UINT RunLoop(Tracker &t) {
  t.outer = current;
  current = &t;
  HWND oldCapture = GetCapture();
  SetCapture(t.owner);
  bool idle = false;
  while (!t.done && IsWindow(t.owner) && !PopupLost(t)) {
    MSG msg;
    BOOL got = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    if (PopupLost(t)) {
      // What ended the popup may have run inside the fetch (a hook): the message goes on.
      if (got && msg.message != WM_QUIT) DispatchMessageW(&msg);
      else if (got) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!got) {
      if (idle) {
        WaitMessage();
        idle = false;
        continue;
      }
      // Tests and applications can act while the menu waits (WM_ENTERIDLE with MSGF_MENU).
      HWND deepest = t.levels.empty() ? nullptr : t.levels.back().window;
      SendMessageW(t.owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(deepest));
      idle = true;
      continue;
    }
    idle = false;
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (CallMsgFilterW(&msg, MSGF_MENU)) continue;
    if (!HandleInput(t, msg)) DispatchMessageW(&msg);
  }
  t.done = true;
  CloseLevels(t, t.bar ? 1 : 0);
  if (t.bar && !t.levels.empty()) {
    Level &bar = t.levels[0];
    SetHilite(bar.menu, bar.selected, false);
    bar.selected = -1;
    t.keyboard = false;
    Redraw(t, bar);
  }
  current = t.outer;
  if (GetCapture() == t.owner) ReleaseCapture();
  if (oldCapture && IsWindow(oldCapture)) SetCapture(oldCapture);
  Notify(t, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  Notify(t, WM_EXITMENULOOP, t.bar ? FALSE : TRUE, 0);
  return t.chosen ? t.command : 0;
}

}  // namespace qv::user::menu

using namespace qv::user;

BOOL EndMenu(void) {
  for (menu::Tracker *t = menu::Current(); t; t = t->outer) t->done = true;
  return TRUE;
}
