// The trackbar's messages: range, position, tics, selection, page and line sizes, buddies; the
// keyboard and mouse, each move reported to the parent as WM_HSCROLL/WM_VSCROLL with TB_* codes.
#include <algorithm>
#include <utility>

#include "commctl/trackbar/trackbar.h"

namespace qv::commctl::trackbar {
namespace {

// Turns window messages into changes of the State record: kHandlers pairs each message with a
// handler, and TrackbarProc passes both to ControlProc. Keys, paging and dragging change s.pos and
// then report through Scroll, while TBM_SETPOS and the range messages change it silently.
// ButtonDown starts either a drag, followed by MouseMove, or paging, repeated by Timer at this
// interval in milliseconds. Both end in ButtonUp, reached by the button's release or by loss of
// the capture. Handlers keep s.pos inside the range and leave all drawing to Paint by invalidating
// the window.
constexpr UINT kPageDelay = 100;

void Redraw(HWND h, WPARAM redraw = TRUE) {
  if (redraw) InvalidateRect(h, nullptr, TRUE);
}

// Takes 64 bits so that callers can add a page or line to the position without overflow. The inner
// std::max keeps the upper bound from falling below the lower, which std::clamp requires; a
// reversed range therefore gives s.min.
int Clamp(const State &s, long long v) { return static_cast<int>(std::clamp<long long>(v, s.min, std::max(s.min, s.max))); }

void Scroll(HWND h, const State &s, WORD code) {
  HWND parent = GetParent(h);
  if (!parent) return;
  // Only 16 bits of the position fit here: 70000 arrives as 4464, so a parent with a wider range
  // has to ask with TBM_GETPOS.
  WORD pos = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? static_cast<WORD>(s.pos) : 0;
  SendMessageW(parent, Vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
}

// Moves to `value` and tells the parent with `code`; nothing is sent when the thumb stays.
void MoveTo(HWND h, State &s, long long value, WORD code) {
  int next = Clamp(s, value);
  if (next == s.pos) return;
  // Stored before Scroll, because SendMessageW runs the parent's handler at once and it may read
  // the position back.
  s.pos = next;
  Redraw(h);
  Scroll(h, s, code);
}

void SetRange(HWND h, State &s, int min, int max, WPARAM redraw) {
  s.min = min, s.max = max;
  // Position 80 becomes 50 when the range shrinks to 0 to 50, and the parent is not told. Set tics
  // stay in the list; TicValues leaves out those beyond the new ends.
  s.pos = Clamp(s, s.pos);
  Redraw(h, redraw);
}

// Buddies sit beside the ends: left and right of a horizontal trackbar, above and below a
// vertical one, centred on it.
void PlaceBuddy(HWND h, const State &s, int side) {
  HWND b = s.buddies[side];
  HWND parent = GetParent(h);
  // The handle is kept from an earlier message, so the window may have been destroyed since.
  if (!b || !IsWindow(b) || !parent) return;
  RECT mine, theirs;
  GetWindowRect(h, &mine);
  GetWindowRect(b, &theirs);
  // Only this rectangle needs the parent's coordinates, as the buddy's serves for its size alone.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&mine), 2);
  int w = theirs.right - theirs.left, hh = theirs.bottom - theirs.top;
  POINT p;
  if (Vertical(h)) p = {(mine.left + mine.right - w) / 2, side == 0 ? mine.top - hh : mine.bottom};
  else p = {side == 0 ? mine.left - w : mine.right, (mine.top + mine.bottom - hh) / 2};
  SetWindowPos(b, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A nonzero wParam picks slot 0, the left or top buddy. A null handle empties the slot and
// PlaceBuddy then does nothing; the former buddy is returned but not moved.
LRESULT SetBuddy(HWND h, State &s, WPARAM w, LPARAM l) {
  bool first = w != 0;
  auto buddy = reinterpret_cast<HWND>(l);
  int side = first ? 0 : 1;
  HWND old = s.buddies[side];
  s.buddies[side] = buddy;
  PlaceBuddy(h, s, side);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT KeyDown(HWND h, State &s, WPARAM key, LPARAM) {
  bool downIsLeft = StyleOf(h) & TBS_DOWNISLEFT;
  switch (key) {
    case VK_LEFT: MoveTo(h, s, static_cast<long long>(s.pos) - s.line, TB_LINEUP); break;
    case VK_RIGHT: MoveTo(h, s, static_cast<long long>(s.pos) + s.line, TB_LINEDOWN); break;
    case VK_UP:
      MoveTo(h, s, static_cast<long long>(s.pos) + (downIsLeft ? s.line : -s.line), downIsLeft ? TB_LINEDOWN : TB_LINEUP);
      break;
    case VK_DOWN:
      MoveTo(h, s, static_cast<long long>(s.pos) + (downIsLeft ? -s.line : s.line), downIsLeft ? TB_LINEUP : TB_LINEDOWN);
      break;
    case VK_PRIOR: MoveTo(h, s, static_cast<long long>(s.pos) - s.page, TB_PAGEUP); break;
    case VK_NEXT: MoveTo(h, s, static_cast<long long>(s.pos) + s.page, TB_PAGEDOWN); break;
    case VK_HOME: MoveTo(h, s, s.min, TB_TOP); break;
    case VK_END: MoveTo(h, s, s.max, TB_BOTTOM); break;
    default: return DefWindowProcW(h, WM_KEYDOWN, key, 0);
  }
  return 0;
}

// Calls Scroll directly, so releasing one of the keys KeyDown handles sends TB_ENDTRACK even when
// the thumb was already at its end and MoveTo sent nothing.
LRESULT KeyUp(HWND h, State &s, WPARAM key, LPARAM) {
  switch (key) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
    case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END: Scroll(h, s, TB_ENDTRACK); return 0;
  }
  return 0;
}

// The signed macros matter while the mouse is captured, when a pointer left of or above the window
// has negative coordinates.
int Along(HWND h, LPARAM l) { return Vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l); }

// Serves the first press and each timer tick, reading the cursor itself because WM_TIMER carries
// no point. With the thumb at pixel 99 (position 50), a page of 20 and the pointer at 150 in a
// 200-pixel trackbar, steps go to 70 (pixel 136) and 90 (pixel 172), then stop. The direction
// stays set, so moving the pointer further on resumes the paging.
void PageStep(HWND h, State &s) {
  int thumb = PixelOf(h, s, s.pos);
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(h, &p);
  int at = Vertical(h) ? p.y : p.x;
  // The paging stops once the thumb has reached the pointer.
  if ((s.paging < 0 && at >= thumb - kThumbWidth / 2) || (s.paging > 0 && at <= thumb + kThumbWidth / 2)) return;
  if (s.paging < 0) MoveTo(h, s, static_cast<long long>(s.pos) - s.page, TB_PAGEUP);
  else MoveTo(h, s, static_cast<long long>(s.pos) + s.page, TB_PAGEDOWN);
}

LRESULT ButtonDown(HWND h, State &s, WPARAM, LPARAM l) {
  SetFocus(h);
  SetCapture(h);
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  RECT thumb = ThumbRect(h, s);
  int at = Along(h, l);
  if (PtInRect(&thumb, p) && !(StyleOf(h) & TBS_NOTHUMB)) {
    s.dragging = true;
    // Remembers where the thumb was gripped so that it does not jump: pressed at 102 with the
    // centre at 99, the offset is 3, and a pointer at 120 then counts as 117.
    s.dragOffset = at - PixelOf(h, s, s.pos);
    Redraw(h);
    return 0;
  }
  // Must be set before PageStep, which takes its direction from it.
  s.paging = at < PixelOf(h, s, s.pos) ? -1 : 1;
  PageStep(h, s);
  SetTimer(h, kPageTimer, kPageDelay, nullptr);
  return 0;
}

LRESULT MouseMove(HWND h, State &s, WPARAM, LPARAM l) {
  if (!s.dragging) return 0;
  int value = ValueAt(h, s, Along(h, l) - s.dragOffset);
  if (value == s.pos) return 0;
  // Needs no Clamp, since ValueAt already answers within the range.
  s.pos = value;
  Redraw(h);
  Scroll(h, s, TB_THUMBTRACK);
  return 0;
}

LRESULT ButtonUp(HWND h, State &s, WPARAM = 0, LPARAM = 0) {
  if (!s.dragging && !s.paging) return 0;
  bool dragged = s.dragging;
  // Both modes are cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once;
  // CaptureChanged would otherwise call back into this function and report the end twice.
  s.dragging = false;
  s.paging = 0;
  KillTimer(h, kPageTimer);
  if (GetCapture() == h) ReleaseCapture();
  Redraw(h);
  if (dragged) Scroll(h, s, TB_THUMBPOSITION);
  Scroll(h, s, TB_ENDTRACK);
  return 0;
}

LRESULT Rect(RECT r, LPARAM l) {
  // A null pointer is accepted and nothing is written.
  if (auto *out = reinterpret_cast<RECT *>(l)) *out = r;
  return 0;
}

LRESULT SetPos(HWND h, State &s, WPARAM w, LPARAM l) {
  s.pos = Clamp(s, static_cast<int>(l));
  Redraw(h, w);
  return 0;
}

LRESULT SetPosNotify(HWND h, State &s, WPARAM, LPARAM l) {
  MoveTo(h, s, static_cast<int>(l), TB_THUMBPOSITION);
  return 0;
}

LRESULT SetRangeMessage(HWND h, State &s, WPARAM w, LPARAM l) {
  // The casts to short restore negative limits, as a low word of 0xFFF6 means -10. Limits beyond
  // 16 bits need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
  SetRange(h, s, static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)), w);
  return 0;
}

LRESULT SetRangeMin(HWND h, State &s, WPARAM w, LPARAM l) {
  SetRange(h, s, static_cast<int>(l), s.max, w);
  return 0;
}

LRESULT SetRangeMax(HWND h, State &s, WPARAM w, LPARAM l) {
  SetRange(h, s, s.min, static_cast<int>(l), w);
  return 0;
}

LRESULT SetTic(HWND h, State &s, WPARAM, LPARAM l) {
  int v = static_cast<int>(l);
  if (v < s.min || v > s.max) return FALSE;
  // Keeps the list sorted. Equal values are stored again and count as separate indexes for
  // TBM_GETTIC; TicValues drops the repeats when drawing.
  s.tics.insert(std::upper_bound(s.tics.begin(), s.tics.end(), v), v);
  Redraw(h);
  return TRUE;
}

// Indexes only the tics set by TBM_SETTIC, not the ends or the auto tics.
LRESULT GetTic(HWND, State &s, WPARAM w, LPARAM) { return w < s.tics.size() ? s.tics[w] : -1; }
LRESULT GetTicPos(HWND h, State &s, WPARAM w, LPARAM) { return w < s.tics.size() ? PixelOf(h, s, s.tics[w]) : -1; }
LRESULT GetTics(HWND, State &s, WPARAM, LPARAM) {
  // The pointer leads into the vector's own storage, so adding a tic can make it stale.
  return s.tics.empty() ? 0 : reinterpret_cast<LRESULT>(s.tics.data());
}

LRESULT GetNumTics(HWND h, State &s, WPARAM, LPARAM) {
  if (StyleOf(h) & TBS_NOTICKS) return 0;
  // Counts the tics drawn, ends included, so range 0 to 100 with auto tics at frequency 10 gives
  // 11.
  return static_cast<LRESULT>(TicValues(h, s).size());
}

LRESULT ClearTics(HWND h, State &s, WPARAM w, LPARAM) {
  s.tics.clear();
  Redraw(h, w);
  return 0;
}

LRESULT SetTicFreq(HWND h, State &s, WPARAM w, LPARAM) {
  // Zero or a negative number turns the auto tics off, because TicValues asks for a frequency
  // above 0.
  s.freq = static_cast<int>(w);
  Redraw(h);
  return 0;
}

LRESULT SetSel(HWND h, State &s, WPARAM w, LPARAM l) {
  s.selStart = static_cast<short>(LOWORD(l)), s.selEnd = static_cast<short>(HIWORD(l));
  Redraw(h, w);
  return 0;
}

// TBM_SETSELSTART, TBM_SETSELEND: the end `field` of the selection.
template <int State::*field>
LRESULT SetSelEnd(HWND h, State &s, WPARAM w, LPARAM l) {
  s.*field = static_cast<int>(l);
  Redraw(h, w);
  return 0;
}

LRESULT ClearSel(HWND h, State &s, WPARAM w, LPARAM) {
  s.selStart = s.selEnd = 0;
  Redraw(h, w);
  return 0;
}

// TBM_SETPAGESIZE, TBM_SETLINESIZE: the old size is the answer.
template <int State::*field>
LRESULT SetSize(HWND, State &s, WPARAM, LPARAM l) {
  // No redraw, as neither size affects the picture.
  return std::exchange(s.*field, static_cast<int>(l));
}

LRESULT SetThumbLength(HWND h, State &s, WPARAM w, LPARAM) {
  s.thumbLength = std::max(1, static_cast<int>(w));
  Redraw(h);
  return 0;
}

LRESULT GetThumbLength(HWND h, State &s, WPARAM, LPARAM) {
  // Has to agree with ThumbLength in the drawing code, which uses the same fixed 20 without
  // TBS_FIXEDLENGTH.
  return (StyleOf(h) & TBS_FIXEDLENGTH) ? s.thumbLength : 20;
}

LRESULT GetBuddy(HWND, State &s, WPARAM w, LPARAM) { return reinterpret_cast<LRESULT>(s.buddies[w ? 0 : 1]); }

LRESULT CaptureChanged(HWND h, State &s, WPARAM, LPARAM l) {
  // Another window taking the capture ends the drag or paging as a release would, final
  // notifications included.
  if (reinterpret_cast<HWND>(l) != h && (s.dragging || s.paging)) ButtonUp(h, s);
  return 0;
}

LRESULT Timer(HWND h, State &s, WPARAM w, LPARAM) {
  // A tick already queued when KillTimer ran can still arrive, and s.paging is 0 by then.
  if (w == kPageTimer && s.paging) PageStep(h, s);
  return 0;
}

template <bool focused>
LRESULT Focus(HWND h, State &s, WPARAM, LPARAM) {
  s.focused = focused;
  Redraw(h);
  return 0;
}

// Geometry is worked out from the client area at each paint, so a new size needs only a redraw.
LRESULT Changed(HWND h, State &, WPARAM, LPARAM) {
  Redraw(h);
  return 0;
}

// WM_ERASEBKGND just answers 1 because Paint fills the background itself, which avoids flicker.
constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>({
    {TBM_GETPOS, FieldValue<&State::pos>},
    {TBM_GETRANGEMIN, FieldValue<&State::min>},
    {TBM_GETRANGEMAX, FieldValue<&State::max>},
    {TBM_SETPOS, SetPos},
    {TBM_SETPOSNOTIFY, SetPosNotify},
    {TBM_SETRANGE, SetRangeMessage},
    {TBM_SETRANGEMIN, SetRangeMin},
    {TBM_SETRANGEMAX, SetRangeMax},
    {TBM_SETTIC, SetTic},
    {TBM_GETTIC, GetTic},
    {TBM_GETTICPOS, GetTicPos},
    {TBM_GETPTICS, GetTics},
    {TBM_GETNUMTICS, GetNumTics},
    {TBM_CLEARTICS, ClearTics},
    {TBM_SETTICFREQ, SetTicFreq},
    {TBM_SETSEL, SetSel},
    {TBM_SETSELSTART, SetSelEnd<&State::selStart>},
    {TBM_SETSELEND, SetSelEnd<&State::selEnd>},
    {TBM_GETSELSTART, FieldValue<&State::selStart>},
    {TBM_GETSELEND, FieldValue<&State::selEnd>},
    {TBM_CLEARSEL, ClearSel},
    {TBM_SETPAGESIZE, SetSize<&State::page>},
    {TBM_GETPAGESIZE, FieldValue<&State::page>},
    {TBM_SETLINESIZE, SetSize<&State::line>},
    {TBM_GETLINESIZE, FieldValue<&State::line>},
    {WM_CREATE, CreateHandler<State>},
    {TBM_GETTHUMBRECT, [](HWND h, State &s, WPARAM, LPARAM l) { return Rect(ThumbRect(h, s), l); }},
    {TBM_GETCHANNELRECT, [](HWND h, State &s, WPARAM, LPARAM l) { return Rect(ChannelRect(h, s), l); }},
    {TBM_SETTHUMBLENGTH, SetThumbLength},
    {TBM_GETTHUMBLENGTH, GetThumbLength},
    {TBM_SETBUDDY, SetBuddy},
    {TBM_GETBUDDY, GetBuddy},
    {WM_GETDLGCODE, Answer<State, DLGC_WANTARROWS>},
    {WM_KEYDOWN, KeyDown},
    {WM_KEYUP, KeyUp},
    {WM_LBUTTONDOWN, ButtonDown},
    {WM_MOUSEMOVE, MouseMove},
    {WM_LBUTTONUP, ButtonUp},
    {WM_CAPTURECHANGED, CaptureChanged},
    {WM_TIMER, Timer},
    {WM_SETFOCUS, Focus<true>},
    {WM_KILLFOCUS, Focus<false>},
    {WM_SIZE, Changed},
    {WM_ENABLE, Changed},
    {WM_ERASEBKGND, Answer<State, 1>},
    {WM_PAINT, PaintHandler<State, Paint>},
    {WM_PRINTCLIENT, PrintClientHandler<State, Paint>},
});

}  // namespace
}  // namespace qv::commctl::trackbar

namespace qv::commctl {

LRESULT CALLBACK TrackbarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return ControlProc<trackbar::State, trackbar::kHandlers>(h, m, w, l);
}

}  // namespace qv::commctl
