// Menu objects as the window system keeps them: items, menu data, the handle table,
// item lookup, and the pieces the bar, the popups and the menu loop share.
#pragma once
#include <string>
#include <vector>

#include "user/core/state.h"
#include <win32/menu.h>

namespace qv::user::menu {

struct Item {
  UINT type = MFT_STRING;  // MFT_* (MFT_BITMAP: `bitmap` is the item's content)
  UINT state = 0;          // MFS_*
  UINT id = 0;
  HMENU submenu = nullptr;
  HBITMAP checked = nullptr, unchecked = nullptr;
  HBITMAP bitmap = nullptr;  // MFT_BITMAP content or the MIIM_BITMAP image beside the text
  ULONG_PTR data = 0;
  std::u16string text;
  bool hasText = false;
  int shortcutX = 0;  // where a popup item's shortcut text starts
  RECT rect{};  // placed by the layout: bar items in window coordinates, popup items in client ones
};

struct Menu {
  HMENU handle = nullptr;
  bool popup = false;  // CreatePopupMenu (or a template's submenu)
  std::vector<Item> items;
  DWORD style = 0;  // MNS_*
  UINT cyMax = 0;
  HBRUSH background = nullptr;
  DWORD helpId = 0;
  ULONG_PTR menuData = 0;
  bool systemMenu = false;
  SIZE size{};  // the popup's measured size, window included
};

// ---- the handle table (window-system lock held by the caller) ----------------------------------
HMENU NewMenu(bool popup);
Menu *Get(HMENU menu);
// As Get, setting ERROR_INVALID_MENU_HANDLE when there is none.
Menu *GetChecked(HMENU menu);
// Destroys the menu and its submenus (lock held).
void Destroy(HMENU menu);

// ---- finding items (lock held) -------------------------------------------------------------------
struct Found {
  Menu *menu = nullptr;
  int index = -1;
  Item *item() const { return menu ? &menu->items[static_cast<size_t>(index)] : nullptr; }
};
// MF_BYPOSITION: the item at `item` in `menu`; else the item with that command, searched in
// submenus first, depth first.
Found Find(HMENU menu, UINT item, UINT flags);

// ---- conversions ---------------------------------------------------------------------------------
// MF_* flags of AppendMenu/InsertMenu/ModifyMenu to an item's type and state.
UINT TypeFromFlags(UINT flags);
UINT StateFromFlags(UINT flags);
// What GetMenuState reports: type and state in MF_* terms.
UINT FlagsOf(const Item &item);

// ---- the system menu ----------------------------------------------------------------------------------
// The system menu a window would show (its copy if it has one, else the default); null for
// windows without WS_SYSMENU.
HMENU SystemMenuFor(HWND window);
// The window is going: its copy of the system menu goes too.
void DropSystemMenu(HWND window);

}  // namespace qv::user::menu
