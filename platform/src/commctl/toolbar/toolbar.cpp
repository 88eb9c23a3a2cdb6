// The toolbar's window procedure: creation with its tooltip, sizes and styles, hit tests and
// rectangles; buttons and the mouse are handled in their own files.
#include <algorithm>

#include "commctl/toolbar/toolbar.h"

namespace qv::commctl::toolbar {
namespace {

void MakeTips(HWND h, State &s) {
  s.tips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, h, nullptr, nullptr, nullptr);
  s.ownTips = s.tips != nullptr;
  if (!s.tips) return;
  NMTOOLTIPSCREATED created{};
  created.hwndToolTips = s.tips;
  SendNotify(h, s, NM_TOOLTIPSCREATED, &created.hdr);
}

LRESULT Create(HWND h, State &s, const CREATESTRUCTW *cs) {
  InitBase(h, s, cs);
  if (StyleOf(h) & TBSTYLE_TOOLTIPS) MakeTips(h, s);
  AutoSize(h, s);
  Layout(h, s);
  return 0;
}

void Destroy(State &s) {
  if (s.ownTips && s.tips && IsWindow(s.tips)) DestroyWindow(s.tips);
  s.tips = nullptr;
  DestroyImages(s);
}

LRESULT HitTest(const State &s, const POINT *p) {
  if (!p) return -1;
  for (size_t i = 0; i < s.buttons.size(); ++i) {
    const Button &b = s.buttons[i];
    if (!Visible(b) || !PtInRect(&b.rect, *p)) continue;
    return IsSeparator(b) ? -static_cast<LRESULT>(i) : static_cast<LRESULT>(i);
  }
  return -1;
}

LRESULT ItemRect(const State &s, int index, RECT *out) {
  if (!out || index < 0 || index >= static_cast<int>(s.buttons.size())) return FALSE;
  const Button &b = s.buttons[size_t(index)];
  if (!Visible(b)) return FALSE;
  *out = b.rect;
  return TRUE;
}

LRESULT OnNotify(HWND h, State &s, NMHDR *hdr) {
  if (!hdr || hdr->hwndFrom != s.tips) return 0;
  if (hdr->code == TTN_GETDISPINFOW) return TipText(h, s, reinterpret_cast<NMTTDISPINFOW *>(hdr));
  // The tooltip's other notifications reach the toolbar's parent as they are.
  return s.notify && IsWindow(s.notify) ? SendMessageW(s.notify, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

LRESULT OnSize(HWND h, State &s) {
  if (!s.sizing) {
    s.sizing = true;
    AutoSize(h, s);
    s.sizing = false;
  }
  Relayout(h, s);
  return 0;
}

LRESULT SetExtended(HWND h, State &s, WPARAM mask, LPARAM l) {
  DWORD old = s.exStyle;
  DWORD value = static_cast<DWORD>(l);
  s.exStyle = mask ? (s.exStyle & ~static_cast<DWORD>(mask)) | (value & static_cast<DWORD>(mask)) : value;
  Relayout(h, s);
  return old;
}

LRESULT Sizes(HWND h, State &s, UINT m, WPARAM w, LPARAM l, bool *handled) {
  *handled = true;
  switch (m) {
    case TB_SETBUTTONSIZE: s.given = {LOWORD(l), HIWORD(l)}; Relayout(h, s); return TRUE;
    case TB_GETBUTTONSIZE: {
      SIZE size = ButtonSize(h, s);
      return MAKELONG(size.cx, size.cy);
    }
    case TB_SETBITMAPSIZE:
      s.bitmap = {std::max<LONG>(1, LOWORD(l)), std::max<LONG>(1, HIWORD(l))};
      if (s.ownImages && ImageList_GetImageCount(s.images) == 0) ImageList_SetIconSize(s.images, s.bitmap.cx, s.bitmap.cy);
      Relayout(h, s);
      return TRUE;
    case TB_SETBUTTONWIDTH: s.minWidth = LOWORD(l), s.maxWidth = HIWORD(l); Relayout(h, s); return TRUE;
    case TB_SETMAXTEXTROWS: s.textRows = static_cast<int>(w); Relayout(h, s); return TRUE;
    case TB_GETTEXTROWS: return s.textRows;
    case TB_SETINDENT: s.indent = static_cast<int>(w); Relayout(h, s); return TRUE;
    case TB_GETROWS: return s.rows;
    case TB_SETPADDING: {
      LRESULT old = MAKELONG(s.padding.cx, s.padding.cy);
      s.padding = {LOWORD(l), HIWORD(l)};
      Relayout(h, s);
      return old;
    }
    case TB_GETPADDING: return MAKELONG(s.padding.cx, s.padding.cy);
    case TB_AUTOSIZE: AutoSize(h, s); Relayout(h, s); return 0;
    case TB_GETMAXSIZE: {
      auto *size = reinterpret_cast<SIZE *>(l);
      if (!size) return FALSE;
      *size = MaxSize(s);
      return TRUE;
    }
    case TB_GETITEMRECT: return ItemRect(s, static_cast<int>(w), reinterpret_cast<RECT *>(l));
    case TB_GETRECT: return ItemRect(s, IndexOfCommand(s, static_cast<int>(w)), reinterpret_cast<RECT *>(l));
    case TB_HITTEST: return HitTest(s, reinterpret_cast<const POINT *>(l));
  }
  *handled = false;
  return 0;
}

LRESULT Handle(HWND h, State &s, UINT m, WPARAM w, LPARAM l) {
  LRESULT result = 0;
  if (HandleCommon(h, s, m, w, l, &result)) return result;
  if (HandleButtons(h, s, m, w, l, &result)) return result;
  if (HandleMouse(h, s, m, w, l, &result)) return result;
  bool handled = false;
  result = Sizes(h, s, m, w, l, &handled);
  if (handled) return result;
  switch (m) {
    case WM_CREATE: return Create(h, s, reinterpret_cast<CREATESTRUCTW *>(l));
    case WM_DESTROY: Destroy(s); return 0;
    case TB_SETEXTENDEDSTYLE: return SetExtended(h, s, w, l);
    case TB_GETEXTENDEDSTYLE: return s.exStyle;
    case TB_SETSTYLE: SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(l)); Relayout(h, s); return 0;
    case TB_GETSTYLE: return StyleOf(h);
    case TB_SETTOOLTIPS:
      if (s.ownTips && s.tips && IsWindow(s.tips) && s.tips != reinterpret_cast<HWND>(w)) DestroyWindow(s.tips);
      s.tips = reinterpret_cast<HWND>(w);
      s.ownTips = false;
      SyncTips(h, s);
      return 0;
    case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s.tips);
    case TB_SETPARENT: {
      HWND old = s.notify;
      s.notify = reinterpret_cast<HWND>(w);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETHOTITEM: return s.hot;
    case TB_SETHOTITEM: {
      int old = s.hot;
      SetHot(h, s, static_cast<int>(w), HICF_OTHER);
      return old;
    }
    case WM_NOTIFY: return OnNotify(h, s, reinterpret_cast<NMHDR *>(l));
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(w);
      Relayout(h, s);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_SIZE: return OnSize(h, s);
    case WM_SYSCOLORCHANGE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(h, s, nullptr); return 0;
    case WM_PRINTCLIENT: Paint(h, s, reinterpret_cast<HDC>(w)); return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace
}  // namespace qv::commctl::toolbar

namespace qv::commctl {

LRESULT CALLBACK ToolbarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return RecordProc<toolbar::State, toolbar::Handle>(h, m, w, l);
}

}  // namespace qv::commctl
