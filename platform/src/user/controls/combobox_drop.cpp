// The drop-down of a combo box: opening and closing its list with the notifications in order,
// keys that select, and what the list and the edit part report.
#include <algorithm>
#include <string>

#include "user/controls/combobox.h"
#include "user/window/msgmap.h"
#include <win32/sysmetrics.h>
#include <win32/userinput.h>

namespace qv::user::controls {
namespace {

// Opens and closes the popup list, moves the selection by key and turns what the list and edit
// report into CBN_* notifications. Keys reach ComboKeyDown from the combo itself or from the
// subclassed edit, and KeyTarget and SelectByKey do the moving. Opening records the selection in
// selectionAtDrop, for a cancel to restore, and in notified, the index the parent last heard of;
// closing compares against both. Notifications are sent synchronously and the parent may destroy
// the combo in any of them, so code that continues tests a saved window handle first.
int CurSel(Combo &c) { return static_cast<int>(SendMessageW(c.list, LB_GETCURSEL, 0, 0)); }

// Where the list opens: under the combo box (above when the work area ends first), as wide as
// the combo box or the dropped width, as tall as asked but no taller than its items.
RECT DropRect(Combo &c) {
  RECT combo;
  GetWindowRect(c.self, &combo);
  int count = static_cast<int>(SendMessageW(c.list, LB_GETCOUNT, 0, 0));
  // At least 1, because the height is divided by this below and the list may answer with an error.
  int itemHeight = std::max<int>(1, static_cast<int>(SendMessageW(c.list, LB_GETITEMHEIGHT, 0, 0)));
  int border = 2;
  // The dropped height includes the combo itself: 200 asked for and a window of 24 leave 176 for
  // the list, and never less than one row.
  int available = std::max(c.droppedHeight - (combo.bottom - combo.top), itemHeight + border);
  int items = 0;
  if (c.style & CBS_OWNERDRAWVARIABLE) {
    for (int i = 0; i < count; ++i) items += static_cast<int>(SendMessageW(c.list, LB_GETITEMHEIGHT, i, 0));
  } else {
    items = count * itemHeight;
  }
  int height = std::min(available, std::max(items, itemHeight) + border);
  // Trims to whole rows: with 176 available, rows of 16 and 20 items, 174 / 16 is 10 rows, so the
  // height is 10 * 16 + 2 = 162. Rows of varying height can't be rounded this way.
  if (!(c.style & CBS_NOINTEGRALHEIGHT) && !(c.style & CBS_OWNERDRAWVARIABLE))
    height = std::max(1, (height - border) / itemHeight) * itemHeight + border;
  int width = std::max<int>(c.droppedWidth, combo.right - combo.left);
  RECT r{combo.left, combo.bottom, combo.left + width, combo.bottom + height};
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Moves above only if the whole list fits there. With a combo from 700 to 724, a work area from
  // 0 to 768 and a height of 162, the bottom would be 886, so the list spans 538 to 700. If
  // neither side has room it stays below.
  if (r.bottom > work.bottom && combo.top - height >= work.top) OffsetRect(&r, 0, combo.top - height - r.top);
  return r;
}

// Gives the row a key leads to, or -2 for an empty list or a key that doesn't move. The result is
// clamped, so Up on row 0 stays at 0, and Down with nothing selected (-1) goes to 0.
int KeyTarget(Combo &c, WPARAM key) {
  int sel = CurSel(c), count = static_cast<int>(SendMessageW(c.list, LB_GETCOUNT, 0, 0));
  if (!count) return -2;
  int page = 1;
  // One row less than a page, so a row stays in view as context: 10 visible rows move by 9.
  if (ListBox *lb = ListOf(c.list)) page = std::max(1, ItemsPerPage(*lb) - 1);
  int target;
  switch (key) {
    case VK_UP:
    case VK_LEFT: target = sel - 1; break;
    case VK_DOWN:
    case VK_RIGHT: target = sel + 1; break;
    case VK_PRIOR: target = sel - page; break;
    case VK_NEXT: target = sel < 0 ? page : sel + page; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    default: return -2;
  }
  return std::clamp(target, 0, count - 1);
}

}  // namespace

void SelectByKey(Combo &c, int index) {
  // A key that doesn't move, such as Down on the last row, sends nothing to the parent.
  if (index == CurSel(c)) return;
  HWND self = c.self;  // the parent may destroy the combo box while it hears of the change
  SendMessageW(c.list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  ShowSelection(c);
  c.notified = index;
  // While the list is open, the choice is not final and CloseDropDown sends CBN_SELENDOK or
  // CBN_SELENDCANCEL later.
  if (!c.dropped) NotifyParent(c, CBN_SELENDOK);
  if (IsWindow(self)) NotifyParent(c, CBN_SELCHANGE);
}

void OpenDropDown(Combo &c) {
  if (c.dropped || Kind(c) == CBS_SIMPLE || !IsWindowEnabled(c.self)) return;
  HWND self = c.self;
  // Sent before the list is measured, so a parent that fills the list on CBN_DROPDOWN gets the
  // right height.
  NotifyParent(c, CBN_DROPDOWN);
  if (!IsWindow(self)) return;
  ListBox *lb = ListOf(c.list);
  if (!lb) return;
  if (c.edit) {
    int n = GetWindowTextLengthW(c.edit);
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    GetWindowTextW(c.edit, text.data(), n + 1);
    // The typed text selects the first item that begins with it, so "Ap" finds Apple. Empty text
    // or no match passes -1, which clears the selection.
    LRESULT found = n ? SendMessageW(c.list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()))
                      : LB_ERR;
    SendMessageW(c.list, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
  }
  c.selectionAtDrop = c.notified = CurSel(c);
  RECT r = DropRect(c);
  SetWindowPos(c.list, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  if (c.selectionAtDrop >= 0) SendMessageW(c.list, LB_SETTOPINDEX, static_cast<WPARAM>(c.selectionAtDrop), 0);
  c.dropped = true;
  lb->dropped = true;
  lb->enteredList = lb->pressedInList = lb->scrollingDropped = false;
  // With the capture the list receives mouse input outside its window too, including clicks
  // elsewhere.
  SetCapture(c.list);
  InvalidateRect(c.self, nullptr, TRUE);
}

void CloseDropDown(HWND combo, bool ok) {
  Combo *c = ComboOf(combo);
  if (!c || !c->dropped) return;
  // Cleared before anything is sent, so a nested call, for instance from a focus change, stops at
  // the test above and the closing notifications go out once.
  c->dropped = false;
  c->buttonDown = false;
  if (ListBox *lb = ListOf(c->list)) lb->dropped = lb->enteredList = lb->pressedInList = lb->scrollingDropped = false;
  // A cancel puts back the selection from the moment of opening, but only if it has moved since.
  bool restore = !ok && CurSel(*c) != c->selectionAtDrop;
  if (restore) SendMessageW(c->list, LB_SETCURSEL, static_cast<WPARAM>(c->selectionAtDrop), 0);
  SetWindowPos(c->list, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  // Released only if the list still holds it, so as not to take the mouse from another window.
  if (GetCapture() == c->list) ReleaseCapture();
  if (restore) ShowSelection(*c);
  InvalidateRect(combo, nullptr, TRUE);
  // The parent may destroy the combo box on any of these.
  NotifyParent(*c, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (!IsWindow(combo)) return;
  NotifyParent(*c, CBN_CLOSEUP);
  if (!IsWindow(combo)) return;
  int sel = CurSel(*c);
  // Reports only what the parent hasn't heard. Opened at row 2, moved by key to 3 and cancelled,
  // the list is back at 2 while notified is 3, so a further CBN_SELCHANGE goes out.
  if (sel == c->notified) return;
  c->notified = sel;
  ShowSelection(*c);
  NotifyParent(*c, CBN_SELCHANGE);
}

void ComboButtonUp(HWND combo) {
  Combo *c = ComboOf(combo);
  if (!c || !c->buttonDown) return;
  c->buttonDown = false;
  InvalidateRect(combo, nullptr, TRUE);
}

LRESULT ComboKeyDown(Combo &c, WPARAM key, bool alt) {
  // F4 toggles without Alt, the arrows with it. In the extended interface a plain Down also opens
  // a closed list.
  bool toggle = key == VK_F4 ? !alt : alt && (key == VK_UP || key == VK_DOWN);
  if (c.extendedUi && !c.dropped && key == VK_DOWN) toggle = true;
  if (toggle && Kind(c) != CBS_SIMPLE) {
    if (c.dropped)
      CloseDropDown(c.self, true);
    else
      OpenDropDown(c);
    return 0;
  }
  if (c.dropped && (key == VK_RETURN || key == VK_ESCAPE)) {
    CloseDropDown(c.self, key == VK_RETURN);
    return 0;
  }
  // These keys move the caret in the edit part, so they must not change the selection.
  if (c.edit && (key == VK_LEFT || key == VK_RIGHT || key == VK_HOME || key == VK_END)) return 0;
  int target = KeyTarget(c, key);
  if (target >= 0) SelectByKey(c, target);
  return 0;
}

void ListNotified(Combo &c, WORD code) {
  switch (code) {
    case LBN_SELCHANGE: {
      HWND self = c.self;
      ShowSelection(c);
      // Recorded before the parent is told, so a close that follows doesn't report the same row
      // again.
      c.notified = CurSel(c);
      NotifyParent(c, CBN_SELENDOK);
      if (IsWindow(self)) NotifyParent(c, CBN_SELCHANGE);
      break;
    }
    case LBN_DBLCLK: NotifyParent(c, CBN_DBLCLK); break;
    // LBN_ERRSPACE is negative, so it has to be narrowed to the unsigned 16-bit code or it would
    // never match.
    case static_cast<WORD>(LBN_ERRSPACE): NotifyParent(c, CBN_ERRSPACE); break;
  }
}

void EditNotified(Combo &c, WORD code) {
  if (c.settingText) return;
  if (code == kEnUpdate) {
    NotifyParent(c, CBN_EDITUPDATE);
    return;
  }
  if (code != kEnChange) return;
  // The list follows the typing only while it is visible; a closed one is matched in OpenDropDown.
  // The parent is told last and finds the list already updated.
  if (c.dropped || Kind(c) == CBS_SIMPLE) {
    int n = GetWindowTextLengthW(c.edit);
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    GetWindowTextW(c.edit, text.data(), n + 1);
    LRESULT found = n ? SendMessageW(c.list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()))
                      : LB_ERR;
    SendMessageW(c.list, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
    if (found >= 0) SendMessageW(c.list, LB_SETTOPINDEX, static_cast<WPARAM>(found), 0);
  }
  NotifyParent(c, CBN_EDITCHANGE);
}

namespace {

LRESULT Own(HWND edit, Combo &c, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(c.editProc, edit, message, wParam, lParam);
}

// Serves both key codes and characters, since Enter is 13 and Escape 27 in either form.
bool ClosesList(const Combo &c, WPARAM key) { return c.dropped && (key == VK_RETURN || key == VK_ESCAPE); }

LRESULT EditKeyDown(HWND edit, Combo &c, WPARAM wParam, LPARAM lParam) {
  // Keys that work the list go to the combo; the rest, Left, Right, Home and End included, stay
  // with the edit for its caret.
  if (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_F4 ||
      ClosesList(c, wParam))
    return ComboKeyDown(c, wParam, false);
  return Own(edit, c, WM_KEYDOWN, wParam, lParam);
}

LRESULT EditSysKeyDown(HWND edit, Combo &c, WPARAM wParam, LPARAM lParam) {
  if (wParam == VK_UP || wParam == VK_DOWN) return ComboKeyDown(c, wParam, true);
  return Own(edit, c, WM_SYSKEYDOWN, wParam, lParam);
}

LRESULT EditChar(HWND edit, Combo &c, WPARAM wParam, LPARAM lParam) {
  if (ClosesList(c, wParam)) return 0;
  return Own(edit, c, WM_CHAR, wParam, lParam);
}

LRESULT EditDlgCode(HWND edit, Combo &c, WPARAM wParam, LPARAM lParam) {
  LRESULT code = Own(edit, c, WM_GETDLGCODE, wParam, lParam) | DLGC_WANTARROWS;
  auto *msg = reinterpret_cast<const MSG *>(lParam);
  if (msg && msg->message == WM_KEYDOWN && ClosesList(c, msg->wParam)) code |= DLGC_WANTMESSAGE;
  return code;
}

LRESULT EditSetFocus(HWND edit, Combo &c, WPARAM wParam, LPARAM lParam) {
  LRESULT r = Own(edit, c, WM_SETFOCUS, wParam, lParam);
  // Focus coming back from the combo or its list finds the flag still set, so the text is not
  // selected again and CBN_SETFOCUS is not repeated.
  if (!c.focused) {
    c.focused = true;
    SendMessageW(edit, kEmSetSel, 0, static_cast<LPARAM>(-1));
    NotifyParent(c, CBN_SETFOCUS);
  }
  return r;
}

LRESULT EditKillFocus(HWND edit, Combo &c, WPARAM wParam, LPARAM lParam) {
  HWND combo = c.self;
  LRESULT r = Own(edit, c, WM_KILLFOCUS, wParam, lParam);
  auto next = reinterpret_cast<HWND>(wParam);
  // Moves between the parts don't count as leaving. A null next window does, and an open list is
  // then cancelled before CBN_KILLFOCUS.
  if (c.focused && next != combo && next != c.list) {
    if (c.dropped) CloseDropDown(combo, false);
    if (!IsWindow(combo)) return r;
    c.focused = false;
    NotifyParent(c, CBN_KILLFOCUS);
  }
  return r;
}

constexpr auto kEditHandlers = MakeMessageMap<RecordHandler<Combo>>({
    {WM_KEYDOWN, EditKeyDown},
    {WM_SYSKEYDOWN, EditSysKeyDown},
    {WM_CHAR, EditChar},
    {WM_GETDLGCODE, EditDlgCode},
    {WM_SETFOCUS, EditSetFocus},
    {WM_KILLFOCUS, EditKillFocus},
});

}  // namespace

// The edit part passes the keys that work the list to its combo box, and tells it about focus
// (the edit's own EN_SETFOCUS/EN_KILLFOCUS do not say where the focus went).
LRESULT CALLBACK ComboEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND combo = GetParent(hwnd);
  Combo *c = combo ? ComboOf(combo) : nullptr;
  // The record can be missing, and editProc stays null until OnCreate has stored it; without
  // either there is nothing to forward to.
  if (!c || !c->editProc) return DefWindowProcW(hwnd, message, wParam, lParam);
  try {
    return DispatchSubclass<Combo, kEditHandlers>(hwnd, *c, c->editProc, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

}  // namespace qv::user::controls
