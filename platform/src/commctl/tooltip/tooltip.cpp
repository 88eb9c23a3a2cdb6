// The tooltip's window procedure: mouse messages relayed from tools, the initial, automatic-pop
// and reshow delays on window timers, tracking tips, TTN_SHOW/POP/GETDISPINFOW, and settings.
#include <algorithm>

#include <win32/sysmetrics.h>

#include "commctl/tooltip/tooltip.h"

namespace qv::commctl::tooltip {
namespace {

// Runs the tip as a small state machine over `current` (the tool under the mouse), `shown` (the
// tool whose tip is up, -1 for none), `refused` (no timed tip until the mouse changes tools) and
// `tracking`. `Relay` turns mouse moves into a `current` tool and starts the show timer; `Timer`
// then calls `Show`, which fetches the text, sizes and places the window and starts the pop timer,
// and `Pop` hides it again. Owners are notified on the way and may send messages back before the
// call returns, so `shown` is set before notifying.
constexpr int kBelowCursor = 20;

HWND WindowOf(const Tool &t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

// The base is the user's double-click time: at 500 ms a tip waits 500, stays for 5000 and follows
// another after 100. TTDT_AUTOMATIC sets all three.
void SetDefaultDelays(State &s, int which) {
  UINT base = GetDoubleClickTime();
  if (which == TTDT_INITIAL || which == TTDT_AUTOMATIC) s.initial = base;
  if (which == TTDT_AUTOPOP || which == TTDT_AUTOMATIC) s.autopop = base * 10;
  if (which == TTDT_RESHOW || which == TTDT_AUTOMATIC) s.reshow = base / 5;
}

LRESULT SetDelay(State &s, WPARAM which, LPARAM l) {
  // Only the low word counts, read as signed: 0xFFFF becomes -1 and restores the defaults, and
  // 32767 is the largest delay that can be passed.
  int value = static_cast<short>(LOWORD(l));
  if (value < 0) return SetDefaultDelays(s, static_cast<int>(which)), 0;
  UINT v = static_cast<UINT>(value);
  switch (which) {
    case TTDT_AUTOMATIC: s.initial = v, s.autopop = v * 10, s.reshow = v / 5; break;
    case TTDT_INITIAL: s.initial = v; break;
    case TTDT_AUTOPOP: s.autopop = v; break;
    case TTDT_RESHOW: s.reshow = v; break;
  }
  return 0;
}

LRESULT GetDelay(const State &s, WPARAM which) {
  switch (which) {
    case TTDT_INITIAL: return s.initial;
    case TTDT_AUTOPOP: return s.autopop;
    case TTDT_RESHOW: return s.reshow;
  }
  return -1;
}

// Whether the cursor still lies on tool `index` (its window's rectangle, or the whole window).
bool CursorOn(const State &s, int index) {
  if (index < 0 || index >= static_cast<int>(s.tools.size())) return false;
  const Tool &t = s.tools[size_t(index)];
  HWND w = WindowOf(t);
  if (!w || !IsWindow(w) || !IsWindowVisible(w)) return false;
  POINT p;
  // Asks for the real cursor position, as the mouse may have left the tool without any message
  // reaching the tooltip.
  GetCursorPos(&p);
  ScreenToClient(w, &p);
  RECT r = t.rect;
  if (t.flags & TTF_IDISHWND) GetClientRect(w, &r);
  return PtInRect(&r, p);
}

// Ends the stay on a tool: both mouse timers stop and `current` is cleared, so coming back counts
// as a new arrival. A tracking tip stays up, as its owner decides when it goes.
void Leave(HWND h, State &s) {
  KillTimer(h, kShowTimer);
  KillTimer(h, kLeaveTimer);
  if (!s.tracking) Pop(h, s);
  s.current = -1;
  s.refused = false;
}

POINT Place(const State &s, const Tool &t, SIZE size) {
  POINT p;
  if (s.tracking && (t.flags & TTF_TRACK)) {
    p = s.trackAt;
  } else if (t.flags & TTF_CENTERTIP) {
    RECT r = t.rect;
    if (t.flags & TTF_IDISHWND) GetClientRect(WindowOf(t), &r);
    MapWindowPoints(WindowOf(t), nullptr, reinterpret_cast<POINT *>(&r), 2);
    // Centred below the tool: with edges at x 100 and 200 and a tip 60 wide, (100 + 200 - 60) / 2
    // gives 120, leaving 20 on either side.
    p = {(r.left + r.right - size.cx) / 2, r.bottom + 2};
  } else {
    GetCursorPos(&p);
    p.y += kBelowCursor;
  }
  if (s.tracking && (t.flags & TTF_ABSOLUTE)) return p;
  // Inside the screen, as a tip that hangs off it shows nothing there.
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  // On a screen 1920 wide, a tip 200 wide at x 1850 moves to 1720. If the tip is wider than the
  // screen, the outer max wins and its left edge stays visible.
  p.x = std::max<LONG>(0, std::min<LONG>(p.x, cx - size.cx));
  p.y = std::max<LONG>(0, std::min<LONG>(p.y, cy - size.cy));
  return p;
}

LRESULT Timer(HWND h, State &s, WPARAM id) {
  switch (id) {
    case kShowTimer:
      // Window timers repeat, so this one is stopped to fire once. The cursor is checked again
      // because it may have left the tool during the delay.
      KillTimer(h, kShowTimer);
      if (s.active && !s.refused && CursorOn(s, s.current)) Show(h, s, s.current);
      return 0;
    case kPopTimer:
      // The tip stays away until the mouse has left the tool.
      Pop(h, s);
      s.refused = true;
      return 0;
    case kLeaveTimer:
      if (!CursorOn(s, s.current)) Leave(h, s);
      return 0;
  }
  return 0;
}

void TrackActivate(HWND h, State &s, bool on, const TTTOOLINFOW *ti) {
  int i = ti && ti->cbSize >= TTTOOLINFOW_V1_SIZE ? Find(s, ti) : -1;
  if (i < 0) return;
  if (on) {
    // Set before `Show`, which depends on it to place the tip at `trackAt` and to leave out the
    // pop timer.
    s.tracking = true;
    Show(h, s, i);
    return;
  }
  if (s.shown == i) Pop(h, s);
  s.tracking = false;
}

void TrackPosition(HWND h, State &s, LPARAM l) {
  // Stored even when nothing is tracked yet, so a position sent ahead of TTM_TRACKACTIVATE is used
  // when the tip first appears.
  s.trackAt = {GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  if (!s.tracking || s.shown < 0) return;
  RECT r;
  GetWindowRect(h, &r);
  POINT p = Place(s, s.tools[size_t(s.shown)], {r.right - r.left, r.bottom - r.top});
  SetWindowPos(h, HWND_TOPMOST, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

// TTM_POPUP: the tool under the cursor, or the last one the mouse was on, shows at once.
void PopUp(HWND h, State &s) {
  int index = -1;
  for (int i = 0; i < static_cast<int>(s.tools.size()) && index < 0; ++i)
    if (!(s.tools[size_t(i)].flags & TTF_TRACK) && CursorOn(s, i)) index = i;
  if (index < 0) index = s.current;
  if (index < 0) return;
  s.current = index;
  Show(h, s, index);
}

// Between a text rectangle and the tip's window rectangle lie the border, padding and margins.
LRESULT AdjustRect(const State &s, bool larger, RECT *r) {
  if (!r) return FALSE;
  int sign = larger ? 1 : -1;
  r->left -= sign * (kBorder + kPadX + s.margin.left);
  r->top -= sign * (kBorder + kPadY + s.margin.top);
  r->right += sign * (kBorder + kPadX + s.margin.right);
  r->bottom += sign * (kBorder + kPadY + s.margin.bottom);
  return TRUE;
}

LRESULT OnActivate(HWND h, State &s, WPARAM w, LPARAM) {
  s.active = w != 0;
  if (!s.active) KillTimer(h, kShowTimer), Pop(h, s);
  return 0;
}

LRESULT OnSetDelayTime(HWND, State &s, WPARAM w, LPARAM l) { return SetDelay(s, w, l); }
LRESULT OnGetDelayTime(HWND, State &s, WPARAM w, LPARAM) { return GetDelay(s, w); }

LRESULT OnSetMaxTipWidth(HWND, State &s, WPARAM, LPARAM l) {
  int old = s.maxWidth;
  s.maxWidth = static_cast<int>(l);
  return old;
}

LRESULT OnSetMargin(HWND, State &s, WPARAM, LPARAM l) {
  if (auto *r = reinterpret_cast<const RECT *>(l)) s.margin = *r;
  return 0;
}

LRESULT OnGetMargin(HWND, State &s, WPARAM, LPARAM l) {
  if (auto *r = reinterpret_cast<RECT *>(l)) *r = s.margin;
  return 0;
}

// TTM_SETTIPBKCOLOR and TTM_SETTIPTEXTCOLOR: the colour into `field`, shown at once.
template <COLORREF State::*field>
LRESULT OnSetColor(HWND h, State &s, WPARAM w, LPARAM) {
  s.*field = static_cast<COLORREF>(w);
  InvalidateRect(h, nullptr, TRUE);
  return 0;
}

// TTM_GETTIPBKCOLOR and TTM_GETTIPTEXTCOLOR: the colour set, else the system's `fallback`.
template <COLORREF State::*field, int fallback>
LRESULT OnGetColor(HWND, State &s, WPARAM, LPARAM) {
  return s.*field == CLR_DEFAULT ? GetSysColor(fallback) : s.*field;
}

LRESULT OnAdjustRect(HWND, State &s, WPARAM w, LPARAM l) { return AdjustRect(s, w != 0, reinterpret_cast<RECT *>(l)); }

LRESULT OnGetBubbleSize(HWND h, State &s, WPARAM, LPARAM l) {
  auto *ti = reinterpret_cast<const TTTOOLINFOW *>(l);
  int i = ti && ti->cbSize >= TTTOOLINFOW_V1_SIZE ? Find(s, ti) : -1;
  if (i < 0) return 0;
  SIZE size = TipSize(h, s, TextFor(h, s, i));
  return MAKELONG(size.cx, size.cy);
}

LRESULT OnWindowFromPoint(HWND, State &, WPARAM, LPARAM l) {
  auto *p = reinterpret_cast<const POINT *>(l);
  return p ? reinterpret_cast<LRESULT>(WindowFromPoint(*p)) : 0;
}

LRESULT OnCreate(HWND, State &s, WPARAM, LPARAM) {
  SetDefaultDelays(s, TTDT_AUTOMATIC);
  return 0;
}

LRESULT OnDestroy(HWND h, State &s, WPARAM, LPARAM) {
  KillTimer(h, kShowTimer), KillTimer(h, kPopTimer), KillTimer(h, kLeaveTimer);
  // Relays come off while the tool list still exists; one left behind would go on sending to a
  // window that is gone.
  UnsubclassAll(h, s);
  return 0;
}

LRESULT OnRelayEvent(HWND h, State &s, WPARAM, LPARAM l) {
  if (auto *msg = reinterpret_cast<const MSG *>(l)) Relay(h, s, *msg);
  return 0;
}

LRESULT OnTrackActivate(HWND h, State &s, WPARAM w, LPARAM l) {
  TrackActivate(h, s, w != 0, reinterpret_cast<const TTTOOLINFOW *>(l));
  return 0;
}

LRESULT OnTrackPosition(HWND h, State &s, WPARAM, LPARAM l) {
  TrackPosition(h, s, l);
  return 0;
}

// `current` is kept, so further moves over the same tool do not bring the tip back, while entering
// another tool does.
LRESULT OnPop(HWND h, State &s, WPARAM, LPARAM) {
  KillTimer(h, kShowTimer);
  Pop(h, s);
  return 0;
}

LRESULT OnPopUp(HWND h, State &s, WPARAM, LPARAM) {
  PopUp(h, s);
  return 0;
}

LRESULT OnUpdate(HWND h, State &s, WPARAM, LPARAM) {
  // Goes through the whole of `Show`, so callback text is asked for again and the window resized
  // to it.
  if (s.shown >= 0) Show(h, s, s.shown);
  return 0;
}

LRESULT OnTimer(HWND h, State &s, WPARAM w, LPARAM) { return Timer(h, s, w); }

void Repaint(HWND h) { InvalidateRect(h, nullptr, TRUE); }

LRESULT OnGetTextLength(HWND, State &s, WPARAM, LPARAM) { return static_cast<LRESULT>(s.showing.size()); }

LRESULT OnGetWindowText(HWND, State &s, WPARAM w, LPARAM l) {
  auto *out = reinterpret_cast<LPWSTR>(l);
  if (!out || !w) return 0;
  // `w` counts the terminator, so 10 leaves room for 9 characters; a `w` of 0 has already
  // returned, as `w - 1` would wrap.
  size_t n = std::min<size_t>(s.showing.size(), w - 1);
  std::copy_n(s.showing.data(), n, out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

// HTTRANSPARENT lets the mouse reach the tool's window beneath the tip, and MA_NOACTIVATE keeps a
// click from activating the tip.
constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>(kDrawnControlEntries<State, Paint, Repaint>, {
    // The tool list (tools.cpp).
    {TTM_ADDTOOLW, OnAddTool},
    {TTM_DELTOOLW, OnDelTool},
    {TTM_NEWTOOLRECTW, OnNewToolRect},
    {TTM_GETTOOLINFOW, OnGetToolInfo},
    {TTM_SETTOOLINFOW, OnSetToolInfo},
    {TTM_UPDATETIPTEXTW, OnUpdateTipText},
    {TTM_GETTEXTW, OnGetText},
    {TTM_GETTOOLCOUNT, OnGetToolCount},
    {TTM_ENUMTOOLSW, OnEnumTools},
    {TTM_GETCURRENTTOOLW, OnGetCurrentTool},
    {TTM_HITTESTW, OnHitTest},
    // Settings.
    {TTM_ACTIVATE, OnActivate},
    {TTM_SETDELAYTIME, OnSetDelayTime},
    {TTM_GETDELAYTIME, OnGetDelayTime},
    {TTM_SETMAXTIPWIDTH, OnSetMaxTipWidth},
    {TTM_GETMAXTIPWIDTH, FieldValue<&State::maxWidth>},
    {TTM_SETMARGIN, OnSetMargin},
    {TTM_GETMARGIN, OnGetMargin},
    {TTM_SETTIPBKCOLOR, OnSetColor<&State::back>},
    {TTM_SETTIPTEXTCOLOR, OnSetColor<&State::textColor>},
    {TTM_GETTIPBKCOLOR, OnGetColor<&State::back, COLOR_INFOBK>},
    {TTM_GETTIPTEXTCOLOR, OnGetColor<&State::textColor, COLOR_INFOTEXT>},
    {TTM_ADJUSTRECT, OnAdjustRect},
    {TTM_GETBUBBLESIZE, OnGetBubbleSize},
    {TTM_WINDOWFROMPOINT, OnWindowFromPoint},
    // Showing tips.
    {WM_CREATE, OnCreate},
    {WM_DESTROY, OnDestroy},
    {TTM_RELAYEVENT, OnRelayEvent},
    {TTM_TRACKACTIVATE, OnTrackActivate},
    {TTM_TRACKPOSITION, OnTrackPosition},
    {TTM_POP, OnPop},
    {TTM_POPUP, OnPopUp},
    {TTM_UPDATE, OnUpdate},
    {WM_TIMER, OnTimer},
    {WM_GETTEXTLENGTH, OnGetTextLength},
    {WM_GETTEXT, OnGetWindowText},
    {WM_NCHITTEST, Answer<State, HTTRANSPARENT>},
    {WM_MOUSEACTIVATE, Answer<State, MA_NOACTIVATE>},
});

LRESULT Handle(HWND h, State &s, UINT m, WPARAM w, LPARAM l) {
  return user::DispatchRecord<State, kHandlers>(h, s, m, w, l);
}

}  // namespace

// `hdr` has to be the first member of any larger structure it sits in, since the owner casts the
// pointer back. Without a live owner window the answer is 0, which callers read as nothing done.
LRESULT Notify(HWND h, const Tool &t, UINT code, NMHDR *hdr) {
  hdr->hwndFrom = h;
  hdr->idFrom = t.id;
  hdr->code = code;
  if (!t.hwnd || !IsWindow(t.hwnd)) return 0;
  return SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(hdr));
}

// Takes the text from the owner through TTN_GETDISPINFOW, from a string resource, or from the
// stored copy. `index` must be valid on entry; an empty result means there is no tip to show.
std::u16string TextFor(HWND h, State &s, int index) {
  Tool &t = s.tools[size_t(index)];
  if (t.given == LPSTR_TEXTCALLBACKW) {
    NMTTDISPINFOW info{};
    // The owner may fill this buffer, point `lpszText` at its own text, or set `hinst` with a
    // resource id; the branches below handle each.
    info.lpszText = info.szText;
    info.uFlags = t.flags;
    info.lParam = t.lParam;
    Notify(h, t, TTN_GETDISPINFOW, &info.hdr);
    std::u16string text;
    if (info.hinst && IS_INTRESOURCE(info.lpszText)) {
      WCHAR buffer[1024];
      int n = LoadStringW(info.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(info.lpszText)), buffer, 1024);
      if (n > 0) text.assign(buffer, size_t(n));
    } else if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(info.lpszText)) {
      text = info.lpszText;
    }
    // The tool was destroyed or changed by the answer: look it up again before keeping the text.
    if ((info.uFlags & TTF_DI_SETITEM) && index < static_cast<int>(s.tools.size())) {
      // With `given` cleared the tool becomes one with plain stored text, so the owner is not
      // asked again.
      s.tools[size_t(index)].given = nullptr;
      s.tools[size_t(index)].text = text;
    }
    return text;
  }
  if (t.given) {
    WCHAR buffer[1024];
    int n = LoadStringW(t.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(t.given)), buffer, 1024);
    return n > 0 ? std::u16string(buffer, size_t(n)) : std::u16string();
  }
  return t.text;
}

void Show(HWND h, State &s, int index) {
  if (index < 0 || index >= static_cast<int>(s.tools.size())) return;
  std::u16string text = TextFor(h, s, index);
  // Fetching the text may have run owner code that deleted tools, so the index is checked a second
  // time.
  if (index >= static_cast<int>(s.tools.size())) return;
  // Without TTS_NOPREFIX the text ends at its first tab: "Save\tCtrl+S" shows as "Save". With no
  // tab, `find` gives npos and `substr` keeps it all.
  if (!(GetWindowLongW(h, GWL_STYLE) & TTS_NOPREFIX)) text = text.substr(0, text.find(u'\t'));
  if (text.empty()) {
    Pop(h, s);
    return;
  }
  s.showing = text;
  // Recorded before TTN_SHOW goes out: if the owner pops this tip or shows another tool's while
  // answering, `shown` changes and the check after the call stops here.
  s.shown = index;
  SIZE size = TipSize(h, s, text);
  NMHDR hdr{};
  // A non-zero answer means the owner placed the tip itself.
  bool placed = Notify(h, s.tools[size_t(index)], TTN_SHOW, &hdr) != 0;
  if (s.shown != index) return;
  POINT p = Place(s, s.tools[size_t(index)], size);
  UINT flags = SWP_NOACTIVATE | SWP_SHOWWINDOW | (placed ? SWP_NOMOVE : 0);
  SetWindowPos(h, HWND_TOPMOST, p.x, p.y, size.cx, size.cy, flags);
  InvalidateRect(h, nullptr, TRUE);
  // Setting a running timer restarts it, so each `Show` gives the tip its full time. Tracking tips
  // have no time limit.
  if (!s.tracking) SetTimer(h, kPopTimer, s.autopop, nullptr);
}

void Pop(HWND h, State &s) {
  KillTimer(h, kPopTimer);
  if (s.shown < 0) return;
  int index = s.shown;
  // Cleared before the window hides and the owner is told, so a nested `Pop` returns early and
  // does not send TTN_POP again.
  s.shown = -1;
  ShowWindow(h, SW_HIDE);
  NMHDR hdr{};
  if (index < static_cast<int>(s.tools.size())) Notify(h, s.tools[size_t(index)], TTN_POP, &hdr);
}

void Relay(HWND h, State &s, const MSG &msg) {
  if (msg.message != WM_MOUSEMOVE) {
    bool down = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN ||
                msg.message == WM_LBUTTONDBLCLK || msg.message == WM_RBUTTONDBLCLK;
    // A press hides the tip for as long as the mouse stays on the tool.
    if (down && !s.tracking) {
      KillTimer(h, kShowTimer);
      Pop(h, s);
      s.refused = true;
    }
    return;
  }
  if (!s.active) return;
  int index = ToolAt(s, msg.hwnd, {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
  // Moves within one tool end here, so they neither restart the delay nor bring back a refused
  // tip.
  if (index == s.current) return;
  bool wasShown = s.shown >= 0 && !s.tracking;
  if (wasShown) Pop(h, s);
  s.current = index;
  s.refused = false;
  if (index < 0) {
    KillTimer(h, kShowTimer);
    KillTimer(h, kLeaveTimer);
    return;
  }
  // Moving from one shown tip to the next tool takes the short reshow delay.
  SetTimer(h, kShowTimer, wasShown ? s.reshow : s.initial, nullptr);
  // A window stops getting mouse moves once the cursor is over another one, so the tooltip polls
  // to notice that the mouse has left.
  SetTimer(h, kLeaveTimer, kLeavePoll, nullptr);
}

}  // namespace qv::commctl::tooltip

namespace qv::commctl {

// Has to live in this file, as `tooltip::Handle` is in the unnamed namespace above and cannot be
// reached from elsewhere.
LRESULT CALLBACK TooltipProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return RecordProc<tooltip::State, tooltip::Handle>(h, m, w, l);
}

}  // namespace qv::commctl
