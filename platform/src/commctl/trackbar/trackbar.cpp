// The trackbar's messages: range, position, tics, selection, page and line sizes, buddies; the
// keyboard and mouse, each move reported to the parent as WM_HSCROLL/WM_VSCROLL with TB_* codes.
#include <algorithm>
#include <utility>

#include "commctl/trackbar/trackbar.h"

namespace qv::commctl::trackbar {
namespace {

constexpr UINT kPageDelay = 100;

void Redraw(HWND h, WPARAM redraw = TRUE) {
  if (redraw) InvalidateRect(h, nullptr, TRUE);
}

int Clamp(const State &s, long long v) { return static_cast<int>(std::clamp<long long>(v, s.min, std::max(s.min, s.max))); }

void Scroll(HWND h, const State &s, WORD code) {
  HWND parent = GetParent(h);
  if (!parent) return;
  WORD pos = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? static_cast<WORD>(s.pos) : 0;
  SendMessageW(parent, Vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
}

// Moves to `value` and tells the parent with `code`; nothing is sent when the thumb stays.
void MoveTo(HWND h, State &s, long long value, WORD code) {
  int next = Clamp(s, value);
  if (next == s.pos) return;
  s.pos = next;
  Redraw(h);
  Scroll(h, s, code);
}

void SetRange(HWND h, State &s, int min, int max, WPARAM redraw) {
  s.min = min, s.max = max;
  s.pos = Clamp(s, s.pos);
  Redraw(h, redraw);
}

// Buddies sit beside the ends: left and right of a horizontal trackbar, above and below a
// vertical one, centred on it.
void PlaceBuddy(HWND h, const State &s, int side) {
  HWND b = s.buddies[side];
  HWND parent = GetParent(h);
  if (!b || !IsWindow(b) || !parent) return;
  RECT mine, theirs;
  GetWindowRect(h, &mine);
  GetWindowRect(b, &theirs);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&mine), 2);
  int w = theirs.right - theirs.left, hh = theirs.bottom - theirs.top;
  POINT p;
  if (Vertical(h)) p = {(mine.left + mine.right - w) / 2, side == 0 ? mine.top - hh : mine.bottom};
  else p = {side == 0 ? mine.left - w : mine.right, (mine.top + mine.bottom - hh) / 2};
  SetWindowPos(b, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT SetBuddy(HWND h, State &s, bool first, HWND buddy) {
  int side = first ? 0 : 1;
  HWND old = s.buddies[side];
  s.buddies[side] = buddy;
  PlaceBuddy(h, s, side);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT KeyDown(HWND h, State &s, WPARAM key) {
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

LRESULT KeyUp(HWND h, State &s, WPARAM key) {
  switch (key) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
    case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END: Scroll(h, s, TB_ENDTRACK); return 0;
  }
  return 0;
}

int Along(HWND h, LPARAM l) { return Vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l); }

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

LRESULT ButtonDown(HWND h, State &s, LPARAM l) {
  SetFocus(h);
  SetCapture(h);
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  RECT thumb = ThumbRect(h, s);
  int at = Along(h, l);
  if (PtInRect(&thumb, p) && !(StyleOf(h) & TBS_NOTHUMB)) {
    s.dragging = true;
    s.dragOffset = at - PixelOf(h, s, s.pos);
    Redraw(h);
    return 0;
  }
  s.paging = at < PixelOf(h, s, s.pos) ? -1 : 1;
  PageStep(h, s);
  SetTimer(h, kPageTimer, kPageDelay, nullptr);
  return 0;
}

LRESULT MouseMove(HWND h, State &s, LPARAM l) {
  if (!s.dragging) return 0;
  int value = ValueAt(h, s, Along(h, l) - s.dragOffset);
  if (value == s.pos) return 0;
  s.pos = value;
  Redraw(h);
  Scroll(h, s, TB_THUMBTRACK);
  return 0;
}

LRESULT ButtonUp(HWND h, State &s) {
  if (!s.dragging && !s.paging) return 0;
  bool dragged = s.dragging;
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
  if (auto *out = reinterpret_cast<RECT *>(l)) *out = r;
  return 0;
}

LRESULT Values(HWND h, State &s, UINT m, WPARAM w, LPARAM l, bool *handled) {
  *handled = true;
  switch (m) {
    case TBM_GETPOS: return s.pos;
    case TBM_GETRANGEMIN: return s.min;
    case TBM_GETRANGEMAX: return s.max;
    case TBM_SETPOS: s.pos = Clamp(s, static_cast<int>(l)); Redraw(h, w); return 0;
    case TBM_SETPOSNOTIFY: MoveTo(h, s, static_cast<int>(l), TB_THUMBPOSITION); return 0;
    case TBM_SETRANGE: SetRange(h, s, static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)), w); return 0;
    case TBM_SETRANGEMIN: SetRange(h, s, static_cast<int>(l), s.max, w); return 0;
    case TBM_SETRANGEMAX: SetRange(h, s, s.min, static_cast<int>(l), w); return 0;
    case TBM_SETTIC: {
      int v = static_cast<int>(l);
      if (v < s.min || v > s.max) return FALSE;
      s.tics.insert(std::upper_bound(s.tics.begin(), s.tics.end(), v), v);
      Redraw(h);
      return TRUE;
    }
    case TBM_GETTIC: return w < s.tics.size() ? s.tics[w] : -1;
    case TBM_GETTICPOS: return w < s.tics.size() ? PixelOf(h, s, s.tics[w]) : -1;
    case TBM_GETPTICS: return s.tics.empty() ? 0 : reinterpret_cast<LRESULT>(s.tics.data());
    case TBM_GETNUMTICS: {
      if (StyleOf(h) & TBS_NOTICKS) return 0;
      return static_cast<LRESULT>(TicValues(h, s).size());
    }
    case TBM_CLEARTICS: s.tics.clear(); Redraw(h, w); return 0;
    case TBM_SETTICFREQ: s.freq = static_cast<int>(w); Redraw(h); return 0;
    case TBM_SETSEL: s.selStart = static_cast<short>(LOWORD(l)), s.selEnd = static_cast<short>(HIWORD(l)); Redraw(h, w); return 0;
    case TBM_SETSELSTART: s.selStart = static_cast<int>(l); Redraw(h, w); return 0;
    case TBM_SETSELEND: s.selEnd = static_cast<int>(l); Redraw(h, w); return 0;
    case TBM_GETSELSTART: return s.selStart;
    case TBM_GETSELEND: return s.selEnd;
    case TBM_CLEARSEL: s.selStart = s.selEnd = 0; Redraw(h, w); return 0;
    case TBM_SETPAGESIZE: return std::exchange(s.page, static_cast<int>(l));
    case TBM_GETPAGESIZE: return s.page;
    case TBM_SETLINESIZE: return std::exchange(s.line, static_cast<int>(l));
    case TBM_GETLINESIZE: return s.line;
  }
  *handled = false;
  return 0;
}

LRESULT Handle(HWND h, State &s, UINT m, WPARAM w, LPARAM l) {
  LRESULT common = 0;
  if (HandleCommon(h, s, m, w, l, &common)) return common;
  bool handled = false;
  LRESULT result = Values(h, s, m, w, l, &handled);
  if (handled) return result;
  switch (m) {
    case WM_CREATE: InitBase(h, s, reinterpret_cast<CREATESTRUCTW *>(l)); return 0;
    case TBM_GETTHUMBRECT: return Rect(ThumbRect(h, s), l);
    case TBM_GETCHANNELRECT: return Rect(ChannelRect(h, s), l);
    case TBM_SETTHUMBLENGTH: s.thumbLength = std::max(1, static_cast<int>(w)); Redraw(h); return 0;
    case TBM_GETTHUMBLENGTH: return (StyleOf(h) & TBS_FIXEDLENGTH) ? s.thumbLength : 20;
    case TBM_SETBUDDY: return SetBuddy(h, s, w != 0, reinterpret_cast<HWND>(l));
    case TBM_GETBUDDY: return reinterpret_cast<LRESULT>(s.buddies[w ? 0 : 1]);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: return KeyDown(h, s, w);
    case WM_KEYUP: return KeyUp(h, s, w);
    case WM_LBUTTONDOWN: return ButtonDown(h, s, l);
    case WM_MOUSEMOVE: return MouseMove(h, s, l);
    case WM_LBUTTONUP: return ButtonUp(h, s);
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(l) != h && (s.dragging || s.paging)) ButtonUp(h, s);
      return 0;
    case WM_TIMER:
      if (w == kPageTimer && s.paging) PageStep(h, s);
      return 0;
    case WM_SETFOCUS: s.focused = true; Redraw(h); return 0;
    case WM_KILLFOCUS: s.focused = false; Redraw(h); return 0;
    case WM_SIZE: Redraw(h); return 0;
    case WM_ENABLE: Redraw(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(h, s, nullptr); return 0;
    case WM_PRINTCLIENT: Paint(h, s, reinterpret_cast<HDC>(w)); return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace
}  // namespace qv::commctl::trackbar

namespace qv::commctl {

LRESULT CALLBACK TrackbarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return RecordProc<trackbar::State, trackbar::Handle>(h, m, w, l);
}

}  // namespace qv::commctl
