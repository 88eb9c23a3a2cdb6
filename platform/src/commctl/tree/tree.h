// The tree view's record: its items, their layout on rows, and the operations the message
// handlers share.
#pragma once
#include <string>
#include <unordered_set>
#include <vector>

#include "commctl/common.h"

namespace qv::commctl::tree {

struct Item {
  Item *parent = nullptr, *first = nullptr, *last = nullptr, *next = nullptr, *prev = nullptr;
  std::u16string text;
  bool textCallback = false;
  int image = 0, selImage = 0, expandedImage = I_IMAGENONE;
  int children = I_CHILDRENAUTO;
  int integral = 1;
  UINT state = 0, stateEx = 0;
  LPARAM param = 0;
  int level = -1;  // 0 for the top level; the hidden root is -1
};

inline HTREEITEM HandleOf(const Item *item) { return reinterpret_cast<HTREEITEM>(const_cast<Item *>(item)); }

struct State : Base {
  Item root;  // the hidden parent of the top-level items
  std::unordered_set<const Item *> live;
  Item *caret = nullptr, *drop = nullptr, *hot = nullptr;
  std::vector<Item *> rows;  // the items shown, in order; rebuilt when stale
  bool rowsStale = true;
  int top = 0;      // first row shown
  int scrollX = 0;  // pixels scrolled to the left
  int indent = 19;
  int height = -1;  // TVM_SETITEMHEIGHT's value; -1: from the font and images
  int autoHeight = 0;  // that height, measured once per font and image-list change
  int contentWidth = 0;
  bool widthStale = true;
  bool inScroll = false;  // scroll bars being set resize the client
  HIMAGELIST normal = nullptr, states = nullptr;
  bool ownStates = false;  // the check-box images the control made itself
  COLORREF back = CLR_DEFAULT, text = CLR_DEFAULT, line = CLR_DEFAULT;
  HFONT font = nullptr, bold = nullptr;
  HWND edit = nullptr, tooltips = nullptr;
  Item *editing = nullptr;
  WNDPROC editProc = nullptr;
  UINT scrollTime = 200;
  DWORD exStyle = 0;
  std::u16string search;
  LONG searchTime = 0;
  // A left press: where and on what, to tell a click from a drag.
  bool pressed = false, dragged = false;
  POINT pressAt{};
  Item *pressItem = nullptr;
  UINT pressHit = 0;
  Item *editOnTimer = nullptr;  // a click on the caret's label edits it after a pause
  bool deleting = false;        // the whole tree goes: no selection moves on
  bool noSearch = false;        // TVN_KEYDOWN kept the next character from the search
  // The tooltip's tool lies on the row of the item under the mouse.
  bool ownTips = false;  // made by the tree, not handed in with TVM_SETTOOLTIPS
  Item *tipItem = nullptr;
  RECT tipRect{};
  std::u16string tipText;
};

constexpr UINT_PTR kEditTimer = 0x5445;
constexpr int kMaxText = 1024;

DWORD StyleOf(HWND h);
bool IsSpecial(HTREEITEM h);
// The item a handle names when it is one of this tree's; null otherwise.
Item *ItemOf(const State &s, HTREEITEM h);
// A parent handle: TVI_ROOT and null name the hidden root.
Item *ParentOf(State &s, HTREEITEM h);

// items.cpp: the item store.
Item *Insert(HWND h, State &s, const TVINSERTSTRUCTW &in);
bool Delete(HWND h, State &s, Item *item);
bool GetItem(HWND h, State &s, TVITEMEXW *out);
bool SetItem(HWND h, State &s, const TVITEMEXW &in);
Item *NextItem(HWND h, State &s, UINT code, HTREEITEM from);
bool SortChildren(HWND h, State &s, Item *parent, bool recurse, const TVSORTCB *cb);
bool HasChildren(HWND h, State &s, Item *item);
std::u16string TextOf(HWND h, State &s, Item *item);
int ImageOf(HWND h, State &s, Item *item, bool selected);
size_t CountOf(const State &s);
// NMTREEVIEWW for `code`, with the old and new items and the action; the parent's answer.
LRESULT NotifyTree(HWND h, State &s, UINT code, Item *oldItem, Item *newItem, UINT action, POINT pt = {});
UINT StateImage(const Item *item);

// view.cpp: rows, geometry, scrolling, selection and expansion.
const std::vector<Item *> &Rows(State &s);
int RowOf(State &s, const Item *item);
int ItemHeight(HWND h, State &s);
int VisibleCount(HWND h, State &s);
struct Parts {
  RECT row, button, state, icon, label;
};
bool PartsOf(HWND h, State &s, Item *item, Parts *parts);
Item *HitTest(HWND h, State &s, POINT p, UINT *flags);
void Changed(HWND h, State &s);  // items or their sizes changed: rows, scroll bars, repaint
void RefreshWidth(HWND h, State &s);
void ScrollTo(HWND h, State &s, int top, int x);
bool EnsureVisible(HWND h, State &s, Item *item);
bool Expand(HWND h, State &s, Item *item, UINT code, bool byUser);
bool Select(HWND h, State &s, Item *item, UINT code, UINT action);
void InvalidateItem(HWND h, State &s, Item *item);
int LabelWidth(HWND h, State &s, Item *item);
HFONT FontOf(State &s, bool bold);

// draw.cpp
void Paint(HWND h, State &s, HDC given);
HIMAGELIST MakeCheckImages(HWND h, State &s);

// input.cpp: mouse, keyboard and scrolling.
void ToggleCheck(HWND h, State &s, Item *item);
LRESULT LeftDown(HWND h, State &s, LPARAM l);
LRESULT MouseMove(HWND h, State &s, LPARAM l);
LRESULT LeftUp(HWND h, State &s);
LRESULT DoubleClick(HWND h, State &s, LPARAM l);
LRESULT RightUp(HWND h, State &s, LPARAM l);
LRESULT EditTimer(HWND h, State &s);
void Scroll(HWND h, State &s, int bar, WPARAM w);
LRESULT Wheel(HWND h, State &s, WPARAM w);
LRESULT KeyDown(HWND h, State &s, WPARAM vk);
LRESULT Char(HWND h, State &s, WPARAM ch);

// tips.cpp: the tooltip.
void MakeTips(HWND h, State &s);
void DropTips(HWND h, State &s);
HWND SetTips(HWND h, State &s, HWND tips);
// Moves the tooltip's tool onto the item under client point `p`.
void TrackTip(HWND h, State &s, POINT p);
void RelayToTips(HWND h, State &s, UINT m, WPARAM w, LPARAM l);
void ForgetTip(HWND h, State &s, const Item *item);
// The tooltip's TTN_GETDISPINFOW, answered with the hovered item's tip.
LRESULT TipNotify(HWND h, State &s, NMHDR *hdr);

// edit.cpp: label editing with an Edit child.
HWND BeginEdit(HWND h, State &s, Item *item);
bool EndEdit(HWND h, State &s, bool cancel);

}  // namespace qv::commctl::tree
