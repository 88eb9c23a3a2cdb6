// A window that holds the option lists under test and passes their notifications to the
// list and tree handlers, and the places where a click hits an item's parts.
#pragma once
#include <win32/win32.h>

#include "windows/checklist.h"
#include "windows/wnd.h"

namespace controltest {

class CPanel : public bWnd {
 public:
  enum Kind { kChecks, kRadios, kChoice };
  CPanel();
  ~CPanel() override;

  HWND AddList(DWORD style, int x = 5, int y = 5, int width = 180, int height = 150);
  HWND AddTree(int x = 200, int y = 5, int width = 180, int height = 200);

  void Notify(WPARAM *wParam, LPARAM *lParam);

  Kind kind = kChecks;
  CChoiceList choice;
  HWND list = nullptr;
  HWND tree = nullptr;
  int changes = 0;
  bool handled = false;
  int lastItem = -2, lastImage = -2;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[1];
};

// The screen point of a list item's state image (flag LVHT_ONITEMSTATEICON) or label.
POINT ListPoint(HWND list, int item, UINT flag);
// The screen point of a tree item's state image (TVHT_ONITEMSTATEICON) or label.
POINT TreePoint(HWND tree, HTREEITEM item, UINT flag);

void Click(POINT at);
void DoubleClick(POINT at);
void PressKey(WORD key);

UINT ListImage(HWND list, int item);
UINT TreeImage(HWND tree, HTREEITEM item);
HTREEITEM TreeItem(HWND tree, HTREEITEM from, UINT how);

}  // namespace controltest
