// Menu handles: the table, creation and destruction, item lookup, menu information.
#include <memory>
#include <unordered_map>

#include "user/menu/menu.h"
#include <win32/error.h>

namespace qv::user::menu {
namespace {

// Keeps the process's menus in one table that owns them and maps handle values to Menu objects.
// Menus refer to their submenus by handle, so following a link means another lookup, and a stale
// link simply finds nothing. The functions in the menu namespace don't lock: the exported calls
// below take the window-system lock first, then resolve the handle and work on the raw pointer
// while still holding it. Recursion through submenus is what searching, destroying and applying
// menu information have in common.
struct Table {
  // Adding menus doesn't move the existing Menu objects, so a pointer from Get holds until that
  // menu is destroyed.
  std::unordered_map<uintptr_t, std::unique_ptr<Menu>> menus;
  // Odd values, so a menu handle is never a window handle (those are even).
  uintptr_t next = 0x1000001;
};

Table &Menus() {
  static auto *table = new Table;  // menus may be touched during static destruction
  return *table;
}

Found FindByCommand(Menu *m, UINT id, int depth) {
  // The depth limit ends the search if menus link back to each other. A submenu handle that no
  // longer resolves arrives here as null.
  if (!m || depth > 32) return {};
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item &it = m->items[i];
    if (it.submenu) {
      // The submenu is searched before the item's own id is compared: if a popup item and one of
      // its children both have id 7, the child is found.
      Found inner = FindByCommand(Get(it.submenu), id, depth + 1);
      if (inner.menu) return inner;
    }
    if (it.id == id) return {m, static_cast<int>(i)};
  }
  return {};
}

}  // namespace

HMENU NewMenu(bool popup) {
  auto &t = Menus();
  // Steps of 2 from an odd start keep the values odd. After 0x3FFFFFF numbering starts again at
  // 0x1000001, and the probing loop then passes over values still in use.
  uintptr_t value = t.next;
  while (t.menus.count(value)) value += 2;
  t.next = value + 2 > 0x3FFFFFF ? 0x1000001 : value + 2;
  auto m = std::make_unique<Menu>();
  m->handle = reinterpret_cast<HMENU>(value);
  m->popup = popup;
  // Read before the move below, which leaves m empty.
  HMENU h = m->handle;
  t.menus.emplace(value, std::move(m));
  return h;
}

// Lock held by the caller, who must not keep the pointer after releasing it: another thread could
// then destroy the menu.
Menu *Get(HMENU menu) {
  if (!menu) return nullptr;
  auto &t = Menus();
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(menu));
  return it == t.menus.end() ? nullptr : it->second.get();
}

Menu *GetChecked(HMENU menu) {
  Menu *m = Get(menu);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

void Destroy(HMENU menu) {
  auto &t = Menus();
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(menu));
  if (it == t.menus.end()) return;
  // The menu leaves the table before its submenus are visited, so a menu reached again through a
  // cycle or a second link is no longer found and the recursion ends. `gone` keeps the item list
  // alive for the loop.
  std::unique_ptr<Menu> gone = std::move(it->second);
  t.menus.erase(it);
  for (const Item &item : gone->items)
    if (item.submenu) Destroy(item.submenu);
}

Found Find(HMENU menu, UINT item, UINT flags) {
  Menu *m = Get(menu);
  if (!m) return {};
  if (flags & MF_BYPOSITION) {
    // The unsigned comparison also rejects -1 passed as a position. Find sets no error itself;
    // that is left to its callers.
    if (item >= m->items.size()) return {};
    return {m, static_cast<int>(item)};
  }
  return FindByCommand(m, item, 0);
}

// MF_* and MFT_* share their bit values, so masking is the whole conversion. MF_POPUP is dropped
// because an item shows it has a popup by its submenu handle.
UINT TypeFromFlags(UINT flags) {
  return flags & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
}

UINT StateFromFlags(UINT flags) { return flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT); }

UINT FlagsOf(const Item &item) {
  UINT f = (item.type & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR | MFT_MENUBARBREAK | MFT_MENUBREAK |
                         MFT_RIGHTJUSTIFY | MFT_RADIOCHECK)) |
           (item.state & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT));
  // Derived from the submenu handle, as MF_POPUP isn't kept in the item's type.
  if (item.submenu) f |= MF_POPUP;
  return f;
}

}  // namespace qv::user::menu

using namespace qv::user;

namespace {

// The exported creators are C functions, so running out of memory is turned into a null handle and
// an error code here instead of an exception reaching the caller.
HMENU Create(bool popup) {
  try {
    Guard g(Lock());
    return menu::NewMenu(popup);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// Menu information of one menu; MIM_APPLYTOSUBMENUS repeats it down the tree.
void ApplyInfo(HMENU handle, const MENUINFO &info, int depth) {
  menu::Menu *m = menu::Get(handle);
  // The depth limit stops the walk when submenus form a cycle; links to destroyed menus are
  // skipped.
  if (!m || depth > 32) return;
  if (info.fMask & MIM_STYLE) m->style = info.dwStyle;
  if (info.fMask & MIM_MAXHEIGHT) m->cyMax = info.cyMax;
  if (info.fMask & MIM_BACKGROUND) m->background = info.hbrBack;
  if (info.fMask & MIM_HELPID) m->helpId = info.dwContextHelpID;
  if (info.fMask & MIM_MENUDATA) m->menuData = info.dwMenuData;
  if (!(info.fMask & MIM_APPLYTOSUBMENUS)) return;
  for (const menu::Item &item : m->items)
    if (item.submenu) ApplyInfo(item.submenu, info, depth + 1);
}

}  // namespace

HMENU CreateMenu(void) { return Create(false); }
HMENU CreatePopupMenu(void) { return Create(true); }

BOOL DestroyMenu(HMENU handle) {
  Guard g(Lock());
  // An unknown or already destroyed handle fails here, with the error set by GetChecked.
  if (!menu::GetChecked(handle)) return FALSE;
  menu::Destroy(handle);
  return TRUE;
}

BOOL IsMenu(HMENU handle) {
  Guard g(Lock());
  return menu::Get(handle) ? TRUE : FALSE;
}

BOOL SetMenuInfo(HMENU handle, LPCMENUINFO info) {
  if (!info || info->cbSize != sizeof(MENUINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g(Lock());
  if (!menu::GetChecked(handle)) return FALSE;
  ApplyInfo(handle, *info, 0);
  return TRUE;
}

BOOL GetMenuInfo(HMENU handle, LPMENUINFO info) {
  if (!info || info->cbSize != sizeof(MENUINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g(Lock());
  menu::Menu *m = menu::GetChecked(handle);
  if (!m) return FALSE;
  // fMask is input: it selects the fields to fill, and the others keep what the caller had in
  // them.
  if (info->fMask & MIM_STYLE) info->dwStyle = m->style;
  if (info->fMask & MIM_MAXHEIGHT) info->cyMax = m->cyMax;
  if (info->fMask & MIM_BACKGROUND) info->hbrBack = m->background;
  if (info->fMask & MIM_HELPID) info->dwContextHelpID = m->helpId;
  if (info->fMask & MIM_MENUDATA) info->dwMenuData = m->menuData;
  return TRUE;
}
