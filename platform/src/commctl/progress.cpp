// The progress bar: range, position and step, blocks or a smooth bar in the classic look,
// vertical bars and the marquee.
#include <algorithm>

#include "commctl/common.h"

namespace qv::commctl {
namespace {

// Keeps a range, a position and a step for each bar and draws them as a filled share of the
// window. Messages reach their handlers through kHandlers; the handlers change State and
// invalidate the window, and Paint later draws from State alone. While the marquee runs, a timer
// moves marqueeAt and Paint shows a travelling piece instead of the position.
constexpr UINT_PTR kMarqueeTimer = 1;

// The position stays between low and high, which may be given in reverse order. CLR_DEFAULT in a
// colour field stands for the system colour picked at paint time.
struct State : Base {
  int low = 0, high = 100, pos = 0, step = 10;
  COLORREF bar = CLR_DEFAULT, back = CLR_DEFAULT;
  UINT barState = PBST_NORMAL;
  bool marquee = false;
  int marqueeAt = 0;
};

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

LRESULT SetPos(HWND h, State &s, int pos) {
  int old = s.pos;
  // std::clamp needs its lower bound first, so min and max put a reversed range in order.
  s.pos = std::clamp(pos, std::min(s.low, s.high), std::max(s.low, s.high));
  if (s.pos != old) Redraw(h);
  return old;
}

LRESULT SetRange(HWND h, State &s, int low, int high) {
  // The answer has 16 bits for each end, so an old high of 70000 comes back as 4464. PBM_GETRANGE
  // gives the full values.
  LRESULT old = MAKELONG(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
  s.low = low, s.high = high;
  // Brings the position into the new range: 80 becomes 50 when the range shrinks to 0..50. The
  // redraw after it is still needed, as an unchanged position can now fill a different share.
  SetPos(h, s, s.pos);
  Redraw(h);
  return old;
}

LRESULT StepIt(HWND h, State &s) {
  int old = s.pos;
  // The sum is made in 64 bits so that a large step cannot overflow. With a range of 0..100, 95
  // plus 10 wraps to 5, and 3 minus 10 wraps to 93, the second % being there for negative
  // remainders. Landing exactly on 100 does not wrap.
  long long next = static_cast<long long>(s.pos) + s.step;
  long long span = static_cast<long long>(s.high) - s.low;
  // Past either end the bar starts over from the other one.
  if (span > 0 && (next > s.high || next < s.low)) next = s.low + (((next - s.low) % span) + span) % span;
  // An empty or reversed range skips the wrapping above, and this clamp is then what keeps the
  // position inside it.
  s.pos = static_cast<int>(std::clamp<long long>(next, std::min(s.low, s.high), std::max(s.low, s.high)));
  Redraw(h);
  return old;
}

LRESULT SetMarquee(HWND h, State &s, bool on, UINT interval) {
  // Without the PBS_MARQUEE style a request to start counts as a stop, and the answer is 0.
  s.marquee = on && (StyleOf(h) & PBS_MARQUEE);
  if (s.marquee) SetTimer(h, kMarqueeTimer, interval ? interval : 30, nullptr);
  else KillTimer(h, kMarqueeTimer);
  Redraw(h);
  return s.marquee;
}

COLORREF BarColor(const State &s) {
  if (s.barState == PBST_ERROR) return RGB(192, 0, 0);
  if (s.barState == PBST_PAUSED) return RGB(192, 192, 0);
  return s.bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : s.bar;
}

// Fills the part of `inner` from `from` to `to` (in pixels along the bar) in blocks or at once.
void FillBar(HDC dc, const RECT &inner, int from, int to, bool vertical, bool smooth, HBRUSH brush) {
  int thick = vertical ? inner.right - inner.left : inner.bottom - inner.top;
  // Blocks are two thirds as long as the bar is thick, with 2 pixels between them: a thickness of
  // 15 gives blocks of 10 that start every 12 pixels. The last one is cut at `to`.
  int block = smooth ? to - from : std::max(thick * 2 / 3, 1);
  for (int at = from; at < to; at += block + (smooth ? 0 : 2)) {
    int end = std::min(at + block, to);
    // A vertical bar grows upwards, so its distances are taken from the bottom edge.
    RECT r = vertical ? RECT{inner.left, inner.bottom - end, inner.right, inner.bottom - at}
                      : RECT{inner.left + at, inner.top, inner.left + end, inner.bottom};
    FillRect(dc, &r, brush);
    if (smooth) break;
  }
}

void Paint(HWND h, State &s, HDC given) {
  PAINTSTRUCT ps{};
  HDC dc = given ? given : BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  HBRUSH back = s.back == CLR_DEFAULT ? GetSysColorBrush(COLOR_3DFACE) : CreateSolidBrush(s.back);
  FillRect(dc, &r, back);
  // Only the brush made here is deleted; the one from GetSysColorBrush belongs to the system.
  if (s.back != CLR_DEFAULT) DeleteObject(back);
  InflateRect(&r, -1, -1);
  DWORD style = StyleOf(h);
  bool vertical = style & PBS_VERTICAL;
  int length = vertical ? r.bottom - r.top : r.right - r.left;
  HBRUSH brush = CreateSolidBrush(BarColor(s));
  if (s.marquee) {
    int width = std::max(length / 5, 1);
    FillBar(dc, r, s.marqueeAt, std::min(s.marqueeAt + width, length), vertical, style & PBS_SMOOTH, brush);
  } else if (s.high != s.low && length > 0) {
    // The pixel share is worked out in 64 bits, since position times length can pass the range of
    // int. Position 50 in 0..200 on 120 pixels fills 30. A reversed range also works, as both
    // differences are then negative.
    long long done = (static_cast<long long>(s.pos) - s.low) * length / (static_cast<long long>(s.high) - s.low);
    FillBar(dc, r, 0, static_cast<int>(std::clamp<long long>(done, 0, length)), vertical, style & PBS_SMOOTH, brush);
  }
  DeleteObject(brush);
  if (!given) EndPaint(h, &ps);
}

void Tick(HWND h, State &s) {
  RECT r;
  GetClientRect(h, &r);
  int length = (StyleOf(h) & PBS_VERTICAL) ? r.bottom - r.top : r.right - r.left;
  // The piece moves 5 pixels a tick and starts over with the remainder: at 198 of 200 it goes to
  // 3. A window without length would make the % divide by zero.
  s.marqueeAt = length > 0 ? (s.marqueeAt + 5) % length : 0;
  Redraw(h);
}

// A PBM_SET* message: `field` takes the value that `read` finds in the message, the bar is
// drawn again and the old value is the answer.
template <class T, T State::*field, T (*read)(WPARAM, LPARAM)>
LRESULT Swap(HWND h, State &s, WPARAM w, LPARAM l) {
  T old = s.*field;
  s.*field = read(w, l);
  Redraw(h);
  return static_cast<LRESULT>(old);
}

int IntOfW(WPARAM w, LPARAM) { return static_cast<int>(w); }
UINT UintOfW(WPARAM w, LPARAM) { return static_cast<UINT>(w); }
COLORREF ColorOfL(WPARAM, LPARAM l) { return static_cast<COLORREF>(l); }

LRESULT OnGetRange(HWND, State &s, WPARAM w, LPARAM l) {
  if (auto *range = reinterpret_cast<PBRANGE *>(l)) *range = {s.low, s.high};
  return w ? s.low : s.high;
}

LRESULT OnTimer(HWND h, State &s, WPARAM w, LPARAM) {
  // A WM_TIMER already in the queue can arrive after KillTimer, so the flag is tested as well.
  if (w == kMarqueeTimer && s.marquee) Tick(h, s);
  return 0;
}

constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>({
    {WM_CREATE, CreateHandler<State>},
    {PBM_SETRANGE, [](HWND h, State &s, WPARAM, LPARAM l) { return SetRange(h, s, LOWORD(l), HIWORD(l)); }},
    {PBM_SETRANGE32,
     [](HWND h, State &s, WPARAM w, LPARAM l) { return SetRange(h, s, static_cast<int>(w), static_cast<int>(l)); }},
    {PBM_GETRANGE, OnGetRange},
    {PBM_SETPOS, [](HWND h, State &s, WPARAM w, LPARAM) { return SetPos(h, s, static_cast<int>(w)); }},
    {PBM_GETPOS, FieldValue<&State::pos>},
    {PBM_DELTAPOS, [](HWND h, State &s, WPARAM w, LPARAM) { return SetPos(h, s, s.pos + static_cast<int>(w)); }},
    {PBM_SETSTEP, Swap<int, &State::step, IntOfW>},
    {PBM_GETSTEP, FieldValue<&State::step>},
    {PBM_STEPIT, [](HWND h, State &s, WPARAM, LPARAM) { return StepIt(h, s); }},
    {PBM_SETBARCOLOR, Swap<COLORREF, &State::bar, ColorOfL>},
    {PBM_GETBARCOLOR, FieldValue<&State::bar>},
    {PBM_SETBKCOLOR, Swap<COLORREF, &State::back, ColorOfL>},
    {PBM_GETBKCOLOR, FieldValue<&State::back>},
    {PBM_SETSTATE, Swap<UINT, &State::barState, UintOfW>},
    {PBM_GETSTATE, FieldValue<&State::barState>},
    {PBM_SETMARQUEE,
     [](HWND h, State &s, WPARAM w, LPARAM l) { return SetMarquee(h, s, w != 0, static_cast<UINT>(l)); }},
    {WM_TIMER, OnTimer},
    {WM_ERASEBKGND, Answer<State, 1>},
    {WM_PAINT, PaintHandler<State, Paint>},
    {WM_PRINTCLIENT, PrintClientHandler<State, Paint>},
    {WM_SIZE, RedrawHandler<State, Redraw>},
    {WM_ENABLE, RedrawHandler<State, Redraw>},
    {WM_GETDLGCODE, Answer<State, DLGC_STATIC>},
});

}  // namespace

LRESULT CALLBACK ProgressProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return ControlProc<State, kHandlers>(h, m, w, l);
}

}  // namespace qv::commctl
