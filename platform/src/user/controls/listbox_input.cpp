// Keyboard and mouse of a list box: caret moves, single, multiple and extended selection,
// scrolling, and the mouse of a combo box's list while it is dropped down.
#include <algorithm>

#include "user/controls/combobox.h"
#include "user/controls/listbox.h"
#include <win32/sysmetrics.h>
#include <win32/userinput.h>

namespace qv::user::controls {
namespace {

// Turns keys, mouse messages and scroll requests into caret moves, selection changes and a new top
// item. Keys go through MoveCaretByUser, which clamps the target, moves the caret, lets
// SelectByUser apply the style's rules and notifies if something changed. A press notifies at
// once, while a drag gathers its changes in trackChanged and reports them once, on release. While
// lb.dropped is set, the mouse handlers serve the combo box instead: they highlight the item under
// the pointer and close the list.
bool Down(int key) { return GetKeyState(key) & 0x8000; }

// The caret target of a navigation key, or -2 when the key does not move the caret.
int KeyTarget(const ListBox &lb, WPARAM key) {
  int caret = lb.caret, n = Count(lb);
  bool columns = lb.style & LBS_MULTICOLUMN;
  // A page in a single column is one item short of what fits, so one item stays in view as
  // context: with 10 fitting, the caret moves 9.
  int page = std::max(1, ItemsPerPage(lb) - (columns ? 0 : 1));
  switch (key) {
    case VK_UP: return caret - 1;
    case VK_DOWN: return caret < 0 ? 0 : caret + 1;
    case VK_LEFT: return columns ? caret - ItemsPerColumn(lb) : caret - 1;
    case VK_RIGHT: return columns ? caret + ItemsPerColumn(lb) : caret < 0 ? 0 : caret + 1;
    case VK_PRIOR: return caret - page;
    // Targets past the end are left for MoveCaretByUser to clamp: caret 8 plus a page of 9 in a
    // list of 12 asks for 17 and lands on 11.
    case VK_NEXT: return caret < 0 ? 0 : caret + page;
    case VK_HOME: return 0;
    case VK_END: return n - 1;
  }
  return -2;
}

void ToggleCaret(ListBox &lb) {
  if (!Valid(lb, lb.caret)) return;
  bool on = !lb.items[static_cast<size_t>(lb.caret)].selected;
  SelectRange(lb, lb.caret, lb.caret, on);
  lb.anchor = lb.caret;
  Notify(lb, LBN_SELCHANGE);
}

void MoveCaret(ListBox &lb, int index) {
  // The old caret item must be invalidated while its index is still known.
  InvalidateItem(lb, lb.caret);
  lb.caret = index;
  InvalidateItem(lb, index);
  EnsureVisible(lb, index);
}

// Selects as a click or key does; returns whether the selection changed.
bool SelectByUser(ListBox &lb, int index, bool shift, bool ctrl, bool toggle) {
  if (lb.style & LBS_NOSEL) return false;
  if (!MultiSel(lb)) return SelectSingle(lb, index);
  // toggle is true for a click and false for keys and drags, so in a multiple-selection list only
  // a click flips an item here.
  if (lb.style & LBS_MULTIPLESEL) {
    if (!toggle) return false;
    return SelectRange(lb, index, index, !lb.items[static_cast<size_t>(index)].selected);
  }
  if (ctrl && toggle) {
    lb.anchor = index;
    return SelectRange(lb, index, index, !lb.items[static_cast<size_t>(index)].selected);
  }
  if (shift && Valid(lb, lb.anchor)) {
    // Shift selects from the anchor, which stays put: with anchor 2, item 5 gives 2 to 5 and then
    // item 3 gives 2 to 3. With Ctrl as well, the earlier selection is kept.
    bool changed = ctrl ? false : ClearSelection(lb);
    return SelectRange(lb, lb.anchor, index, true) || changed;
  }
  if (ctrl) return false;
  lb.anchor = index;
  // The other items are deselected one by one, leaving index alone, so clicking the only selected
  // item reports no change.
  bool cleared = false;
  for (int i = 0; i < Count(lb); ++i)
    if (i != index && lb.items[static_cast<size_t>(i)].selected) cleared = SelectRange(lb, i, i, false) || cleared;
  return SelectRange(lb, index, index, true) || cleared;
}

bool InClient(const ListBox &lb, POINT p) { return p.x >= 0 && p.y >= 0 && p.x < lb.width && p.y < lb.height; }

// A press while a combo box's list is dropped: outside the list closes it, on its scroll bar
// the bar is tracked (the capture comes back afterwards), inside it starts a selection.
LRESULT DroppedButtonDown(ListBox &lb, POINT p) {
  if (InClient(lb, p)) {
    lb.pressedInList = true;
    SelectSingle(lb, ItemAt(lb, p, nullptr));
    return 0;
  }
  // The list holds the capture, so presses from anywhere arrive here. Window rectangles and hit
  // tests use screen coordinates.
  POINT screen = p;
  ClientToScreen(lb.self, &screen);
  RECT window;
  GetWindowRect(lb.self, &window);
  if (PtInRect(&window, screen)) {
    LRESULT hit = SendMessageW(lb.self, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (hit == HTVSCROLL) {
      // Set before the scroll bar takes the capture; otherwise CancelTracking would treat that
      // loss as a reason to close the list.
      lb.scrollingDropped = true;
      DefWindowProcW(lb.self, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(screen.x, screen.y));
    }
    return 0;
  }
  CloseDropDown(lb.combo, false);
  return 0;
}

}  // namespace

void MoveCaretByUser(ListBox &lb, int index, bool shift, bool ctrl) {
  if (!Count(lb)) return;
  index = std::clamp(index, 0, Count(lb) - 1);
  MoveCaret(lb, index);
  bool changed = false;
  if (!MultiSel(lb)) {
    changed = SelectByUser(lb, index, false, false, false);
  } else if (lb.style & LBS_EXTENDEDSEL) {
    // Ctrl alone moves the caret without selecting, so that Ctrl+Space can then toggle single
    // items.
    if (!ctrl || shift) changed = SelectByUser(lb, index, shift, ctrl, false);
  }
  if (changed) Notify(lb, LBN_SELCHANGE);
}

LRESULT OnKeyDown(ListBox &lb, WPARAM key) {
  if ((lb.style & LBS_WANTKEYBOARDINPUT) && lb.owner) {
    LRESULT r = SendMessageW(lb.owner, WM_VKEYTOITEM, MAKEWPARAM(key, lb.caret), reinterpret_cast<LPARAM>(lb.self));
    // The owner answers -2 when it has handled the key, or an item to move to; -1 or an invalid
    // index falls through to the default handling.
    if (r == -2) return 0;
    if (r >= 0 && Valid(lb, static_cast<int>(r))) return MoveCaretByUser(lb, static_cast<int>(r), false, false), 0;
  }
  bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL);
  if (key == VK_SPACE) {
    // Space toggles the caret item in a multiple-selection list, as Ctrl+Space does in an extended
    // one. Otherwise an extended list selects it, or extends to it with Shift.
    if ((lb.style & LBS_MULTIPLESEL) || ((lb.style & LBS_EXTENDEDSEL) && ctrl && !shift))
      ToggleCaret(lb);
    else if ((lb.style & LBS_EXTENDEDSEL) && Valid(lb, lb.caret))
      MoveCaretByUser(lb, lb.caret, shift, false);
    return 0;
  }
  int target = KeyTarget(lb, key);
  if (target != -2) MoveCaretByUser(lb, target, shift, ctrl);
  return 0;
}

LRESULT OnChar(ListBox &lb, WPARAM ch) {
  if ((lb.style & LBS_WANTKEYBOARDINPUT) && !HasStrings(lb) && lb.owner) {
    LRESULT r = SendMessageW(lb.owner, WM_CHARTOITEM, MAKEWPARAM(ch, lb.caret), reinterpret_cast<LPARAM>(lb.self));
    if (r >= 0 && Valid(lb, static_cast<int>(r))) MoveCaretByUser(lb, static_cast<int>(r), false, false);
    return 0;
  }
  if (!HasStrings(lb) || ch < 0x20) return 0;
  WCHAR text[2] = {static_cast<WCHAR>(ch), 0};
  // The search starts after the caret, so repeating a letter steps through the matches: with
  // matches at 2, 4 and 7 and the caret on 4, it goes to 7 and then wraps to 2.
  LRESULT found = FindItem(lb, lb.caret, reinterpret_cast<LPARAM>(text), false);
  if (found >= 0) MoveCaretByUser(lb, static_cast<int>(found), false, false);
  return 0;
}

LRESULT OnButtonDown(ListBox &lb, POINT p, WPARAM keys, bool doubleClick) {
  if (lb.dropped) return DroppedButtonDown(lb, p);
  HWND self = lb.self;  // the owner may destroy the list while it hears of focus or selection
  if (!lb.combo && GetFocus() != self) SetFocus(self);
  if (!IsWindow(self)) return 0;
  // A combo box's list never keeps the focus itself; it goes to the combo box unless one of its
  // children already has it.
  if (lb.combo && !IsChild(lb.combo, GetFocus()) && GetFocus() != lb.combo) SetFocus(lb.combo);
  if (!IsWindow(self) || !Count(lb)) return 0;
  bool outside = false;
  int index = ItemAt(lb, p, &outside);
  if (!outside) {
    MoveCaret(lb, index);
    // Returns without touching lb again if the owner destroyed the list during the notification.
    if (SelectByUser(lb, index, keys & MK_SHIFT, keys & MK_CONTROL, true) && !Notify(lb, LBN_SELCHANGE)) return 0;
  }
  if (doubleClick && !outside) {
    Notify(lb, LBN_DBLCLK);
    return 0;
  }
  if (!(lb.style & LBS_MULTIPLESEL)) {
    lb.tracking = true;
    lb.trackChanged = false;
    SetCapture(self);
  }
  return 0;
}

LRESULT OnMouseMove(ListBox &lb, POINT p) {
  if (lb.dropped) {
    if (!InClient(lb, p)) return 0;
    lb.enteredList = true;
    SelectSingle(lb, ItemAt(lb, p, nullptr));
    return 0;
  }
  if (!lb.tracking || !Count(lb)) return 0;
  int index = ItemAt(lb, p, nullptr);
  // Dragging above the client area moves to the item before the top one, and MoveCaret scrolls it
  // into view.
  if (p.y < 0 && lb.top > 0) index = lb.top - 1;
  if (index == lb.caret) return 0;
  MoveCaret(lb, index);
  // Passing shift as true extends the selection from the anchor that the press set.
  bool changed = MultiSel(lb) ? SelectByUser(lb, index, true, Down(VK_CONTROL), false) : SelectSingle(lb, index);
  lb.trackChanged = lb.trackChanged || changed;
  return 0;
}

LRESULT OnButtonUp(ListBox &lb, POINT p) {
  if (lb.dropped) {
    ComboButtonUp(lb.combo);
    // The release of the click that opened the list must not close it, so the pointer has to have
    // entered or pressed in the list first.
    if (InClient(lb, p) && (lb.enteredList || lb.pressedInList)) CloseDropDown(lb.combo, true);
    return 0;
  }
  if (!lb.tracking) return 0;
  // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise make CancelTracking
  // report a cancelled selection.
  lb.tracking = false;
  bool changed = lb.trackChanged;
  lb.trackChanged = false;
  if (GetCapture() == lb.self) ReleaseCapture();
  if (changed) Notify(lb, LBN_SELCHANGE);
  return 0;
}

void CancelTracking(ListBox &lb) {
  if (lb.dropped && !lb.scrollingDropped) {
    CloseDropDown(lb.combo, false);
    return;
  }
  if (!lb.tracking) return;
  lb.tracking = false;
  if (lb.trackChanged) Notify(lb, LBN_SELCANCEL);
  lb.trackChanged = false;
}

LRESULT OnScroll(ListBox &lb, bool vertical, WPARAM request) {
  bool columns = lb.style & LBS_MULTICOLUMN;
  // Multi-column lists scroll only sideways and others only up and down; requests for the other
  // bar are ignored.
  if (vertical == columns) return 0;
  int unit = columns ? ItemsPerColumn(lb) : 1;
  int page = columns ? ItemsPerPage(lb) : std::max(1, ItemsPerPage(lb) - 1);
  int top = lb.top;
  switch (LOWORD(request)) {
    case SB_LINEUP: top -= unit; break;
    case SB_LINEDOWN: top += unit; break;
    case SB_PAGEUP: top -= page; break;
    case SB_PAGEDOWN: top += page; break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = Count(lb); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(lb.self, vertical ? SB_VERT : SB_HORZ, &si);
      // The thumb position counts columns in a multi-column list: position 3 with 8 items per
      // column makes item 24 the top.
      top = si.nTrackPos * unit;
      break;
    }
    case SB_ENDSCROLL:
      // Posted rather than sent, so the capture is taken back only after the scroll bar's own
      // tracking has finished.
      if (lb.dropped && lb.scrollingDropped) PostMessageW(lb.self, kRecaptureMessage, 0, 0);
      return 0;
    default: return 0;
  }
  SetTop(lb, top);
  return 0;
}

LRESULT OnWheel(ListBox &lb, int delta) {
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  // Only whole notches count, and turning away from the user is positive: a delta of 240 at 3
  // lines gives 6 steps, which lowers the top index by 6.
  int steps = delta / WHEEL_DELTA * static_cast<int>(std::max<UINT>(lines, 1));
  if (lb.style & LBS_MULTICOLUMN) steps = delta / WHEEL_DELTA * ItemsPerColumn(lb);
  if (steps) SetTop(lb, lb.top - steps);
  return 0;
}

}  // namespace qv::user::controls
