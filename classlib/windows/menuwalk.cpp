/*
 * Goes through a menu and its submenus depth first, with one text buffer lent to the whole walk,
 * and gives string items a translated text on the way down, before their submenus are entered.
 */
#include "windows/menuwalk.h"

#include <string>

int vWalkMenu::Walk(HMENU menu, WCHAR *text, UINT capacity) {
  int count = GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    if (text && capacity) text[0] = 0;
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
    item.dwTypeData = text;
    // GetMenuItemInfoW overwrites cch with the text's length, so the capacity is set afresh for
    // each item.
    item.cch = capacity;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item)) continue;
    if (!Enter(&item, menu, position)) continue;
    if (item.hSubMenu) Walk(item.hSubMenu, text, capacity);
    Leave(&item, menu, position);
  }
  return 1;
}

int CWalkTranslateMenu::Enter(MENUITEMINFOW *item, HMENU menu, int position) {
  if (!translator || (item->fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) || !item->dwTypeData) return 1;
  std::u16string text(item->dwTypeData);
  // For "Open\tCtrl+O" the translator sees "Open", and "\tCtrl+O" is put back afterwards; without
  // a tab, find gives npos and substr takes the whole text.
  size_t tab = text.find(u'\t');
  std::u16string first = text.substr(0, tab);
  const WCHAR *translation = nullptr;
  if (translator->Translate(first.c_str(), group, &translation) != S_OK || !translation) return 1;
  std::u16string changed = translation;
  if (tab != std::u16string::npos) changed += text.substr(tab);
  MENUITEMINFOW update{};
  update.cbSize = sizeof update;
  update.fMask = MIIM_TYPE;
  update.fType = item->fType;
  update.dwTypeData = changed.data();
  update.cch = static_cast<UINT>(changed.size());
  SetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &update);
  return 1;
}

HMENU TranslateMenu(ITranslateStringW *translator, const WCHAR *group, HMENU menu) {
  if (translator && menu) {
    CWalkTranslateMenu walk(group, translator);
    WCHAR text[1024];
    walk.Walk(menu, text, 1024);
  }
  return menu;
}
