// Building menus: adding, changing and removing items, MENUITEMINFOW in and out, item queries.
#include <algorithm>
#include <cstring>

#include "user/menu/menu.h"
#include <win32/error.h>

using namespace qv::user;
using menu::Item;

namespace {

// The size MENUITEMINFOW had before hbmpItem; callers built for it are still served.
constexpr UINT kOldInfoSize = offsetof(MENUITEMINFOW, hbmpItem);

// Sets the error and yields false, so that a check can fail with a single return statement.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// An item as AppendMenu/InsertMenu/ModifyMenu describe it.
bool ItemFromFlags(UINT flags, UINT_PTR newItem, LPCWSTR text, Item &out) {
  out.type = menu::TypeFromFlags(flags);
  out.state = menu::StateFromFlags(flags);
  out.id = static_cast<UINT>(newItem);
  // With MF_POPUP the new item's value is a submenu handle, not a command id. The handle must name
  // a live menu, which is then marked as a popup. An invalid one fails before any item is inserted
  // or replaced.
  if (flags & MF_POPUP) {
    auto sub = reinterpret_cast<HMENU>(newItem);
    menu::Menu *m = menu::Get(sub);
    if (!m) return Fail(ERROR_INVALID_MENU_HANDLE);
    m->popup = true;
    out.submenu = sub;
  }
  // The text argument changes its meaning with the flags: a bitmap handle, the owner's item data,
  // or a real string. Only in the last case may it be read as characters.
  if (flags & MF_BITMAP)
    out.bitmap = reinterpret_cast<HBITMAP>(const_cast<LPWSTR>(text));
  else if (flags & MF_OWNERDRAW)
    out.data = reinterpret_cast<ULONG_PTR>(text);
  else if (!(flags & MF_SEPARATOR) && text) {
    out.text = text;
    out.hasText = true;
  }
  return true;
}

// Where an insertion by `position` goes: the menu and the index to insert before.
menu::Found InsertionPoint(HMENU handle, UINT position, bool byPosition) {
  menu::Menu *m = menu::Get(handle);
  if (!m) return {};
  // A position of -1 or past the end means appending: position 9 in a menu of 3 items gives index
  // 3. By command, the new item goes before the one with that id, and an unknown id gives an empty
  // result.
  if (byPosition || position == static_cast<UINT>(-1)) {
    size_t at = std::min<size_t>(position, m->items.size());
    return {m, static_cast<int>(at)};
  }
  return menu::Find(handle, position, MF_BYCOMMAND);
}

bool Insert(HMENU handle, UINT position, bool byPosition, Item item) {
  if (!menu::GetChecked(handle)) return false;
  menu::Found at = InsertionPoint(handle, position, byPosition);
  if (!at.menu) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  // Inserts into the menu that the lookup returned, because the index belongs to that one and not
  // necessarily to the handle passed in.
  at.menu->items.insert(at.menu->items.begin() + at.index, std::move(item));
  return true;
}

bool ValidInfo(LPCMENUITEMINFOW info) {
  // Two structure sizes are accepted, and the size later decides whether hbmpItem may be touched.
  // Any other size fails before further fields are read.
  if (!info || (info->cbSize != sizeof(MENUITEMINFOW) && info->cbSize != kOldInfoSize)) return false;
  // MIIM_TYPE describes type and content at once; it does not mix with the newer masks.
  return !((info->fMask & MIIM_TYPE) && (info->fMask & (MIIM_FTYPE | MIIM_STRING | MIIM_BITMAP)));
}

// Changes only the fields named in the mask and leaves the others alone, so it serves both for new
// items and for updates.
bool ApplyInfo(Item &item, const MENUITEMINFOW &info) {
  UINT mask = info.fMask;
  // The submenu is checked before the item is changed, so a bad handle leaves the item as it was.
  // A null handle is allowed and detaches the submenu further down.
  if ((mask & MIIM_SUBMENU) && info.hSubMenu) {
    menu::Menu *sub = menu::Get(info.hSubMenu);
    if (!sub) return Fail(ERROR_INVALID_MENU_HANDLE);
    sub->popup = true;
  }
  // MIIM_TYPE replaces type and content together, so the old text is dropped first. An item that
  // turns from a string into a separator keeps no text behind.
  if (mask & MIIM_TYPE) {
    item.type = info.fType;
    item.hasText = false;
    item.text.clear();
    if (info.fType & MFT_BITMAP) {
      item.bitmap = reinterpret_cast<HBITMAP>(info.dwTypeData);
    } else if (!(info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW)) && info.dwTypeData) {
      item.text = info.dwTypeData;
      item.hasText = true;
    }
  }
  // The newer masks split this up: MIIM_FTYPE sets the type without touching the text, and
  // MIIM_STRING sets the text without touching the type.
  if (mask & MIIM_FTYPE) item.type = info.fType;
  if (mask & MIIM_STRING) {
    item.hasText = info.dwTypeData != nullptr;
    item.text = info.dwTypeData ? info.dwTypeData : u"";
  }
  // A caller using the older, shorter structure has no hbmpItem field, so reading it would go past
  // the end of the caller's memory.
  if ((mask & MIIM_BITMAP) && info.cbSize == sizeof(MENUITEMINFOW)) item.bitmap = info.hbmpItem;
  if (mask & MIIM_STATE) item.state = info.fState;
  if (mask & MIIM_ID) item.id = info.wID;
  if (mask & MIIM_SUBMENU) item.submenu = info.hSubMenu;
  if (mask & MIIM_CHECKMARKS) {
    item.checked = info.hbmpChecked;
    item.unchecked = info.hbmpUnchecked;
  }
  if (mask & MIIM_DATA) item.data = info.dwItemData;
  return true;
}

// The string rules of GetMenuItemInfoW: a null buffer asks for the length; otherwise at
// most cch - 1 characters and a terminator, and cch tells how many were copied.
void CopyText(const Item &item, MENUITEMINFOW &info) {
  UINT length = static_cast<UINT>(item.text.size());
  // A zero cch is treated like a null buffer. This also keeps the subtraction below from wrapping
  // around to a huge count.
  if (!info.dwTypeData || !info.cch) {
    info.cch = length;
    return;
  }
  // One place is kept for the terminator. For "Open" and a cch of 3, n is 2: the buffer receives
  // "Op" and a zero, and cch comes back as 2.
  UINT n = std::min(length, info.cch - 1);
  std::memcpy(info.dwTypeData, item.text.data(), n * sizeof(WCHAR));
  info.dwTypeData[n] = 0;
  info.cch = n;
}

void FillInfo(const Item &item, MENUITEMINFOW &info) {
  UINT mask = info.fMask;
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) info.fType = item.type;
  if (mask & MIIM_TYPE) {
    // For a bitmap item dwTypeData comes back as the handle itself, and nothing is written to the
    // buffer it pointed to. Separators and owner-drawn items have no string, so their length is
    // reported as 0.
    if (item.type & MFT_BITMAP)
      info.dwTypeData = reinterpret_cast<LPWSTR>(item.bitmap);
    else if (!(item.type & (MFT_SEPARATOR | MFT_OWNERDRAW)))
      CopyText(item, info);
    else
      info.cch = 0;
  }
  if (mask & MIIM_STRING) CopyText(item, info);
  if ((mask & MIIM_BITMAP) && info.cbSize == sizeof(MENUITEMINFOW)) info.hbmpItem = item.bitmap;
  if (mask & MIIM_STATE) info.fState = item.state;
  if (mask & MIIM_ID) info.wID = item.id;
  if (mask & MIIM_SUBMENU) info.hSubMenu = item.submenu;
  if (mask & MIIM_CHECKMARKS) {
    info.hbmpChecked = item.checked;
    info.hbmpUnchecked = item.unchecked;
  }
  if (mask & MIIM_DATA) info.dwItemData = item.data;
}

bool Take(HMENU handle, UINT position, UINT flags, bool destroy) {
  if (!menu::GetChecked(handle)) return false;
  menu::Found f = menu::Find(handle, position, flags);
  if (!f.menu) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  // The submenu handle has to be read before the erase, which destroys the item holding it. The
  // submenu itself is destroyed only after the item is gone, so no item in the list points to a
  // dead menu meanwhile.
  HMENU sub = f.item()->submenu;
  f.menu->items.erase(f.menu->items.begin() + f.index);
  if (destroy && sub) menu::Destroy(sub);
  return true;
}

// Runs a menu change under the lock and turns its bool into a BOOL. The guard lives inside the try
// block, so the lock is already released when running out of memory is reported, and the exception
// does not reach the API's caller.
template <typename F>
BOOL Guarded(F body) {
  try {
    Guard g(Lock());
    return body() ? TRUE : FALSE;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

}  // namespace

// Appending is an insertion at position -1, which InsertionPoint cuts down to the end of the list.
// MF_BYPOSITION is added so that the value is not looked up as a command id.
BOOL AppendMenuW(HMENU handle, UINT flags, UINT_PTR newItem, LPCWSTR text) {
  return InsertMenuW(handle, static_cast<UINT>(-1), flags | MF_BYPOSITION, newItem, text);
}

BOOL InsertMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR newItem, LPCWSTR text) {
  return Guarded([&] {
    Item item;
    // The order of the checks counts: the menu handle comes first, then the item's description,
    // and the list is touched only when both are good.
    return menu::GetChecked(handle) && ItemFromFlags(flags, newItem, text, item) &&
           Insert(handle, position, flags & MF_BYPOSITION, std::move(item));
  });
}

BOOL ModifyMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR newItem, LPCWSTR text) {
  return Guarded([&] {
    if (!menu::GetChecked(handle)) return false;
    menu::Found f = menu::Find(handle, position, flags);
    if (!f.menu) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
    Item item;
    // The replacement is built completely before the old item is touched, so a bad submenu handle
    // leaves the menu unchanged.
    if (!ItemFromFlags(flags, newItem, text, item)) return false;
    Item &old = *f.item();
    // A submenu that the item no longer opens is destroyed with the old item.
    if (old.submenu && old.submenu != item.submenu) menu::Destroy(old.submenu);
    // The flags cannot describe the check mark bitmaps, so they are carried over from the old
    // item; otherwise each change of text would lose them.
    item.checked = old.checked;
    item.unchecked = old.unchecked;
    *f.item() = std::move(item);
    return true;
  });
}

BOOL RemoveMenu(HMENU handle, UINT position, UINT flags) {
  // The item goes but its submenu lives on, so the caller can attach it elsewhere and has to
  // destroy it when it is no longer needed. DeleteMenu differs only in destroying the submenu too.
  return Guarded([&] { return Take(handle, position, flags, false); });
}

BOOL DeleteMenu(HMENU handle, UINT position, UINT flags) {
  return Guarded([&] { return Take(handle, position, flags, true); });
}

BOOL InsertMenuItemW(HMENU handle, UINT position, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (!ValidInfo(info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Guarded([&] {
    // Checked before the description is applied, because ApplyInfo marks a given submenu as a
    // popup, which should not happen for a call that fails on its menu handle.
    if (!menu::GetChecked(handle)) return false;
    Item item;
    return ApplyInfo(item, *info) && Insert(handle, position, byPosition, std::move(item));
  });
}

BOOL SetMenuItemInfoW(HMENU handle, UINT position, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (!ValidInfo(info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Guarded([&] {
    if (!menu::GetChecked(handle)) return false;
    menu::Found f = menu::Find(handle, position, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!f.menu) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
    // The changes are made on a copy that replaces the item only at the end. If a check fails or
    // memory runs out halfway, the menu keeps the old item whole.
    Item changed = *f.item();
    if (!ApplyInfo(changed, *info)) return false;
    *f.item() = std::move(changed);
    return true;
  });
}

BOOL GetMenuItemInfoW(HMENU handle, UINT position, BOOL byPosition, LPMENUITEMINFOW info) {
  if (!ValidInfo(info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g(Lock());
  if (!menu::GetChecked(handle)) return FALSE;
  menu::Found f = menu::Find(handle, position, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!f.menu) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  // Writes straight into the caller's structure while the lock is held, so the fields returned all
  // come from the same state of the item.
  FillInfo(*f.item(), *info);
  return TRUE;
}

int GetMenuItemCount(HMENU handle) {
  Guard g(Lock());
  menu::Menu *m = menu::GetChecked(handle);
  // An invalid handle gives -1, not 0, so callers can tell it from an empty menu, and loops that
  // count up to the result do not run.
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position) {
  Guard g(Lock());
  menu::Menu *m = menu::Get(handle);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const Item &item = m->items[static_cast<size_t>(position)];
  // An item that opens a submenu has no command to report, so it gives -1 just as a bad position
  // does.
  return item.submenu ? static_cast<UINT>(-1) : item.id;
}

UINT GetMenuState(HMENU handle, UINT position, UINT flags) {
  Guard g(Lock());
  menu::Found f = menu::Find(handle, position, flags);
  if (!f.menu) return static_cast<UINT>(-1);
  const Item &item = *f.item();
  UINT state = menu::FlagsOf(item);
  if (item.submenu) {
    menu::Menu *sub = menu::Get(item.submenu);
    // For an item with a submenu, the number of its items goes above the low byte and the flags
    // are cut to that byte. Three items and flags of 0x10 give 0x0310. A submenu that no longer
    // exists counts as having no items.
    return (static_cast<UINT>(sub ? sub->items.size() : 0) << 8) | (state & 0xFF);
  }
  return state;
}

int GetMenuStringW(HMENU handle, UINT position, LPWSTR text, int count, UINT flags) {
  Guard g(Lock());
  menu::Found f = menu::Find(handle, position, flags);
  if (!f.menu) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return 0;
  }
  const std::u16string &s = f.item()->text;
  // A null buffer asks for the length without the terminator, so the caller needs room for one
  // character more than the result.
  if (!text) return static_cast<int>(s.size());
  if (count <= 0) return 0;
  // Room for the terminator is taken from count. "Options" with a count of 5 is cut to "Opti", and
  // 4 is returned. The check above rules out zero and negative counts, which would turn into huge
  // sizes here.
  size_t n = std::min(s.size(), static_cast<size_t>(count - 1));
  std::memcpy(text, s.data(), n * sizeof(WCHAR));
  text[n] = 0;
  return static_cast<int>(n);
}

HMENU GetSubMenu(HMENU handle, int position) {
  Guard g(Lock());
  menu::Menu *m = menu::Get(handle);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  // The result is also null for an item without a submenu, so null alone does not mean that the
  // position was bad.
  return m->items[static_cast<size_t>(position)].submenu;
}
