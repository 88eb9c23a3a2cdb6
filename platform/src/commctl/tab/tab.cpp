// The tab control's messages: tabs and their texts, images and extra bytes, selection and
// focus with TCN_* notifications, sizes, clicks and the arrow keys.
#include <algorithm>
#include <cstring>

#include "commctl/tab/tab.h"

namespace qv::commctl::tab {
namespace {

// Answers the tab control's messages by changing the State, then laying out and invalidating the
// window where the look is affected. kHandlers maps messages to handlers, and TabProc hands it to
// ControlProc. TCM_SETCURSEL goes through SetCur, which sends no notification; clicks and arrow
// keys on plain tabs go through Choose, which asks the parent first and reports afterwards. cur,
// focus, hot and first are indexes into tabs, so a change to that list can call for a change to
// them.
void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

bool Valid(const State &s, int index) { return index >= 0 && index < static_cast<int>(s.tabs.size()); }

void Store(State &s, Tab &tab, const TCITEMW &in) {
  // A text pointer of -1 is the callback marker, not an address, so it must not be read; it and
  // null both store an empty text.
  if (in.mask & TCIF_TEXT) tab.text = in.pszText && in.pszText != reinterpret_cast<LPWSTR>(-1) ? in.pszText : u"";
  if (in.mask & TCIF_IMAGE) tab.image = in.iImage;
  // Only bits in dwStateMask change: state 1 with mask 2 and dwState 3 becomes 3, and a zero mask
  // changes nothing.
  if (in.mask & TCIF_STATE) tab.state = (tab.state & ~in.dwStateMask) | (in.dwState & in.dwStateMask);
  if (in.mask & TCIF_PARAM) {
    // The caller's record continues past lParam for as many bytes as TCM_SETITEMEXTRA said.
    tab.extra.assign(s.extraBytes, 0);
    std::memcpy(tab.extra.data(), &in.lParam, s.extraBytes);
  }
}

LRESULT InsertItem(HWND h, State &s, WPARAM w, LPARAM l) {
  auto *in = reinterpret_cast<const TCITEMW *>(l);
  if (!in) return -1;
  int index = std::min(static_cast<int>(w), static_cast<int>(s.tabs.size()));
  if (static_cast<int>(w) < 0) return -1;
  Tab tab;
  // Store fills extra only when TCIF_PARAM is set, so it gets its size here; GetItem and owner
  // drawing read it either way.
  tab.extra.assign(s.extraBytes, 0);
  Store(s, tab, *in);
  s.tabs.insert(s.tabs.begin() + index, std::move(tab));
  // The selection stays on the same tab: with cur 2, an insert at 1 makes it 3. With nothing
  // selected, tab 0 becomes current. Neither case sends a notification.
  if (s.cur < 0) s.cur = 0;
  else if (index <= s.cur && s.tabs.size() > 1) ++s.cur;
  if (s.focus >= index && s.tabs.size() > 1) ++s.focus;
  if (s.focus < 0) s.focus = s.cur;
  Layout(h, s);
  Redraw(h);
  return index;
}

LRESULT GetItem(HWND, State &s, WPARAM w, LPARAM l) {
  auto *out = reinterpret_cast<TCITEMW *>(l);
  if (!out || !Valid(s, static_cast<int>(w))) return FALSE;
  const Tab &tab = s.tabs[w];
  if ((out->mask & TCIF_TEXT) && out->pszText && out->cchTextMax > 0) {
    // One place is kept for the terminator: a buffer of 5 receives "Sett" from "Settings".
    size_t n = std::min(tab.text.size(), size_t(out->cchTextMax - 1));
    std::memcpy(out->pszText, tab.text.data(), n * sizeof(WCHAR));
    out->pszText[n] = 0;
  }
  if (out->mask & TCIF_IMAGE) out->iImage = tab.image;
  if (out->mask & TCIF_STATE) out->dwState = tab.state & out->dwStateMask;
  // Copies as many bytes as the tab's extra holds, so the caller's record must have that much room
  // from lParam on.
  if (out->mask & TCIF_PARAM) std::memcpy(&out->lParam, tab.extra.data(), tab.extra.size());
  return TRUE;
}

LRESULT DeleteItem(HWND h, State &s, WPARAM w, LPARAM) {
  int index = static_cast<int>(w);
  if (!Valid(s, index)) return FALSE;
  s.tabs.erase(s.tabs.begin() + index);
  // An index on the deleted tab becomes -1 and later ones move down: deleting tab 1 turns cur 3
  // into 2. Deleting the selected tab thus leaves none selected, and no neighbour is chosen in its
  // place.
  auto shift = [&](int &slot) {
    if (slot == index) slot = -1;
    else if (slot > index) --slot;
  };
  shift(s.cur);
  shift(s.focus);
  shift(s.hot);
  s.first = std::min(s.first, std::max(0, static_cast<int>(s.tabs.size()) - 1));
  Layout(h, s);
  Redraw(h);
  return TRUE;
}

// Selects without notifying the parent. The result is the previous index, -1 if nothing was
// selected; an invalid index also gives -1 and leaves the selection alone. Layout is needed
// because the new selection can move its row next to the display area.
LRESULT SetCur(HWND h, State &s, int index) {
  if (!Valid(s, index)) return -1;
  int old = s.cur;
  s.cur = index;
  s.focus = index;
  Layout(h, s);
  Redraw(h);
  return old;
}

// A change the user makes: TCN_SELCHANGING may refuse it, TCN_SELCHANGE follows it.
bool Choose(HWND h, State &s, int index) {
  if (!Valid(s, index) || index == s.cur) return false;
  // A nonzero answer from the parent keeps the old selection. SetCur runs before TCN_SELCHANGE, so
  // a parent that asks for the current tab during that notification gets the new one.
  if (SendSimpleNotify(h, s, TCN_SELCHANGING)) return false;
  SetCur(h, s, index);
  SendSimpleNotify(h, s, TCN_SELCHANGE);
  return true;
}

LRESULT SetFocusItem(HWND h, State &s, int index) {
  if (!Valid(s, index)) return 0;
  // On plain tabs focus and selection go together, so this is a full selection change that the
  // parent can refuse. With TCS_BUTTONS the focus moves alone and the selection waits for a click,
  // Space or Return.
  if (!(StyleOf(h) & TCS_BUTTONS)) {
    Choose(h, s, index);
    return 0;
  }
  if (index != s.focus) {
    s.focus = index;
    SendSimpleNotify(h, s, TCN_FOCUSCHANGE);
    Redraw(h);
  }
  return 0;
}

LRESULT SetSize(HWND h, State &s, WPARAM, LPARAM l) {
  // The old width is that of the first tab as laid out, so it has to be read before Layout runs
  // again.
  LRESULT old = MAKELPARAM(s.tabs.empty() ? s.fixedWidth : s.tabs.front().rect.right - s.tabs.front().rect.left,
                           s.rowHeight);
  s.fixedWidth = LOWORD(l);
  s.fixedHeight = HIWORD(l);
  Layout(h, s);
  Redraw(h);
  return old;
}

LRESULT RemoveImage(HWND h, State &s, int image) {
  if (!s.images || image < 0) return 0;
  ImageList_Remove(s.images, image);
  for (Tab &tab : s.tabs) {
    // The image list closes the gap, so the indexes follow: removing image 2 leaves 1 alone,
    // clears 2 and turns 5 into 4.
    if (tab.image == image) tab.image = -1;
    else if (tab.image > image) --tab.image;
  }
  Redraw(h);
  return 0;
}

LRESULT LeftDown(HWND h, State &s, WPARAM, LPARAM l) {
  UINT flags = 0;
  int index = HitTest(h, s, {GET_X_LPARAM(l), GET_Y_LPARAM(l)}, &flags);
  DWORD style = StyleOf(h);
  if (index < 0) return 0;
  if (!(style & TCS_FOCUSNEVER) && GetFocus() != h) SetFocus(h);
  Choose(h, s, index);
  if (s.focus != index) s.focus = index, Redraw(h);
  return 0;
}

LRESULT KeyDown(HWND h, State &s, WPARAM vk, LPARAM) {
  NMTCKEYDOWN nm{};
  nm.wVKey = static_cast<WORD>(vk);
  SendNotify(h, s, TCN_KEYDOWN, &nm.hdr);
  // Arrows start from the focused button with TCS_BUTTONS and from the selection otherwise. They
  // stop at both ends, since Valid turns down -1 and the tab count.
  int from = (StyleOf(h) & TCS_BUTTONS) && s.focus >= 0 ? s.focus : s.cur;
  int next = from;
  switch (vk) {
    case VK_LEFT:
    case VK_UP: next = from - 1; break;
    case VK_RIGHT:
    case VK_DOWN: next = from + 1; break;
    case VK_SPACE:
    case VK_RETURN:
      if (StyleOf(h) & TCS_BUTTONS) Choose(h, s, s.focus);
      return 0;
    default: return 0;
  }
  if (!Valid(s, next)) return 0;
  if (StyleOf(h) & TCS_BUTTONS) SetFocusItem(h, s, next);
  else Choose(h, s, next);
  // A single row that does not fit scrolls to keep the chosen tab in sight.
  if (!(StyleOf(h) & TCS_MULTILINE)) {
    RECT client;
    GetClientRect(h, &client);
    int shown = (StyleOf(h) & TCS_BUTTONS) ? s.focus : s.cur;
    // first moves back at once to a tab hidden on the left, and otherwise forward one tab at a
    // time until the right edge fits. With a client width of 200 and plain tabs of 80, tab 2 ends
    // at 242; with first at 1 it ends at 162. The loop also ends when the tab itself is first, so
    // one wider than the window cannot keep it running.
    if (shown < s.first) s.first = shown;
    Layout(h, s);
    while (Valid(s, shown) && s.tabs[size_t(shown)].rect.right > client.right && s.first < shown) ++s.first, Layout(h, s);
    Redraw(h);
  }
  return 0;
}

LRESULT MouseMove(HWND h, State &s, WPARAM, LPARAM l) {
  if (!(StyleOf(h) & TCS_HOTTRACK)) return 0;
  UINT flags = 0;
  int index = HitTest(h, s, {GET_X_LPARAM(l), GET_Y_LPARAM(l)}, &flags);
  if (index == s.hot) return 0;
  s.hot = index;
  // Windows sends WM_MOUSELEAVE only on request, once for each request; without it the last tab
  // would stay hot after the pointer had gone.
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, h, 0};
  TrackMouseEvent(&tme);
  Redraw(h);
  return 0;
}

void Relayout(HWND h, State &s) {
  Layout(h, s);
  Redraw(h);
}

LRESULT SetItem(HWND h, State &s, WPARAM w, LPARAM l) {
  auto *in = reinterpret_cast<const TCITEMW *>(l);
  if (!in || !Valid(s, static_cast<int>(w))) return FALSE;
  Store(s, s.tabs[w], *in);
  Relayout(h, s);
  return TRUE;
}

LRESULT DeleteAll(HWND h, State &s, WPARAM, LPARAM) {
  s.tabs.clear();
  s.cur = s.focus = s.hot = -1;
  s.first = 0;
  Relayout(h, s);
  return TRUE;
}

LRESULT GetCount(HWND, State &s, WPARAM, LPARAM) { return static_cast<LRESULT>(s.tabs.size()); }
LRESULT SetCurSel(HWND h, State &s, WPARAM w, LPARAM) { return SetCur(h, s, static_cast<int>(w)); }
LRESULT SetCurFocus(HWND h, State &s, WPARAM w, LPARAM) { return SetFocusItem(h, s, static_cast<int>(w)); }

LRESULT GetItemRect(HWND h, State &s, WPARAM w, LPARAM l) {
  auto *r = reinterpret_cast<RECT *>(l);
  if (!r || !Valid(s, static_cast<int>(w))) return FALSE;
  // A tab scrolled off on a single row reports -1 for all four edges.
  Layout(h, s);
  *r = s.tabs[w].rect;
  return TRUE;
}

LRESULT HitTestMessage(HWND h, State &s, WPARAM, LPARAM l) {
  auto *info = reinterpret_cast<TCHITTESTINFO *>(l);
  if (!info) return -1;
  Layout(h, s);
  return HitTest(h, s, info->pt, &info->flags);
}

LRESULT AdjustRectMessage(HWND h, State &s, WPARAM w, LPARAM l) {
  if (auto *r = reinterpret_cast<RECT *>(l)) AdjustRect(h, s, w != 0, r);
  return 0;
}

LRESULT SetImageList(HWND h, State &s, WPARAM, LPARAM l) {
  HIMAGELIST old = s.images;
  s.images = reinterpret_cast<HIMAGELIST>(l);
  Relayout(h, s);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT GetImageList(HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.images); }
LRESULT RemoveImageMessage(HWND h, State &s, WPARAM w, LPARAM) { return RemoveImage(h, s, static_cast<int>(w)); }

LRESULT SetItemExtra(HWND, State &s, WPARAM w, LPARAM) {
  // The size is fixed while tabs exist; at least a pointer's worth keeps lParam usable.
  if (!s.tabs.empty() || static_cast<INT_PTR>(w) < 0 || w > 4096) return FALSE;
  s.extraBytes = std::max<size_t>(w, 1);
  return TRUE;
}

LRESULT SetPadding(HWND h, State &s, WPARAM, LPARAM l) {
  s.padX = LOWORD(l), s.padY = HIWORD(l);
  Relayout(h, s);
  return 0;
}

LRESULT SetMinTabWidth(HWND h, State &s, WPARAM, LPARAM l) {
  int old = s.minWidth;
  s.minWidth = static_cast<int>(l);
  Relayout(h, s);
  return old;
}

LRESULT GetRowCount(HWND h, State &s, WPARAM, LPARAM) {
  // A control without tabs answers 1, because Layout starts with one empty row.
  Layout(h, s);
  return s.rows;
}

LRESULT DeselectAll(HWND h, State &s, WPARAM w, LPARAM) {
  for (int i = 0; i < static_cast<int>(s.tabs.size()); ++i)
    if (!w || i != s.cur) s.tabs[size_t(i)].state &= ~TCIS_BUTTONPRESSED;
  Redraw(h);
  return 0;
}

LRESULT HighlightItem(HWND h, State &s, WPARAM w, LPARAM l) {
  if (!Valid(s, static_cast<int>(w))) return FALSE;
  if (LOWORD(l)) s.tabs[w].state |= TCIS_HIGHLIGHTED;
  else s.tabs[w].state &= ~TCIS_HIGHLIGHTED;
  Redraw(h);
  return TRUE;
}

LRESULT SetExtendedStyle(HWND, State &s, WPARAM w, LPARAM l) {
  // A zero w selects all bits. With old style 1, w 2 and l 2 the result is 3; with w 0 it is 2.
  DWORD old = s.exStyle, mask = w ? static_cast<DWORD>(w) : ~0u;
  s.exStyle = (s.exStyle & ~mask) | (static_cast<DWORD>(l) & mask);
  return old;
}

LRESULT SetToolTips(HWND, State &s, WPARAM w, LPARAM) {
  s.tooltips = reinterpret_cast<HWND>(w);
  return 0;
}

LRESULT GetToolTips(HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.tooltips); }

LRESULT OnCreate(HWND h, State &s, WPARAM, LPARAM l) {
  InitBase(h, s, reinterpret_cast<CREATESTRUCTW *>(l));
  // Gives rowHeight a value before the first tab exists; SetSize reports it as the old height.
  Layout(h, s);
  return 0;
}

LRESULT OnSetFont(HWND h, State &s, WPARAM w, LPARAM l) {
  s.font = reinterpret_cast<HFONT>(w);
  Layout(h, s);
  if (l) Redraw(h);
  return 0;
}

// Client width and style both decide where rows break, so a change to either needs a new Layout.
LRESULT OnRelayout(HWND h, State &s, WPARAM, LPARAM) {
  Relayout(h, s);
  return 0;
}

template <bool focused>
LRESULT OnFocus(HWND h, State &s, WPARAM, LPARAM) {
  s.focused = focused;
  Redraw(h);
  return 0;
}

template <UINT code>
LRESULT OnClick(HWND h, State &s, WPARAM, LPARAM) {
  SendSimpleNotify(h, s, code);
  return 0;
}

LRESULT OnMouseLeave(HWND h, State &s, WPARAM, LPARAM) {
  s.hot = -1;
  Redraw(h);
  return 0;
}

// Paint fills the whole client area itself, so WM_ERASEBKGND has nothing to erase. DLGC_WANTARROWS
// makes a dialog leave the arrow keys to KeyDown instead of moving the focus with them.
constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>({
    {TCM_INSERTITEMW, InsertItem},
    {TCM_SETITEMW, SetItem},
    {TCM_GETITEMW, GetItem},
    {TCM_DELETEITEM, DeleteItem},
    {TCM_DELETEALLITEMS, DeleteAll},
    {TCM_GETITEMCOUNT, GetCount},
    {TCM_GETCURSEL, FieldValue<&State::cur>},
    {TCM_SETCURSEL, SetCurSel},
    {TCM_GETCURFOCUS, FieldValue<&State::focus>},
    {TCM_SETCURFOCUS, SetCurFocus},
    {TCM_GETITEMRECT, GetItemRect},
    {TCM_HITTEST, HitTestMessage},
    {TCM_ADJUSTRECT, AdjustRectMessage},
    {TCM_SETIMAGELIST, SetImageList},
    {TCM_GETIMAGELIST, GetImageList},
    {TCM_REMOVEIMAGE, RemoveImageMessage},
    {TCM_SETITEMEXTRA, SetItemExtra},
    {TCM_SETITEMSIZE, SetSize},
    {TCM_SETPADDING, SetPadding},
    {TCM_SETMINTABWIDTH, SetMinTabWidth},
    {TCM_GETROWCOUNT, GetRowCount},
    {TCM_DESELECTALL, DeselectAll},
    {TCM_HIGHLIGHTITEM, HighlightItem},
    {TCM_SETEXTENDEDSTYLE, SetExtendedStyle},
    {TCM_GETEXTENDEDSTYLE, FieldValue<&State::exStyle>},
    {TCM_SETTOOLTIPS, SetToolTips},
    {TCM_GETTOOLTIPS, GetToolTips},
    {WM_CREATE, OnCreate},
    {WM_SETFONT, OnSetFont},
    {WM_GETFONT, GetFontHandler<State>},
    {WM_SIZE, OnRelayout},
    {WM_STYLECHANGED, OnRelayout},
    {WM_ERASEBKGND, Answer<State, 1>},
    {WM_PAINT, PaintHandler<State, Paint>},
    {WM_PRINTCLIENT, PrintClientHandler<State, Paint>},
    {WM_SETFOCUS, OnFocus<true>},
    {WM_KILLFOCUS, OnFocus<false>},
    {WM_GETDLGCODE, Answer<State, DLGC_WANTARROWS | DLGC_WANTCHARS>},
    {WM_KEYDOWN, KeyDown},
    {WM_LBUTTONDOWN, LeftDown},
    {WM_LBUTTONUP, OnClick<NM_CLICK>},
    {WM_RBUTTONUP, OnClick<NM_RCLICK>},
    {WM_MOUSEMOVE, MouseMove},
    {WM_MOUSELEAVE, OnMouseLeave},
});

}  // namespace
}  // namespace qv::commctl::tab

namespace qv::commctl {

LRESULT CALLBACK TabProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return ControlProc<tab::State, tab::kHandlers>(h, m, w, l);
}

}  // namespace qv::commctl
