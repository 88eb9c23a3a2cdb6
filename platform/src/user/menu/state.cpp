// Item states: enabling, check marks and radio groups, the default item, highlighting.
#include "user/menu/menu.h"
#include <win32/error.h>
#include <win32/sysmetrics.h>

using namespace qv::user;

namespace {

// Reads and changes the state bits of menu items. Simple changes go through ChangeState, which
// finds the item, swaps the masked bits under the lock and hands back the old ones, with kNotFound
// as the failure value. Radio groups and the default item involve several items, so those
// functions hold the lock across their whole loop.
constexpr UINT kNotFound = static_cast<UINT>(-1);

// Sets the bits of `mask` in the item's state to `bits`; returns the old bits or -1.
UINT ChangeState(HMENU handle, UINT item, UINT flags, UINT mask, UINT bits) {
  Guard g(Lock());
  menu::Found f = menu::Find(handle, item, flags);
  if (!f.menu) return kNotFound;
  // The reference points into the menu's item list and is valid just while the lock is held.
  UINT &state = f.item()->state;
  UINT old = state & mask;
  // Bits outside the mask survive: graying a checked item leaves its check mark in place.
  state = (state & ~mask) | (bits & mask);
  return old;
}

// The default item of a menu, looking into the default item's submenu with GMDI_GOINTOPOPUPS.
UINT DefaultOf(menu::Menu *m, bool byPosition, UINT flags, int depth) {
  if (!m || depth > 32) return kNotFound;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const menu::Item &item = m->items[i];
    if (!(item.state & MFS_DEFAULT)) continue;
    // A grayed default item ends the search with no result, unless the caller accepts disabled
    // items.
    if ((item.state & MFS_GRAYED) && !(flags & GMDI_USEDISABLED)) return kNotFound;
    if (item.submenu && (flags & GMDI_GOINTOPOPUPS)) {
      UINT inner = DefaultOf(menu::Get(item.submenu), byPosition, flags, depth + 1);
      // If the submenu has no usable default, the popup item itself is the answer. A position
      // found inside a submenu counts within that submenu.
      if (inner != kNotFound) return inner;
    }
    return byPosition ? static_cast<UINT>(i) : item.id;
  }
  return kNotFound;
}

}  // namespace

BOOL EnableMenuItem(HMENU handle, UINT item, UINT enable) {
  // `enable` serves twice: MF_BYPOSITION in it steers the lookup, and its gray and disabled bits
  // become the new state. MF_ENABLED is 0, so it clears both.
  UINT old = ChangeState(handle, item, enable, MF_GRAYED | MF_DISABLED, enable);
  return static_cast<BOOL>(old);
}

DWORD CheckMenuItem(HMENU handle, UINT item, UINT check) {
  return ChangeState(handle, item, check, MF_CHECKED, check);
}

BOOL CheckMenuRadioItem(HMENU handle, UINT first, UINT last, UINT check, UINT flags) {
  Guard g(Lock());
  bool byPosition = flags & MF_BYPOSITION;
  // By command, the search yields the menu that holds `check`, possibly a submenu, and the group
  // is then handled in that menu alone. By position, it just confirms that `first` exists.
  menu::Found at = menu::Find(handle, byPosition ? first : check, flags);
  if (!at.menu || first > last || check < first || check > last) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  bool found = false;
  for (size_t i = 0; i < at.menu->items.size(); ++i) {
    menu::Item &item = at.menu->items[i];
    UINT key = byPosition ? static_cast<UINT>(i) : item.id;
    // Separators in the range are left alone, and so are popup items when matching by command.
    if (key < first || key > last || (item.type & MFT_SEPARATOR) || (!byPosition && item.submenu)) continue;
    // With positions 2 to 4 and check 3, item 3 gets the radio mark while 2 and 4 lose their
    // check. Unchecked members keep their MFT_RADIOCHECK type.
    if (key == check) {
      item.state |= MFS_CHECKED;
      item.type |= MFT_RADIOCHECK;
      found = true;
    } else {
      item.state &= ~static_cast<UINT>(MFS_CHECKED);
    }
  }
  return found ? TRUE : FALSE;
}

BOOL SetMenuDefaultItem(HMENU handle, UINT item, UINT byPosition) {
  Guard g(Lock());
  menu::Menu *m = menu::GetChecked(handle);
  if (!m) return FALSE;
  // An `item` of -1 skips the search, and target -1 matches no index, so the second loop clears
  // the default. Submenus are not searched.
  int target = -1;
  for (size_t i = 0; i < m->items.size() && item != kNotFound; ++i)
    if (byPosition ? i == item : m->items[i].id == item) target = static_cast<int>(i);
  // Checked before anything is changed, so a failed call keeps the previous default.
  if (item != kNotFound && target < 0) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    UINT &state = m->items[i].state;
    state = static_cast<int>(i) == target ? (state | MFS_DEFAULT) : (state & ~static_cast<UINT>(MFS_DEFAULT));
  }
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU handle, UINT byPosition, UINT flags) {
  Guard g(Lock());
  menu::Menu *m = menu::GetChecked(handle);
  return m ? DefaultOf(m, byPosition, flags, 0) : kNotFound;
}

BOOL HiliteMenuItem(HWND window, HMENU handle, UINT item, UINT hilite) {
  if (ChangeState(handle, item, hilite, MF_HILITE, hilite) == kNotFound) return FALSE;
  // The state change needs a redraw here just when the menu is the window's bar. ChangeState has
  // already released the lock.
  if (GetMenu(window) == handle) DrawMenuBar(window);
  return TRUE;
}

BOOL SetMenuItemBitmaps(HMENU handle, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  Guard g(Lock());
  menu::Found f = menu::Find(handle, item, flags);
  if (!f.menu) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // The handles are stored as given, without copying the bitmaps.
  f.item()->checked = checked;
  f.item()->unchecked = unchecked;
  return TRUE;
}

LONG GetMenuCheckMarkDimensions(void) {
  // Width in the low word, height in the high word: 15 by 15 gives 0x000F000F.
  return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
}
