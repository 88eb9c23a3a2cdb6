// The toolbar's window procedure: creation with its tooltip, sizes and styles, hit tests and
// rectangles; buttons and the mouse are handled in their own files.
#include <algorithm>

#include "commctl/toolbar/toolbar.h"

namespace qv::commctl::toolbar {
namespace {

// Runs only for TBSTYLE_TOOLTIPS. The parent is told of the new window so that it can set it up.
void MakeTips(HWND h, State &s) {
  s.tips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, h, nullptr, nullptr, nullptr);
  // Records that the tooltip was made here, as Destroy and OnSetToolTips destroy only such a one.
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
  // AutoSize returns early with CCS_NORESIZE or without a parent, so the buttons are laid out here
  // in either case.
  Layout(h, s);
  return 0;
}

void Destroy(State &s) {
  // The toolbar owns this window and it may already be gone, hence the IsWindow test.
  if (s.ownTips && s.tips && IsWindow(s.tips)) DestroyWindow(s.tips);
  // With no tooltip, Relay and SyncTips do nothing for messages that still arrive.
  s.tips = nullptr;
  DestroyImages(s);
}

// Unlike ButtonAt this finds separators too and returns their index negated: a separator at index
// 3 gives -3. A point on no item gives -1.
LRESULT HitTest(const State &s, const POINT *p) {
  if (!p) return -1;
  for (size_t i = 0; i < s.buttons.size(); ++i) {
    const Button &b = s.buttons[i];
    if (!Visible(b) || !PtInRect(&b.rect, *p)) continue;
    return IsSeparator(b) ? -static_cast<LRESULT>(i) : static_cast<LRESULT>(i);
  }
  return -1;
}

// A hidden button fails like a bad index, and the caller's rectangle is left untouched.
LRESULT ItemRect(const State &s, int index, RECT *out) {
  if (!out || index < 0 || index >= static_cast<int>(s.buttons.size())) return FALSE;
  const Button &b = s.buttons[size_t(index)];
  if (!Visible(b)) return FALSE;
  *out = b.rect;
  return TRUE;
}

LRESULT OnNotify(HWND h, State &s, NMHDR *hdr) {
  // Notifications from windows other than the current tooltip are answered with 0 and go no
  // further.
  if (!hdr || hdr->hwndFrom != s.tips) return 0;
  if (hdr->code == TTN_GETDISPINFOW) return TipText(h, s, reinterpret_cast<NMTTDISPINFOW *>(hdr));
  // The tooltip's other notifications reach the toolbar's parent as they are.
  return s.notify && IsWindow(s.notify) ? SendMessageW(s.notify, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

LRESULT OnSize(HWND h, State &s) {
  // AutoSize resizes the window, which sends WM_SIZE back here before it returns. The flag makes
  // that inner call only lay out the buttons instead of resizing again without end.
  if (!s.sizing) {
    s.sizing = true;
    AutoSize(h, s);
    s.sizing = false;
  }
  // Comes after the resizing, so the rows are wrapped for the final width.
  Relayout(h, s);
  return 0;
}

LRESULT SetExtended(HWND h, State &s, WPARAM mask, LPARAM l) {
  DWORD old = s.exStyle;
  DWORD value = static_cast<DWORD>(l);
  // A zero mask replaces the whole style. Otherwise only masked bits change: style 0x9 with mask
  // 0x8 and value 0 becomes 0x1.
  s.exStyle = mask ? (s.exStyle & ~static_cast<DWORD>(mask)) | (value & static_cast<DWORD>(mask)) : value;
  Relayout(h, s);
  return old;
}

// A change of the field the handler sets makes the toolbar lay its buttons out again.
LRESULT OnSetButtonSize(HWND h, State &s, WPARAM, LPARAM l) {
  s.given = {LOWORD(l), HIWORD(l)};
  Relayout(h, s);
  return TRUE;
}

// Reports the computed common size, so it can exceed what TB_SETBUTTONSIZE asked for when images
// or texts need more.
LRESULT OnGetButtonSize(HWND h, State &s, WPARAM, LPARAM) {
  SIZE size = ButtonSize(h, s);
  return MAKELONG(size.cx, size.cy);
}

LRESULT OnSetBitmapSize(HWND h, State &s, WPARAM, LPARAM l) {
  // A size of 0 is raised to 1, so neither the image list nor the layout gets an empty bitmap.
  s.bitmap = {std::max<LONG>(1, LOWORD(l)), std::max<LONG>(1, HIWORD(l))};
  // Changing the icon size empties an image list, so only a list that the toolbar owns and that
  // holds no images yet is changed.
  if (s.ownImages && ImageList_GetImageCount(s.images) == 0) ImageList_SetIconSize(s.images, s.bitmap.cx, s.bitmap.cy);
  Relayout(h, s);
  return TRUE;
}

LRESULT OnSetButtonWidth(HWND h, State &s, WPARAM, LPARAM l) {
  // The low word is the minimum and the high word the maximum; ButtonSize takes 0 as no limit on
  // that side.
  s.minWidth = LOWORD(l), s.maxWidth = HIWORD(l);
  Relayout(h, s);
  return TRUE;
}

// TB_SETMAXTEXTROWS and TB_SETINDENT: wParam into `field`.
template <int State::*field>
LRESULT OnSetCount(HWND h, State &s, WPARAM w, LPARAM) {
  // The value is stored unchecked; for textRows, ShowsText reads 0 or less as no text at all.
  s.*field = static_cast<int>(w);
  Relayout(h, s);
  return TRUE;
}

LRESULT OnSetPadding(HWND h, State &s, WPARAM, LPARAM l) {
  // Taken before the change, as the message returns the previous padding.
  LRESULT old = MAKELONG(s.padding.cx, s.padding.cy);
  s.padding = {LOWORD(l), HIWORD(l)};
  Relayout(h, s);
  return old;
}

LRESULT OnGetPadding(HWND, State &s, WPARAM, LPARAM) { return MAKELONG(s.padding.cx, s.padding.cy); }

LRESULT OnAutoSize(HWND h, State &s, WPARAM, LPARAM) {
  AutoSize(h, s);
  // AutoSize laid the buttons out for the old width and may have changed it since, so they are
  // laid out once more. This also updates the tips, which AutoSize does not.
  Relayout(h, s);
  return 0;
}

// Reads the rectangles of the last layout and measures nothing anew, so it is current only because
// each change lays out at once.
LRESULT OnGetMaxSize(HWND, State &s, WPARAM, LPARAM l) {
  auto *size = reinterpret_cast<SIZE *>(l);
  if (!size) return FALSE;
  *size = MaxSize(s);
  return TRUE;
}

LRESULT OnGetItemRect(HWND, State &s, WPARAM w, LPARAM l) {
  return ItemRect(s, static_cast<int>(w), reinterpret_cast<RECT *>(l));
}

LRESULT OnGetRect(HWND, State &s, WPARAM w, LPARAM l) {
  // An unknown command gives index -1, which ItemRect turns into FALSE. TB_GETITEMRECT above takes
  // an index instead.
  return ItemRect(s, IndexOfCommand(s, static_cast<int>(w)), reinterpret_cast<RECT *>(l));
}

LRESULT OnHitTest(HWND, State &s, WPARAM, LPARAM l) { return HitTest(s, reinterpret_cast<const POINT *>(l)); }

LRESULT OnCreate(HWND h, State &s, WPARAM, LPARAM l) { return Create(h, s, reinterpret_cast<CREATESTRUCTW *>(l)); }

LRESULT OnDestroy(HWND, State &s, WPARAM, LPARAM) {
  Destroy(s);
  return 0;
}

LRESULT OnSetExtendedStyle(HWND h, State &s, WPARAM w, LPARAM l) { return SetExtended(h, s, w, l); }

// Wrapping, list style and the divider all come from the window style, so the buttons are laid out
// again. The window keeps its size; that takes a TB_AUTOSIZE.
LRESULT OnSetStyle(HWND h, State &s, WPARAM, LPARAM l) {
  SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(l));
  Relayout(h, s);
  return 0;
}

LRESULT OnGetStyle(HWND h, State &, WPARAM, LPARAM) { return StyleOf(h); }

LRESULT OnSetToolTips(HWND h, State &s, WPARAM w, LPARAM) {
  // The comparison keeps the tooltip alive when the caller sets the one already in use.
  if (s.ownTips && s.tips && IsWindow(s.tips) && s.tips != reinterpret_cast<HWND>(w)) DestroyWindow(s.tips);
  s.tips = reinterpret_cast<HWND>(w);
  // From here on the caller owns the tooltip, even one first made by MakeTips.
  s.ownTips = false;
  // Gives the new tooltip a tool for each visible button at once; with a null handle it does
  // nothing.
  SyncTips(h, s);
  return 0;
}

LRESULT OnGetToolTips(HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.tips); }

// Redirects notifications and commands only. Placement and the transparent background keep using
// the real window parent.
LRESULT OnSetParent(HWND, State &s, WPARAM w, LPARAM) {
  HWND old = s.notify;
  s.notify = reinterpret_cast<HWND>(w);
  return reinterpret_cast<LRESULT>(old);
}

// Returns the old index whether or not the parent refused the change. An index of -1 clears the
// hot button.
LRESULT OnSetHotItem(HWND h, State &s, WPARAM w, LPARAM) {
  int old = s.hot;
  SetHot(h, s, static_cast<int>(w), HICF_OTHER);
  return old;
}

LRESULT OnNotifyMessage(HWND h, State &s, WPARAM, LPARAM l) { return OnNotify(h, s, reinterpret_cast<NMHDR *>(l)); }

LRESULT OnSetFont(HWND h, State &s, WPARAM w, LPARAM) {
  s.font = reinterpret_cast<HFONT>(w);
  // Text widths and line height depend on the font, so the common button size may change with it.
  Relayout(h, s);
  return 0;
}

LRESULT OnSizeMessage(HWND h, State &s, WPARAM, LPARAM) { return OnSize(h, s); }

LRESULT OnSysColorChange(HWND h, State &, WPARAM, LPARAM) {
  // Colours are looked up at each painting, so a repaint is enough.
  InvalidateRect(h, nullptr, TRUE);
  return 0;
}

// Ties each message to its handler; those that differ only in a state bit, a field or an image
// list share one template. WM_ERASEBKGND just answers 1 because Paint draws the background itself,
// and WM_PAINT and WM_PRINTCLIENT both end in that Paint.
constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>({
    // Buttons (buttons.cpp).
    {TB_BUTTONSTRUCTSIZE, OnButtonStructSize},
    {TB_ADDBUTTONSW, OnAddButtons},
    {TB_INSERTBUTTONW, OnInsertButton},
    {TB_DELETEBUTTON, OnDeleteButton},
    {TB_MOVEBUTTON, OnMoveButton},
    {TB_GETBUTTON, OnGetButton},
    {TB_BUTTONCOUNT, OnButtonCount},
    {TB_COMMANDTOINDEX, OnCommandToIndex},
    {TB_SETCMDID, OnSetCmdId},
    {TB_ENABLEBUTTON, OnSetStateBit<TBSTATE_ENABLED>},
    {TB_CHECKBUTTON, OnSetStateBit<TBSTATE_CHECKED>},
    {TB_PRESSBUTTON, OnSetStateBit<TBSTATE_PRESSED>},
    {TB_HIDEBUTTON, OnSetStateBit<TBSTATE_HIDDEN>},
    {TB_INDETERMINATE, OnSetStateBit<TBSTATE_INDETERMINATE>},
    {TB_MARKBUTTON, OnSetStateBit<TBSTATE_MARKED>},
    {TB_ISBUTTONENABLED, OnIsState<TBSTATE_ENABLED>},
    {TB_ISBUTTONCHECKED, OnIsState<TBSTATE_CHECKED>},
    {TB_ISBUTTONPRESSED, OnIsState<TBSTATE_PRESSED>},
    {TB_ISBUTTONHIDDEN, OnIsState<TBSTATE_HIDDEN>},
    {TB_ISBUTTONINDETERMINATE, OnIsState<TBSTATE_INDETERMINATE>},
    {TB_ISBUTTONHIGHLIGHTED, OnIsState<TBSTATE_MARKED>},
    {TB_SETSTATE, OnSetState},
    {TB_GETSTATE, OnGetState},
    {TB_CHANGEBITMAP, OnChangeBitmap},
    {TB_GETBITMAP, OnGetBitmap},
    {TB_ADDSTRINGW, OnAddString},
    {TB_GETBUTTONTEXTW, OnGetButtonText},
    {TB_GETBUTTONINFOW, OnGetButtonInfo},
    {TB_SETBUTTONINFOW, OnSetButtonInfo},
    {TB_ADDBITMAP, OnAddBitmap},
    {TB_LOADIMAGES, Answer<State, 0>},  // the system's standard bitmaps are not offered
    {TB_SETIMAGELIST, OnSetImageList<&State::images>},
    {TB_SETDISABLEDIMAGELIST, OnSetImageList<&State::disabledImages>},
    {TB_SETHOTIMAGELIST, OnSetImageList<&State::hotImages>},
    {TB_GETIMAGELIST, OnGetImageList<&State::images>},
    {TB_GETDISABLEDIMAGELIST, OnGetImageList<&State::disabledImages>},
    {TB_GETHOTIMAGELIST, OnGetImageList<&State::hotImages>},
    // The mouse (mouse.cpp).
    {WM_MOUSEMOVE, OnMouseMove},
    {WM_LBUTTONDOWN, OnLButtonDown<WM_LBUTTONDOWN>},
    {WM_LBUTTONDBLCLK, OnLButtonDown<WM_LBUTTONDBLCLK>},
    {WM_LBUTTONUP, OnLButtonUp},
    {WM_RBUTTONDOWN, OnRelayOnly<WM_RBUTTONDOWN>},
    {WM_MBUTTONDOWN, OnRelayOnly<WM_MBUTTONDOWN>},
    {WM_MBUTTONUP, OnRelayOnly<WM_MBUTTONUP>},
    {WM_RBUTTONUP, OnRButtonUp},
    {WM_MOUSELEAVE, OnMouseLeave},
    {WM_CAPTURECHANGED, OnCaptureChanged},
    // Sizes and rectangles.
    {TB_SETBUTTONSIZE, OnSetButtonSize},
    {TB_GETBUTTONSIZE, OnGetButtonSize},
    {TB_SETBITMAPSIZE, OnSetBitmapSize},
    {TB_SETBUTTONWIDTH, OnSetButtonWidth},
    {TB_SETMAXTEXTROWS, OnSetCount<&State::textRows>},
    {TB_GETTEXTROWS, FieldValue<&State::textRows>},
    {TB_SETINDENT, OnSetCount<&State::indent>},
    {TB_GETROWS, FieldValue<&State::rows>},
    {TB_SETPADDING, OnSetPadding},
    {TB_GETPADDING, OnGetPadding},
    {TB_AUTOSIZE, OnAutoSize},
    {TB_GETMAXSIZE, OnGetMaxSize},
    {TB_GETITEMRECT, OnGetItemRect},
    {TB_GETRECT, OnGetRect},
    {TB_HITTEST, OnHitTest},
    // The window.
    {WM_CREATE, OnCreate},
    {WM_DESTROY, OnDestroy},
    {TB_SETEXTENDEDSTYLE, OnSetExtendedStyle},
    {TB_GETEXTENDEDSTYLE, FieldValue<&State::exStyle>},
    {TB_SETSTYLE, OnSetStyle},
    {TB_GETSTYLE, OnGetStyle},
    {TB_SETTOOLTIPS, OnSetToolTips},
    {TB_GETTOOLTIPS, OnGetToolTips},
    {TB_SETPARENT, OnSetParent},
    {TB_GETHOTITEM, FieldValue<&State::hot>},
    {TB_SETHOTITEM, OnSetHotItem},
    {WM_NOTIFY, OnNotifyMessage},
    {WM_SETFONT, OnSetFont},
    {WM_GETFONT, GetFontHandler<State>},
    {WM_SIZE, OnSizeMessage},
    {WM_SYSCOLORCHANGE, OnSysColorChange},
    {WM_ERASEBKGND, Answer<State, 1>},
    {WM_PAINT, PaintHandler<State, Paint>},
    {WM_PRINTCLIENT, PrintClientHandler<State, Paint>},
});

}  // namespace
}  // namespace qv::commctl::toolbar

namespace qv::commctl {

// Behaviour is added in kHandlers and not here: a new message needs a handler and its entry in the
// table.
LRESULT CALLBACK ToolbarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return ControlProc<toolbar::State, toolbar::kHandlers>(h, m, w, l);
}

}  // namespace qv::commctl
