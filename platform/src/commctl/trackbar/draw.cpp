// Trackbar geometry and drawing: channel, selection, tics and thumb in the classic look, with
// NM_CUSTOMDRAW for the tics, the channel and the thumb.
#include <algorithm>

#include "commctl/trackbar/trackbar.h"

namespace qv::commctl::trackbar {
namespace {

// Across the channel: where the thumb starts; tics go on the side(s) the style names.
int ThumbTop(HWND h) { return (StyleOf(h) & (TBS_TOP | TBS_BOTH)) ? 8 : 4; }

// Exchanging x and y is its own inverse, so a second pass through Oriented turns a rectangle back
// to the lying layout; the drawing code relies on this.
RECT Swap(const RECT &r) { return {r.top, r.left, r.bottom, r.right}; }

// Rectangles are worked out lying down and turned for a vertical trackbar.
RECT Oriented(HWND h, const RECT &r) { return Vertical(h) ? Swap(r) : r; }

int Length(HWND h) {
  RECT client;
  GetClientRect(h, &client);
  return Vertical(h) ? client.bottom : client.right;
}

int ThumbLength(HWND h, const State &s) { return (StyleOf(h) & TBS_FIXEDLENGTH) ? s.thumbLength : 20; }

}  // namespace

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
bool Vertical(HWND h) { return StyleOf(h) & TBS_VERT; }

// For a horizontal trackbar 200 pixels wide without TBS_TOP, TBS_BOTH or TBS_FIXEDLENGTH, margin
// is 8 and middle 14, giving {8, 12, 192, 16}. The margin leaves room for half the thumb at either
// end; std::max keeps the channel one pixel long in a tiny window.
RECT ChannelRect(HWND h, const State &s) {
  int margin = kThumbWidth / 2 + 3;
  int middle = ThumbTop(h) + ThumbLength(h, s) / 2;
  return Oriented(h, {margin, middle - 2, std::max(margin + 1, Length(h) - margin), middle + 2});
}

int PixelOf(HWND h, const State &s, int value) {
  RECT c = Oriented(h, ChannelRect(h, s));
  // An empty or reversed range puts every position at the channel's start and keeps zero out of
  // the division below.
  if (s.max <= s.min) return c.left;
  // The - 1 puts the maximum on the channel's last pixel. With a channel from 8 to 192, span is
  // 183, so position 50 of 0 to 100 lands on 8 + 91 = 99.
  long long span = c.right - c.left - 1;
  return c.left + static_cast<int>(span * (value - s.min) / (s.max - s.min));
}

int ValueAt(HWND h, const State &s, int pixel) {
  RECT c = Oriented(h, ChannelRect(h, s));
  int span = c.right - c.left - 1;
  if (span <= 0 || s.max <= s.min) return s.min;
  // Clamping lets a drag run past either end and still give s.min or s.max. Pixel 99 in that
  // channel has offset 91, and (9100 + 91) / 183 gives back 50.
  long long offset = std::clamp(pixel - c.left, 0, span);
  // Rounded to the nearest position, as the thumb snaps to it.
  return s.min + static_cast<int>((offset * (s.max - s.min) + span / 2) / span);
}

RECT ThumbRect(HWND h, const State &s) {
  int x = PixelOf(h, s, s.pos);
  int top = ThumbTop(h);
  return Oriented(h, {x - kThumbWidth / 2, top, x + kThumbWidth / 2 + 1, top + ThumbLength(h, s)});
}

// Range 0 to 100 with auto tics at frequency 30 and set tics 30 and 45 gives 0, 30, 45, 60, 90,
// 100: the repeated 30 is dropped, and the ends come from the range itself.
std::vector<int> TicValues(HWND h, const State &s) {
  std::vector<int> values;
  if (StyleOf(h) & TBS_NOTICKS) return values;
  values.push_back(s.min);
  if ((StyleOf(h) & TBS_AUTOTICKS) && s.freq > 0)
    for (long long v = static_cast<long long>(s.min) + s.freq; v < s.max; v += s.freq) values.push_back(static_cast<int>(v));
  for (int v : s.tics)
    if (v > s.min && v < s.max) values.push_back(v);
  if (s.max != s.min) values.push_back(s.max);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

namespace {

LRESULT Stage(HWND h, State &s, HDC dc, DWORD stage, DWORD_PTR item, RECT r, UINT state) {
  NMCUSTOMDRAW cd{};
  cd.dwDrawStage = stage;
  cd.hdc = dc;
  cd.rc = r;
  cd.dwItemSpec = item;
  cd.uItemState = state;
  return SendNotify(h, s, NM_CUSTOMDRAW, &cd.hdr);
}

void DrawTics(HWND h, const State &s, HDC dc) {
  // Turned back to the lying layout, so that the tics can be placed above or below the thumb and
  // each turned again for drawing.
  RECT thumb = Oriented(h, ThumbRect(h, s));
  DWORD style = StyleOf(h);
  HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
  for (int v : TicValues(h, s)) {
    int x = PixelOf(h, s, v);
    bool end = v == s.min || v == s.max;
    int length = end ? 4 : 3;
    if (!(style & TBS_TOP) || (style & TBS_BOTH)) {
      RECT below = Oriented(h, {x, thumb.bottom + 2, x + 1, thumb.bottom + 2 + length});
      FillRect(dc, &below, ink);
    }
    if (style & (TBS_TOP | TBS_BOTH)) {
      RECT above = Oriented(h, {x, thumb.top - 2 - length, x + 1, thumb.top - 2});
      FillRect(dc, &above, ink);
    }
  }
}

void DrawChannel(HWND h, const State &s, HDC dc) {
  RECT c = ChannelRect(h, s);
  DrawEdge(dc, &c, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_ADJUST);
  // An empty or reversed selection draws nothing.
  if (!(StyleOf(h) & TBS_ENABLESELRANGE) || s.selEnd <= s.selStart) return;
  RECT lying = Oriented(h, c);
  RECT sel = Oriented(h, {PixelOf(h, s, s.selStart), lying.top, PixelOf(h, s, s.selEnd) + 1, lying.bottom});
  FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
}

void DrawThumb(HWND h, const State &s, HDC dc) {
  if (StyleOf(h) & TBS_NOTHUMB) return;
  RECT t = ThumbRect(h, s);
  HBRUSH face = GetSysColorBrush(s.dragging ? COLOR_3DHIGHLIGHT : COLOR_3DFACE);
  FillRect(dc, &t, face);
  DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
}

}  // namespace

void Paint(HWND h, State &s, HDC given) {
  PAINTSTRUCT ps{};
  HDC dc = given ? given : BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  HBRUSH back = user::controls::ParentBrush(h, dc, WM_CTLCOLORSTATIC);
  LRESULT answer = Stage(h, s, dc, CDDS_PREPAINT, 0, client, 0);
  // CDRF_SKIPDEFAULT leaves even the background to the parent, since WM_ERASEBKGND does no
  // painting.
  if (!(answer & CDRF_SKIPDEFAULT)) {
    FillRect(dc, &client, back);
    bool items = answer & CDRF_NOTIFYITEMDRAW;
    struct Part {
      DWORD_PTR id;
      RECT rect;
      void (*draw)(HWND, const State &, HDC);
    } parts[] = {{TBCD_TICS, client, DrawTics}, {TBCD_CHANNEL, ChannelRect(h, s), DrawChannel},
                 {TBCD_THUMB, ThumbRect(h, s), DrawThumb}};
    // The order sets what covers what: the thumb comes last and lies over the channel. Without
    // CDRF_NOTIFYITEMDRAW the item answer is 0, so each part is drawn with no notification.
    for (const Part &part : parts) {
      UINT state = part.id == TBCD_THUMB && s.dragging ? CDIS_SELECTED : 0;
      LRESULT item = items ? Stage(h, s, dc, CDDS_ITEMPREPAINT, part.id, part.rect, state) : 0;
      if (!(item & CDRF_SKIPDEFAULT)) part.draw(h, s, dc);
      if (item & CDRF_NOTIFYPOSTPAINT) Stage(h, s, dc, CDDS_ITEMPOSTPAINT, part.id, part.rect, state);
    }
    if (s.focused && !user::controls::HidesFocus(h)) DrawFocusRect(dc, &client);
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) Stage(h, s, dc, CDDS_POSTPAINT, 0, client, 0);
  if (!given) EndPaint(h, &ps);
}

}  // namespace qv::commctl::trackbar
