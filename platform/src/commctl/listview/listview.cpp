// The list view's window procedure: its messages mapped onto the pieces that keep items,
// columns, geometry, drawing, input and label editing.
#include <algorithm>
#include <cstring>

#include "commctl/listview/listview.h"

// The records keep the 64-bit Windows layouts the modules were written against.
static_assert(sizeof(LVITEMW) == 88 && offsetof(LVITEMW, lParam) == 40);
static_assert(sizeof(LVCOLUMNW) == 56 && sizeof(HDITEMW) == 72);
// The item structs end in tail padding: NMLISTVIEW has 52 bytes of header, indexes, states and
// point, pads to 56 for the pointer-sized lParam and ends at 64. NMITEMACTIVATE adds a 4-byte key
// flag and rounds 68 up to 72.
static_assert(sizeof(NMLISTVIEW) == 64 && sizeof(NMITEMACTIVATE) == 72);
// This record is packed: a 24-byte NMHDR, a 2-byte key and a 4-byte flags field make 30, so flags
// sits at 26 and not on the aligned offset 28.
static_assert(sizeof(NMLVKEYDOWN) == 30 && offsetof(NMLVKEYDOWN, flags) == 26);
// clrText follows the embedded NMCUSTOMDRAW, which takes 80 bytes on 64-bit Windows.
static_assert(sizeof(NMLVCUSTOMDRAW) == 136 && offsetof(NMLVCUSTOMDRAW, clrText) == 80);
static_assert(sizeof(NMLVDISPINFOW) == 112 && sizeof(NMHEADERW) == 40);
static_assert(sizeof(LVHITTESTINFO) == 24 && sizeof(LVFINDINFOW) == 40 && sizeof(NMLVGETINFOTIPW) == 64);

namespace qv::commctl::listview {
namespace {

// The coordinates are read as signed words, so a point left of or above the client area, as
// captured mouse moves can report, stays negative.
POINT PointOf(LPARAM l) { return {GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }

// Remeasure must come first: it zeroes the cached row height and cell width, and the header and
// scroll bars are then worked out from fresh measurements. Call this after any change of size,
// font, style or spacing.
void Relayout(State &s) {
  Remeasure(s);
  LayoutHeader(s);
  UpdateScrollBars(s);
  InvalidateRect(s.self, nullptr, TRUE);
}

LRESULT Create(HWND h, State &s, const CREATESTRUCTW *cs) {
  // The handle is stored before anything else, because the helpers find the window and its style
  // through s.self.
  s.self = h;
  InitBase(h, s, cs);
  // The system colours are resolved once, here, so the fields hold real colours from now on and
  // CLR_DEFAULT only when a message stores it.
  s.back = s.textBack = GetSysColor(COLOR_WINDOW);
  s.text = GetSysColor(COLOR_WINDOWTEXT);
  CreateHeader(s);
  // Answering WM_CREATE with -1 makes the window's creation fail, so no list goes on without its
  // header.
  if (!s.header) return -1;
  UpdateScrollBars(s);
  return 0;
}

// Windows tell their owners about every item as they go, so item data can be freed.
void Destroy(State &s) {
  // Editing is dropped without committing while the items are still there, so the edit control
  // does not outlive its list.
  EndEdit(s, false);
  KillTimer(s.self, kEditTimer);
  // A nonzero answer to LVN_DELETEALLITEMS means the owner wants no notice per item, and the loop
  // is skipped. With a zero answer each item is announced by index, still in the vector.
  // LVS_OWNERDATA lists keep no items and send neither.
  if (!OwnerData(s.self) && !s.items.empty() && !NotifyList(s, LVN_DELETEALLITEMS, -1, 0))
    for (int i = 0; i < static_cast<int>(s.items.size()); ++i) NotifyList(s, LVN_DELETEITEM, i, 0);
  DestroyImageLists(s);
  DropTips(s);
}

LRESULT StyleChanged(State &s, WPARAM which, const STYLESTRUCT *change) {
  // The same message reports extended window styles under GWL_EXSTYLE; only the ordinary style
  // affects the list.
  if (which != static_cast<WPARAM>(GWL_STYLE) || !change) return 0;
  // Exclusive-or leaves just the bits that differ: going from LVS_REPORT (1) to LVS_LIST (3) gives
  // 2, which lies inside LVS_TYPEMASK and so counts as a change of view.
  DWORD changed = change->styleOld ^ change->styleNew;
  // A scroll position taken in one view means nothing in the grid of another, so a new view starts
  // at the top left.
  if (changed & LVS_TYPEMASK) s.origin = {0, 0};
  // The list's style is mirrored inverted on the header: LVS_NOSORTHEADER set means HDS_BUTTONS
  // cleared, which stops the header items from acting as buttons.
  if ((changed & LVS_NOSORTHEADER) && s.header) {
    LONG hs = GetWindowLongW(s.header, GWL_STYLE);
    hs = (change->styleNew & LVS_NOSORTHEADER) ? (hs & ~static_cast<LONG>(HDS_BUTTONS)) : (hs | HDS_BUTTONS);
    SetWindowLongW(s.header, GWL_STYLE, hs);
  }
  Relayout(s);
  return 0;
}

LRESULT SetColor(State &s, COLORREF &field, LPARAM l) {
  field = static_cast<COLORREF>(l);
  InvalidateRect(s.self, nullptr, TRUE);
  return TRUE;
}

// The rectangle is input and output at once: the caller puts the LVIR_ code in left. It is passed
// by value, so it has been read before ItemRect overwrites the struct.
LRESULT ItemRectMessage(State &s, int index, RECT *r) {
  if (!r) return FALSE;
  return ItemRect(s, index, r->left, r);
}

// Here two fields carry input: top holds the sub-item's index and left the LVIR_ code. Both are
// copied into arguments before the result is written.
LRESULT SubItemRectMessage(State &s, int index, RECT *r) {
  if (!r) return FALSE;
  return SubItemRect(s, index, r->top, r->left, r);
}

LRESULT ItemPosition(State &s, int index, POINT *p) {
  RECT r;
  if (!p || !ItemRect(s, index, LVIR_BOUNDS, &r)) return FALSE;
  *p = {r.left, r.top};
  return TRUE;
}

// Only the sub-item and the text pointer are taken from the caller's struct. The mask and item
// index in it are ignored, since the message passes the index in wParam and callers need not fill
// in the rest.
LRESULT SetItemText(State &s, int index, const LVITEMW *in) {
  if (!in) return FALSE;
  LVITEMW set{};
  set.mask = LVIF_TEXT;
  set.iItem = index;
  set.iSubItem = in->iSubItem;
  set.pszText = in->pszText;
  return SetItem(s, &set);
}

// The answer packs the cell's width into the low word and its height into the high word.
LRESULT Spacing(State &s, bool small) {
  SIZE cell = small ? SIZE{CellWidth(s), ItemHeight(s)} : IconCell(s);
  return MAKELONG(cell.cx, cell.cy);
}

LRESULT IconSpacing(State &s, LPARAM l) {
  // The old cell is fetched before the spacing changes, because the message answers with the
  // previous spacing.
  SIZE old = IconCell(s);
  // An lParam of -1 goes back to no explicit spacing, stored as zeros. It has to be tested first,
  // or it would be split into two words of 65535.
  if (l == -1) s.iconSpacing = {0, 0};
  else s.iconSpacing = {LOWORD(l), HIWORD(l)};
  Relayout(s);
  return MAKELONG(old.cx, old.cy);
}

// Estimates the size needed to show `count` items; a negative count means the current number. The
// low and high words of `l` propose a width and a height, where 0 or 0xFFFF (-1 as a word) means
// none was proposed. The report view ignores the proposal.
LRESULT ApproximateViewRect(State &s, int count, LPARAM l) {
  if (count < 0) count = Count(s);
  int w = 0, h = 0;
  switch (ViewOf(s.self)) {
    case LVS_REPORT:
      for (const Column &c : s.columns) w += c.width;
      h = HeaderHeight(s) + count * ItemHeight(s);
      break;
    case LVS_LIST: {
      // A proposed height shorter than one row still gives one row, which keeps the division below
      // from dividing by zero.
      int rows = HIWORD(l) && HIWORD(l) != 0xFFFF ? std::max(1, HIWORD(l) / ItemHeight(s)) : RowsPerColumn(s);
      // Rounds up to whole columns: 10 items at 4 rows each give (10 + 3) / 4 = 3 columns, and the
      // height is then min(10, 4) = 4 rows.
      w = ((count + rows - 1) / rows) * CellWidth(s);
      h = std::min(count, rows) * ItemHeight(s);
      break;
    }
    default: {
      SIZE cell = ViewOf(s.self) == LVS_ICON ? IconCell(s) : SIZE{CellWidth(s), ItemHeight(s)};
      // The icon views fill row by row, so here the proposed width decides. A width of 200 with
      // cells of 75 gives 2 per row, and 5 items then need (5 + 1) / 2 = 3 rows.
      int per = LOWORD(l) && LOWORD(l) != 0xFFFF ? std::max(1, LOWORD(l) / static_cast<int>(cell.cx)) : CellsPerRow(s);
      w = std::min(count, per) * cell.cx;
      h = ((count + per - 1) / per) * cell.cy;
    }
  }
  return MAKELONG(w, h);
}

LRESULT SearchString(const State &s, LPWSTR out) {
  // The terminator is copied as well, so the buffer needs one character more than the returned
  // length. A null buffer only asks for that length.
  if (out) std::memcpy(out, s.search.c_str(), (s.search.size() + 1) * sizeof(WCHAR));
  return static_cast<LRESULT>(s.search.size());
}

// Stores the new value and returns the old one, as the LVM_SET messages for the mark, the hot item
// and the hover time answer. The C-style cast widens signed and unsigned fields alike; an int of
// -1 stays -1.
template <class T>
LRESULT Swap(T &field, T value) {
  T old = field;
  field = value;
  return (LRESULT)old;
}

// Cutting wParam down to 32 bits makes -1 come out as -1 whether the sender widened it to 64 bits
// with or without its sign.
int IndexOf(WPARAM w) { return static_cast<int>(w); }

// LVM_SETBKCOLOR, LVM_SETTEXTCOLOR and LVM_SETTEXTBKCOLOR: the colour into `field`.
template <COLORREF State::*field>
LRESULT OnSetColor(HWND, State &s, WPARAM, LPARAM l) {
  return SetColor(s, s.*field, l);
}

LRESULT OnGetImageList(HWND, State &s, WPARAM w, LPARAM) {
  // wParam is unsigned, so the upper bound alone keeps the index within the three slots,
  // LVSIL_NORMAL to LVSIL_STATE.
  return w <= LVSIL_STATE ? reinterpret_cast<LRESULT>(s.images[w]) : 0;
}

LRESULT OnSetImageList(HWND, State &s, WPARAM w, LPARAM l) {
  return SetImageList(s, w, reinterpret_cast<HIMAGELIST>(l));
}

LRESULT OnGetItemCount(HWND, State &s, WPARAM, LPARAM) { return Count(s); }
LRESULT OnSetItemCount(HWND, State &s, WPARAM w, LPARAM) { return SetItemCount(s, w); }
LRESULT OnInsertItem(HWND, State &s, WPARAM, LPARAM l) { return InsertItem(s, reinterpret_cast<const LVITEMW *>(l)); }
LRESULT OnSetItem(HWND, State &s, WPARAM, LPARAM l) { return SetItem(s, reinterpret_cast<const LVITEMW *>(l)); }
LRESULT OnGetItem(HWND, State &s, WPARAM, LPARAM l) { return GetItem(s, reinterpret_cast<LVITEMW *>(l)); }

LRESULT OnSetItemText(HWND, State &s, WPARAM w, LPARAM l) {
  return SetItemText(s, IndexOf(w), reinterpret_cast<const LVITEMW *>(l));
}

LRESULT OnGetItemText(HWND, State &s, WPARAM w, LPARAM l) {
  return GetItemText(s, IndexOf(w), reinterpret_cast<LVITEMW *>(l));
}

LRESULT OnDeleteItem(HWND, State &s, WPARAM w, LPARAM) { return DeleteItem(s, IndexOf(w)); }
LRESULT OnDeleteAllItems(HWND, State &s, WPARAM, LPARAM) { return DeleteAll(s); }

LRESULT OnSetItemState(HWND, State &s, WPARAM w, LPARAM l) {
  int index = IndexOf(w);
  auto *in = reinterpret_cast<const LVITEMW *>(l);
  // An index of -1 addresses every item and passes without the range check. The order of the tests
  // matters: a null struct ends the chain before its state fields are read.
  return in && (index == -1 || Valid(s, index)) && SetState(s, index, in->state, in->stateMask);
}

// lParam is the mask of wanted bits: a focused and selected item (3) asked for LVIS_SELECTED (2)
// answers 2.
LRESULT OnGetItemState(HWND, State &s, WPARAM w, LPARAM l) { return GetState(s, IndexOf(w)) & static_cast<UINT>(l); }

LRESULT OnSetCallbackMask(HWND, State &s, WPARAM w, LPARAM) {
  s.callbackMask = static_cast<UINT>(w);
  return TRUE;
}

// The LVNI_ flags travel in the low word of lParam; the high word is dropped.
LRESULT OnGetNextItem(HWND, State &s, WPARAM w, LPARAM l) { return GetNextItem(s, IndexOf(w), LOWORD(l)); }

LRESULT OnFindItem(HWND, State &s, WPARAM w, LPARAM l) {
  return FindItem(s, IndexOf(w), reinterpret_cast<const LVFINDINFOW *>(l));
}

LRESULT OnGetSelectedCount(HWND, State &s, WPARAM, LPARAM) { return SelectedCount(s); }

LRESULT OnSetSelectionMark(HWND, State &s, WPARAM, LPARAM l) {
  // An index outside the list clears the mark to -1 instead of being stored, so shift ranges do
  // not start from a missing item. The previous mark is returned either way.
  return Swap(s.mark, Valid(s, static_cast<int>(l)) ? static_cast<int>(l) : -1);
}

LRESULT OnGetItemRect(HWND, State &s, WPARAM w, LPARAM l) {
  return ItemRectMessage(s, IndexOf(w), reinterpret_cast<RECT *>(l));
}

LRESULT OnGetSubItemRect(HWND, State &s, WPARAM w, LPARAM l) {
  return SubItemRectMessage(s, IndexOf(w), reinterpret_cast<RECT *>(l));
}

LRESULT OnGetItemPosition(HWND, State &s, WPARAM w, LPARAM l) {
  return ItemPosition(s, IndexOf(w), reinterpret_cast<POINT *>(l));
}

// LVM_HITTEST and LVM_SUBITEMHITTEST.
template <bool subItems>
LRESULT OnHitTest(HWND, State &s, WPARAM, LPARAM l) {
  auto *info = reinterpret_cast<LVHITTESTINFO *>(l);
  // A missing struct answers -1, the same as a point that hits no item.
  return info ? HitTest(s, info, subItems) : -1;
}

LRESULT OnEnsureVisible(HWND, State &s, WPARAM w, LPARAM l) { return EnsureVisible(s, IndexOf(w), LOWORD(l) != 0); }
LRESULT OnScrollMessage(HWND, State &s, WPARAM w, LPARAM l) { return Scroll(s, static_cast<int>(w), static_cast<int>(l)); }
LRESULT OnGetTopIndex(HWND, State &s, WPARAM, LPARAM) { return TopIndex(s); }
LRESULT OnGetCountPerPage(HWND, State &s, WPARAM, LPARAM) { return CountPerPage(s); }

LRESULT OnGetOrigin(HWND h, State &s, WPARAM, LPARAM l) {
  auto *p = reinterpret_cast<POINT *>(l);
  DWORD view = ViewOf(h);
  // Only the icon views have an origin to report; in the other two the caller's point is left
  // untouched.
  if (!p || view == LVS_REPORT || view == LVS_LIST) return FALSE;
  *p = s.origin;
  return TRUE;
}

LRESULT OnGetViewRect(HWND, State &s, WPARAM, LPARAM l) {
  auto *r = reinterpret_cast<RECT *>(l);
  if (!r) return FALSE;
  GetViewRect(s, r);
  return TRUE;
}

LRESULT OnApproximateViewRect(HWND, State &s, WPARAM w, LPARAM l) {
  return ApproximateViewRect(s, static_cast<int>(w), l);
}

LRESULT OnUpdate(HWND, State &s, WPARAM w, LPARAM) {
  InvalidateItem(s, IndexOf(w));
  return TRUE;
}

LRESULT OnRedrawItems(HWND, State &s, WPARAM w, LPARAM l) {
  // The range is trimmed at both ends: a negative start becomes 0 and the loop stops at the first
  // index past the end. Asking for 5 to 100 in a list of 8 redraws 5, 6 and 7.
  for (int i = std::max(IndexOf(w), 0); i <= static_cast<int>(l) && Valid(s, i); ++i) InvalidateItem(s, i);
  return TRUE;
}

// Items carry no position of their own, so there is nothing to rearrange and a full repaint is
// enough. The position setters in the table answer FALSE for the same reason.
LRESULT OnArrange(HWND h, State &, WPARAM, LPARAM) {
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnGetItemSpacing(HWND, State &s, WPARAM w, LPARAM) { return Spacing(s, w != 0); }
LRESULT OnSetIconSpacing(HWND, State &s, WPARAM, LPARAM l) { return IconSpacing(s, l); }

LRESULT OnInsertColumn(HWND, State &s, WPARAM w, LPARAM l) {
  return InsertColumn(s, IndexOf(w), reinterpret_cast<const LVCOLUMNW *>(l));
}

LRESULT OnSetColumn(HWND, State &s, WPARAM w, LPARAM l) {
  return SetColumn(s, IndexOf(w), reinterpret_cast<const LVCOLUMNW *>(l));
}

LRESULT OnGetColumn(HWND, State &s, WPARAM w, LPARAM l) {
  return GetColumn(s, IndexOf(w), reinterpret_cast<LVCOLUMNW *>(l));
}

LRESULT OnDeleteColumn(HWND, State &s, WPARAM w, LPARAM) { return DeleteColumn(s, IndexOf(w)); }
LRESULT OnGetColumnWidth(HWND, State &s, WPARAM w, LPARAM) { return GetColumnWidth(s, IndexOf(w)); }

LRESULT OnSetColumnWidth(HWND, State &s, WPARAM w, LPARAM l) {
  // The sign must survive the cut to a word, since the special widths are negative: 0xFFFE has to
  // arrive as -2, LVSCW_AUTOSIZE_USEHEADER.
  return SetColumnWidth(s, IndexOf(w), static_cast<short>(LOWORD(l)));
}

LRESULT OnGetHeader(HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.header); }

LRESULT OnSetColumnOrderArray(HWND h, State &s, WPARAM w, LPARAM l) {
  // The header owns the column order, and count and array pass through unchanged because both
  // messages use the same parameters. The cells follow the header's order when drawn, so a
  // successful change repaints the list.
  if (!SendMessageW(s.header, HDM_SETORDERARRAY, w, l)) return FALSE;
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnGetColumnOrderArray(HWND, State &s, WPARAM w, LPARAM l) {
  return SendMessageW(s.header, HDM_GETORDERARRAY, w, l);
}

LRESULT OnSetExtendedStyle(HWND, State &s, WPARAM w, LPARAM l) {
  return SetExtendedStyle(s, static_cast<DWORD>(w), static_cast<DWORD>(l));
}

// LVM_SORTITEMS and LVM_SORTITEMSEX (the comparison is given item indexes).
template <bool byIndex>
LRESULT OnSortItems(HWND, State &s, WPARAM w, LPARAM l) {
  // wParam is the caller's own value for the comparison function, and lParam is the function
  // itself.
  return SortItems(s, reinterpret_cast<PFNLVCOMPARE>(l), static_cast<LPARAM>(w), byIndex);
}

LRESULT OnEditLabel(HWND, State &s, WPARAM w, LPARAM) {
  int index = IndexOf(w);
  // An index of -1 cancels a running edit and discards its text.
  if (index == -1) {
    EndEdit(s, false);
    return 0;
  }
  return reinterpret_cast<LRESULT>(EditLabel(s, index));
}

LRESULT OnGetEditControl(HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.edit); }

LRESULT OnGetStringWidth(HWND, State &s, WPARAM, LPARAM l) {
  // The text becomes a string object for the call, which must not be built from a null pointer.
  return l ? StringWidth(s, reinterpret_cast<LPCWSTR>(l)) : 0;
}

LRESULT OnGetSearchString(HWND, State &s, WPARAM, LPARAM l) { return SearchString(s, reinterpret_cast<LPWSTR>(l)); }
LRESULT OnSetHotItem(HWND, State &s, WPARAM w, LPARAM) { return Swap(s.hot, IndexOf(w)); }
LRESULT OnSetHoverTime(HWND, State &s, WPARAM, LPARAM l) { return Swap(s.hoverTime, static_cast<DWORD>(l)); }

LRESULT OnSetToolTips(HWND, State &s, WPARAM w, LPARAM) {
  return reinterpret_cast<LRESULT>(SetTips(s, reinterpret_cast<HWND>(w)));
}

LRESULT OnGetToolTips(HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.tooltips); }

LRESULT OnCreate(HWND h, State &s, WPARAM, LPARAM l) {
  return Create(h, s, reinterpret_cast<const CREATESTRUCTW *>(l));
}

LRESULT OnDestroy(HWND, State &s, WPARAM, LPARAM) {
  Destroy(s);
  return 0;
}

LRESULT OnStyleChanged(HWND, State &s, WPARAM w, LPARAM l) {
  return StyleChanged(s, w, reinterpret_cast<const STYLESTRUCT *>(l));
}

LRESULT OnSize(HWND, State &s, WPARAM, LPARAM) {
  // The rows, columns and cells that fit depend on the client area, so a new size redoes the whole
  // layout.
  Relayout(s);
  return 0;
}

LRESULT OnSetFont(HWND, State &s, WPARAM w, LPARAM l) {
  s.font = reinterpret_cast<HFONT>(w);
  // The header gets the same font and redraw flag before the layout runs, so that its height and
  // the rows are measured with the new font.
  if (s.header) SendMessageW(s.header, WM_SETFONT, w, l);
  Relayout(s);
  return 0;
}

LRESULT OnNotify(HWND, State &s, WPARAM, LPARAM l) {
  auto *hdr = reinterpret_cast<NMHDR *>(l);
  // The child's handle is also tested for null: otherwise a notification with an empty hwndFrom
  // would match a header or tooltip that does not exist.
  if (hdr && hdr->hwndFrom == s.header && s.header) return HeaderNotify(s, hdr);
  if (hdr && hdr->hwndFrom == s.tooltips && s.tooltips) return TipNotify(s, hdr);
  return 0;
}

// WM_SETFOCUS and WM_KILLFOCUS.
template <bool focused, UINT code>
LRESULT OnFocus(HWND h, State &s, WPARAM, LPARAM) {
  // The flag changes before the owner is told, so anything the owner triggers already sees the new
  // state. The full repaint is needed because selection colours and the focus rectangle depend on
  // it.
  s.focused = focused;
  SendSimpleNotify(h, s, code);
  InvalidateRect(h, nullptr, TRUE);
  return 0;
}

// WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN and WM_RBUTTONDBLCLK.
template <UINT message>
LRESULT ButtonDownMessage(HWND, State &s, WPARAM w, LPARAM l) {
  // The tooltip hears of the press before the list acts on it, as the list's own handling sends
  // notifications and may change what lies under the mouse.
  RelayToTips(s, message, w, l);
  return OnButtonDown(s, message, w, PointOf(l));
}

LRESULT LeftButtonUpMessage(HWND, State &s, WPARAM w, LPARAM l) {
  RelayToTips(s, WM_LBUTTONUP, w, l);
  return OnButtonUp(s, WM_LBUTTONUP, w, PointOf(l));
}

LRESULT RightButtonUpMessage(HWND h, State &s, WPARAM w, LPARAM l) {
  RelayToTips(s, WM_RBUTTONUP, w, l);
  OnButtonUp(s, WM_RBUTTONUP, w, PointOf(l));
  // DefWindowProcW turns the release into WM_CONTEXTMENU. The owner may have destroyed the list
  // while handling the click, so the window handle is checked and the record is not touched again.
  return IsWindow(h) ? DefWindowProcW(h, WM_RBUTTONUP, w, l) : 0;
}

LRESULT MouseMoveMessage(HWND, State &s, WPARAM w, LPARAM l) {
  // The tool moves onto the item first, so that the tooltip hears the move over it.
  OnMouseMove(s, w, PointOf(l));
  RelayToTips(s, WM_MOUSEMOVE, w, l);
  return 0;
}

LRESULT KeyDownMessage(HWND, State &s, WPARAM w, LPARAM) { return OnKeyDown(s, w); }
LRESULT CharMessage(HWND, State &s, WPARAM w, LPARAM) { return OnChar(s, w); }
LRESULT TimerMessage(HWND, State &s, WPARAM w, LPARAM) { return OnTimer(s, w); }

// WM_VSCROLL and WM_HSCROLL.
template <bool vertical>
LRESULT ScrollMessage(HWND, State &s, WPARAM w, LPARAM) {
  return OnScroll(s, vertical, w);
}

LRESULT OnMouseWheel(HWND h, State &s, WPARAM w, LPARAM) {
  // Turning the wheel forward gives a positive delta and must scroll up, hence the minus: one
  // notch of 120 gives -3 lines.
  int lines = -GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA * 3;
  // The list view scrolls sideways only. The factor 3 is divided out again, so one notch moves by
  // one column instead of three.
  if (ViewOf(h) == LVS_LIST) Scroll(s, lines * CellWidth(s) / 3, 0);
  else Scroll(s, 0, lines * ItemHeight(s));
  return 0;
}

LRESULT OnPaint(HWND, State &s, WPARAM, LPARAM) {
  // Without a device context Paint opens and closes its own paint cycle; WM_PRINTCLIENT below
  // hands in the caller's instead.
  Paint(s, nullptr);
  return 0;
}

LRESULT OnPrintClient(HWND, State &s, WPARAM w, LPARAM) {
  Paint(s, reinterpret_cast<HDC>(w));
  return 0;
}

// Maps each message to a handler with one common signature; plain field reads and fixed answers
// use the shared templates instead of functions here. WM_ERASEBKGND claims the background is done
// because Paint fills it itself, which avoids flicker. WM_GETDLGCODE keeps arrow keys and
// characters from being taken by a dialog's keyboard navigation. A new message needs a handler and
// a row here.
constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>({
    // Colours, image lists and items.
    {LVM_GETBKCOLOR, FieldValue<&State::back>},
    {LVM_SETBKCOLOR, OnSetColor<&State::back>},
    {LVM_GETTEXTCOLOR, FieldValue<&State::text>},
    {LVM_SETTEXTCOLOR, OnSetColor<&State::text>},
    {LVM_GETTEXTBKCOLOR, FieldValue<&State::textBack>},
    {LVM_SETTEXTBKCOLOR, OnSetColor<&State::textBack>},
    {LVM_GETIMAGELIST, OnGetImageList},
    {LVM_SETIMAGELIST, OnSetImageList},
    {LVM_GETITEMCOUNT, OnGetItemCount},
    {LVM_SETITEMCOUNT, OnSetItemCount},
    {LVM_INSERTITEMW, OnInsertItem},
    {LVM_SETITEMW, OnSetItem},
    {LVM_GETITEMW, OnGetItem},
    {LVM_SETITEMTEXTW, OnSetItemText},
    {LVM_GETITEMTEXTW, OnGetItemText},
    {LVM_DELETEITEM, OnDeleteItem},
    {LVM_DELETEALLITEMS, OnDeleteAllItems},
    {LVM_SETITEMSTATE, OnSetItemState},
    {LVM_GETITEMSTATE, OnGetItemState},
    {LVM_GETCALLBACKMASK, FieldValue<&State::callbackMask>},
    {LVM_SETCALLBACKMASK, OnSetCallbackMask},
    {LVM_GETNEXTITEM, OnGetNextItem},
    {LVM_FINDITEMW, OnFindItem},
    {LVM_GETSELECTEDCOUNT, OnGetSelectedCount},
    {LVM_GETSELECTIONMARK, FieldValue<&State::mark>},
    {LVM_SETSELECTIONMARK, OnSetSelectionMark},
    // Geometry and scrolling.
    {LVM_GETITEMRECT, OnGetItemRect},
    {LVM_GETSUBITEMRECT, OnGetSubItemRect},
    {LVM_GETITEMPOSITION, OnGetItemPosition},
    {LVM_SETITEMPOSITION, Answer<State, FALSE>},
    {LVM_SETITEMPOSITION32, Answer<State, FALSE>},
    {LVM_HITTEST, OnHitTest<false>},
    {LVM_SUBITEMHITTEST, OnHitTest<true>},
    {LVM_ENSUREVISIBLE, OnEnsureVisible},
    {LVM_SCROLL, OnScrollMessage},
    {LVM_GETTOPINDEX, OnGetTopIndex},
    {LVM_GETCOUNTPERPAGE, OnGetCountPerPage},
    {LVM_GETORIGIN, OnGetOrigin},
    {LVM_GETVIEWRECT, OnGetViewRect},
    {LVM_APPROXIMATEVIEWRECT, OnApproximateViewRect},
    {LVM_UPDATE, OnUpdate},
    {LVM_REDRAWITEMS, OnRedrawItems},
    {LVM_ARRANGE, OnArrange},
    {LVM_GETITEMSPACING, OnGetItemSpacing},
    {LVM_SETICONSPACING, OnSetIconSpacing},
    // Columns.
    {LVM_INSERTCOLUMNW, OnInsertColumn},
    {LVM_SETCOLUMNW, OnSetColumn},
    {LVM_GETCOLUMNW, OnGetColumn},
    {LVM_DELETECOLUMN, OnDeleteColumn},
    {LVM_GETCOLUMNWIDTH, OnGetColumnWidth},
    {LVM_SETCOLUMNWIDTH, OnSetColumnWidth},
    {LVM_GETHEADER, OnGetHeader},
    {LVM_SETCOLUMNORDERARRAY, OnSetColumnOrderArray},
    {LVM_GETCOLUMNORDERARRAY, OnGetColumnOrderArray},
    // Styles, sorting, label editing, hot item and tips.
    {LVM_SETEXTENDEDLISTVIEWSTYLE, OnSetExtendedStyle},
    {LVM_GETEXTENDEDLISTVIEWSTYLE, FieldValue<&State::exStyle>},
    {LVM_SORTITEMS, OnSortItems<false>},
    {LVM_SORTITEMSEX, OnSortItems<true>},
    {LVM_EDITLABELW, OnEditLabel},
    {LVM_GETEDITCONTROL, OnGetEditControl},
    {LVM_GETSTRINGWIDTHW, OnGetStringWidth},
    {LVM_GETISEARCHSTRINGW, OnGetSearchString},
    {LVM_SETHOTITEM, OnSetHotItem},
    {LVM_GETHOTITEM, FieldValue<&State::hot>},
    {LVM_SETHOVERTIME, OnSetHoverTime},
    {LVM_GETHOVERTIME, FieldValue<&State::hoverTime>},
    {LVM_SETTOOLTIPS, OnSetToolTips},
    {LVM_GETTOOLTIPS, OnGetToolTips},
    // The window, the keyboard and the mouse.
    {WM_CREATE, OnCreate},
    {WM_DESTROY, OnDestroy},
    {WM_STYLECHANGED, OnStyleChanged},
    {WM_SIZE, OnSize},
    {WM_SETFONT, OnSetFont},
    {WM_GETFONT, GetFontHandler<State>},
    {WM_NOTIFY, OnNotify},
    {WM_GETDLGCODE, Answer<State, DLGC_WANTARROWS | DLGC_WANTCHARS>},
    {WM_SETFOCUS, OnFocus<true, NM_SETFOCUS>},
    {WM_KILLFOCUS, OnFocus<false, NM_KILLFOCUS>},
    {WM_LBUTTONDOWN, ButtonDownMessage<WM_LBUTTONDOWN>},
    {WM_LBUTTONDBLCLK, ButtonDownMessage<WM_LBUTTONDBLCLK>},
    {WM_RBUTTONDOWN, ButtonDownMessage<WM_RBUTTONDOWN>},
    {WM_RBUTTONDBLCLK, ButtonDownMessage<WM_RBUTTONDBLCLK>},
    {WM_LBUTTONUP, LeftButtonUpMessage},
    {WM_RBUTTONUP, RightButtonUpMessage},
    {WM_MOUSEMOVE, MouseMoveMessage},
    {WM_KEYDOWN, KeyDownMessage},
    {WM_CHAR, CharMessage},
    {WM_TIMER, TimerMessage},
    {WM_VSCROLL, ScrollMessage<true>},
    {WM_HSCROLL, ScrollMessage<false>},
    {WM_MOUSEWHEEL, OnMouseWheel},
    {WM_ERASEBKGND, Answer<State, 1>},
    {WM_PAINT, OnPaint},
    {WM_PRINTCLIENT, OnPrintClient},
});

}  // namespace
}  // namespace qv::commctl::listview

namespace qv::commctl {

// The record type and the table are template arguments, so the dispatch is bound at compile time
// and this function is all that other code needs to register the class.
LRESULT CALLBACK ListViewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return ControlProc<listview::State, listview::kHandlers>(h, m, w, l);
}

}  // namespace qv::commctl
