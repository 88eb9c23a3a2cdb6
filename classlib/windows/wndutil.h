// Window and control helpers: top-level windows, style changes, foreground activation,
// tab-stop search, windows of script arguments and COM objects, translations and look
// metrics through a host, combo-box, list-view and tree-view helpers, the saved expansion
// state of a tree view and process-wide callback timers.
#pragma once
#include <win32/win32.h>

// Climbs from the window through its parents while the window is a child window.
HWND GetTopLevelWindow(HWND window);
// Sets and clears style bits; 0 for a null window or when the style stays as it is, else the
// style is written, the frame refreshed and the answer is 1.
int ChangeWindowStyle(HWND window, DWORD set, DWORD clear);
// Brings the window to the foreground, also when another thread's window has it.
void ForceForeground(HWND window);

// The tab stops around `window` in its top-level window (FindTabStops fills the rest).
struct TABSTOPS {
  HWND window = nullptr;    // the window to look for
  HWND previous = nullptr;  // the last tab stop before it
  HWND next = nullptr;      // the first tab stop after it
  HWND first = nullptr;
  HWND last = nullptr;
};
// Walks the enabled, visible windows of the top-level window; true when stops->window was met.
bool FindTabStops(HWND window, TABSTOPS *stops);
// 0 when the window is a dialog ("#32770"), else 1.
int IsDialogClass(HWND window, WCHAR *buffer, int size);

// Selects the first item whose data equals value, or none (-1); true when the selection
// changed.
bool ComboSelectByData(HWND combo, LPARAM value);
// The same, whatever the selection was.
void SelectComboByData(HWND combo, LPARAM value);
// The data of the selected item; 0 without a selection.
LPARAM GetComboSelData(HWND combo);

// Tree-view walk: pre answers whether the children are walked (and post called).
typedef int (*PFN_TVVISIT)(HWND tree, TVITEMW *item, void *data);
void TreeViewWalk(HWND tree, TVITEMW *item, PFN_TVVISIT pre, PFN_TVVISIT post, void *data);
// The first item in depth-first order whose data equals value; null when none.
HTREEITEM TreeViewFindItemByParam(HWND tree, LPARAM value);

// A callback timer calls back with its user data on the creating thread's message loop; a
// non-zero answer ends the timer. The callback is not called again while it runs.
typedef int (*PFN_TIMERCALLBACK)(void *data);
int SetCallbackTimer(PFN_TIMERCALLBACK callback, void *data, UINT interval);
// Ends the timer whose callback and user data both match; 0 when there is none.
int KillCallbackTimer(PFN_TIMERCALLBACK callback, void *data);
// The names the core's timers use: a callback on the user-interface thread every interval
// ms; a non-zero answer ends it.
inline int AddUITimer(PFN_TIMERCALLBACK callback, void *data, UINT interval) {
  return SetCallbackTimer(callback, data, interval);
}
inline int RemoveUITimer(PFN_TIMERCALLBACK callback, void *data) { return KillCallbackTimer(callback, data); }

inline int IsNull(const void *pointer) { return pointer == nullptr ? 1 : 0; }

#include "objects/arr.h"
// The whole window text into the array (grown while the text fills it).
void GetWindowTextToArr(HWND window, tArr<WCHAR> &text);
void GetDlgItemTextToArr(HWND dialog, int id, tArr<WCHAR> &text);
// The window text into the array, which keeps its room: an empty array grows to 32
// characters first; for a live window it grows by half its size plus 32 and reads again
// until the text and 4 more characters fit. The text is closed with a zero; its length (0
// for a dead window, with the empty text).
int GetWindowTextString(HWND window, tArr<WCHAR> &text);

// The window of a COM object: its IWindow, its frame host's, or through its host look-up the
// host's (directly or through the host's frame host). Null when none answers.
HWND GetObjectWindow(IUnknown *object);

// The window named by script argument i (counted from the first argument of the call): a
// 32-bit number is the handle; an object is asked through IOleWindow, then IOleInPlaceObject
// (a window other than the default ends the search), then IShellBrowser. The default for a
// missing argument, another type or an object that names no window.
HWND DispParamToHwnd(DISPPARAMS *args, UINT i, HWND defaultWindow);

// The window an object names through IOleWindow; null when it names none or the handle is no
// window.
HWND GetOleObjectWindow(IUnknown *object);
// GetOleObjectWindow; when that gives none, the object's member "HWND" read as a property
// (without arguments) and taken by VariantToWindow. Null unless a window.
HWND GetDispatchWindow(IDispatch *object);
// VT_I4/VT_UI4: the 32-bit value as handle; VT_I8/VT_UI8: the 64-bit value; VT_DISPATCH:
// GetDispatchWindow; VT_UNKNOWN: GetOleObjectWindow; other types null. Null unless a window.
HWND VariantToWindow(const VARIANT *value);
// The window of argument `index` of an Invoke call (counted from the first argument) through
// VariantToWindow; `fallback` when the call has fewer arguments.
HWND ArgumentWindow(UINT index, const DISPPARAMS *args, HWND fallback);

struct INode;
// The user's translation of text within group from the object's translator (its own, else
// its host chain's); the text itself when there is none or it does not translate.
const WCHAR *TranslateWithObject(IUnknown *object, const WCHAR *group, const WCHAR *text);
// With bit 0x400 in flags: the host's draw frame's 4-byte metric of kind 9 for key 6; 1 when
// it was read into *value, else 0 (value untouched).
int QueryLookMetric(int *value, IUnknown *host, DWORD flags);
// Empties the node: removes its children one run after another and releases each.
void RemoveAllChildren(INode *node);

// Column widths of a list view: the widest of the header text and the column's item texts
// (in the list's font) plus 16, plus the icon of item 0 for column 0. The adjust function,
// when given, answers the width of each column from the client width and all computed
// widths. Only changed widths are set.
typedef int (*PFN_LVFITADJUST)(int clientWidth, int column, const int *widths, int count);
void ListViewFitColumns(HWND list, PFN_LVFITADJUST adjust);

// The saved expansion state of a tree view: entries in depth-first order, each followed by
// its saved children. The walks that fill and apply it belong to the settings dialogs.
struct TES_ITEM {
  int childCount;  // entries of its saved children that follow
  LPARAM data;     // the item data (lParam)
  UINT state;      // the item state (TVIS_EXPANDED matters)
};
struct TreeExpandState;
// Whether an entry is applied to the item; the default filter answers 1.
typedef int (*PFN_TESFILTER)(const TES_ITEM *entry, const TVITEMW *item);
struct TreeExpandState {
  PFN_TESFILTER filter;
  int rootCount;
  tArr<TES_ITEM> items;
};
TreeExpandState *NewTreeExpandState();
void ClearTreeExpandState(TreeExpandState *state);
// Clears and frees the record; *state becomes null.
void FreeTreeExpandState(TreeExpandState **state);
