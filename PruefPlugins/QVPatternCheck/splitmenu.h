// The popup menu of a split button: the items of a menu template (fixed commands) and added
// items with a caption and a value text (one per file, the value its path). The chosen
// entry becomes the button's current action and its caption the button's text.
#pragma once
#include <string>
#include <win32/menu.h>
#include "objects/arr.h"
#include "windows/menuwalk.h"

struct tagNMHDR;

class CSplitButtonMenu : public vWalkMenu {
 public:
  struct ITEM {
    UINT caption;  // offsets in the text pool, in code units
    UINT value;
  };

  CSplitButtonMenu() = default;
  ~CSplitButtonMenu() override;
  CSplitButtonMenu(const CSplitButtonMenu &) = delete;
  CSplitButtonMenu &operator=(const CSplitButtonMenu &) = delete;

  // A new popup from the template; the item with the default id becomes current and its
  // text the button's.
  void Attach(HMENU menuTemplate, HWND button, UINT defaultId);
  void Load(HMENU menuTemplate, UINT defaultId);
  // The popup's entry with the command id becomes current (nothing when there is none).
  void SelectItem(UINT id, HWND button);
  // Removes the items the last AppendItems added and empties the added items.
  void Reset(UINT firstId);
  void AddItem(const WCHAR *value, const WCHAR *caption);
  // Inserts the added items at the top of the popup (the last added one first).
  void AppendItems();
  // The value of an added item's command id (empty below the first id or past the items).
  tArr<WCHAR> &GetItemValue(UINT id, tArr<WCHAR> &out) const;
  // Shows the popup below the button; the chosen id (0: dismissed).
  UINT TrackDropDown(HWND owner, HWND button);
  // The button's drop-down notification: shows the popup and, after a choice, posts the
  // button's command to the owner.
  void OnDropDown(HWND owner, const tagNMHDR *header);

  HMENU Popup() const { return popup; }
  UINT CurrentId() const { return current; }
  const WCHAR *Caption() const { return caption.Count() ? caption.Items() : u""; }
  UINT FirstId() const { return firstId; }
  UINT TemplateCount() const { return templateCount; }
  UINT AddedCount() const { return count; }

  int Enter(MENUITEMINFOW *item, HMENU menu, int position) override { return CopyItem(item, menu, position); }
  int Leave(MENUITEMINFOW *, HMENU, int) override { return 1; }

 private:
  int CopyItem(MENUITEMINFOW *item, HMENU menu, int position);
  const WCHAR *PoolText(UINT offset) const;
  void Store(const WCHAR *text);

  HMENU popup = nullptr;
  tArr<WCHAR> caption;
  UINT current = 0;
  ITEM empty{0, 0};
  tArr<ITEM> items;
  UINT count = 0;
  tArr<WCHAR> pool;
  UINT poolLength = 0;
  UINT templateCount = 0;
  UINT defaultId = 0;
  UINT firstId = 0;
  UINT appended = 0;  // the items the last AppendItems inserted
};

// Lists the expression files directly in a folder (subfolders skipped) into one or two
// split-button menus: a file named "<name>.regex" (the extension exactly so, the name not
// empty) is added with the name as caption and its full path as value.
class CWalkFillRegex {
 public:
  CWalkFillRegex(CSplitButtonMenu *first, CSplitButtonMenu *second) : first(first), second(second) {}
  // The files listed.
  UINT WalkPath(const WCHAR *folder);
  // The caption of a listed file name; false for a name that is not listed.
  static bool ListedName(const WCHAR *name, std::u16string *caption);

 private:
  CSplitButtonMenu *first, *second;
};
