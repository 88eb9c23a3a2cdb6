// The up-down control: range and position, arrows by mouse (repeating with acceleration) and
// keys, UDN_DELTAPOS and the scroll messages to the parent, the classic arrow buttons.
#include <algorithm>

#include "commctl/updown/updown.h"

namespace qv::commctl::updown {
namespace {

// Turns mouse presses, a repeat timer and arrow keys into steps of one position. Each step runs
// through Step: it reads the buddy, asks the parent with UDN_DELTAPOS, limits or wraps the result,
// writes the buddy and sends a scroll message. Mouse and keys share State's pressed and repeats,
// which hold the direction and drive the acceleration, and Release ends a press from either. The
// UDM_ handlers unpack their parameters and pass them to the same small set of helpers.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelay = 400, kRepeatDelay = 100;

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }
int Low(const State &s) { return std::min(s.lower, s.upper); }
int High(const State &s) { return std::max(s.lower, s.upper); }

void Scroll(HWND h, const State &s, WORD code) {
  HWND parent = GetParent(h);
  if (!parent) return;
  UINT message = (StyleOf(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  // The position travels in the high word and is cut to 16 bits: 70000 arrives as 4464. A parent
  // that uses larger ranges can get the full value with UDM_GETPOS32.
  SendMessageW(parent, message, MAKEWPARAM(code, static_cast<WORD>(s.pos)), reinterpret_cast<LPARAM>(h));
}

// The step for the time the arrow has been held, counted in timer periods so that it does not
// depend on how late the timer messages come.
int Increment(State &s) {
  // The first step counts as time 0, the second as 400 ms, and each later one adds 100 ms. The
  // 18th step has repeats at 17, so held is 2000 and the default table moves from 1 to 5.
  UINT held = s.repeats == 0 ? 0 : kFirstDelay + UINT(s.repeats - 1) * kRepeatDelay;
  ++s.repeats;
  UINT inc = 1;
  // The last entry whose time has been reached wins, so the table has to be in rising order of
  // nSec.
  for (const UDACCEL &a : s.accels)
    if (held >= a.nSec * 1000) inc = a.nInc;
  return static_cast<int>(inc);
}

// One step up (+1, towards the upper limit) or down; the parent may change or refuse it.
void Step(HWND h, State &s, int direction, int amount) {
  // Number text typed since the last step counts as the starting point. If it can't be read, the
  // step starts from the last good position.
  ReadBuddy(h, s);
  NMUPDOWN nm{};
  nm.iPos = s.pos;
  // With the limits reversed, as in the default 100 to 0, up must lower the number: direction 1
  // and amount 1 give a delta of -1.
  nm.iDelta = direction * amount * (s.lower > s.upper ? -1 : 1);
  if (SendNotify(h, s, UDN_DELTAPOS, &nm.hdr)) return;
  // The delta is taken from nm again because the parent may have changed it; the wider type keeps
  // a large one from overflowing the sum.
  long long next = static_cast<long long>(s.pos) + nm.iDelta;
  bool wrap = StyleOf(h) & UDS_WRAP;
  // Wrapping jumps to the opposite limit and drops the excess: in 0 to 100, a step of 5 from 98
  // lands on 0, or on 100 without UDS_WRAP.
  if (next > High(s)) next = wrap ? Low(s) : High(s);
  else if (next < Low(s)) next = wrap ? High(s) : Low(s);
  // At a limit nothing has moved, so the parent gets no scroll message.
  if (next == s.pos) return;
  s.pos = static_cast<int>(next);
  WriteBuddy(h, s);
  Scroll(h, s, SB_THUMBPOSITION);
}

int HalfAt(HWND h, LPARAM l) {
  RECT r;
  GetClientRect(h, &r);
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  // A point outside gives 0, which matches neither half, so a held button stops stepping while the
  // pointer is away.
  if (!PtInRect(&r, p)) return 0;
  if (StyleOf(h) & UDS_HORZ) return p.x >= (r.left + r.right) / 2 ? 1 : -1;
  return p.y < (r.top + r.bottom) / 2 ? 1 : -1;
}

void Release(HWND h, State &s) {
  // Releasing the capture sends WM_CAPTURECHANGED, which also ends up here. This test lets the
  // second call do nothing, so the parent gets one SB_ENDSCROLL for a press.
  if (!s.pressed) return;
  s.pressed = 0;
  KillTimer(h, kRepeatTimer);
  Redraw(h);
  Scroll(h, s, SB_ENDSCROLL);
}

LRESULT ButtonDown(HWND h, State &s, WPARAM, LPARAM l) {
  if (!IsWindowEnabled(h)) return 0;
  int half = HalfAt(h, l);
  if (!half) return 0;
  if (s.buddy && IsWindow(s.buddy) && GetFocus() != s.buddy) SetFocus(s.buddy);
  SetCapture(h);
  s.pressed = half;
  s.repeats = 0;
  Redraw(h);
  // The first step comes at once, so a short click moves by one step without waiting for the
  // timer.
  Step(h, s, half, Increment(s));
  SetTimer(h, kRepeatTimer, kFirstDelay, nullptr);
  return 0;
}

void Repeat(HWND h, State &s) {
  // A timer message already in the queue can still arrive after KillTimer.
  if (!s.pressed) return;
  // Setting the timer again under the same id replaces the long first delay with the short one.
  SetTimer(h, kRepeatTimer, kRepeatDelay, nullptr);
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(h, &p);
  // While the pointer is off the pressed half, Increment isn't called either, so acceleration
  // pauses with the steps.
  if (HalfAt(h, MAKELPARAM(p.x, p.y)) == s.pressed) Step(h, s, s.pressed, Increment(s));
}

LRESULT KeyDown(HWND h, State &s, WPARAM key, LPARAM) {
  if (!(StyleOf(h) & UDS_ARROWKEYS) || (key != VK_UP && key != VK_DOWN)) return 0;
  int direction = key == VK_UP ? 1 : -1;
  // Held keys need no timer: the keyboard's own repeat sends more WM_KEYDOWN messages, and repeats
  // keeps counting until the direction changes or the key comes up.
  if (s.pressed != direction) {
    s.pressed = direction;
    s.repeats = 0;
    Redraw(h);
  }
  Step(h, s, direction, Increment(s));
  return 0;
}

void Paint(HWND h, const State &s, HDC given) {
  PAINTSTRUCT ps{};
  HDC dc = given ? given : BeginPaint(h, &ps);
  RECT r, first, second;
  GetClientRect(h, &r);
  first = second = r;
  bool horizontal = StyleOf(h) & UDS_HORZ;
  UINT disabled = IsWindowEnabled(h) ? 0 : DFCS_INACTIVE;
  // The split uses the same midpoint as HalfAt, so the arrow drawn under the pointer is the one
  // that reacts.
  if (horizontal) first.right = second.left = (r.left + r.right) / 2;
  else first.bottom = second.top = (r.top + r.bottom) / 2;
  // `first` is the up arrow (vertical) or the left arrow (horizontal).
  UINT firstKind = horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLUP;
  UINT secondKind = horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN;
  int firstHalf = horizontal ? -1 : 1;
  DrawFrameControl(dc, &first, DFC_SCROLL, firstKind | disabled | (s.pressed == firstHalf ? DFCS_PUSHED : 0));
  DrawFrameControl(dc, &second, DFC_SCROLL, secondKind | disabled | (s.pressed == -firstHalf ? DFCS_PUSHED : 0));
  if (!given) EndPaint(h, &ps);
}

LRESULT SetPos(HWND h, State &s, int pos) {
  // Reading first makes the returned old position include what the user has typed.
  ReadBuddy(h, s);
  int old = s.pos;
  s.pos = std::clamp(pos, Low(s), High(s));
  WriteBuddy(h, s);
  Redraw(h);
  return old;
}

LRESULT GetPos(HWND h, State &s, BOOL *error) {
  bool ok = ReadBuddy(h, s);
  // The flag reports a buddy without a valid number in the range; the returned position is then
  // the last good one.
  if (error) *error = !ok;
  return s.pos;
}

LRESULT SetRange(HWND h, State &s, int lower, int upper) {
  s.lower = lower, s.upper = upper;
  s.pos = std::clamp(s.pos, Low(s), High(s));
  Redraw(h);
  return 0;
}

LRESULT SetAccel(State &s, WPARAM count, const UDACCEL *accels) {
  // Refusing an empty table keeps the old entries in use.
  if (!accels || count == 0) return FALSE;
  s.accels.assign(accels, accels + count);
  return TRUE;
}

LRESULT GetAccel(const State &s, WPARAM count, UDACCEL *out) {
  if (out) std::copy_n(s.accels.begin(), std::min<size_t>(count, s.accels.size()), out);
  // The full count is returned even when fewer entries were copied or out is null, so a caller can
  // ask for the size first.
  return static_cast<LRESULT>(s.accels.size());
}

void Create(HWND h, State &s, const CREATESTRUCTW *cs) {
  InitBase(h, s, cs);
  if (!(StyleOf(h) & UDS_AUTOBUDDY)) return;
  // The window created just before this one, one step back in z-order.
  AttachBuddy(h, s, GetWindow(h, GW_HWNDPREV));
  WriteBuddy(h, s);
}

LRESULT OnCreate(HWND h, State &s, WPARAM, LPARAM l) {
  Create(h, s, reinterpret_cast<CREATESTRUCTW *>(l));
  return 0;
}

LRESULT OnDestroy(HWND h, State &s, WPARAM, LPARAM) {
  // The buddy may outlive the control, so it must get its own procedure back before this window is
  // gone.
  ReleaseBuddy(h, s);
  return 0;
}

LRESULT OnSetRange(HWND h, State &s, WPARAM, LPARAM l) {
  // The upper limit is in the low word and the lower one in the high word, both signed: 0xFFFF
  // means -1.
  return SetRange(h, s, static_cast<SHORT>(HIWORD(l)), static_cast<SHORT>(LOWORD(l)));
}

LRESULT OnGetRange(HWND, State &s, WPARAM, LPARAM) {
  return MAKELONG(static_cast<WORD>(s.upper), static_cast<WORD>(s.lower));
}

LRESULT OnSetRange32(HWND h, State &s, WPARAM w, LPARAM l) {
  return SetRange(h, s, static_cast<int>(w), static_cast<int>(l));
}

LRESULT OnGetRange32(HWND, State &s, WPARAM w, LPARAM l) {
  if (auto *low = reinterpret_cast<int *>(w)) *low = s.lower;
  if (auto *high = reinterpret_cast<int *>(l)) *high = s.upper;
  return 0;
}

LRESULT OnSetPos(HWND h, State &s, WPARAM, LPARAM l) {
  return static_cast<SHORT>(SetPos(h, s, static_cast<SHORT>(LOWORD(l))));
}

LRESULT OnGetPos(HWND h, State &s, WPARAM, LPARAM) {
  BOOL error = FALSE;
  LRESULT pos = GetPos(h, s, &error);
  return MAKELONG(static_cast<WORD>(pos), error ? 1 : 0);
}

LRESULT OnSetPos32(HWND h, State &s, WPARAM, LPARAM l) { return SetPos(h, s, static_cast<int>(l)); }
LRESULT OnGetPos32(HWND h, State &s, WPARAM, LPARAM l) { return GetPos(h, s, reinterpret_cast<BOOL *>(l)); }

LRESULT OnSetBuddy(HWND h, State &s, WPARAM w, LPARAM) {
  // Kept first because AttachBuddy overwrites s.buddy.
  HWND old = s.buddy;
  AttachBuddy(h, s, reinterpret_cast<HWND>(w));
  return reinterpret_cast<LRESULT>(old);
}

LRESULT OnGetBuddy(HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.buddy); }
LRESULT OnSetAccel(HWND, State &s, WPARAM w, LPARAM l) {
  return SetAccel(s, w, reinterpret_cast<const UDACCEL *>(l));
}
LRESULT OnGetAccel(HWND, State &s, WPARAM w, LPARAM l) { return GetAccel(s, w, reinterpret_cast<UDACCEL *>(l)); }

LRESULT OnSetBase(HWND h, State &s, WPARAM w, LPARAM) {
  // Another base changes nothing and returns 0, which can't be mistaken for an old base.
  if (w != 10 && w != 16) return 0;
  int old = s.base;
  s.base = static_cast<int>(w);
  WriteBuddy(h, s);
  return old;
}

LRESULT OnGetBase(HWND, State &s, WPARAM, LPARAM) { return s.base; }

LRESULT OnButtonUp(HWND h, State &s, WPARAM, LPARAM) {
  if (GetCapture() == h) ReleaseCapture();
  Release(h, s);
  return 0;
}

LRESULT OnCaptureChanged(HWND h, State &s, WPARAM, LPARAM) {
  Release(h, s);
  return 0;
}

LRESULT OnTimer(HWND h, State &s, WPARAM w, LPARAM) {
  if (w == kRepeatTimer) Repeat(h, s);
  return 0;
}

LRESULT OnKeyUp(HWND h, State &s, WPARAM w, LPARAM) {
  if (w == VK_UP || w == VK_DOWN) Release(h, s);
  return 0;
}

LRESULT OnGetDlgCode(HWND h, State &, WPARAM, LPARAM) {
  // Asks the dialog manager to leave the arrows to this control instead of moving the focus with
  // them.
  return (StyleOf(h) & UDS_ARROWKEYS) ? DLGC_WANTARROWS : 0;
}

constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>({
    {WM_CREATE, OnCreate},
    {WM_DESTROY, OnDestroy},
    {UDM_SETRANGE, OnSetRange},
    {UDM_GETRANGE, OnGetRange},
    {UDM_SETRANGE32, OnSetRange32},
    {UDM_GETRANGE32, OnGetRange32},
    {UDM_SETPOS, OnSetPos},
    {UDM_GETPOS, OnGetPos},
    {UDM_SETPOS32, OnSetPos32},
    {UDM_GETPOS32, OnGetPos32},
    {UDM_SETBUDDY, OnSetBuddy},
    {UDM_GETBUDDY, OnGetBuddy},
    {UDM_SETACCEL, OnSetAccel},
    {UDM_GETACCEL, OnGetAccel},
    {UDM_SETBASE, OnSetBase},
    {UDM_GETBASE, OnGetBase},
    {WM_LBUTTONDOWN, ButtonDown},
    {WM_LBUTTONDBLCLK, ButtonDown},
    {WM_LBUTTONUP, OnButtonUp},
    {WM_CAPTURECHANGED, OnCaptureChanged},
    {WM_TIMER, OnTimer},
    {WM_KEYDOWN, KeyDown},
    {WM_KEYUP, OnKeyUp},
    {WM_GETDLGCODE, OnGetDlgCode},
    {WM_ERASEBKGND, Answer<State, 1>},
    {WM_PAINT, PaintHandler<State, Paint>},
    {WM_PRINTCLIENT, PrintClientHandler<State, Paint>},
    {WM_ENABLE, RedrawHandler<State, Redraw>},
});

}  // namespace
}  // namespace qv::commctl::updown

namespace qv::commctl {

LRESULT CALLBACK UpDownProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return ControlProc<updown::State, updown::kHandlers>(h, m, w, l);
}

}  // namespace qv::commctl
