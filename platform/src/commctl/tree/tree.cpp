// The tree view's window procedure: its TVM_* messages, focus, painting and lifetime.
#include <cstring>

#include "commctl/tree/tree.h"

namespace qv::commctl::tree {
namespace {

// The cast checks nothing, and a null LPARAM stays a null pointer. Each handler that receives a
// structure this way has to test it before reading through it.
template <class T>
T *Ptr(LPARAM l) {
  return reinterpret_cast<T *>(l);
}
// The handle is still unchecked at this point. It has to pass through ItemOf or ParentOf before
// anything is read through it, because a caller may hold one for an item that is already gone.
HTREEITEM Tree(LPARAM l) { return reinterpret_cast<HTREEITEM>(l); }

// Changed comes last because it measures the row height and caches it, and the height of the state
// images counts in that measurement.
LRESULT Create(HWND h, State &s, LPARAM l) {
  InitBase(h, s, Ptr<CREATESTRUCTW>(l));
  s.root.state = TVIS_EXPANDED;
  // The ownership flag is set only when a list was really made, since Free later destroys whatever
  // it covers.
  if (StyleOf(h) & TVS_CHECKBOXES) s.states = MakeCheckImages(h, s), s.ownStates = s.states != nullptr;
  MakeTips(h, s);
  Changed(h, s);
  return 0;
}

// Teardown runs from the outside in. The timer and the label edit both refer to items, so they end
// before the hidden root is deleted with everything under it. Image lists and the bold font stay
// until Free.
void Destroy(HWND h, State &s) {
  KillTimer(h, kEditTimer);
  EndEdit(h, s, true);
  Delete(h, s, &s.root);
  DropTips(h, s);
}

// Only what the control made itself is released. The normal image list and the font set with
// WM_SETFONT are left to their owners. Clearing each field afterwards keeps a stale handle from
// being used or released twice.
void Free(State &s) {
  if (s.ownStates && s.states) ImageList_Destroy(s.states);
  s.states = nullptr;
  if (s.bold) DeleteObject(s.bold);
  s.bold = nullptr;
}

LRESULT ItemRect(HWND h, State &s, WPARAM textOnly, RECT *rect) {
  if (!rect) return FALSE;
  HTREEITEM handle;
  // The message passes its input inside its output: the first bytes of the RECT hold the item
  // handle. It has to be copied out before the rectangle is written, and memcpy avoids reading a
  // RECT as a pointer type.
  std::memcpy(&handle, rect, sizeof handle);
  Item *item = ItemOf(s, handle);
  Parts parts;
  // An item below a collapsed parent has no row, so it fails here and the caller's RECT is left as
  // it was. An item that is merely scrolled out of view still succeeds, with coordinates outside
  // the client area.
  if (!item || !PartsOf(h, s, item, &parts)) return FALSE;
  *rect = textOnly ? parts.label : parts.row;
  return TRUE;
}

// The previous list is returned and not destroyed, so from here on it is the caller's to release.
// A `which` other than TVSIL_NORMAL and TVSIL_STATE changes nothing and gives 0.
LRESULT SetImageList(HWND h, State &s, WPARAM which, HIMAGELIST list) {
  HIMAGELIST *slot = which == TVSIL_NORMAL ? &s.normal : which == TVSIL_STATE ? &s.states : nullptr;
  if (!slot) return 0;
  HIMAGELIST old = *slot;
  *slot = list;
  // A replaced check-box list belongs to whoever asked for the change.
  if (which == TVSIL_STATE) s.ownStates = false;
  // Both lists take part in the automatic row height, so the cached value has to go before Changed
  // works out how many rows fit.
  s.autoHeight = 0;
  Changed(h, s);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT SetColor(HWND h, COLORREF &slot, LPARAM l) {
  COLORREF old = slot;
  slot = static_cast<COLORREF>(l);
  InvalidateRect(h, nullptr, TRUE);
  return static_cast<LRESULT>(old);
}

// Takes a height in pixels, or -1 to return to the automatic height, and gives back the height in
// force before the call. That one is read first because it may itself have to be measured.
LRESULT SetHeight(HWND h, State &s, WPARAM w) {
  int old = ItemHeight(h, s);
  int height = static_cast<int>(static_cast<LONG_PTR>(w));
  // This test has to precede the clamp, which would otherwise turn -1 into a fixed height of 1.
  if (height == -1) {
    s.height = -1;
  } else {
    height = std::max(height, 1);
    // Clearing the lowest bit rounds down to an even height, so 19 becomes 18. A height of 1 is
    // exempt because it would become 0, and the height is used as a divisor.
    if (!(StyleOf(h) & TVS_NONEVENHEIGHT) && height > 1) height &= ~1;
    s.height = height;
  }
  Changed(h, s);
  return old;
}

LRESULT HitTestMessage(HWND h, State &s, TVHITTESTINFO *info) {
  if (!info) return 0;
  // HitTest fills the flags even when it finds no item, so a miss yields a null handle together
  // with the reason for it.
  info->hItem = HandleOf(HitTest(h, s, info->pt, &info->flags));
  return reinterpret_cast<LRESULT>(info->hItem);
}

// With a null buffer only the length is returned, which lets a caller size the buffer first. The
// buffer must hold one character more than that length: for "abc" the result is 3, and four
// characters are copied with the terminator.
LRESULT SearchString(const State &s, LPWSTR out) {
  if (out) std::memcpy(out, s.search.c_str(), (s.search.size() + 1) * sizeof(WCHAR));
  return static_cast<LRESULT>(s.search.size());
}

LRESULT Focus(HWND h, State &s, UINT code) {
  InvalidateItem(h, s, s.caret);
  SendSimpleNotify(h, s, code);
  return 0;
}

LRESULT StyleChanged(HWND h, State &s, WPARAM which, const STYLESTRUCT *st) {
  // The check images are made only when no state list is present, so a list set earlier with
  // TVM_SETIMAGELIST is kept.
  if (which == static_cast<WPARAM>(GWL_STYLE) && st && (st->styleNew & TVS_CHECKBOXES) && !s.states) {
    s.states = MakeCheckImages(h, s);
    s.ownStates = s.states != nullptr;
    // Items inserted before the style was set may have no state image index, and PartsAt then
    // gives them no room for a check box. They get index 1, while items that already have an index
    // keep it.
    for (const Item *item : s.live)
      if (!(item->state & TVIS_STATEIMAGEMASK)) const_cast<Item *>(item)->state |= INDEXTOSTATEIMAGEMASK(1);
  }
  // This runs for every style change, because TVS_NONEVENHEIGHT decides whether the automatic
  // height is rounded.
  s.autoHeight = 0;
  Changed(h, s);
  return 0;
}

LRESULT OnInsertItem(HWND h, State &s, WPARAM, LPARAM l) {
  return l ? reinterpret_cast<LRESULT>(Insert(h, s, *Ptr<TVINSERTSTRUCTW>(l))) : 0;
}

LRESULT OnDeleteItem(HWND h, State &s, WPARAM, LPARAM l) {
  // ParentOf is used in place of ItemOf so that TVI_ROOT or a null handle reaches the hidden root
  // and empties the whole tree.
  Item *item = ParentOf(s, Tree(l));
  return item ? Delete(h, s, item) : FALSE;
}

LRESULT OnExpand(HWND h, State &s, WPARAM w, LPARAM l) {
  Item *item = ItemOf(s, Tree(l));
  // The last argument marks the request as coming from a program, so Expand notifies the parent
  // only while the item lacks TVIS_EXPANDEDONCE.
  return item ? Expand(h, s, item, static_cast<UINT>(w), false) : FALSE;
}

LRESULT OnGetItemRect(HWND h, State &s, WPARAM w, LPARAM l) { return ItemRect(h, s, w, Ptr<RECT>(l)); }
LRESULT OnGetCount(HWND, State &s, WPARAM, LPARAM) { return static_cast<LRESULT>(CountOf(s)); }

LRESULT OnSetIndent(HWND h, State &s, WPARAM w, LPARAM) {
  // The indent never drops below 5 pixels; a request for 0 or a negative number gives 5.
  s.indent = std::max(static_cast<int>(w), 5);
  Changed(h, s);
  return 0;
}

LRESULT OnGetImageList(HWND, State &s, WPARAM w, LPARAM) {
  return reinterpret_cast<LRESULT>(w == TVSIL_NORMAL ? s.normal : w == TVSIL_STATE ? s.states : nullptr);
}

LRESULT OnSetImageList(HWND h, State &s, WPARAM w, LPARAM l) {
  return SetImageList(h, s, w, reinterpret_cast<HIMAGELIST>(l));
}

LRESULT OnGetNextItem(HWND h, State &s, WPARAM w, LPARAM l) {
  // The handle goes on unresolved, since codes such as TVGN_ROOT and TVGN_CARET need no starting
  // item.
  return reinterpret_cast<LRESULT>(NextItem(h, s, static_cast<UINT>(w), Tree(l)));
}

LRESULT OnSelectItem(HWND h, State &s, WPARAM w, LPARAM l) {
  Item *item = ItemOf(s, Tree(l));
  // A null handle is a valid request to select nothing, but a handle that names no item of this
  // tree must fail instead of clearing the selection.
  if (!item && l) return FALSE;
  return Select(h, s, item, static_cast<UINT>(w), TVC_UNKNOWN);
}

LRESULT OnGetItem(HWND h, State &s, WPARAM, LPARAM l) { return l && GetItem(h, s, Ptr<TVITEMEXW>(l)); }
LRESULT OnSetItem(HWND h, State &s, WPARAM, LPARAM l) { return l && SetItem(h, s, *Ptr<TVITEMEXW>(l)); }

LRESULT OnEditLabel(HWND h, State &s, WPARAM, LPARAM l) {
  return reinterpret_cast<LRESULT>(BeginEdit(h, s, ItemOf(s, Tree(l))));
}

LRESULT OnGetEditControl(HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.edit); }
LRESULT OnEndEditLabelNow(HWND h, State &s, WPARAM w, LPARAM) { return EndEdit(h, s, w != 0); }
LRESULT OnGetVisibleCount(HWND h, State &s, WPARAM, LPARAM) { return VisibleCount(h, s); }
LRESULT OnHitTest(HWND h, State &s, WPARAM, LPARAM l) { return HitTestMessage(h, s, Ptr<TVHITTESTINFO>(l)); }

LRESULT OnSortChildren(HWND h, State &s, WPARAM w, LPARAM l) {
  Item *parent = ParentOf(s, Tree(l));
  return parent && SortChildren(h, s, parent, w != 0, nullptr);
}

LRESULT OnSortChildrenCallback(HWND h, State &s, WPARAM w, LPARAM l) {
  auto *cb = Ptr<TVSORTCB>(l);
  // The parent comes from the structure and not from a message parameter, so a null structure
  // leaves nothing to sort and the message answers FALSE.
  Item *parent = cb ? ParentOf(s, cb->hParent) : nullptr;
  return parent && SortChildren(h, s, parent, w != 0, cb);
}

LRESULT OnEnsureVisible(HWND h, State &s, WPARAM, LPARAM l) {
  Item *item = ItemOf(s, Tree(l));
  return item && EnsureVisible(h, s, item);
}

LRESULT OnGetSearchString(HWND, State &s, WPARAM, LPARAM l) { return SearchString(s, Ptr<WCHAR>(l)); }

LRESULT OnSetToolTips(HWND h, State &s, WPARAM w, LPARAM) {
  return reinterpret_cast<LRESULT>(SetTips(h, s, reinterpret_cast<HWND>(w)));
}

LRESULT OnGetToolTips(HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.tooltips); }
LRESULT OnSetItemHeight(HWND h, State &s, WPARAM w, LPARAM) { return SetHeight(h, s, w); }
LRESULT OnGetItemHeight(HWND h, State &s, WPARAM, LPARAM) { return ItemHeight(h, s); }

// TVM_SETBKCOLOR, TVM_SETTEXTCOLOR and TVM_SETLINECOLOR: the colour into `field`.
template <COLORREF State::*field>
LRESULT OnSetColor(HWND h, State &s, WPARAM, LPARAM l) {
  return SetColor(h, s.*field, l);
}

LRESULT OnSetScrollTime(HWND, State &s, WPARAM w, LPARAM) {
  UINT old = s.scrollTime;
  s.scrollTime = static_cast<UINT>(w);
  return old;
}

// Unlike the other item messages, this one carries the handle in wParam, and lParam is the mask of
// state bits wanted.
LRESULT OnGetItemState(HWND, State &s, WPARAM w, LPARAM l) {
  Item *item = ItemOf(s, reinterpret_cast<HTREEITEM>(w));
  return item ? static_cast<LRESULT>(item->state & static_cast<UINT>(l)) : 0;
}

LRESULT OnSetExtendedStyle(HWND, State &s, WPARAM w, LPARAM l) {
  // wParam is the mask of bits to change and lParam their new values. With a style of 0x05, a mask
  // of 0x06 and a value of 0x02, bit 0x01 is kept and bits 0x06 are replaced, giving 0x03.
  s.exStyle = (s.exStyle & ~static_cast<DWORD>(w)) | (static_cast<DWORD>(l) & static_cast<DWORD>(w));
  return S_OK;
}

LRESULT OnCreate(HWND h, State &s, WPARAM, LPARAM l) { return Create(h, s, l); }

LRESULT OnDestroy(HWND h, State &s, WPARAM, LPARAM) {
  Destroy(h, s);
  return 0;
}

// WM_DESTROY has already removed the items by now, so nothing that could use the images or the
// bold font remains. The default procedure still needs the message for its own cleanup.
LRESULT OnNcDestroy(HWND h, State &s, WPARAM w, LPARAM l) {
  Free(s);
  return DefWindowProcW(h, WM_NCDESTROY, w, l);
}

LRESULT OnSetFont(HWND h, State &s, WPARAM w, LPARAM) {
  s.font = reinterpret_cast<HFONT>(w);
  // The bold font was derived from the previous font. FontOf makes a new one when a bold item next
  // needs it.
  if (s.bold) DeleteObject(s.bold), s.bold = nullptr;
  s.autoHeight = 0;
  Changed(h, s);
  return 0;
}

LRESULT OnSize(HWND h, State &s, WPARAM, LPARAM) {
  // A new client height changes how many rows fit, so the first row has to be clamped again.
  // Setting the scroll bars can itself cause a WM_SIZE, and UpdateScroll guards against that
  // recursion.
  Changed(h, s);
  return 0;
}

LRESULT OnStyleChanged(HWND h, State &s, WPARAM w, LPARAM l) { return StyleChanged(h, s, w, Ptr<STYLESTRUCT>(l)); }

LRESULT OnEnable(HWND h, State &, WPARAM, LPARAM) {
  InvalidateRect(h, nullptr, TRUE);
  return 0;
}

template <UINT code>
LRESULT OnFocus(HWND h, State &s, WPARAM, LPARAM) {
  return Focus(h, s, code);
}

LRESULT OnKeyDown(HWND h, State &s, WPARAM w, LPARAM) { return KeyDown(h, s, w); }
LRESULT OnChar(HWND h, State &s, WPARAM w, LPARAM) { return Char(h, s, w); }

LRESULT OnLButtonDown(HWND h, State &s, WPARAM w, LPARAM l) {
  RelayToTips(h, s, WM_LBUTTONDOWN, w, l);
  return LeftDown(h, s, l);
}

LRESULT OnMouseMove(HWND h, State &s, WPARAM w, LPARAM l) {
  // The tool moves onto the item first, so that the tooltip hears the move over it.
  TrackTip(h, s, {GET_X_LPARAM(l), GET_Y_LPARAM(l)});
  RelayToTips(h, s, WM_MOUSEMOVE, w, l);
  return MouseMove(h, s, l);
}

LRESULT OnLButtonUp(HWND h, State &s, WPARAM w, LPARAM l) {
  RelayToTips(h, s, WM_LBUTTONUP, w, l);
  return LeftUp(h, s);
}

LRESULT OnLButtonDblClk(HWND h, State &s, WPARAM w, LPARAM l) {
  RelayToTips(h, s, WM_LBUTTONDBLCLK, w, l);
  return DoubleClick(h, s, l);
}

LRESULT OnRButtonDown(HWND h, State &s, WPARAM w, LPARAM l) {
  RelayToTips(h, s, WM_RBUTTONDOWN, w, l);
  // An open label edit is ended without cancelling before the focus is taken.
  if (s.edit) EndEdit(h, s, false);
  if (GetFocus() != h) SetFocus(h);
  return 0;
}

LRESULT OnRButtonUp(HWND h, State &s, WPARAM w, LPARAM l) {
  RelayToTips(h, s, WM_RBUTTONUP, w, l);
  return RightUp(h, s, l);
}

LRESULT OnMouseLeave(HWND h, State &s, WPARAM, LPARAM) {
  // The row has to be invalidated while `hot` still names the item.
  InvalidateItem(h, s, s.hot);
  s.hot = nullptr;
  return 0;
}

LRESULT OnCaptureChanged(HWND, State &s, WPARAM, LPARAM) {
  // Once the capture is gone, the button's release may never arrive here, so the press stops
  // counting.
  s.pressed = false;
  return 0;
}

LRESULT OnNotify(HWND h, State &s, WPARAM, LPARAM l) {
  auto *hdr = Ptr<NMHDR>(l);
  // The test for a null tooltip window keeps a header with a null sender from matching when there
  // is no tooltip.
  return hdr && s.tooltips && hdr->hwndFrom == s.tooltips ? TipNotify(h, s, hdr) : 0;
}

LRESULT OnTimer(HWND h, State &s, WPARAM w, LPARAM l) {
  if (w == kEditTimer) return EditTimer(h, s);
  return DefWindowProcW(h, WM_TIMER, w, l);
}

template <int bar>
LRESULT OnScroll(HWND h, State &s, WPARAM w, LPARAM) {
  Scroll(h, s, bar, w);
  return 0;
}

LRESULT OnMouseWheel(HWND h, State &s, WPARAM w, LPARAM) { return Wheel(h, s, w); }

// The handlers share one signature, so a new message needs only a function and a row here.
// Answering WM_ERASEBKGND with 1 reports the background as erased, which leaves it to Paint. The
// WM_GETDLGCODE answer keeps arrow keys and characters from being taken by a dialog's own
// navigation.
constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>({
    // Items and settings.
    {TVM_INSERTITEMW, OnInsertItem},
    {TVM_DELETEITEM, OnDeleteItem},
    {TVM_EXPAND, OnExpand},
    {TVM_GETITEMRECT, OnGetItemRect},
    {TVM_GETCOUNT, OnGetCount},
    {TVM_GETINDENT, FieldValue<&State::indent>},
    {TVM_SETINDENT, OnSetIndent},
    {TVM_GETIMAGELIST, OnGetImageList},
    {TVM_SETIMAGELIST, OnSetImageList},
    {TVM_GETNEXTITEM, OnGetNextItem},
    {TVM_SELECTITEM, OnSelectItem},
    {TVM_GETITEMW, OnGetItem},
    {TVM_SETITEMW, OnSetItem},
    {TVM_EDITLABELW, OnEditLabel},
    {TVM_GETEDITCONTROL, OnGetEditControl},
    {TVM_ENDEDITLABELNOW, OnEndEditLabelNow},
    {TVM_GETVISIBLECOUNT, OnGetVisibleCount},
    {TVM_HITTEST, OnHitTest},
    {TVM_CREATEDRAGIMAGE, Answer<State, 0>},
    {TVM_SORTCHILDREN, OnSortChildren},
    {TVM_SORTCHILDRENCB, OnSortChildrenCallback},
    {TVM_ENSUREVISIBLE, OnEnsureVisible},
    {TVM_GETISEARCHSTRINGW, OnGetSearchString},
    {TVM_SETTOOLTIPS, OnSetToolTips},
    {TVM_GETTOOLTIPS, OnGetToolTips},
    {TVM_SETITEMHEIGHT, OnSetItemHeight},
    {TVM_GETITEMHEIGHT, OnGetItemHeight},
    {TVM_SETBKCOLOR, OnSetColor<&State::back>},
    {TVM_SETTEXTCOLOR, OnSetColor<&State::text>},
    {TVM_SETLINECOLOR, OnSetColor<&State::line>},
    {TVM_GETBKCOLOR, FieldValue<&State::back>},
    {TVM_GETTEXTCOLOR, FieldValue<&State::text>},
    {TVM_GETLINECOLOR, FieldValue<&State::line>},
    {TVM_SETSCROLLTIME, OnSetScrollTime},
    {TVM_GETSCROLLTIME, FieldValue<&State::scrollTime>},
    {TVM_GETITEMSTATE, OnGetItemState},
    {TVM_SETEXTENDEDSTYLE, OnSetExtendedStyle},
    {TVM_GETEXTENDEDSTYLE, FieldValue<&State::exStyle>},
    // The window, the keyboard and the mouse.
    {WM_CREATE, OnCreate},
    {WM_DESTROY, OnDestroy},
    {WM_NCDESTROY, OnNcDestroy},
    {WM_SETFONT, OnSetFont},
    {WM_GETFONT, GetFontHandler<State>},
    {WM_SIZE, OnSize},
    {WM_STYLECHANGED, OnStyleChanged},
    {WM_ENABLE, OnEnable},
    {WM_ERASEBKGND, Answer<State, 1>},
    {WM_PAINT, PaintHandler<State, Paint>},
    {WM_PRINTCLIENT, PrintClientHandler<State, Paint>},
    {WM_SETFOCUS, OnFocus<NM_SETFOCUS>},
    {WM_KILLFOCUS, OnFocus<NM_KILLFOCUS>},
    {WM_GETDLGCODE, Answer<State, DLGC_WANTARROWS | DLGC_WANTCHARS>},
    {WM_KEYDOWN, OnKeyDown},
    {WM_CHAR, OnChar},
    {WM_LBUTTONDOWN, OnLButtonDown},
    {WM_MOUSEMOVE, OnMouseMove},
    {WM_LBUTTONUP, OnLButtonUp},
    {WM_LBUTTONDBLCLK, OnLButtonDblClk},
    {WM_RBUTTONDOWN, OnRButtonDown},
    {WM_RBUTTONUP, OnRButtonUp},
    {WM_MOUSELEAVE, OnMouseLeave},
    {WM_CAPTURECHANGED, OnCaptureChanged},
    {WM_NOTIFY, OnNotify},
    {WM_TIMER, OnTimer},
    {WM_VSCROLL, OnScroll<SB_VERT>},
    {WM_HSCROLL, OnScroll<SB_HORZ>},
    {WM_MOUSEWHEEL, OnMouseWheel},
});

}  // namespace
}  // namespace qv::commctl::tree

namespace qv::commctl {

LRESULT CALLBACK TreeViewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return ControlProc<tree::State, tree::kHandlers>(h, m, w, l);
}

}  // namespace qv::commctl
