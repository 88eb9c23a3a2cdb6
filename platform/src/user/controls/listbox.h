// The list box behind the "ListBox" and "ComboLBox" classes: items, selection, layout, drawing, input.
#pragma once
#include <string>
#include <vector>

#include <win32/controls.h>
#include <win32/gdi.h>
#include <win32/user.h>
#include <win32/userinput.h>

namespace qv::user::controls {

struct ListItem {
  std::u16string text;
  ULONG_PTR data = 0;
  bool selected = false;
  int height = 0;  // owner-draw variable lists only
};

struct ListBox {
  HWND self = nullptr;
  HWND owner = nullptr;  // WM_COMMAND, WM_CTLCOLORLISTBOX and the owner-draw messages go here
  HWND combo = nullptr;  // the combo box a "ComboLBox" serves (its notifications go there)
  DWORD style = 0;
  bool vscroll = false, hscroll = false;  // bars it was created with
  UINT id = 0;
  std::vector<ListItem> items;
  int selected = -1;  // single-selection lists
  int caret = -1;
  int anchor = -1;
  int top = 0;  // first visible item (first item of the first visible column when multi-column)
  int itemHeight = 16;
  int columnWidth = 0;
  int horizontalExtent = 0;
  std::vector<int> tabs;  // dialog units as given; empty: every 32
  HFONT font = nullptr;
  LCID locale = 0;
  bool focused = false, redraw = true;
  // Mouse selection in progress.
  bool tracking = false, trackChanged = false;
  // A combo box's list while it is dropped down.
  bool dropped = false, enteredList = false, pressedInList = false, scrollingDropped = false;
  int width = 0, height = 0;  // client size
};

ListBox *ListOf(HWND hwnd);
// The window procedures of the classes (registered by RegisterListControls).
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- styles ----------------------------------------------------------------------------
inline bool OwnerDraw(const ListBox &lb) { return lb.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
inline bool Variable(const ListBox &lb) {
  return (lb.style & LBS_OWNERDRAWVARIABLE) && !(lb.style & LBS_MULTICOLUMN);
}
inline bool HasStrings(const ListBox &lb) { return !OwnerDraw(lb) || (lb.style & LBS_HASSTRINGS); }
inline bool MultiSel(const ListBox &lb) { return lb.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
inline int Count(const ListBox &lb) { return static_cast<int>(lb.items.size()); }
inline bool Valid(const ListBox &lb, int i) { return i >= 0 && i < Count(lb); }

// ---- items (listbox_items.cpp) ------------------------------------------------------------
// `value` is the text (strings) or the item data (owner-draw without strings). Returns the
// index or LB_ERR / LB_ERRSPACE.
LRESULT InsertItem(ListBox &lb, int index, LPARAM value, bool sorted);
LRESULT DeleteItem(ListBox &lb, int index);
void ResetItems(ListBox &lb);
// Prefix (or whole text when `exact`) without case, from the item after `start`, wrapping.
LRESULT FindItem(const ListBox &lb, int start, LPARAM value, bool exact);
LRESULT GetItemText(const ListBox &lb, int index, LPWSTR buffer);
LRESULT GetItemTextLength(const ListBox &lb, int index);

// ---- selection (listbox_items.cpp) ----------------------------------------------------------
// Single selection: the selected item (-1 none). Returns whether it changed.
bool SelectSingle(ListBox &lb, int index);
// Multiple selection: sets items [from, to] (either order) to `on`.
bool SelectRange(ListBox &lb, int from, int to, bool on);
bool ClearSelection(ListBox &lb);
int SelectedCount(const ListBox &lb);

// ---- layout and drawing (listbox_view.cpp) ------------------------------------------------
void MeasureFixed(ListBox &lb);
void MeasureItem(ListBox &lb, int index);
void FontChanged(ListBox &lb);
int ItemsPerColumn(const ListBox &lb);
int ItemsPerPage(const ListBox &lb);
bool ItemRect(const ListBox &lb, int index, RECT &out);
// The item at a client point: the nearest item, and whether the point lies outside every item.
int ItemAt(const ListBox &lb, POINT p, bool *outside);
void SetTop(ListBox &lb, int index);
void EnsureVisible(ListBox &lb, int index);
void UpdateScroll(ListBox &lb);
void Invalidate(ListBox &lb);
void InvalidateItem(ListBox &lb, int index);
void Paint(ListBox &lb, HDC dc);
// Resizes a list to whole items (unless LBS_NOINTEGRALHEIGHT or owner-draw variable).
void FitIntegralHeight(ListBox &lb);
int TabPixels(const ListBox &lb, HDC dc, std::vector<INT> &out);
HBRUSH ListColors(ListBox &lb, HDC dc);

// ---- input (listbox_input.cpp) -------------------------------------------------------------
LRESULT OnKeyDown(ListBox &lb, WPARAM key);
LRESULT OnChar(ListBox &lb, WPARAM ch);
LRESULT OnButtonDown(ListBox &lb, POINT p, WPARAM keys, bool doubleClick);
LRESULT OnMouseMove(ListBox &lb, POINT p);
LRESULT OnButtonUp(ListBox &lb, POINT p);
LRESULT OnScroll(ListBox &lb, bool vertical, WPARAM request);
LRESULT OnWheel(ListBox &lb, int delta);
void CancelTracking(ListBox &lb);
// Moves the caret as a key would, selecting as the style says, and notifies.
void MoveCaretByUser(ListBox &lb, int index, bool shift, bool ctrl);

// ---- notifications ------------------------------------------------------------------------
// LBN_* to the owner (only with LBS_NOTIFY, except LBN_ERRSPACE), or to the combo box.
// False when the list box did not survive it.
bool Notify(ListBox &lb, int code);

}  // namespace qv::user::controls
