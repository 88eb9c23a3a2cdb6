// The list view's window procedure: its messages mapped onto the pieces that keep items,
// columns, geometry, drawing, input and label editing.
#include <algorithm>
#include <cstring>

#include "commctl/listview/listview.h"

// The records keep the 64-bit Windows layouts the modules were written against.
static_assert(sizeof(LVITEMW) == 88 && offsetof(LVITEMW, lParam) == 40);
static_assert(sizeof(LVCOLUMNW) == 56 && sizeof(HDITEMW) == 72);
static_assert(sizeof(NMLISTVIEW) == 64 && sizeof(NMITEMACTIVATE) == 72);
static_assert(sizeof(NMLVKEYDOWN) == 30 && offsetof(NMLVKEYDOWN, flags) == 26);
static_assert(sizeof(NMLVCUSTOMDRAW) == 136 && offsetof(NMLVCUSTOMDRAW, clrText) == 80);
static_assert(sizeof(NMLVDISPINFOW) == 112 && sizeof(NMHEADERW) == 40);
static_assert(sizeof(LVHITTESTINFO) == 24 && sizeof(LVFINDINFOW) == 40 && sizeof(NMLVGETINFOTIPW) == 64);

namespace qv::commctl::listview {
namespace {

POINT PointOf(LPARAM l) { return {GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }

void Relayout(State &s) {
  Remeasure(s);
  LayoutHeader(s);
  UpdateScrollBars(s);
  InvalidateRect(s.self, nullptr, TRUE);
}

LRESULT Create(HWND h, State &s, const CREATESTRUCTW *cs) {
  s.self = h;
  InitBase(h, s, cs);
  s.back = s.textBack = GetSysColor(COLOR_WINDOW);
  s.text = GetSysColor(COLOR_WINDOWTEXT);
  CreateHeader(s);
  if (!s.header) return -1;
  UpdateScrollBars(s);
  return 0;
}

// Windows tell their owners about every item as they go, so item data can be freed.
void Destroy(State &s) {
  EndEdit(s, false);
  KillTimer(s.self, kEditTimer);
  if (!OwnerData(s.self) && !s.items.empty() && !NotifyList(s, LVN_DELETEALLITEMS, -1, 0))
    for (int i = 0; i < static_cast<int>(s.items.size()); ++i) NotifyList(s, LVN_DELETEITEM, i, 0);
  DestroyImageLists(s);
  DropTips(s);
}

LRESULT StyleChanged(State &s, WPARAM which, const STYLESTRUCT *change) {
  if (which != static_cast<WPARAM>(GWL_STYLE) || !change) return 0;
  DWORD changed = change->styleOld ^ change->styleNew;
  if (changed & LVS_TYPEMASK) s.origin = {0, 0};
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

LRESULT ItemRectMessage(State &s, int index, RECT *r) {
  if (!r) return FALSE;
  return ItemRect(s, index, r->left, r);
}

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

LRESULT SetItemText(State &s, int index, const LVITEMW *in) {
  if (!in) return FALSE;
  LVITEMW set{};
  set.mask = LVIF_TEXT;
  set.iItem = index;
  set.iSubItem = in->iSubItem;
  set.pszText = in->pszText;
  return SetItem(s, &set);
}

LRESULT Spacing(State &s, bool small) {
  SIZE cell = small ? SIZE{CellWidth(s), ItemHeight(s)} : IconCell(s);
  return MAKELONG(cell.cx, cell.cy);
}

LRESULT IconSpacing(State &s, LPARAM l) {
  SIZE old = IconCell(s);
  if (l == -1) s.iconSpacing = {0, 0};
  else s.iconSpacing = {LOWORD(l), HIWORD(l)};
  Relayout(s);
  return MAKELONG(old.cx, old.cy);
}

LRESULT ApproximateViewRect(State &s, int count, LPARAM l) {
  if (count < 0) count = Count(s);
  int w = 0, h = 0;
  switch (ViewOf(s.self)) {
    case LVS_REPORT:
      for (const Column &c : s.columns) w += c.width;
      h = HeaderHeight(s) + count * ItemHeight(s);
      break;
    case LVS_LIST: {
      int rows = HIWORD(l) && HIWORD(l) != 0xFFFF ? std::max(1, HIWORD(l) / ItemHeight(s)) : RowsPerColumn(s);
      w = ((count + rows - 1) / rows) * CellWidth(s);
      h = std::min(count, rows) * ItemHeight(s);
      break;
    }
    default: {
      SIZE cell = ViewOf(s.self) == LVS_ICON ? IconCell(s) : SIZE{CellWidth(s), ItemHeight(s)};
      int per = LOWORD(l) && LOWORD(l) != 0xFFFF ? std::max(1, LOWORD(l) / static_cast<int>(cell.cx)) : CellsPerRow(s);
      w = std::min(count, per) * cell.cx;
      h = ((count + per - 1) / per) * cell.cy;
    }
  }
  return MAKELONG(w, h);
}

LRESULT SearchString(const State &s, LPWSTR out) {
  if (out) std::memcpy(out, s.search.c_str(), (s.search.size() + 1) * sizeof(WCHAR));
  return static_cast<LRESULT>(s.search.size());
}

template <class T>
LRESULT Swap(T &field, T value) {
  T old = field;
  field = value;
  return (LRESULT)old;
}

LRESULT ListMessage(HWND h, State &s, UINT m, WPARAM w, LPARAM l) {
  int index = static_cast<int>(w);
  switch (m) {
    case LVM_GETBKCOLOR: return s.back;
    case LVM_SETBKCOLOR: return SetColor(s, s.back, l);
    case LVM_GETTEXTCOLOR: return s.text;
    case LVM_SETTEXTCOLOR: return SetColor(s, s.text, l);
    case LVM_GETTEXTBKCOLOR: return s.textBack;
    case LVM_SETTEXTBKCOLOR: return SetColor(s, s.textBack, l);
    case LVM_GETIMAGELIST: return w <= LVSIL_STATE ? reinterpret_cast<LRESULT>(s.images[w]) : 0;
    case LVM_SETIMAGELIST: return SetImageList(s, w, reinterpret_cast<HIMAGELIST>(l));
    case LVM_GETITEMCOUNT: return Count(s);
    case LVM_SETITEMCOUNT: return SetItemCount(s, w);
    case LVM_INSERTITEMW: return InsertItem(s, reinterpret_cast<const LVITEMW *>(l));
    case LVM_SETITEMW: return SetItem(s, reinterpret_cast<const LVITEMW *>(l));
    case LVM_GETITEMW: return GetItem(s, reinterpret_cast<LVITEMW *>(l));
    case LVM_SETITEMTEXTW: return SetItemText(s, index, reinterpret_cast<const LVITEMW *>(l));
    case LVM_GETITEMTEXTW: return GetItemText(s, index, reinterpret_cast<LVITEMW *>(l));
    case LVM_DELETEITEM: return DeleteItem(s, index);
    case LVM_DELETEALLITEMS: return DeleteAll(s);
    case LVM_SETITEMSTATE: {
      auto *in = reinterpret_cast<const LVITEMW *>(l);
      return in && (index == -1 || Valid(s, index)) && SetState(s, index, in->state, in->stateMask);
    }
    case LVM_GETITEMSTATE: return GetState(s, index) & static_cast<UINT>(l);
    case LVM_GETCALLBACKMASK: return s.callbackMask;
    case LVM_SETCALLBACKMASK: s.callbackMask = static_cast<UINT>(w); return TRUE;
    case LVM_GETNEXTITEM: return GetNextItem(s, index, LOWORD(l));
    case LVM_FINDITEMW: return FindItem(s, index, reinterpret_cast<const LVFINDINFOW *>(l));
    case LVM_GETSELECTEDCOUNT: return SelectedCount(s);
    case LVM_GETSELECTIONMARK: return s.mark;
    case LVM_SETSELECTIONMARK: return Swap(s.mark, Valid(s, static_cast<int>(l)) ? static_cast<int>(l) : -1);
    case LVM_GETITEMRECT: return ItemRectMessage(s, index, reinterpret_cast<RECT *>(l));
    case LVM_GETSUBITEMRECT: return SubItemRectMessage(s, index, reinterpret_cast<RECT *>(l));
    case LVM_GETITEMPOSITION: return ItemPosition(s, index, reinterpret_cast<POINT *>(l));
    case LVM_SETITEMPOSITION:
    case LVM_SETITEMPOSITION32: return FALSE;
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto *info = reinterpret_cast<LVHITTESTINFO *>(l);
      return info ? HitTest(s, info, m == LVM_SUBITEMHITTEST) : -1;
    }
    case LVM_ENSUREVISIBLE: return EnsureVisible(s, index, LOWORD(l) != 0);
    case LVM_SCROLL: return Scroll(s, static_cast<int>(w), static_cast<int>(l));
    case LVM_GETTOPINDEX: return TopIndex(s);
    case LVM_GETCOUNTPERPAGE: return CountPerPage(s);
    case LVM_GETORIGIN: {
      auto *p = reinterpret_cast<POINT *>(l);
      DWORD view = ViewOf(h);
      if (!p || view == LVS_REPORT || view == LVS_LIST) return FALSE;
      *p = s.origin;
      return TRUE;
    }
    case LVM_GETVIEWRECT: {
      auto *r = reinterpret_cast<RECT *>(l);
      if (!r) return FALSE;
      GetViewRect(s, r);
      return TRUE;
    }
    case LVM_APPROXIMATEVIEWRECT: return ApproximateViewRect(s, static_cast<int>(w), l);
    case LVM_UPDATE: InvalidateItem(s, index); return TRUE;
    case LVM_REDRAWITEMS:
      for (int i = std::max(index, 0); i <= static_cast<int>(l) && Valid(s, i); ++i) InvalidateItem(s, i);
      return TRUE;
    case LVM_ARRANGE: InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_GETITEMSPACING: return Spacing(s, w != 0);
    case LVM_SETICONSPACING: return IconSpacing(s, l);
    case LVM_INSERTCOLUMNW: return InsertColumn(s, index, reinterpret_cast<const LVCOLUMNW *>(l));
    case LVM_SETCOLUMNW: return SetColumn(s, index, reinterpret_cast<const LVCOLUMNW *>(l));
    case LVM_GETCOLUMNW: return GetColumn(s, index, reinterpret_cast<LVCOLUMNW *>(l));
    case LVM_DELETECOLUMN: return DeleteColumn(s, index);
    case LVM_GETCOLUMNWIDTH: return GetColumnWidth(s, index);
    case LVM_SETCOLUMNWIDTH: return SetColumnWidth(s, index, static_cast<short>(LOWORD(l)));
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(s.header);
    case LVM_SETCOLUMNORDERARRAY:
      if (!SendMessageW(s.header, HDM_SETORDERARRAY, w, l)) return FALSE;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETCOLUMNORDERARRAY: return SendMessageW(s.header, HDM_GETORDERARRAY, w, l);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return SetExtendedStyle(s, static_cast<DWORD>(w), static_cast<DWORD>(l));
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s.exStyle;
    case LVM_SORTITEMS: return SortItems(s, reinterpret_cast<PFNLVCOMPARE>(l), static_cast<LPARAM>(w), false);
    case LVM_SORTITEMSEX: return SortItems(s, reinterpret_cast<PFNLVCOMPARE>(l), static_cast<LPARAM>(w), true);
    case LVM_EDITLABELW:
      if (index == -1) {
        EndEdit(s, false);
        return 0;
      }
      return reinterpret_cast<LRESULT>(EditLabel(s, index));
    case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(s.edit);
    case LVM_GETSTRINGWIDTHW: return l ? StringWidth(s, reinterpret_cast<LPCWSTR>(l)) : 0;
    case LVM_GETISEARCHSTRINGW: return SearchString(s, reinterpret_cast<LPWSTR>(l));
    case LVM_SETHOTITEM: return Swap(s.hot, index);
    case LVM_GETHOTITEM: return s.hot;
    case LVM_SETHOVERTIME: return Swap(s.hoverTime, static_cast<DWORD>(l));
    case LVM_GETHOVERTIME: return s.hoverTime;
    case LVM_SETTOOLTIPS: return reinterpret_cast<LRESULT>(SetTips(s, reinterpret_cast<HWND>(w)));
    case LVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s.tooltips);
  }
  return DefWindowProcW(h, m, w, l);
}

LRESULT Handle(HWND h, State &s, UINT m, WPARAM w, LPARAM l) {
  LRESULT common = 0;
  if (HandleCommon(h, s, m, w, l, &common)) return common;
  if (m >= LVM_FIRST && m < LVM_FIRST + 0x100) return ListMessage(h, s, m, w, l);
  switch (m) {
    case WM_CREATE: return Create(h, s, reinterpret_cast<const CREATESTRUCTW *>(l));
    case WM_DESTROY: Destroy(s); return 0;
    case WM_STYLECHANGED: return StyleChanged(s, w, reinterpret_cast<const STYLESTRUCT *>(l));
    case WM_SIZE: Relayout(s); return 0;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(w);
      if (s.header) SendMessageW(s.header, WM_SETFONT, w, l);
      Relayout(s);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_NOTIFY: {
      auto *hdr = reinterpret_cast<NMHDR *>(l);
      if (hdr && hdr->hwndFrom == s.header && s.header) return HeaderNotify(s, hdr);
      if (hdr && hdr->hwndFrom == s.tooltips && s.tooltips) return TipNotify(s, hdr);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      s.focused = true;
      SendSimpleNotify(h, s, NM_SETFOCUS);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      SendSimpleNotify(h, s, NM_KILLFOCUS);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: RelayToTips(s, m, w, l); return OnButtonDown(s, m, w, PointOf(l));
    case WM_LBUTTONUP: RelayToTips(s, m, w, l); return OnButtonUp(s, m, w, PointOf(l));
    case WM_RBUTTONUP:
      RelayToTips(s, m, w, l);
      OnButtonUp(s, m, w, PointOf(l));
      return IsWindow(h) ? DefWindowProcW(h, m, w, l) : 0;
    case WM_MOUSEMOVE:
      // The tool moves onto the item first, so that the tooltip hears the move over it.
      OnMouseMove(s, w, PointOf(l));
      RelayToTips(s, m, w, l);
      return 0;
    case WM_KEYDOWN: return OnKeyDown(s, w);
    case WM_CHAR: return OnChar(s, w);
    case WM_TIMER: return OnTimer(s, w);
    case WM_VSCROLL: return OnScroll(s, true, w);
    case WM_HSCROLL: return OnScroll(s, false, w);
    case WM_MOUSEWHEEL: {
      int lines = -GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA * 3;
      if (ViewOf(h) == LVS_LIST) Scroll(s, lines * CellWidth(s) / 3, 0);
      else Scroll(s, 0, lines * ItemHeight(s));
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(s, nullptr); return 0;
    case WM_PRINTCLIENT: Paint(s, reinterpret_cast<HDC>(w)); return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace
}  // namespace qv::commctl::listview

namespace qv::commctl {

LRESULT CALLBACK ListViewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return RecordProc<listview::State, listview::Handle>(h, m, w, l);
}

}  // namespace qv::commctl
