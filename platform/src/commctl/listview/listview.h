// The list view's record and the pieces that share it: items and states, columns and their
// header, geometry and scrolling, drawing, input and label editing.
#pragma once
#include <string>
#include <vector>

#include "commctl/common.h"

namespace qv::commctl::listview {

struct SubItem {
  std::u16string text;
  bool callback = false;
  int image = I_IMAGENONE;
};

struct Item {
  std::u16string text;
  bool textCallback = false;
  int image = 0;
  LPARAM param = 0;
  UINT state = 0;
  int indent = 0;
  std::vector<SubItem> subs;  // sub-item k is subs[k - 1]
};

struct Column {
  int format = LVCFMT_LEFT;
  int width = 0;
  std::u16string text;
  int subItem = 0;
  int image = 0;
  int minWidth = 0;
};

struct State : Base {
  HWND self = nullptr;
  std::vector<Item> items;     // the items of a list that keeps them
  std::vector<UINT> odStates;  // LVS_OWNERDATA: only the states, one per item
  std::vector<Column> columns;
  HWND header = nullptr;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  bool ownStateImages = false;  // the check-box images the list made itself
  DWORD exStyle = 0;
  COLORREF back = CLR_DEFAULT, text = CLR_DEFAULT, textBack = CLR_DEFAULT;
  HFONT font = nullptr;
  UINT callbackMask = 0;
  int mark = -1;  // selection mark: the anchor of shift ranges
  int hot = -1;
  POINT origin{0, 0};  // scroll position in pixels (report and list views: rows and columns)
  bool focused = false;
  bool inLayout = false;
  int listColumnWidth = 0;  // LVS_LIST column width set by LVM_SETCOLUMNWIDTH (0: measured)
  SIZE iconSpacing{0, 0};
  // Measured once per change of items, images, font or view: every rectangle needs them.
  int cachedHeight = 0, cachedCell = 0;
  // Label editing.
  HWND edit = nullptr;
  int editItem = -1;
  WNDPROC editProc = nullptr;
  bool ending = false;
  // A click in progress: NM_CLICK goes out on release; a second click on the focused item edits.
  bool pressed = false;
  int pressItem = -1, pressSub = 0;
  bool editOnRelease = false;
  // Hover tips and incremental search.
  int tipItem = -1;
  RECT tipRect{};  // the tooltip's tool: the bounds of tipItem
  std::u16string tipText;
  HWND tooltips = nullptr;
  bool ownTips = false;  // made by the list, not handed in with LVM_SETTOOLTIPS
  DWORD hoverTime = static_cast<DWORD>(-1);
  std::u16string search;
  LONG searchTime = 0;
};

constexpr UINT_PTR kEditTimer = 1;

DWORD StyleOf(HWND h);
inline DWORD ViewOf(HWND h) { return StyleOf(h) & LVS_TYPEMASK; }
inline bool OwnerData(HWND h) { return StyleOf(h) & LVS_OWNERDATA; }
int Count(const State &s);
inline bool Valid(const State &s, int i) { return i >= 0 && i < Count(s); }

// ---- items and states (items.cpp, states.cpp) -------------------------------------------------
UINT GetState(const State &s, int index);
// Changes the masked state bits of item `index` (-1: every item) with LVN_ITEMCHANGING and
// LVN_ITEMCHANGED, keeping one focused item and, with LVS_SINGLESEL, one selected item.
bool SetState(State &s, int index, UINT state, UINT mask);
// Selects exactly `index` (or nothing with -1), focusing it and making it the mark.
void SelectOnly(State &s, int index);
void SelectRange(State &s, int from, int to, bool keepOthers);
int FocusedItem(const State &s);
int SelectedCount(const State &s);
// The item's text, image and parameter as shown, asking LVN_GETDISPINFOW for callbacks.
std::u16string TextOf(State &s, int index, int sub);
int ImageOf(State &s, int index, int sub);
LPARAM ParamOf(const State &s, int index);
LRESULT InsertItem(State &s, const LVITEMW *in);
LRESULT SetItem(State &s, const LVITEMW *in);
LRESULT GetItem(State &s, LVITEMW *io);
LRESULT GetItemText(State &s, int index, LVITEMW *io);
LRESULT DeleteItem(State &s, int index);
LRESULT DeleteAll(State &s);
LRESULT SetItemCount(State &s, WPARAM count);
LRESULT GetNextItem(State &s, int start, UINT flags);
LRESULT FindItem(State &s, int start, const LVFINDINFOW *find);
LRESULT SortItems(State &s, PFNLVCOMPARE compare, LPARAM data, bool byIndex);
LRESULT NotifyList(State &s, UINT code, int item, int sub, UINT changed = 0, UINT newState = 0, UINT oldState = 0);
// Toggles the check box (state image 1 <-> 2) of an item.
void ToggleCheck(State &s, int index);

// ---- columns, header, image lists and styles (columns.cpp) --------------------------------------
void CreateHeader(State &s);
void LayoutHeader(State &s);
LRESULT InsertColumn(State &s, int index, const LVCOLUMNW *in);
LRESULT SetColumn(State &s, int index, const LVCOLUMNW *in);
LRESULT GetColumn(State &s, int index, LVCOLUMNW *io);
LRESULT DeleteColumn(State &s, int index);
LRESULT SetColumnWidth(State &s, int index, int width);
LRESULT GetColumnWidth(State &s, int index);
LRESULT HeaderNotify(State &s, NMHDR *hdr);
LRESULT SetImageList(State &s, WPARAM which, HIMAGELIST list);
LRESULT SetExtendedStyle(State &s, DWORD mask, DWORD style);
void DestroyImageLists(State &s);
// The column order (display position -> column) as the header keeps it.
std::vector<int> ColumnOrder(const State &s);

// ---- geometry and scrolling (layout.cpp) --------------------------------------------------
// Forgets the measured row height and cell width after a change that may alter them.
inline void Remeasure(State &s) { s.cachedHeight = s.cachedCell = 0; }
int ItemHeight(State &s);
int HeaderHeight(const State &s);
// The width of an LVS_LIST column and of small-icon cells.
int CellWidth(State &s);
SIZE IconCell(State &s);
int RowsPerColumn(State &s);
int CellsPerRow(State &s);
// The item's whole rectangle (LVIR_BOUNDS), client coordinates.
bool ItemRect(State &s, int index, int code, RECT *rect);
bool SubItemRect(State &s, int index, int sub, int code, RECT *rect);
bool StateIconRect(State &s, int index, RECT *rect);
// Column `sub`'s left and right edge in client coordinates (report view).
bool ColumnEdges(const State &s, int sub, int *left, int *right);
int HitTest(State &s, LVHITTESTINFO *info, bool subItems);
bool EnsureVisible(State &s, int index, bool partialOk);
bool Scroll(State &s, int dx, int dy);
int TopIndex(State &s);
int CountPerPage(State &s);
void UpdateScrollBars(State &s);
LRESULT OnScroll(State &s, bool vertical, WPARAM request);
void GetViewRect(State &s, RECT *rect);
int StringWidth(State &s, const std::u16string &text);
// Where item `index` lies in the view's grid: the neighbour for the arrow keys.
int Neighbour(State &s, int index, UINT direction);
void InvalidateItem(State &s, int index);

// ---- drawing (paint.cpp) -------------------------------------------------------------------
void Paint(State &s, HDC given);

// ---- input (input.cpp) ---------------------------------------------------------------------
LRESULT OnButtonDown(State &s, UINT message, WPARAM keys, POINT p);
LRESULT OnButtonUp(State &s, UINT message, WPARAM keys, POINT p);
LRESULT OnKeyDown(State &s, WPARAM key);
LRESULT OnChar(State &s, WPARAM ch);
LRESULT OnMouseMove(State &s, WPARAM keys, POINT p);
LRESULT OnTimer(State &s, WPARAM id);

// ---- label editing and tips (label.cpp) ---------------------------------------------------
HWND EditLabel(State &s, int index);
// Ends editing: `commit` offers the edit's text to the parent.
void EndEdit(State &s, bool commit);
// The tip of item `index` into s.tipText: the label when it is cut, or LVN_GETINFOTIPW's answer.
void AskInfoTip(State &s, int index);

// ---- the tooltip (tips.cpp) ----------------------------------------------------------------
// Makes the list's own tooltip once LVS_EX_INFOTIP or LVS_EX_LABELTIP is set.
void MakeTips(State &s);
void DropTips(State &s);
HWND SetTips(State &s, HWND tips);
// Moves the tooltip's tool onto item `index` (-1: none) under the mouse.
void TrackTip(State &s, int index);
void RelayToTips(State &s, UINT m, WPARAM w, LPARAM l);
// The tooltip's TTN_GETDISPINFOW, answered with the hovered item's tip.
LRESULT TipNotify(State &s, NMHDR *hdr);

}  // namespace qv::commctl::listview
