// The tree view's window procedure: its TVM_* messages, focus, painting and lifetime.
#include <cstring>

#include "commctl/tree/tree.h"

namespace qv::commctl::tree {
namespace {

template <class T>
T *Ptr(LPARAM l) {
  return reinterpret_cast<T *>(l);
}
HTREEITEM Tree(LPARAM l) { return reinterpret_cast<HTREEITEM>(l); }

LRESULT Create(HWND h, State &s, LPARAM l) {
  InitBase(h, s, Ptr<CREATESTRUCTW>(l));
  s.root.state = TVIS_EXPANDED;
  if (StyleOf(h) & TVS_CHECKBOXES) s.states = MakeCheckImages(h, s), s.ownStates = s.states != nullptr;
  MakeTips(h, s);
  Changed(h, s);
  return 0;
}

void Destroy(HWND h, State &s) {
  KillTimer(h, kEditTimer);
  EndEdit(h, s, true);
  Delete(h, s, &s.root);
  DropTips(h, s);
}

void Free(State &s) {
  if (s.ownStates && s.states) ImageList_Destroy(s.states);
  s.states = nullptr;
  if (s.bold) DeleteObject(s.bold);
  s.bold = nullptr;
}

LRESULT ItemRect(HWND h, State &s, WPARAM textOnly, RECT *rect) {
  if (!rect) return FALSE;
  HTREEITEM handle;
  std::memcpy(&handle, rect, sizeof handle);
  Item *item = ItemOf(s, handle);
  Parts parts;
  if (!item || !PartsOf(h, s, item, &parts)) return FALSE;
  *rect = textOnly ? parts.label : parts.row;
  return TRUE;
}

LRESULT SetImageList(HWND h, State &s, WPARAM which, HIMAGELIST list) {
  HIMAGELIST *slot = which == TVSIL_NORMAL ? &s.normal : which == TVSIL_STATE ? &s.states : nullptr;
  if (!slot) return 0;
  HIMAGELIST old = *slot;
  *slot = list;
  // A replaced check-box list belongs to whoever asked for the change.
  if (which == TVSIL_STATE) s.ownStates = false;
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

LRESULT SetHeight(HWND h, State &s, WPARAM w) {
  int old = ItemHeight(h, s);
  int height = static_cast<int>(static_cast<LONG_PTR>(w));
  if (height == -1) {
    s.height = -1;
  } else {
    height = std::max(height, 1);
    if (!(StyleOf(h) & TVS_NONEVENHEIGHT) && height > 1) height &= ~1;
    s.height = height;
  }
  Changed(h, s);
  return old;
}

LRESULT HitTestMessage(HWND h, State &s, TVHITTESTINFO *info) {
  if (!info) return 0;
  info->hItem = HandleOf(HitTest(h, s, info->pt, &info->flags));
  return reinterpret_cast<LRESULT>(info->hItem);
}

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
  if (which == static_cast<WPARAM>(GWL_STYLE) && st && (st->styleNew & TVS_CHECKBOXES) && !s.states) {
    s.states = MakeCheckImages(h, s);
    s.ownStates = s.states != nullptr;
    for (const Item *item : s.live)
      if (!(item->state & TVIS_STATEIMAGEMASK)) const_cast<Item *>(item)->state |= INDEXTOSTATEIMAGEMASK(1);
  }
  s.autoHeight = 0;
  Changed(h, s);
  return 0;
}

LRESULT Messages(HWND h, State &s, UINT m, WPARAM w, LPARAM l, bool *handled) {
  *handled = true;
  switch (m) {
    case TVM_INSERTITEMW: return l ? reinterpret_cast<LRESULT>(Insert(h, s, *Ptr<TVINSERTSTRUCTW>(l))) : 0;
    case TVM_DELETEITEM: {
      Item *item = ParentOf(s, Tree(l));
      return item ? Delete(h, s, item) : FALSE;
    }
    case TVM_EXPAND: {
      Item *item = ItemOf(s, Tree(l));
      return item ? Expand(h, s, item, static_cast<UINT>(w), false) : FALSE;
    }
    case TVM_GETITEMRECT: return ItemRect(h, s, w, Ptr<RECT>(l));
    case TVM_GETCOUNT: return static_cast<LRESULT>(CountOf(s));
    case TVM_GETINDENT: return s.indent;
    case TVM_SETINDENT:
      s.indent = std::max(static_cast<int>(w), 5);
      Changed(h, s);
      return 0;
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(w == TVSIL_NORMAL ? s.normal : w == TVSIL_STATE ? s.states : nullptr);
    case TVM_SETIMAGELIST: return SetImageList(h, s, w, reinterpret_cast<HIMAGELIST>(l));
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(NextItem(h, s, static_cast<UINT>(w), Tree(l)));
    case TVM_SELECTITEM: {
      Item *item = ItemOf(s, Tree(l));
      if (!item && l) return FALSE;
      return Select(h, s, item, static_cast<UINT>(w), TVC_UNKNOWN);
    }
    case TVM_GETITEMW: return l && GetItem(h, s, Ptr<TVITEMEXW>(l));
    case TVM_SETITEMW: return l && SetItem(h, s, *Ptr<TVITEMEXW>(l));
    case TVM_EDITLABELW: return reinterpret_cast<LRESULT>(BeginEdit(h, s, ItemOf(s, Tree(l))));
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(s.edit);
    case TVM_ENDEDITLABELNOW: return EndEdit(h, s, w != 0);
    case TVM_GETVISIBLECOUNT: return VisibleCount(h, s);
    case TVM_HITTEST: return HitTestMessage(h, s, Ptr<TVHITTESTINFO>(l));
    case TVM_CREATEDRAGIMAGE: return 0;
    case TVM_SORTCHILDREN: {
      Item *parent = ParentOf(s, Tree(l));
      return parent && SortChildren(h, s, parent, w != 0, nullptr);
    }
    case TVM_SORTCHILDRENCB: {
      auto *cb = Ptr<TVSORTCB>(l);
      Item *parent = cb ? ParentOf(s, cb->hParent) : nullptr;
      return parent && SortChildren(h, s, parent, w != 0, cb);
    }
    case TVM_ENSUREVISIBLE: {
      Item *item = ItemOf(s, Tree(l));
      return item && EnsureVisible(h, s, item);
    }
    case TVM_GETISEARCHSTRINGW: return SearchString(s, Ptr<WCHAR>(l));
    case TVM_SETTOOLTIPS: return reinterpret_cast<LRESULT>(SetTips(h, s, reinterpret_cast<HWND>(w)));
    case TVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s.tooltips);
    case TVM_SETITEMHEIGHT: return SetHeight(h, s, w);
    case TVM_GETITEMHEIGHT: return ItemHeight(h, s);
    case TVM_SETBKCOLOR: return SetColor(h, s.back, l);
    case TVM_SETTEXTCOLOR: return SetColor(h, s.text, l);
    case TVM_SETLINECOLOR: return SetColor(h, s.line, l);
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(s.back);
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(s.text);
    case TVM_GETLINECOLOR: return static_cast<LRESULT>(s.line);
    case TVM_SETSCROLLTIME: {
      UINT old = s.scrollTime;
      s.scrollTime = static_cast<UINT>(w);
      return old;
    }
    case TVM_GETSCROLLTIME: return s.scrollTime;
    case TVM_GETITEMSTATE: {
      Item *item = ItemOf(s, reinterpret_cast<HTREEITEM>(w));
      return item ? static_cast<LRESULT>(item->state & static_cast<UINT>(l)) : 0;
    }
    case TVM_SETEXTENDEDSTYLE:
      s.exStyle = (s.exStyle & ~static_cast<DWORD>(w)) | (static_cast<DWORD>(l) & static_cast<DWORD>(w));
      return S_OK;
    case TVM_GETEXTENDEDSTYLE: return s.exStyle;
  }
  *handled = false;
  return 0;
}

LRESULT Handle(HWND h, State &s, UINT m, WPARAM w, LPARAM l) {
  LRESULT result = 0;
  if (HandleCommon(h, s, m, w, l, &result)) return result;
  bool handled = false;
  result = Messages(h, s, m, w, l, &handled);
  if (handled) return result;
  switch (m) {
    case WM_CREATE: return Create(h, s, l);
    case WM_DESTROY: Destroy(h, s); return 0;
    case WM_NCDESTROY: Free(s); return DefWindowProcW(h, m, w, l);
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(w);
      if (s.bold) DeleteObject(s.bold), s.bold = nullptr;
      s.autoHeight = 0;
      Changed(h, s);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_SIZE: Changed(h, s); return 0;
    case WM_STYLECHANGED: return StyleChanged(h, s, w, Ptr<STYLESTRUCT>(l));
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(h, s, nullptr); return 0;
    case WM_PRINTCLIENT: Paint(h, s, reinterpret_cast<HDC>(w)); return 0;
    case WM_SETFOCUS: return Focus(h, s, NM_SETFOCUS);
    case WM_KILLFOCUS: return Focus(h, s, NM_KILLFOCUS);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN: return KeyDown(h, s, w);
    case WM_CHAR: return Char(h, s, w);
    case WM_LBUTTONDOWN: RelayToTips(h, s, m, w, l); return LeftDown(h, s, l);
    case WM_MOUSEMOVE:
      // The tool moves onto the item first, so that the tooltip hears the move over it.
      TrackTip(h, s, {GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      RelayToTips(h, s, m, w, l);
      return MouseMove(h, s, l);
    case WM_LBUTTONUP: RelayToTips(h, s, m, w, l); return LeftUp(h, s);
    case WM_LBUTTONDBLCLK: RelayToTips(h, s, m, w, l); return DoubleClick(h, s, l);
    case WM_RBUTTONDOWN:
      RelayToTips(h, s, m, w, l);
      if (s.edit) EndEdit(h, s, false);
      if (GetFocus() != h) SetFocus(h);
      return 0;
    case WM_RBUTTONUP: RelayToTips(h, s, m, w, l); return RightUp(h, s, l);
    case WM_MOUSELEAVE:
      InvalidateItem(h, s, s.hot);
      s.hot = nullptr;
      return 0;
    case WM_CAPTURECHANGED: s.pressed = false; return 0;
    case WM_NOTIFY: {
      auto *hdr = Ptr<NMHDR>(l);
      return hdr && s.tooltips && hdr->hwndFrom == s.tooltips ? TipNotify(h, s, hdr) : 0;
    }
    case WM_TIMER:
      if (w == kEditTimer) return EditTimer(h, s);
      break;
    case WM_VSCROLL: Scroll(h, s, SB_VERT, w); return 0;
    case WM_HSCROLL: Scroll(h, s, SB_HORZ, w); return 0;
    case WM_MOUSEWHEEL: return Wheel(h, s, w);
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace
}  // namespace qv::commctl::tree

namespace qv::commctl {

LRESULT CALLBACK TreeViewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return RecordProc<tree::State, tree::Handle>(h, m, w, l);
}

}  // namespace qv::commctl
