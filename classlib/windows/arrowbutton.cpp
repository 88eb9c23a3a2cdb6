// The round arrow button's face.
#include "windows/arrowbutton.h"

#include <algorithm>

#include "windows/tint.h"
#include "windows/winhelpers.h"

namespace {

// The right and bottom sides of the RECT are exclusive, so a width of 1 fills exactly one pixel
// column. An empty or negative size returns before a brush is made.
void FillColor(HDC dc, int left, int top, int width, int height, COLORREF color) {
  if (width <= 0 || height <= 0) return;
  RECT r{left, top, left + width, top + height};
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

void DrawArrowButtonFace(HDC dc, const ARROW_BUTTON_STYLE *style, const RECT *rect, int edges) {
  if (!dc || !style || !rect) return;
  RECT r = *rect;
  bool flat = (style->style & ARROW_FLAT) != 0, pressed = (style->style & ARROW_PRESSED) != 0;
  if (!flat && !pressed) {
    // Highlight goes down first and shadow second, so the shared top right and bottom left corners
    // end up in shadow. Each pass shrinks the rectangle by one pixel, which keeps the gradient and
    // the chevron inside the edges.
    for (int i = 0; i < edges; ++i) {
      int w = r.right - r.left, h = r.bottom - r.top;
      FillColor(dc, r.left, r.top, 1, h, style->highlight);
      FillColor(dc, r.left, r.top, w, 1, style->highlight);
      FillColor(dc, r.right - 1, r.top, 1, h, style->shadow);
      FillColor(dc, r.left, r.bottom - 1, w, 1, style->shadow);
      InflateRect(&r, -1, -1);
    }
  }
  DWORD direction = style->style & ARROW_DIRECTION;
  if (direction > 3) return;
  // Raised runs from light to dark, and pressed swaps the two. Flat wins over pressed and gives
  // both ends the same colour, so the gradient becomes a plain fill.
  COLORREF from = flat ? style->face : pressed ? style->dark : style->light;
  COLORREF to = flat ? style->face : pressed ? style->light : style->dark;
  bool vertical = direction >= 2;  // left and right arrows: top to bottom
  if (style->style & ARROW_ACROSS) vertical = !vertical;
  if (vertical)
    FillVerticalGradientRect(dc, &r, &r, from, to);
  else
    FillHorizontalGradientRect(dc, &r, &r, from, to);

  // The shape table is in eightieths of n and points up when turned by case 0. A raised 20 by 20
  // inner rectangle gives n = 16: the tip lands at cy - 4 and the outer ends at cx - 6 and cx + 6,
  // cy + 2.
  int n = std::min(r.right - r.left, r.bottom - r.top) - ((flat && !pressed) ? 6 : 4);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  static const int kShape[6][2] = {{10, -30}, {20, -20}, {0, 0}, {20, 20}, {10, 30}, {-20, 0}};
  POINT points[6];
  for (int i = 0; i < 6; ++i) {
    int a = MulDiv(kShape[i][0], n, 80), b = MulDiv(kShape[i][1], n, 80);
    switch (direction) {
      case 0: points[i] = POINT{cx + b, cy + a}; break;
      case 1: points[i] = POINT{cx - b, cy - a}; break;
      case 2: points[i] = POINT{cx + a, cy + b}; break;
      default: points[i] = POINT{cx - a, cy - b}; break;
    }
  }
  bool disabled = (style->style & ARROW_DISABLED) != 0;
  HBRUSH brush = CreateSolidBrush(disabled ? GetSysColor(COLOR_GRAYTEXT) : style->arrow);
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_3DDKSHADOW));
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  Polygon(dc, points, 6);
  // The brush and pen must leave the device context before they are deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void DrawRoundButton(HDC dc, const RECT *rect, DWORD bits) {
  if (!dc || !rect) return;
  ARROW_BUTTON_STYLE style{};
  style.face = GetSysColor(COLOR_BTNFACE);
  style.arrow = GetSysColor(COLOR_BTNTEXT);
  style.light = ShadeColor(style.face, 10);
  style.dark = ShadeColor(style.face, -5);
  style.highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  style.shadow = GetSysColor(COLOR_BTNSHADOW);
  style.style = bits;
  RECT r = *rect;
  InflateRect(&r, -1, -1);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  // The test sees the rectangle already reduced by one pixel a side: a 50 pixel button counts as
  // 48 and takes the bitmap path, a 51 pixel one is drawn directly.
  if (std::min(w, h) > 48) {
    DrawArrowButtonFace(dc, &style, &r, 1);
    return;
  }
  // Small buttons: twice the size, then shrunk, so that the chevron's edges come out smooth.
  HDC memory = CreateCompatibleDC(dc);
  // Made from dc, not from memory: a new memory context holds a monochrome bitmap, and a bitmap
  // compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2 * w, 2 * h);
  if (!memory || !bitmap) {
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    DrawArrowButtonFace(dc, &style, &r, 1);
    return;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT big{0, 0, 2 * w, 2 * h};
  DrawArrowButtonFace(memory, &style, &big, 2);
  int mode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, r.left, r.top, w, h, memory, 0, 0, 2 * w, 2 * h, SRCCOPY);
  SetStretchBltMode(dc, mode);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}
