// List-view input: clicks select and check items and start label editing; keys move the focus
// and selection (Shift ranges, Ctrl focus), toggle check boxes, activate and search by typing.
#include <algorithm>

#include "commctl/listview/listview.h"

namespace qv::commctl::listview {
namespace {

// In milliseconds, to match GetMessageTime.
constexpr LONG kSearchPause = 1000;

// GetKeyState sets the high bit of its signed result for a held key, which makes it negative.
bool Down(int key) { return GetKeyState(key) < 0; }

UINT KeyFlags() {
  return (Down(VK_MENU) ? LVKF_ALT : 0) | (Down(VK_CONTROL) ? LVKF_CONTROL : 0) | (Down(VK_SHIFT) ? LVKF_SHIFT : 0);
}

// `item` may be -1 for a click on empty space; ParamOf then gives 0.
LRESULT NotifyActivate(State &s, UINT code, int item, int sub, POINT p) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.ptAction = p;
  nm.lParam = ParamOf(s, item);
  nm.uKeyFlags = KeyFlags();
  return SendNotify(s.self, s, code, &nm.hdr);
}

bool SingleSel(const State &s) { return StyleOf(s.self) & LVS_SINGLESEL; }

// The keyboard's move: plain selects only the target, Shift selects from the mark, Ctrl moves
// only the focus.
void MoveTo(State &s, int target, bool shift, bool ctrl) {
  // An invalid target changes nothing, so callers can pass an item number without checking it.
  if (!Valid(s, target)) return;
  if (ctrl && !shift) {
    SetState(s, target, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (shift && !SingleSel(s)) {
    // A Shift range needs an anchor. Without a valid mark it starts at the focused item, or at
    // item 0 when nothing has the focus.
    if (!Valid(s, s.mark)) s.mark = std::max(FocusedItem(s), 0);
    SelectRange(s, s.mark, target, ctrl);
  } else {
    SelectOnly(s, target);
  }
  EnsureVisible(s, target, false);
}

// Moves one item less than a page, so the old edge item stays in view. With 10 per page and focus
// 3, down gives 12 and up is clamped to 0. The list must not be empty, as std::clamp needs 0 <= n
// - 1; OnKeyDown returns early in that case.
int PageTarget(State &s, int focus, bool down) {
  int page = std::max(1, CountPerPage(s) - 1);
  int n = Count(s);
  return std::clamp(down ? focus + page : focus - page, 0, n - 1);
}

void Space(State &s, int focus) {
  if (!Valid(s, focus)) return;
  // Ctrl+Space flips just this item, leaves the rest of the selection alone and makes it the
  // anchor for the next Shift range.
  if (Down(VK_CONTROL) && !SingleSel(s)) {
    SetState(s, focus, (GetState(s, focus) & LVIS_SELECTED) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    s.mark = focus;
    return;
  }
  if (s.exStyle & LVS_EX_CHECKBOXES) {
    // A selected focus toggles the whole selection, as the user sees the rows marked together.
    if (!(GetState(s, focus) & LVIS_SELECTED)) return ToggleCheck(s, focus);
    for (int i = 0; i < Count(s); ++i)
      if (GetState(s, i) & LVIS_SELECTED) ToggleCheck(s, i);
    return;
  }
  if (!(GetState(s, focus) & LVIS_SELECTED)) SelectOnly(s, focus);
}

}  // namespace

LRESULT OnButtonDown(State &s, UINT message, WPARAM keys, POINT p) {
  // An open label edit is ended before the selection can change, and the pending edit timer is
  // stopped so that a new click cancels it.
  if (s.edit) EndEdit(s, true);
  KillTimer(s.self, kEditTimer);
  if (GetFocus() != s.self) SetFocus(s.self);
  // Two hit tests run on the same point: the first supplies the item and sub-item reported to the
  // parent, the second the item that selection and check boxes act on.
  LVHITTESTINFO hit{p, 0, -1, 0, 0};
  HitTest(s, &hit, true);
  LVHITTESTINFO main{p, 0, -1, 0, 0};
  int item = HitTest(s, &main, false);
  bool ctrl = keys & MK_CONTROL, shift = keys & MK_SHIFT;
  bool onCheck = (s.exStyle & LVS_EX_CHECKBOXES) && (main.flags & LVHT_ONITEMSTATEICON) && Valid(s, item);
  // OnButtonUp reports the item and sub-item recorded here, wherever the pointer is by then.
  s.pressed = true;
  s.pressItem = hit.iItem;
  s.pressSub = hit.iSubItem;
  s.editOnRelease = false;
  if (message == WM_LBUTTONDBLCLK) {
    // Cleared so that the button release after a double click sends no NM_CLICK.
    s.pressed = false;
    if (onCheck) ToggleCheck(s, item);
    NotifyActivate(s, NM_DBLCLK, hit.iItem, hit.iSubItem, p);
    if (Valid(s, item)) NotifyActivate(s, LVN_ITEMACTIVATE, item, hit.iSubItem, p);
    return 0;
  }
  // A right click on a selected item keeps the whole selection, so a context menu can act on all
  // of it. An unselected item is selected alone unless Ctrl is held.
  if (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK) {
    if (Valid(s, item) && !(GetState(s, item) & LVIS_SELECTED) && !ctrl) SelectOnly(s, item);
    else if (Valid(s, item)) SetState(s, item, LVIS_FOCUSED, LVIS_FOCUSED);
    return 0;
  }
  // A click on the check box toggles it and leaves selection and focus as they are.
  if (onCheck) {
    ToggleCheck(s, item);
    return 0;
  }
  // Worked out before the selection changes below; afterwards a first click would look like a
  // second one.
  bool wasCurrent = Valid(s, item) && (GetState(s, item) & (LVIS_SELECTED | LVIS_FOCUSED)) ==
                                          (LVIS_SELECTED | LVIS_FOCUSED) && SelectedCount(s) == 1;
  if (!Valid(s, item)) {
    // A plain click on empty space clears the selection, while Ctrl or Shift keeps it.
    if (!ctrl && !shift) SetState(s, -1, 0, LVIS_SELECTED);
    return 0;
  }
  if (ctrl && !SingleSel(s)) {
    if (shift && Valid(s, s.mark)) {
      SelectRange(s, s.mark, item, true);
    } else {
      // A selected item loses its selection and an unselected one gains it; either way it takes
      // the focus.
      SetState(s, item, (GetState(s, item) & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
               LVIS_SELECTED | LVIS_FOCUSED);
      s.mark = item;
    }
  } else if (shift && !SingleSel(s) && Valid(s, s.mark)) {
    SelectRange(s, s.mark, item, false);
  } else {
    SelectOnly(s, item);
  }
  s.editOnRelease = wasCurrent && !ctrl && !shift && (StyleOf(s.self) & LVS_EDITLABELS) &&
                    (main.flags & LVHT_ONITEMLABEL);
  return 0;
}

LRESULT OnButtonUp(State &s, UINT message, WPARAM, POINT p) {
  if (!s.pressed) return 0;
  // Cleared before the parent is notified, as its handler may open a menu or dialog that runs its
  // own message loop.
  s.pressed = false;
  if (message == WM_RBUTTONUP) {
    NotifyActivate(s, NM_RCLICK, s.pressItem, s.pressSub, p);
    return 0;
  }
  int item = s.pressItem;
  NotifyActivate(s, NM_CLICK, item, s.pressSub, p);
  if (Valid(s, item) && (s.exStyle & LVS_EX_ONECLICKACTIVATE)) NotifyActivate(s, LVN_ITEMACTIVATE, item, s.pressSub, p);
  // A second click on the current item edits it unless a double click follows.
  if (s.editOnRelease && IsWindow(s.self)) SetTimer(s.self, kEditTimer, GetDoubleClickTime(), nullptr);
  s.editOnRelease = false;
  return 0;
}

LRESULT OnTimer(State &s, WPARAM id) {
  if (id != kEditTimer) return 0;
  KillTimer(s.self, kEditTimer);
  int focus = FocusedItem(s);
  // Focus and selection may have moved while the timer ran, so both are checked again before
  // editing starts.
  if (Valid(s, focus) && (GetState(s, focus) & LVIS_SELECTED)) EditLabel(s, focus);
  return 0;
}

LRESULT OnKeyDown(State &s, WPARAM key) {
  NMLVKEYDOWN nm{};
  nm.wVKey = static_cast<WORD>(key);
  SendNotify(s.self, s, LVN_KEYDOWN, &nm.hdr);
  // The parent may destroy the window in its LVN_KEYDOWN handler.
  if (!IsWindow(s.self)) return 0;
  bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL);
  int focus = FocusedItem(s), n = Count(s);
  if (n == 0) return 0;
  // With no focus, any arrow key goes to item 0. At the edge of the list a plain arrow still runs
  // MoveTo on the focused item, which reduces the selection to it, and Ctrl does nothing.
  auto step = [&](UINT direction) {
    if (!Valid(s, focus)) return MoveTo(s, 0, shift, ctrl);
    int target = Neighbour(s, focus, direction);
    if (Valid(s, target)) MoveTo(s, target, shift, ctrl);
    else if (!ctrl) MoveTo(s, focus, shift, ctrl);
  };
  switch (key) {
    case VK_UP: step(LVNI_ABOVE); return 0;
    case VK_DOWN: step(LVNI_BELOW); return 0;
    case VK_LEFT: step(LVNI_TOLEFT); return 0;
    case VK_RIGHT: step(LVNI_TORIGHT); return 0;
    case VK_HOME: MoveTo(s, 0, shift, ctrl); return 0;
    case VK_END: MoveTo(s, n - 1, shift, ctrl); return 0;
    // Without a focused item, paging counts from item 0.
    case VK_PRIOR: MoveTo(s, PageTarget(s, std::max(focus, 0), false), shift, ctrl); return 0;
    case VK_NEXT: MoveTo(s, PageTarget(s, std::max(focus, 0), true), shift, ctrl); return 0;
    case VK_SPACE: Space(s, focus); return 0;
    case VK_RETURN:
      SendSimpleNotify(s.self, s, NM_RETURN);
      // NM_RETURN may have destroyed the window or changed the list, so the window and the item
      // are checked again.
      if (IsWindow(s.self) && Valid(s, focus) && (GetState(s, focus) & LVIS_SELECTED))
        NotifyActivate(s, LVN_ITEMACTIVATE, focus, 0, {0, 0});
      return 0;
    case VK_F2:
      if ((StyleOf(s.self) & LVS_EDITLABELS) && Valid(s, focus)) EditLabel(s, focus);
      return 0;
  }
  return 0;
}

LRESULT OnChar(State &s, WPARAM ch) {
  // Control characters are ignored, and so is a space that would start a search, since OnKeyDown
  // already uses it to select or check. Within a search a space counts as text.
  if (ch < 0x20 || ch == 0x7F || (ch == u' ' && s.search.empty())) return 0;
  LONG now = GetMessageTime();
  // After a pause of more than a second the next character starts a new search.
  if (now - s.searchTime > kSearchPause) s.search.clear();
  s.searchTime = now;
  s.search.push_back(static_cast<char16_t>(ch));
  int focus = FocusedItem(s);
  // A first letter moves on from the focus; a longer prefix may stay on it.
  int start = s.search.size() == 1 ? focus : focus - 1;
  // FindItem begins one past `start`. With the focus on 4, a first letter searches from 5 and a
  // longer prefix from 4, so typing on can stay at the same item.
  LVFINDINFOW find{LVFI_PARTIAL | LVFI_WRAP, s.search.c_str(), 0, {0, 0}, 0};
  int found = static_cast<int>(FindItem(s, start, &find));
  if (Valid(s, found)) MoveTo(s, found, false, false);
  return 0;
}

LRESULT OnMouseMove(State &s, WPARAM, POINT p) {
  LVHITTESTINFO hit{p, 0, -1, 0, 0};
  int item = HitTest(s, &hit, false);
  if (s.exStyle & LVS_EX_TRACKSELECT) s.hot = item;
  TrackTip(s, item);
  return 0;
}

}  // namespace qv::commctl::listview
