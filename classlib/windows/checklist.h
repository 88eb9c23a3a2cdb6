// Option lists of the settings pages: list-views in report view whose items carry a check
// box (any number checked) or a radio button (one chosen) as their state image, tree-views
// whose items carry check boxes with a combined state on inner items, a choice list that
// is either of the two list kinds, and the flicker-free refill of list and combo boxes.
//
// List-view items: state image index = check state + 1 (1 unchecked, 2 checked, 3 third
// state); LVIS_CUT marks an item that is not available and is never toggled; lParam = index.
// Tree-view items: state image 0 none, 1 unchecked, 2 checked, 3 mixed; lParam = row.
#pragma once
#include <string>
#include <win32/win32.h>

#include "interfaces/drawframe.h"

// ---- list-views ----

// A 24-bit image list of three square images (unchecked, checked, third state) of the
// image size, each on the background colour with the glyph (glyph size, centred), drawn by
// the frame's control drawing or, without a frame or when it fails, DrawFrameControl.
HIMAGELIST MakeCheckImages(IDrawFrame *frame, UINT buttonKind, int imageSize, int glyphSize, COLORREF background);

void ListViewPrepareChecks(HWND list, IDrawFrame *frame, BOOL keepColors);
void ListViewPrepareRadios(HWND list, IDrawFrame *frame, BOOL keepColors);

// Items 0..count-1 set or inserted (text, lParam = index, state image = state + 1, not
// selected); items beyond count deleted; one column with the header (hidden when none).
void ListViewFill(HWND list, const WCHAR *const *texts, const DWORD *states, int count, const WCHAR *header,
                  int columnWidth);
void ListViewFillChecks(HWND list, const WCHAR *const *texts, const DWORD *states, int count, const WCHAR *header);
void ListViewFillRadios(HWND list, const WCHAR *const *texts, int count, int chosen, const WCHAR *header,
                        BOOL scroll);
// columnTexts[column][item]; headers[column] (null entries or a null array: ".").
void ListViewFillColumns(HWND list, const WCHAR *const *const *columnTexts, const DWORD *states, int itemCount,
                         int columnCount, const WCHAR *const *headers);

void ListViewSetAvailable(HWND list, const DWORD *flags, int count);
void ListViewSetCheckStates(HWND list, const DWORD *states, int count);
int ListViewGetCheckStates(HWND list, DWORD *states, int count, BOOL *changed);
int ListViewGetRadio(HWND list);
void ListViewSetRadio(HWND list, int index);
void ListViewSelectItem(HWND list, int index);
void ListViewFitColumn(HWND list);

LRESULT ListViewOnNotifyChecks(HWND list, NMHDR *header, BOOL *changed);

// The fill of a check list: ListViewFill under the name the editor's panes use.
inline void ListViewFillCheckList(HWND list, const WCHAR *const *texts, const DWORD *states, int count,
                                  const WCHAR *title, int columnWidth) {
  ListViewFill(list, texts, states, count, title, columnWidth);
}
// The check lists of panels: one column (with the title, no header without one) as wide as
// the client area less the vertical scroll bar, row 0 selected (and focused when the list
// has the focus); the space bar (and a click on the box) toggles the selected items.
inline void ListViewInitCheckList(HWND list, const WCHAR *const *texts, const DWORD *states, int count,
                                  const WCHAR *title = nullptr) {
  ListViewFillChecks(list, texts, states, count, title);
}
inline LRESULT CheckListNotify(HWND list, NMHDR *header) { return ListViewOnNotifyChecks(list, header, nullptr); }
LRESULT ListViewOnNotifyRadios(HWND list, NMHDR *header, BOOL *changed);

// new style = set | (old & ~clear); applied with SWP_FRAMECHANGED when it differs.
void ModifyWindowStyle(HWND window, DWORD set, DWORD clear);

// Refills a list box or combo box by overwriting its items in place.
// What the owner of an owner-drawn list gives for one item: a frame-drawing object to
// draw it through (success with an interface), and its text (null: the list's own text).
class vListItemSource {
 public:
  virtual HRESULT QueryItemDrawFrame(const DRAWITEMSTRUCT *item, IDrawFrame **out) = 0;
  virtual const WCHAR *GetItemText(UINT id, ULONG_PTR data) = 0;

 protected:
  ~vListItemSource() = default;
};

class CListFill {
 public:
  explicit CListFill(HWND window) : window(window) {}

  bool BeginList() { return Begin(LB_GETCOUNT); }
  bool BeginCombo() { return Begin(CB_GETCOUNT); }
  // The index of the written item (-1 for a gone list).
  int SetListItem(int index, const WCHAR *text, LPARAM data, BOOL repaint);
  int SetComboItem(int index, const WCHAR *text, LPARAM data, BOOL repaint);
  void ResetCombo();
  void ResetList();
  void SetFillCount(int n) {
    if (IsAlive()) filled = n;
  }
  void EndList() { End(LB_DELETESTRING, false); }
  void EndCombo() { End(CB_DELETESTRING, true); }

  LRESULT SetListSel(int index) { return Send(LB_SETCURSEL, index, 0); }
  LRESULT GetListSel() { return Send(LB_GETCURSEL, 0, 0); }
  LRESULT SetComboSel(int index) { return Send(CB_SETCURSEL, index, 0); }
  LRESULT GetComboSel() { return Send(CB_GETCURSEL, 0, 0); }
  void InvalidateListItem(int index);
  bool IsAlive() const { return window && IsWindow(window); }

  // For owner-drawn lists without texts: only the item data of an existing item, else an
  // empty item added with it.
  void SetListItemData(int index, LPARAM data, BOOL repaint);
  // During a refill the filled count, else the list's count.
  int GetListCount();
  LRESULT GetListItemData(int index) { return Send(LB_GETITEMDATA, WPARAM(index), 0); }
  LRESULT GetComboItemData(int index) { return Send(CB_GETITEMDATA, WPARAM(index), 0); }
  // The selected item's data; `fallback` when nothing is selected.
  LRESULT GetSelectedItemData(LRESULT fallback);
  // The item's text into `text` (empty for a gone list or a missing item); its length.
  int GetListItemText(int index, std::u16string &text);

  // Owner-drawn fixed items: the height of "X" in the list's font + 2.
  void MeasureListItem(MEASUREITEMSTRUCT *item);
  void DrawListItemText(vListItemSource *source, const DRAWITEMSTRUCT *item);
  // Through the source's frame-drawing object when it hands one out, else with the
  // system's highlight colours.
  void DrawListItem(vListItemSource *source, const DRAWITEMSTRUCT *item);

  int Items() const { return items; }
  int Filled() const { return filled; }

 private:
  bool Begin(UINT countMessage);
  void End(UINT deleteMessage, bool invalidate);
  int SetItem(int index, const WCHAR *text, LPARAM data, UINT deleteMessage, UINT insertMessage, UINT addMessage,
              UINT dataMessage);
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return IsAlive() ? SendMessageW(window, message, wParam, lParam) : 0;
  }

  HWND window;
  int items = 0;
  int filled = 0;
  DWORD flags = 0;  // bit 0: a refill runs
};

// ---- tree-views with check boxes ----

typedef bool (*PFN_TREEVISIT)(HWND tree, TVITEMW *item, void *data);

// Walks the items below item->hItem (TVI_ROOT or null: the whole tree, else that item and
// its subtree), filling the shared record with TVM_GETITEMW for each; a pre-visit that
// answers false skips the item's children and its post-visit. Always 1.
int TreeViewWalkItems(HWND tree, TVITEMW *item, PFN_TREEVISIT pre, PFN_TREEVISIT post, void *data);

// Four images of cell x cell pixels: unchecked (0 and 1), checked, mixed.
HIMAGELIST MakeTreeCheckImages(IDrawFrame *frame, UINT buttonKind, int cellSize, int glyphSize,
                               COLORREF background);
HFONT GetParentFont(HWND window);
// Check boxes for a tree view in the look's colours, font and glyph size (the system's
// without a look); the result of the SetWindowPos that applies the frame change.
BOOL TreeViewPrepareChecks(HWND tree, IDrawFrame *frame, DWORD extraStyles);
// rows[level][row]: the row's text on each level (null or empty: no item there).
// Returns the number of items set or inserted.
int TreeViewFillCheckTree(HWND tree, const DWORD *states, const WCHAR *const *const *rows, int levelCount,
                          int rowCount, int expandDepth);
bool TreeViewToggleCheck(HWND tree, HTREEITEM item);
bool TreeViewCheckNotify(HWND tree, NMHDR *header, BOOL *changed);
int TreeViewReadChecks(HWND tree, DWORD *states, int count, BOOL *changed);

// ---- a check list or a radio list chosen at run time ----

class CChoiceList {
 public:
  DWORD *SetMode(DWORD newMode) {
    mode = newMode;
    return &mode;
  }
  bool IsRadio() const { return mode != 0; }
  void Prepare(HWND list, IDrawFrame *frame, BOOL keepColors);
  void Fill(HWND list, const WCHAR *const *const *columnTexts, const DWORD *states, int count, int columnCount,
            const WCHAR *const *headers);
  void SetStates(HWND list, const DWORD *states, int count);
  void SetAvailable(HWND list, const DWORD *flags, int count);
  int GetStates(HWND list, DWORD *states, int count, BOOL *changed);
  LRESULT OnNotify(HWND list, NMHDR *header, BOOL *changed, int *item, int *stateImage);

 private:
  DWORD mode = 0;  // 0: check list, else radio list
};
