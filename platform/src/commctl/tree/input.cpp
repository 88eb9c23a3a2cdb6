// The tree view's mouse and keyboard: clicks, drags, check boxes, hot tracking, navigation
// keys, incremental search and scrolling.
#include <algorithm>

#include <win32/nls.h>
#include <win32/sysmetrics.h>

#include "commctl/tree/tree.h"

namespace qv::commctl::tree {
namespace {

// Turns mouse and keyboard messages into selecting, expanding, checking, scrolling and starting a
// label edit. LeftDown records the pressed item, its hit flags and the position; MouseMove may
// turn the press into a drag, and LeftUp acts only if that did not happen. A delayed edit travels
// through s.editOnTimer: LeftDown sets it, LeftUp starts the timer, EditTimer uses it up, and a
// drag or double click drops it. KeyDown tells Char through s.noSearch whether to ignore the
// character that follows. Notifications can let the parent delete items, so saved pointers are
// looked up in s.live before later use.
Item *RowAt(State &s, int row) {
  const std::vector<Item *> &rows = Rows(s);
  if (rows.empty()) return nullptr;
  // Rows outside the list clamp to its ends: with 5 rows, -1 gives row 0 and 1 << 30 gives row 4.
  // Callers can therefore step past either end without a check of their own.
  return rows[size_t(std::clamp(row, 0, static_cast<int>(rows.size()) - 1))];
}

POINT PointOf(LPARAM l) { return {GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }

void ExpandAll(HWND h, State &s, Item *item) {
  if (!Expand(h, s, item, TVE_EXPAND, true) || !s.live.count(item)) return;
  std::vector<Item *> kids;
  // The children are copied first because expanding one may run parent code that changes the
  // sibling list; the s.live check below skips those deleted meanwhile.
  for (Item *c = item->first; c; c = c->next) kids.push_back(c);
  for (Item *c : kids)
    if (s.live.count(c)) ExpandAll(h, s, c);
}

bool SelectsOnPress(HWND h, UINT hit) {
  DWORD style = StyleOf(h);
  if (hit & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) return true;
  // With check boxes a click on the state icon toggles the box and leaves the selection alone, so
  // it selects only without that style.
  if ((hit & TVHT_ONITEMSTATEICON) && !(style & TVS_CHECKBOXES)) return true;
  return (style & TVS_FULLROWSELECT) && (hit & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT));
}

std::u16string Upper(std::u16string text) {
  if (!text.empty()) CharUpperW(text.data());
  return text;
}

}  // namespace

// The next check-box image: the count of state images bounds the cycle (1 and 2 for check boxes).
void ToggleCheck(HWND h, State &s, Item *item) {
  if (!item || !s.states) return;
  int count = ImageList_GetImageCount(s.states);
  UINT next = StateImage(item) + 1;
  // State images count from 1, as 0 means none, so the cycle wraps to 1. With a count of 3, image
  // 1 becomes 2, and 2 gives 3, which wraps to 1.
  if (static_cast<int>(next) >= std::max(count, 2)) next = 1;
  item->state = (item->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(next);
  InvalidateItem(h, s, item);
}

LRESULT LeftDown(HWND h, State &s, LPARAM l) {
  if (s.edit) EndEdit(h, s, false);
  // An edit still waiting from an earlier click must not open during this press.
  KillTimer(h, kEditTimer);
  s.editOnTimer = nullptr;
  if (GetFocus() != h) SetFocus(h);
  UINT hit = 0;
  Item *item = HitTest(h, s, PointOf(l), &hit);
  s.pressed = true;
  s.dragged = false;
  s.pressAt = PointOf(l);
  s.pressItem = item;
  s.pressHit = hit;
  // Capture brings the moves and the release here even when the mouse leaves the window.
  SetCapture(h);
  if (!item) return 0;
  if (hit & TVHT_ONITEMBUTTON) {
    Expand(h, s, item, TVE_TOGGLE, true);
    return 0;
  }
  if (!SelectsOnPress(h, hit)) return 0;
  // Taken before Select moves the caret; afterwards the first click on an item would look like a
  // second one and start an edit.
  bool wasCaret = item == s.caret;
  Select(h, s, item, TVGN_CARET, TVC_BYMOUSE);
  if (wasCaret && (hit & TVHT_ONITEMLABEL) && (StyleOf(h) & TVS_EDITLABELS)) s.editOnTimer = item;
  return 0;
}

LRESULT MouseMove(HWND h, State &s, LPARAM l) {
  POINT p = PointOf(l);
  // A move past half the system drag size in either direction starts a drag: with a size of 4, 2
  // pixels are still a click and 3 are a drag.
  if (s.pressed && !s.dragged &&
      (std::abs(p.x - s.pressAt.x) > GetSystemMetrics(SM_CXDRAG) / 2 ||
       std::abs(p.y - s.pressAt.y) > GetSystemMetrics(SM_CYDRAG) / 2)) {
    s.dragged = true;
    s.editOnTimer = nullptr;
    Item *item = s.pressItem;
    // With the press cleared, the later LeftUp returns at once, so a drag sends no NM_CLICK,
    // toggles no box and starts no edit.
    s.pressed = false;
    ReleaseCapture();
    if (item && !(StyleOf(h) & TVS_DISABLEDRAGDROP) && (s.pressHit & TVHT_ONITEM))
      NotifyTree(h, s, TVN_BEGINDRAGW, nullptr, item, 0, s.pressAt);
  }
  if (!(StyleOf(h) & TVS_TRACKSELECT)) return 0;
  UINT hit = 0;
  Item *item = HitTest(h, s, p, &hit);
  if (!(hit & TVHT_ONITEM)) item = nullptr;
  if (item == s.hot) return 0;
  InvalidateItem(h, s, s.hot);
  s.hot = item;
  InvalidateItem(h, s, item);
  // TME_LEAVE reports once and is then used up, so it is asked for again with each change of the
  // hot item.
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, h, 0};
  TrackMouseEvent(&tme);
  return 0;
}

LRESULT LeftUp(HWND h, State &s) {
  if (!s.pressed) return 0;
  s.pressed = false;
  ReleaseCapture();
  Item *item = s.pressItem;
  UINT hit = s.pressHit;
  // A nonzero answer from the parent stops both the check-box toggle and the delayed edit.
  if (SendSimpleNotify(h, s, NM_CLICK)) return 0;
  if (item && s.live.count(item) && (hit & TVHT_ONITEMSTATEICON) && (StyleOf(h) & TVS_CHECKBOXES))
    ToggleCheck(h, s, item);
  // Waiting out the double-click time lets a second click cancel the edit and expand the item
  // instead.
  if (s.editOnTimer && s.live.count(s.editOnTimer)) SetTimer(h, kEditTimer, GetDoubleClickTime(), nullptr);
  return 0;
}

LRESULT DoubleClick(HWND h, State &s, LPARAM l) {
  KillTimer(h, kEditTimer);
  s.editOnTimer = nullptr;
  UINT hit = 0;
  Item *item = HitTest(h, s, PointOf(l), &hit);
  if (SendSimpleNotify(h, s, NM_DBLCLK) || !item || !s.live.count(item)) return 0;
  if ((hit & TVHT_ONITEMSTATEICON) && (StyleOf(h) & TVS_CHECKBOXES)) ToggleCheck(h, s, item);
  else if (hit & (TVHT_ONITEMBUTTON | TVHT_ONITEMICON | TVHT_ONITEMLABEL)) Expand(h, s, item, TVE_TOGGLE, true);
  return 0;
}

LRESULT RightUp(HWND h, State &s, LPARAM l) {
  if (SendSimpleNotify(h, s, NM_RCLICK)) return 0;
  POINT p = PointOf(l);
  ClientToScreen(h, &p);
  SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(p.x, p.y));
  return 0;
}

LRESULT EditTimer(HWND h, State &s) {
  KillTimer(h, kEditTimer);
  Item *item = s.editOnTimer;
  s.editOnTimer = nullptr;
  // The edit opens only if the item still exists and is still the caret when the timer fires.
  if (item && s.live.count(item) && item == s.caret) BeginEdit(h, s, item);
  return 0;
}

void Scroll(HWND h, State &s, int bar, WPARAM w) {
  bool vertical = bar == SB_VERT;
  // Vertical positions count rows. A page is one row less than fits, so one row of context stays
  // in view: with 10 rows visible it moves 9.
  int page = vertical ? std::max(1, VisibleCount(h, s) - 1) : 40;
  int line = vertical ? 1 : 8;
  int pos = vertical ? s.top : s.scrollX;
  SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  switch (LOWORD(w)) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = 1 << 30; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // The message carries only 16 bits of the thumb position; nTrackPos gives the full value.
      GetScrollInfo(h, bar, &si);
      pos = si.nTrackPos;
      break;
    default: return;
  }
  if (vertical) ScrollTo(h, s, pos, s.scrollX);
  else ScrollTo(h, s, s.top, pos);
}

LRESULT Wheel(HWND h, State &s, WPARAM w) {
  // Three rows per notch, and turning away from the user scrolls up: a delta of 120 gives -3, one
  // of -240 gives 6.
  int lines = -static_cast<short>(HIWORD(w)) / 120 * 3;
  ScrollTo(h, s, s.top + lines, s.scrollX);
  return 0;
}

LRESULT KeyDown(HWND h, State &s, WPARAM vk) {
  NMTVKEYDOWN nm{};
  nm.wVKey = static_cast<WORD>(vk);
  // Set anew on each key, so a nonzero answer from the parent keeps only this key's character out
  // of the search.
  s.noSearch = SendNotify(h, s, TVN_KEYDOWN, &nm.hdr) != 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  int visible = std::max(1, VisibleCount(h, s) - 1);
  if (ctrl) {
    switch (vk) {
      case VK_UP: ScrollTo(h, s, s.top - 1, s.scrollX); return 0;
      case VK_DOWN: ScrollTo(h, s, s.top + 1, s.scrollX); return 0;
      case VK_PRIOR: ScrollTo(h, s, s.top - visible, s.scrollX); return 0;
      case VK_NEXT: ScrollTo(h, s, s.top + visible, s.scrollX); return 0;
      case VK_HOME: ScrollTo(h, s, 0, s.scrollX); return 0;
      case VK_END: ScrollTo(h, s, 1 << 30, s.scrollX); return 0;
    }
  }
  // The keypad's +, - and * are commands, not letters to search for; moving starts a new search.
  if (vk == VK_ADD || vk == VK_SUBTRACT || vk == VK_MULTIPLY) s.noSearch = true;
  // The range runs over Page Up, Page Down, End, Home and the four arrows.
  if ((vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_BACK) s.search.clear();
  Item *caret = s.caret;
  int row = caret ? RowOf(s, caret) : -1;
  Item *target = nullptr;
  switch (vk) {
    case VK_UP: target = row < 0 ? RowAt(s, 0) : RowAt(s, row - 1); break;
    case VK_DOWN: target = row < 0 ? RowAt(s, 0) : RowAt(s, row + 1); break;
    case VK_HOME: target = RowAt(s, 0); break;
    case VK_END: target = RowAt(s, 1 << 30); break;
    case VK_PRIOR: target = RowAt(s, std::max(row, 0) - visible); break;
    case VK_NEXT: target = RowAt(s, std::max(row, 0) + visible); break;
    case VK_BACK: target = caret && caret->parent != &s.root ? caret->parent : nullptr; break;
    case VK_LEFT:
      if (!caret) break;
      // Left first collapses an open item; pressed again, it moves to the parent. Right mirrors
      // this by expanding first and then moving to the first child.
      if ((caret->state & TVIS_EXPANDED) && HasChildren(h, s, caret)) Expand(h, s, caret, TVE_COLLAPSE, true);
      else if (caret->parent != &s.root) target = caret->parent;
      break;
    case VK_RIGHT:
      if (!caret || !HasChildren(h, s, caret)) break;
      if (!(caret->state & TVIS_EXPANDED)) Expand(h, s, caret, TVE_EXPAND, true);
      else target = caret->first;
      break;
    case VK_ADD: if (caret) Expand(h, s, caret, TVE_EXPAND, true); break;
    case VK_SUBTRACT: if (caret) Expand(h, s, caret, TVE_COLLAPSE, true); break;
    case VK_MULTIPLY: if (caret) ExpandAll(h, s, caret); break;
    case VK_SPACE:
      if (caret && (StyleOf(h) & TVS_CHECKBOXES)) ToggleCheck(h, s, caret);
      break;
    case VK_RETURN: SendSimpleNotify(h, s, NM_RETURN); break;
  }
  if (target && s.live.count(target)) Select(h, s, target, TVGN_CARET, TVC_BYKEYBOARD);
  return 0;
}

// Typed letters find the next item starting with them; a pause of a second starts anew.
LRESULT Char(HWND h, State &s, WPARAM ch) {
  bool skip = s.noSearch;
  s.noSearch = false;
  if (skip || ch < 0x20 || ch == 0x7F || ch > 0xFFFF) return 0;
  LONG now = GetMessageTime();
  if (s.search.empty() || now - s.searchTime > 1000) s.search.clear();
  s.searchTime = now;
  s.search.push_back(static_cast<char16_t>(ch));
  // A copy, because TextOf may ask the parent for text and the row list can change during the
  // loop.
  const std::vector<Item *> rows = Rows(s);
  if (rows.empty()) return 0;
  std::u16string wanted = Upper(s.search);
  int start = s.caret ? RowOf(s, s.caret) : -1;
  // A first letter starts the search below the caret, while longer text starts at the caret, so an
  // item that still matches stays selected. With the caret on row 2, "a" begins at row 3 and "ab"
  // at row 2.
  if (s.search.size() == 1 || start < 0) ++start;
  int n = static_cast<int>(rows.size());
  for (int i = 0; i < n; ++i) {
    // The search wraps around once: with 5 rows and a start of 3 it visits 3, 4, 0, 1, 2.
    Item *item = rows[size_t((std::max(start, 0) + i) % n)];
    if (!s.live.count(item)) continue;
    std::u16string text = Upper(TextOf(h, s, item));
    if (text.compare(0, wanted.size(), wanted) == 0) {
      Select(h, s, item, TVGN_CARET, TVC_BYKEYBOARD);
      return 0;
    }
  }
  return 0;
}

}  // namespace qv::commctl::tree
