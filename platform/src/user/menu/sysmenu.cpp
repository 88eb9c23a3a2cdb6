// The system menu: one shared default, and a window's own copy once it asks for it.
#include <unordered_map>

#include "user/menu/menu.h"
#include <win32/error.h>

namespace qv::user::menu {
namespace {

// Supplies the menu a window shows as its system menu. Windows share one default until
// GetSystemMenu is called without revert, which makes a private copy and records it in this map
// under the window's handle. SystemMenuFor picks the copy or the default and refreshes its command
// states from the window's style. DropSystemMenu removes the copy, after which the window falls
// back to the default. Access to the map needs the window-system lock.
std::unordered_map<HWND, HMENU> &Copies() {
  static auto *copies = new std::unordered_map<HWND, HMENU>;
  return *copies;
}

void Fill(HMENU m) {
  AppendMenuW(m, MF_STRING, SC_RESTORE, u"&Restore");
  AppendMenuW(m, MF_STRING, SC_MOVE, u"&Move");
  AppendMenuW(m, MF_STRING, SC_SIZE, u"&Size");
  AppendMenuW(m, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
  AppendMenuW(m, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
  // FALSE means SC_CLOSE is looked up as a command, not as a position.
  SetMenuDefaultItem(m, SC_CLOSE, FALSE);
}

HMENU Make() {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  Fill(m);
  Guard g(Lock());
  // Looked up again under the lock, since filling the menu happened without holding it.
  if (Menu *menu = Get(m)) menu->systemMenu = true;
  return m;
}

HMENU Default() {
  // Built on first use and then shared, so states set for one window are still there when the next
  // one asks.
  static HMENU shared = Make();
  return shared;
}

}  // namespace

HMENU SystemMenuFor(HWND window) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  if (!(style & WS_SYSMENU)) return nullptr;
  HMENU m;
  {
    Guard g(Lock());
    auto it = Copies().find(window);
    m = it != Copies().end() ? it->second : nullptr;
  }
  if (!m) m = Default();
  // What the window can do right now decides which commands are available.
  bool max = style & WS_MAXIMIZE, min = style & WS_MINIMIZE, sizing = style & WS_THICKFRAME;
  // The states are set on each call because the default menu may still carry another window's. For
  // a maximized window Restore is enabled, while Move, Size and Maximize are grayed.
  EnableMenuItem(m, SC_RESTORE, (max || min) ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(m, SC_MOVE, max ? MF_GRAYED : MF_ENABLED);
  EnableMenuItem(m, SC_SIZE, (sizing && !max && !min) ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(m, SC_MINIMIZE, ((style & WS_MINIMIZEBOX) && !min) ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(m, SC_MAXIMIZE, ((style & WS_MAXIMIZEBOX) && !max) ? MF_ENABLED : MF_GRAYED);
  return m;
}

void DropSystemMenu(HWND window) {
  Guard g(Lock());
  auto it = Copies().find(window);
  if (it == Copies().end()) return;
  // Destroy works on the menu table, not on this map, so the iterator is still good for the erase.
  Destroy(it->second);
  Copies().erase(it);
}

}  // namespace qv::user::menu

using namespace qv::user;

HMENU GetSystemMenu(HWND window, BOOL revert) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Reverting discards the copy and returns null, even if there was none.
  if (revert) {
    menu::DropSystemMenu(window);
    return nullptr;
  }
  {
    Guard g(Lock());
    auto it = menu::Copies().find(window);
    if (it != menu::Copies().end()) return it->second;
  }
  // Made after the lock is released; it is taken again to record the copy.
  HMENU copy = menu::Make();
  if (!copy) return nullptr;
  Guard g(Lock());
  menu::Copies()[window] = copy;
  return copy;
}
