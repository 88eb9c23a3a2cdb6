// The grid's default notify relay.
#include "grid/ccnotify.h"

#include <win32/commctrl.h>
#include <win32/user.h>

// Turns the grid's notify hooks into WM_NOTIFY messages: the hooks here choose a code and hand
// their cells to Send, which refills the one member block and passes its address to the parent.
// SendMessageW returns only after the parent has handled the message, so the cell pointers need to
// live no longer than the call.
LRESULT ccNotify::Send(int code, const tagCELL *firstCells, int firstCount, const tagCELL *secondCells, int secondCount,
                       DWORD extra) {
  HWND window = grid ? grid->Window() : nullptr;
  block.extra = 0;
  // The parent is looked up again when it is missing or destroyed, because the relay can be made
  // before the grid has a window.
  if (!parent || !IsWindow(parent)) {
    parent = window ? GetParent(window) : nullptr;
    if (!parent && window) parent = GetWindow(window, GW_OWNER);
  }
  block.hdr.hwndFrom = window;
  if (block.hdr.idFrom == 0 && window) block.hdr.idFrom = UINT_PTR(GetWindowLongPtrW(window, GWLP_ID));
  if (!parent) return 0;
  block.hdr.code = UINT(code);
  block.oldCells = firstCells;
  block.oldCount = firstCount;
  block.newCells = secondCells;
  block.newCount = secondCount;
  block.extra = extra;
  return SendMessageW(parent, WM_NOTIFY, block.hdr.idFrom, reinterpret_cast<LPARAM>(&block));
}

void ccNotify::OnFocus(int focused) { Send(focused ? NM_SETFOCUS : NM_KILLFOCUS, nullptr, 0, nullptr, 0); }

void ccNotify::OnMouse(const tagCELL cell, UINT) { Send(NM_CLICK, nullptr, 0, &cell, 1); }

void ccNotify::OnDblClick(const tagCELL cell) { Send(NM_DBLCLK, nullptr, 0, &cell, 1); }

void ccNotify::OnSelChange(const tagCELL *cells, int count, const tagCELL *old, int oldCount) {
  Send(CHN_SELCHANGED, old, oldCount, cells, count);
}

int ccNotify::OnContextMenu(const tagCELL cell, int reserved) {
  return int(Send(CHN_HEADERMENU, nullptr, 0, &cell, 1, DWORD(reserved)));
}

void ccNotify::OnCellChanged(const tagCELL cell, const WCHAR *) { Send(CHN_EDITCHANGE, nullptr, 0, &cell, 1); }
