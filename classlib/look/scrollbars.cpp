// Scroll bars of the default look (gradients and rounded outlines) and of the classic
// look (the system's frame controls), and the layout they share with the themed look.
#include <algorithm>
#include <climits>
#include <win32/sysmetrics.h>
#include <win32/systime.h>
#include "colormath.h"
#include "drawdefault.h"
#include "scrollbar.h"

namespace look {

// Places and paints the parts of a scroll bar in two styles, with one set of code for both
// directions. ScrollBarLayout turns a SCROLLINFO into arrow, track and thumb positions, and
// DrawClassicScrollBar paints from them; DrawDefaultScrollBar does its own arithmetic, in which
// the thumb has no minimum length. Both painters read pressed as 0 for the first arrow and 1 for
// the second, and build their rectangles with Along.
ScrollLayout ScrollBarLayout(int start, int end, int arrow, const SCROLLINFO &info) {
  ScrollLayout layout{start, end, false, 0, 0};
  // Arrows appear as a pair or not at all. A 30 pixel bar with 17 pixel arrows is under 34, so
  // both boxes stay empty and the track is the whole bar.
  if (static_cast<long long>(end) - start >= 2ll * arrow) {
    layout.firstArrowEnd = start + arrow;
    layout.secondArrowStart = end - arrow;
  }
  long long range = static_cast<long long>(info.nMax) - info.nMin;
  int track = layout.secondArrowStart - layout.firstArrowEnd;
  // thumbStart and thumbEnd stay 0 here, so callers test thumb before using them.
  if (range <= 0 || range > INT_MAX || track <= arrow) return layout;
  int length = static_cast<int>(std::clamp<long long>(MulDivRound(info.nPage, track, range), 0, track));
  int forPosition = track;
  // A thumb raised to the minimum takes the added length off its travel, so that the last page
  // still ends at the track's end. With a track from 17 to 217, arrow 17, range 1000 and page 50,
  // length 10 becomes 17 and travel 193; at position 950 the thumb runs from 200 to 217.
  if (length < arrow) {
    forPosition -= arrow - length;
    length = arrow;
  }
  // The position counts from nMin, so a bar whose range does not start at 0 keeps its thumb in place.
  long long from = layout.firstArrowEnd + MulDivRound(static_cast<long long>(info.nPos) - info.nMin, forPosition, range);
  from = std::clamp<long long>(from, layout.firstArrowEnd, layout.secondArrowStart);
  layout.thumb = true;
  layout.thumbStart = static_cast<int>(from);
  // Positions past the last page are cut at the track's end, which can make the thumb shorter than
  // an arrow.
  layout.thumbEnd = static_cast<int>(std::min<long long>(from + length, layout.secondArrowStart));
  return layout;
}

}  // namespace look

namespace {

// A rectangle across the bar from `from` to `to` along it.
RECT Along(const RECT &bar, bool vertical, int from, int to) {
  return vertical ? RECT{bar.left, from, bar.right, to} : RECT{from, bar.top, to, bar.bottom};
}

}  // namespace

HRESULT iDrawFrameDefault::DrawDefaultScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed,
                                                bool vertical) {
  if (!rect || !info) return E_POINTER;
  const RECT &bar = *rect;
  int a = GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
  int start = vertical ? bar.top : bar.left, end = vertical ? bar.bottom : bar.right;
  // Along the bar the arrow boxes run lengthwise, the page areas and thumb across.
  auto along = [&](const RECT &r, COLORREF c1, COLORREF c2) {
    return vertical ? DrawGradientVert(&r, c1, c2, 255) : DrawGradient(&r, c1, c2, 255);
  };
  auto across = [&](const RECT &r, COLORREF c1, COLORREF c2) {
    return vertical ? DrawGradient(&r, c1, c2, 255) : DrawGradientVert(&r, c1, c2, 255);
  };
  auto arrowBox = [&](const RECT &box, bool down, int direction) {
    COLORREF first = GetColor(down ? 37 : 29), second = GetColor(down ? 36 : 30), outline = GetColor(down ? 38 : 31);
    along(box, first, second);
    // An arrowhead pointing left around (0, 0), in units of a / 140: with a = 14 the tip lies 2
    // pixels left of the centre and the arms reach 3 pixels up and down.
    static const POINT kTemplate[6] = {{10, -30}, {20, -20}, {0, 0}, {20, 20}, {10, 30}, {-20, 0}};
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    POINT points[6];
    for (int k = 0; k < 6; ++k) {
      int x = MulDiv(kTemplate[k].x, a, 140), y = MulDiv(kTemplate[k].y, a, 140);
      // The other directions come from the same points: swapping x and y turns left into up, and
      // negating both turns left into right and up into down.
      switch (direction) {
        case 0: points[k] = {cx + x, cy + y}; break;  // left
        case 1: points[k] = {cx + y, cy + x}; break;  // up
        case 2: points[k] = {cx - x, cy - y}; break;  // right
        default: points[k] = {cx - y, cy - x}; break; // down
      }
    }
    if (dc) {
      COLORREF text = GetSystemColor(COLOR_BTNTEXT);
      HPEN pen = CreatePen(PS_SOLID, 0, text);
      HBRUSH brush = CreateSolidBrush(text);
      HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
      Polygon(dc, points, 6);
      // The old objects go back into the device context first, because a pen or brush must not be
      // deleted while selected.
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      DeleteObject(brush);
      DeleteObject(pen);
    }
    DrawRoundFrame(&box, 5, outline);
  };
  arrowBox(Along(bar, vertical, start, start + a), pressed == 0, vertical ? 1 : 0);
  arrowBox(Along(bar, vertical, end - a, end), pressed == 1, vertical ? 3 : 2);
  int trackStart = start + a, trackEnd = end - a;
  long long range = static_cast<long long>(info->nMax) - info->nMin;
  if (trackEnd <= trackStart) return S_OK;
  if (range <= 0 || range > INT_MAX) {
    // Nothing to scroll through: the track alone, without a thumb.
    across(Along(bar, vertical, trackStart, trackEnd), GetColor(33), GetColor(32));
    return S_OK;
  }
  // On a track from 17 to 217 with range 1000, page 100 and position 250, the thumb runs from 67
  // to 87.
  int t = trackEnd - trackStart;
  long long thumbStart = trackStart + look::MulDivRound(static_cast<long long>(info->nPos) - info->nMin, t, range);
  long long thumbEnd = thumbStart + look::MulDivRound(info->nPage, t, range);
  int from = static_cast<int>(std::clamp<long long>(thumbStart, trackStart, trackEnd));
  // The lower bound is from, so neither the thumb nor the page area after it can get a negative
  // length.
  int to = static_cast<int>(std::clamp<long long>(thumbEnd, from, trackEnd));
  across(Along(bar, vertical, trackStart, from), GetColor(33), GetColor(32));
  RECT thumb = Along(bar, vertical, from, to);
  bool held = pressed == 5;
  across(thumb, GetColor(held ? 37 : 29), GetColor(held ? 36 : 30));
  DrawRoundFrame(&thumb, 5, GetColor(held ? 38 : 31));
  across(Along(bar, vertical, to, trackEnd), GetColor(33), GetColor(32));
  return S_OK;
}

HRESULT iDrawFrameDefault::DrawClassicScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed,
                                                bool vertical) {
  if (!rect || !info) return E_POINTER;
  const RECT &bar = *rect;
  int a = GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
  int start = vertical ? bar.top : bar.left, end = vertical ? bar.bottom : bar.right;
  look::ScrollLayout layout = look::ScrollBarLayout(start, end, a, *info);
  RECT first = Along(bar, vertical, start, layout.firstArrowEnd);
  RECT second = Along(bar, vertical, layout.secondArrowStart, end);
  // firstArrowEnd equals start when the layout left the arrows out, and the second box is then
  // empty too.
  if (layout.firstArrowEnd > start) {
    DrawControl(&first, DFC_SCROLL, (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | (pressed == 0 ? DFCS_PUSHED : 0));
    DrawControl(&second, DFC_SCROLL,
                (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | (pressed == 1 ? DFCS_PUSHED : 0));
  }
  auto page = [&](int from, int to) {
    if (to <= from) return;
    RECT area = Along(bar, vertical, from, to);
    FillArea(area.left, area.top, area.right - area.left, area.bottom - area.top, GetColor(33), 255);
  };
  if (!layout.thumb) {
    page(layout.firstArrowEnd, layout.secondArrowStart);
    return S_OK;
  }
  page(layout.firstArrowEnd, layout.thumbStart);
  RECT thumb = Along(bar, vertical, layout.thumbStart, layout.thumbEnd);
  // The thumb looks the same whether held or not; pressed affects the two arrows alone.
  DrawControl(&thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
  page(layout.thumbEnd, layout.secondArrowStart);
  return S_OK;
}

HRESULT iDrawFrameDefault::DrawHorzScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) {
  return DrawDefaultScrollBar(rect, info, pressed, false);
}

HRESULT iDrawFrameDefault::DrawVertScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) {
  return DrawDefaultScrollBar(rect, info, pressed, true);
}
