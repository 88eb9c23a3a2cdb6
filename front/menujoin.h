// The main window's menu: the frame's own menu joined into the core's, extra items joined into
// the system menu, keyboard mnemonics for every level, and the display texts of key names.
#pragma once
#include <string>
#include <vector>
#include <win32/win32.h>
#include "windows/menuwalk.h"

class bMultiLangModule;

// Joins the items of source into target level by level: a source item whose text a target
// item of the same level has takes that item's place (a popup is merged into the popup);
// any other is inserted before the target item that matches the next source item, so the
// source's order is kept. Trailing separators of every merged level are removed.
class CWalkJoin final : public vWalkMenu {
 public:
  explicit CWalkJoin(HMENU target);
  int Enter(MENUITEMINFOW *item, HMENU menu, int position) override;
  int Leave(MENUITEMINFOW *item, HMENU menu, int position) override;
  int Depth() const { return depth; }

 private:
  static std::vector<std::u16string> Names(HMENU menu);
  std::vector<HMENU> targets;
  std::vector<std::vector<std::u16string>> names;
  int depth = 0;
};

// Gives the submenus of every string item its mnemonics (the walk of BuildMnemonics).
class CWalkMenuBuildHotkeys final : public vWalkMenu {
 public:
  int Enter(MENUITEMINFOW *item, HMENU menu, int position) override;
  int Leave(MENUITEMINFOW *, HMENU, int) override { return 1; }
};

// A string item: MFT_STRING with its type read.
bool IsStringItem(const MENUITEMINFOW &item);

HMENU JoinMenus(HMENU target, HMENU source);
// Copies of the popup's items before the item with the identifier (then a separator), or at
// the end when the menu has no such item.
HMENU JoinIntoSystemMenu(HMENU menu, UINT id, HMENU popup);
HMENU BuildMnemonics(HMENU menu);
// The mnemonics of one level only.
void BuildLevelMnemonics(HMENU menu);
// The text with its mnemonic markers taken out ("&" dropped, "&&" kept as one literal "&").
// literal receives, per character of the result, whether it was written as "&&".
std::u16string StripMnemonics(const std::u16string &text, std::vector<bool> *literal = nullptr);
// Chooses the mnemonic of one text (already stripped) against the used set; the position of
// the chosen character, -1 when none is free. The choice is added to used.
int ChooseMnemonic(const std::u16string &text, std::vector<WCHAR> &used);
// The display text of a key token ("Key.Esc" ...), the token itself when it is not a key.
std::u16string KeyNameText(const WCHAR *token, bMultiLangModule *texts);
// The callback form for the accelerator texts (the program's own texts).
void KeyNameCallback(const WCHAR *token, WCHAR *out, int size);
HMENU SubMenuAt(HMENU menu, int position);
// Raises the identifier of every item without a submenu by offset (submenus walked too).
void RaiseMenuIds(HMENU menu, UINT offset);
