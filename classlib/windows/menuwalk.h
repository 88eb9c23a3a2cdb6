// Visitors over menus, and the translation of a menu's texts into the user's own words.
#pragma once
#include <win32/win32.h>
#include "interfaces/translate.h"

// Walk reads the items by position; an item whose Enter answers non-zero has its submenu
// walked and then its Leave called.
class vWalkMenu {
 public:
  virtual ~vWalkMenu() = default;
  virtual int Enter(MENUITEMINFOW *item, HMENU menu, int position) = 0;
  virtual int Leave(MENUITEMINFOW *item, HMENU menu, int position) = 0;
  int Walk(HMENU menu, WCHAR *text, UINT capacity);
};

class CWalkTranslateMenu : public vWalkMenu {
 public:
  CWalkTranslateMenu(const WCHAR *group, ITranslateStringW *translator) : group(group), translator(translator) {}
  int Enter(MENUITEMINFOW *item, HMENU menu, int position) override;
  int Leave(MENUITEMINFOW *, HMENU, int) override { return 1; }

 private:
  const WCHAR *group;
  ITranslateStringW *translator;
};

// Replaces every text item by its translation within group; the key text after a tab
// stays as it is. Answers the menu.
HMENU TranslateMenu(ITranslateStringW *translator, const WCHAR *group, HMENU menu);
