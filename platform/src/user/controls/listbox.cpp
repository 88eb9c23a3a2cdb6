// The "ListBox" and "ComboLBox" window classes: creation, the LB_* messages and the window
// messages a list box answers, one handler each in a sorted table.
#include <algorithm>
#include <new>

#include "user/controls/combobox.h"
#include "user/controls/listbox.h"
#include "user/controls/register.h"
#include "user/window/classes.h"
#include "user/window/msgmap.h"

namespace qv::user::controls {
namespace {

// Serves the "ListBox" and "ComboLBox" window classes by turning messages into operations on a
// per-window ListBox record. ListBoxProc allocates the record at WM_NCCREATE, keeps its pointer in
// the window's extra bytes and frees it at WM_NCDESTROY; in between, messages are looked up in
// kHandlers, whose small functions unpack wParam and lParam and call the shared item, selection,
// layout and input routines. Handlers that alter the geometry store the new value first, then set
// the top item again, update the scroll bar and repaint. Notify reports to the owner or combo box,
// and because the receiver may destroy the list, code must not touch the record once it returns
// false.
int Index(WPARAM wParam) { return static_cast<int>(static_cast<INT_PTR>(wParam)); }
// The coordinates are signed: a captured mouse can be left of or above the client area, and a low
// word of 0xFFFF must become -1, not 65535.
POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

LRESULT OnCreate(HWND, ListBox &lb, WPARAM, LPARAM lParam) {
  auto *cs = reinterpret_cast<CREATESTRUCTW *>(lParam);
  lb.style = static_cast<DWORD>(cs->style);
  lb.vscroll = lb.style & WS_VSCROLL;
  lb.hscroll = lb.style & WS_HSCROLL;
  // Conflicting styles are settled once, here. Variable owner-draw wins over fixed, and extended
  // selection over multiple; SelectByUser tests LBS_MULTIPLESEL first, so leaving both bits set
  // would keep it from reaching the extended rules.
  if (lb.style & LBS_OWNERDRAWVARIABLE) lb.style &= ~static_cast<DWORD>(LBS_OWNERDRAWFIXED);
  if ((lb.style & LBS_MULTIPLESEL) && (lb.style & LBS_EXTENDEDSEL)) lb.style &= ~static_cast<DWORD>(LBS_MULTIPLESEL);
  if (lb.style & LBS_COMBOBOX) {
    // A combo box's list gets the combo box handle through the creation parameter. Its owner is
    // the combo box's parent and its id the combo box's own, so the parent sees messages as coming
    // from that control.
    lb.combo = reinterpret_cast<HWND>(cs->lpCreateParams);
    lb.owner = GetParent(lb.combo);
    lb.id = static_cast<UINT>(GetDlgCtrlID(lb.combo));
  } else {
    lb.owner = cs->hwndParent;
    lb.id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(cs->hMenu));
  }
  RECT client;
  GetClientRect(lb.self, &client);
  lb.width = client.right;
  lb.height = client.bottom;
  // Measuring takes nothing but the record, so style, owner, id and client size have to be filled
  // in before this call.
  MeasureFixed(lb);
  TEXTMETRICW tm{};
  HDC dc = GetDC(lb.self);
  // The previous font goes back into the DC before it is released. The stock font is not ours to
  // delete.
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(lb.self, dc);
  // A column of about fifteen average characters until LB_SETCOLUMNWIDTH says otherwise.
  lb.columnWidth = std::max<int>(1, 15 * tm.tmAveCharWidth);
  UpdateScroll(lb);
  return 0;
}

LRESULT OnDestroy(HWND, ListBox &lb, WPARAM, LPARAM) {
  // The items go while the window and its record still exist; the record itself lives on until
  // WM_NCDESTROY.
  lb.redraw = false;
  ResetItems(lb);
  return 0;
}

LRESULT OnSize(HWND, ListBox &lb, WPARAM, LPARAM lParam) {
  lb.width = LOWORD(lParam);
  lb.height = HIWORD(lParam);
  // This may resize the window to whole items, so it runs after the new size is stored and before
  // the top item and scroll bar are worked out.
  FitIntegralHeight(lb);
  // Setting the same top again looks redundant, but a taller window shows more items and the old
  // top may now lie too far down.
  SetTop(lb, lb.top);
  UpdateScroll(lb);
  Invalidate(lb);
  return 0;
}

LRESULT OnPaintMessage(HWND, ListBox &lb, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region; without it the system would keep sending
  // WM_PAINT.
  HDC dc = BeginPaint(lb.self, &ps);
  if (dc) Paint(lb, dc);
  EndPaint(lb.self, &ps);
  return 0;
}

LRESULT OnPrintClient(HWND, ListBox &lb, WPARAM wParam, LPARAM) {
  // The caller supplies the DC here, so there is no BeginPaint and the update region stays as it
  // is.
  if (wParam) Paint(lb, reinterpret_cast<HDC>(wParam));
  return 0;
}

// Nonzero tells the system that erasing is done, which avoids flicker and leaves the background to
// Paint.
LRESULT OnEraseBkgnd(HWND, ListBox &, WPARAM, LPARAM) { return 1; }

LRESULT OnSetFont(HWND, ListBox &lb, WPARAM wParam, LPARAM) {
  lb.font = reinterpret_cast<HFONT>(wParam);
  FontChanged(lb);
  return 0;
}

LRESULT OnGetFont(HWND, ListBox &lb, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(lb.font); }

LRESULT OnSetFocus(HWND, ListBox &lb, WPARAM, LPARAM) {
  lb.focused = true;
  Invalidate(lb);
  // Sent last, because the owner may destroy the list while handling it and lb would then be gone.
  Notify(lb, LBN_SETFOCUS);
  return 0;
}

LRESULT OnKillFocus(HWND, ListBox &lb, WPARAM, LPARAM) {
  lb.focused = false;
  Invalidate(lb);
  Notify(lb, LBN_KILLFOCUS);
  return 0;
}

LRESULT OnEnable(HWND, ListBox &lb, WPARAM, LPARAM) {
  Invalidate(lb);
  return 0;
}

LRESULT OnSetRedraw(HWND, ListBox &lb, WPARAM wParam, LPARAM) {
  lb.redraw = wParam != 0;
  if (lb.redraw) {
    // Changes made while redraw was off may have left the scroll bar and the picture behind, so
    // both are brought up to date when it comes back on.
    UpdateScroll(lb);
    Invalidate(lb);
  }
  return 0;
}

// Keeps a dialog from using arrow keys and characters for its own navigation.
LRESULT OnGetDlgCode(HWND, ListBox &, WPARAM, LPARAM) { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
LRESULT OnKey(HWND, ListBox &lb, WPARAM wParam, LPARAM) { return OnKeyDown(lb, wParam); }
LRESULT OnCharMessage(HWND, ListBox &lb, WPARAM wParam, LPARAM) { return OnChar(lb, wParam); }
LRESULT OnDown(HWND, ListBox &lb, WPARAM wParam, LPARAM lParam) {
  return OnButtonDown(lb, PointOf(lParam), wParam, false);
}
LRESULT OnDouble(HWND, ListBox &lb, WPARAM wParam, LPARAM lParam) {
  return OnButtonDown(lb, PointOf(lParam), wParam, true);
}
LRESULT OnMove(HWND, ListBox &lb, WPARAM, LPARAM lParam) { return OnMouseMove(lb, PointOf(lParam)); }
LRESULT OnUp(HWND, ListBox &lb, WPARAM, LPARAM lParam) { return OnButtonUp(lb, PointOf(lParam)); }
LRESULT OnVScroll(HWND, ListBox &lb, WPARAM wParam, LPARAM) { return OnScroll(lb, true, wParam); }
LRESULT OnHScroll(HWND, ListBox &lb, WPARAM wParam, LPARAM) { return OnScroll(lb, false, wParam); }
LRESULT OnWheelMessage(HWND, ListBox &lb, WPARAM wParam, LPARAM) { return OnWheel(lb, GET_WHEEL_DELTA_WPARAM(wParam)); }

LRESULT OnCaptureChanged(HWND, ListBox &lb, WPARAM, LPARAM lParam) {
  // lParam names the window gaining the capture. The list taking it again itself is no loss, so
  // only another window cancels the drag or the drop-down.
  if (reinterpret_cast<HWND>(lParam) != lb.self) CancelTracking(lb);
  return 0;
}

LRESULT OnCancelMode(HWND, ListBox &lb, WPARAM, LPARAM) {
  // Cancelling comes before the release: ReleaseCapture sends WM_CAPTURECHANGED, which then finds
  // no drag left to cancel.
  CancelTracking(lb);
  if (GetCapture() == lb.self) ReleaseCapture();
  return 0;
}

LRESULT OnMouseActivate(HWND, ListBox &lb, WPARAM w, LPARAM l) {
  // Clicking a combo box's list must not activate it, or the window holding the combo box would
  // lose activation.
  return lb.combo ? MA_NOACTIVATE : DefWindowProcW(lb.self, WM_MOUSEACTIVATE, w, l);
}

LRESULT OnRecapture(HWND, ListBox &lb, WPARAM, LPARAM) {
  lb.scrollingDropped = false;
  // OnScroll posts this message when scroll bar tracking ends. The list may have closed while it
  // was queued, so the capture is taken back only if it is still dropped.
  if (lb.dropped) SetCapture(lb.self);
  return 0;
}

// ---- LB_* ---------------------------------------------------------------------------------------
LRESULT AddString(HWND, ListBox &lb, WPARAM, LPARAM l) { return InsertItem(lb, -1, l, lb.style & LBS_SORT); }
// The given position wins even with LBS_SORT; only AddString sorts.
LRESULT InsertString(HWND, ListBox &lb, WPARAM w, LPARAM l) { return InsertItem(lb, Index(w), l, false); }
LRESULT DeleteString(HWND, ListBox &lb, WPARAM w, LPARAM) { return DeleteItem(lb, Index(w)); }
LRESULT GetText(HWND, ListBox &lb, WPARAM w, LPARAM l) {
  return GetItemText(lb, Index(w), reinterpret_cast<LPWSTR>(l));
}
LRESULT GetTextLen(HWND, ListBox &lb, WPARAM w, LPARAM) { return GetItemTextLength(lb, Index(w)); }
LRESULT GetCount(HWND, ListBox &lb, WPARAM, LPARAM) { return Count(lb); }
LRESULT FindString(HWND, ListBox &lb, WPARAM w, LPARAM l) { return FindItem(lb, Index(w), l, false); }
LRESULT FindExact(HWND, ListBox &lb, WPARAM w, LPARAM l) { return FindItem(lb, Index(w), l, true); }
LRESULT GetTopIndex(HWND, ListBox &lb, WPARAM, LPARAM) { return lb.top; }
LRESULT GetAnchor(HWND, ListBox &lb, WPARAM, LPARAM) { return lb.anchor; }
// A list without a caret (-1) reports item 0.
LRESULT GetCaret(HWND, ListBox &lb, WPARAM, LPARAM) { return lb.caret < 0 ? 0 : lb.caret; }
LRESULT GetExtent(HWND, ListBox &lb, WPARAM, LPARAM) { return lb.horizontalExtent; }
LRESULT GetLocale(HWND, ListBox &lb, WPARAM, LPARAM) { return lb.locale ? lb.locale : GetUserDefaultLCID(); }
LRESULT Unsupported(HWND, ListBox &, WPARAM, LPARAM) { return LB_ERR; }
LRESULT GetInfo(HWND, ListBox &lb, WPARAM, LPARAM) { return ItemsPerColumn(lb); }

LRESULT ResetContent(HWND, ListBox &lb, WPARAM, LPARAM) {
  ResetItems(lb);
  return TRUE;
}

LRESULT SetSel(HWND, ListBox &lb, WPARAM w, LPARAM l) {
  int index = static_cast<int>(l);
  if (!MultiSel(lb) || (index != -1 && !Valid(lb, index))) return LB_ERR;
  // Index -1 addresses the whole list and leaves anchor and caret alone.
  if (index == -1) {
    SelectRange(lb, 0, Count(lb) - 1, w != 0);
    return 0;
  }
  SelectRange(lb, index, index, w != 0);
  // Selecting moves the anchor and caret to the item; deselecting does not.
  if (w) {
    lb.anchor = index;
    // The old caret item is invalidated before lb.caret changes, as its index is lost afterwards
    // and its focus mark would stay on screen.
    InvalidateItem(lb, lb.caret);
    lb.caret = index;
    InvalidateItem(lb, index);
  }
  return 0;
}

LRESULT SetCurSel(HWND, ListBox &lb, WPARAM w, LPARAM) {
  int index = Index(w);
  if (MultiSel(lb)) return LB_ERR;
  // Clearing the selection returns LB_ERR although it succeeds, as LB_SETCURSEL is defined to do.
  if (index == -1) {
    SelectSingle(lb, -1);
    return LB_ERR;
  }
  if (!Valid(lb, index)) return LB_ERR;
  SelectSingle(lb, index);
  EnsureVisible(lb, index);
  return index;
}

LRESULT GetCurSel(HWND, ListBox &lb, WPARAM, LPARAM) {
  if (!MultiSel(lb)) return lb.selected;
  // With multiple selection the answer is the caret item, whether or not it is selected, and
  // LB_ERR only for an empty list.
  return Count(lb) ? std::max(lb.caret, 0) : LB_ERR;
}

LRESULT GetSel(HWND, ListBox &lb, WPARAM w, LPARAM) {
  int index = Index(w);
  if (!Valid(lb, index)) return LB_ERR;
  return lb.items[static_cast<size_t>(index)].selected ? 1 : 0;
}

LRESULT GetSelCount(HWND, ListBox &lb, WPARAM, LPARAM) { return MultiSel(lb) ? SelectedCount(lb) : LB_ERR; }

LRESULT GetSelItems(HWND, ListBox &lb, WPARAM w, LPARAM l) {
  auto *out = reinterpret_cast<INT *>(l);
  if (!MultiSel(lb) || !out) return LB_ERR;
  int n = 0, max = Index(w);
  // Indices are written in ascending order and never more than the caller has room for: with 1, 3
  // and 4 selected and room for 2, out gets 1 and 3 and the result is 2.
  for (int i = 0; i < Count(lb) && n < max; ++i)
    if (lb.items[static_cast<size_t>(i)].selected) out[n++] = i;
  return n;
}

LRESULT SelectString(HWND, ListBox &lb, WPARAM w, LPARAM l) {
  LRESULT found = FindItem(lb, Index(w), l, false);
  if (found < 0) return LB_ERR;
  int index = static_cast<int>(found);
  // With multiple selection the match is added to what is already selected and becomes the caret
  // item; otherwise it replaces the selection.
  if (MultiSel(lb)) {
    SelectRange(lb, index, index, true);
    InvalidateItem(lb, lb.caret);
    lb.caret = index;
  } else {
    SelectSingle(lb, index);
  }
  EnsureVisible(lb, index);
  return found;
}

LRESULT SetTopIndex(HWND, ListBox &lb, WPARAM w, LPARAM) {
  int index = Index(w);
  // Index 0 is accepted for an empty list, so callers can reset the position without checking the
  // count.
  if (!Valid(lb, index) && !(index == 0 && Count(lb) == 0)) return LB_ERR;
  SetTop(lb, index);
  return LB_OKAY;
}

LRESULT SetTabStops(HWND, ListBox &lb, WPARAM w, LPARAM l) {
  if (!(lb.style & LBS_USETABSTOPS)) return FALSE;
  auto *stops = reinterpret_cast<const INT *>(l);
  int n = Index(w);
  // A count of 0 needs no array and empties lb.tabs, which brings back the default stops.
  if (n < 0 || (n > 0 && !stops)) return FALSE;
  lb.tabs.assign(stops, stops + n);
  Invalidate(lb);
  return TRUE;
}

LRESULT SetExtent(HWND, ListBox &lb, WPARAM w, LPARAM) {
  lb.horizontalExtent = Index(w);
  Invalidate(lb);
  return 0;
}

LRESULT SetColumnWidth(HWND, ListBox &lb, WPARAM w, LPARAM) {
  // At least one pixel, so that the layout never works with a zero or negative column width.
  lb.columnWidth = std::max(1, Index(w));
  SetTop(lb, lb.top);
  UpdateScroll(lb);
  Invalidate(lb);
  return LB_OKAY;
}

LRESULT GetItemRect(HWND, ListBox &lb, WPARAM w, LPARAM l) {
  auto *out = reinterpret_cast<RECT *>(l);
  if (!out || !ItemRect(lb, Index(w), *out)) return LB_ERR;
  return 1;
}

LRESULT GetItemData(HWND, ListBox &lb, WPARAM w, LPARAM) {
  int index = Index(w);
  return Valid(lb, index) ? static_cast<LRESULT>(lb.items[static_cast<size_t>(index)].data) : LB_ERR;
}

LRESULT SetItemData(HWND, ListBox &lb, WPARAM w, LPARAM l) {
  int index = Index(w);
  if (!Valid(lb, index)) return LB_ERR;
  lb.items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(l);
  return TRUE;
}

LRESULT SelItemRange(HWND, ListBox &lb, WPARAM w, LPARAM l) {
  if (!MultiSel(lb)) return LB_ERR;
  // Both ends are 16-bit words, so this message reaches no item beyond 65535; SelItemRangeEx takes
  // full integers.
  SelectRange(lb, LOWORD(l), HIWORD(l), w != 0);
  return 0;
}

LRESULT SelItemRangeEx(HWND, ListBox &lb, WPARAM w, LPARAM l) {
  if (!MultiSel(lb)) return LB_ERR;
  int first = Index(w), last = static_cast<int>(l);
  // The order of the ends carries the on/off choice: 2 and 5 select items 2 to 5, 5 and 2 deselect
  // the same items, and equal ends select one.
  SelectRange(lb, first, last, first <= last);
  return 0;
}

LRESULT SetAnchor(HWND, ListBox &lb, WPARAM w, LPARAM) {
  if (!Valid(lb, Index(w))) return LB_ERR;
  lb.anchor = Index(w);
  return 0;
}

LRESULT SetCaret(HWND, ListBox &lb, WPARAM w, LPARAM) {
  int index = Index(w);
  if (!Valid(lb, index)) return LB_ERR;
  InvalidateItem(lb, lb.caret);
  lb.caret = index;
  InvalidateItem(lb, index);
  EnsureVisible(lb, index);
  return 0;
}

LRESULT SetItemHeight(HWND, ListBox &lb, WPARAM w, LPARAM l) {
  int height = LOWORD(l), index = Index(w);
  if (height <= 0 || height > 255) return LB_ERR;
  // Only variable-height lists keep a height per item and need a valid index; other lists share
  // one height and ignore it.
  if (Variable(lb)) {
    if (!Valid(lb, index)) return LB_ERR;
    lb.items[static_cast<size_t>(index)].height = height;
  } else {
    lb.itemHeight = height;
  }
  SetTop(lb, lb.top);
  UpdateScroll(lb);
  Invalidate(lb);
  return LB_OKAY;
}

LRESULT GetItemHeight(HWND, ListBox &lb, WPARAM w, LPARAM) {
  int index = Index(w);
  if (!Variable(lb)) return lb.itemHeight;
  return Valid(lb, index) ? lb.items[static_cast<size_t>(index)].height : LB_ERR;
}

LRESULT SetLocale(HWND, ListBox &lb, WPARAM w, LPARAM) {
  // Read before the overwrite. A stored 0 stands for the user's default locale, so the caller gets
  // that locale instead of 0.
  LRESULT old = GetLocale(lb.self, lb, 0, 0);
  lb.locale = static_cast<LCID>(w);
  return old;
}

LRESULT InitStorage(HWND, ListBox &lb, WPARAM w, LPARAM) {
  // The request is capped at 1,048,576 items, which also tames a negative count that turns into a
  // huge unsigned one. A failed allocation ends up as LB_ERRSPACE in ListBoxProc.
  lb.items.reserve(lb.items.size() + std::min<size_t>(w, 1u << 20));
  return static_cast<LRESULT>(lb.items.capacity());
}

LRESULT ItemFromPoint(HWND, ListBox &lb, WPARAM, LPARAM l) {
  bool outside = false;
  int index = ItemAt(lb, PointOf(l), &outside);
  // The nearest item is in the low word and the outside flag in the high one: item 7 for a point
  // outside gives 0x00010007.
  return MAKELONG(index, outside ? 1 : 0);
}

// WM_NCCREATE and WM_NCDESTROY are missing on purpose, since ListBoxProc handles them around the
// record's lifetime.
constexpr auto kHandlers = MakeMessageMap<RecordHandler<ListBox>>({
    {WM_CREATE, OnCreate},
    {WM_DESTROY, OnDestroy},
    {WM_SIZE, OnSize},
    {WM_SETFOCUS, OnSetFocus},
    {WM_KILLFOCUS, OnKillFocus},
    {WM_ENABLE, OnEnable},
    {WM_SETREDRAW, OnSetRedraw},
    {WM_PAINT, OnPaintMessage},
    {WM_ERASEBKGND, OnEraseBkgnd},
    {WM_CANCELMODE, OnCancelMode},
    {WM_MOUSEACTIVATE, OnMouseActivate},
    {WM_SETFONT, OnSetFont},
    {WM_GETFONT, OnGetFont},
    {WM_GETDLGCODE, OnGetDlgCode},
    {WM_KEYDOWN, OnKey},
    {WM_CHAR, OnCharMessage},
    {WM_HSCROLL, OnHScroll},
    {WM_VSCROLL, OnVScroll},
    {LB_ADDSTRING, AddString},
    {LB_INSERTSTRING, InsertString},
    {LB_DELETESTRING, DeleteString},
    {LB_SELITEMRANGEEX, SelItemRangeEx},
    {LB_RESETCONTENT, ResetContent},
    {LB_SETSEL, SetSel},
    {LB_SETCURSEL, SetCurSel},
    {LB_GETSEL, GetSel},
    {LB_GETCURSEL, GetCurSel},
    {LB_GETTEXT, GetText},
    {LB_GETTEXTLEN, GetTextLen},
    {LB_GETCOUNT, GetCount},
    {LB_SELECTSTRING, SelectString},
    {LB_DIR, Unsupported},
    {LB_GETTOPINDEX, GetTopIndex},
    {LB_FINDSTRING, FindString},
    {LB_GETSELCOUNT, GetSelCount},
    {LB_GETSELITEMS, GetSelItems},
    {LB_SETTABSTOPS, SetTabStops},
    {LB_GETHORIZONTALEXTENT, GetExtent},
    {LB_SETHORIZONTALEXTENT, SetExtent},
    {LB_SETCOLUMNWIDTH, SetColumnWidth},
    {LB_ADDFILE, Unsupported},
    {LB_SETTOPINDEX, SetTopIndex},
    {LB_GETITEMRECT, GetItemRect},
    {LB_GETITEMDATA, GetItemData},
    {LB_SETITEMDATA, SetItemData},
    {LB_SELITEMRANGE, SelItemRange},
    {LB_SETANCHORINDEX, SetAnchor},
    {LB_GETANCHORINDEX, GetAnchor},
    {LB_SETCARETINDEX, SetCaret},
    {LB_GETCARETINDEX, GetCaret},
    {LB_SETITEMHEIGHT, SetItemHeight},
    {LB_GETITEMHEIGHT, GetItemHeight},
    {LB_FINDSTRINGEXACT, FindExact},
    {LB_SETLOCALE, SetLocale},
    {LB_GETLOCALE, GetLocale},
    {LB_SETCOUNT, Unsupported},
    {LB_INITSTORAGE, InitStorage},
    {LB_ITEMFROMPOINT, ItemFromPoint},
    {LB_GETLISTBOXINFO, GetInfo},
    {WM_MOUSEMOVE, OnMove},
    {WM_LBUTTONDOWN, OnDown},
    {WM_LBUTTONUP, OnUp},
    {WM_LBUTTONDBLCLK, OnDouble},
    {WM_MOUSEWHEEL, OnWheelMessage},
    {WM_CAPTURECHANGED, OnCaptureChanged},
    {WM_PRINTCLIENT, OnPrintClient},
    {kRecaptureMessage, OnRecapture},
});

}  // namespace

// Exceptions stop here, since they must not unwind through the window system that called the
// procedure.
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_NCCREATE) {
      auto *lb = new ListBox;
      lb->self = hwnd;
      SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(lb));
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    ListBox *lb = ListOf(hwnd);
    // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no record and get default
    // handling.
    if (!lb) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
      // The pointer is cleared before the delete, so a late message cannot reach a freed record.
      SetWindowLongPtrW(hwnd, 0, 0);
      delete lb;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return DispatchRecord<ListBox, kHandlers>(hwnd, *lb, message, wParam, lParam);
  } catch (const std::bad_alloc &) {
    // The record is looked up again, because it may never have been created or may have been
    // destroyed before the exception.
    if (ListBox *lb = ListOf(hwnd)) Notify(*lb, LBN_ERRSPACE);
    // Only LB_* messages have an out-of-memory result. For WM_NCCREATE the 0 makes window creation
    // fail.
    return message >= LB_ADDSTRING && message <= LB_GETLISTBOXINFO ? LB_ERRSPACE : 0;
  } catch (...) {
    return 0;
  }
}

// Relies on the extra bytes that RegisterListControls reserves for one pointer.
ListBox *ListOf(HWND hwnd) { return reinterpret_cast<ListBox *>(GetWindowLongPtrW(hwnd, 0)); }

bool Notify(ListBox &lb, int code) {
  // The handle is copied first: the receiver may destroy the list, and lb cannot be read after the
  // send.
  HWND target = lb.combo ? lb.combo : lb.owner, self = lb.self;
  // Nothing to send counts as survival, hence true. A combo box hears every code, a plain owner
  // only LBN_ERRSPACE unless LBS_NOTIFY is set.
  if (!target || (!lb.combo && !(lb.style & LBS_NOTIFY) && code != LBN_ERRSPACE)) return true;
  SendMessageW(target, WM_COMMAND, MAKEWPARAM(lb.id, static_cast<WORD>(code)), reinterpret_cast<LPARAM>(self));
  return IsWindow(self);
}

}  // namespace qv::user::controls

namespace qv::user {

void RegisterListControls() {
  // CS_DBLCLKS is what makes the system send WM_LBUTTONDBLCLK. The list classes need no
  // redraw-on-resize styles because OnSize invalidates the window itself.
  RegisterSystemClass(u"ListBox", controls::ListBoxProc, CS_DBLCLKS, sizeof(void *));
  RegisterSystemClass(u"ComboLBox", controls::ListBoxProc, CS_DBLCLKS | CS_SAVEBITS, sizeof(void *));
  RegisterSystemClass(u"ComboBox", controls::ComboBoxProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, sizeof(void *));
  RegisterSystemClass(u"ScrollBar", controls::ScrollBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0);
}

}  // namespace qv::user

using namespace qv::user::controls;

DWORD GetListBoxInfo(HWND listBox) {
  return static_cast<DWORD>(SendMessageW(listBox, LB_GETLISTBOXINFO, 0, 0));
}
