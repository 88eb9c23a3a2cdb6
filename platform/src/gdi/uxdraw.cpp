// User-interface drawing: FillRect, FrameRect, focus rectangles, 3-D edges, frame controls, captions.
#include <cstring>

#include <win32/error.h>
#include <win32/icon.h>

#include "gdi/pixels.h"
#include "gdi/surface_dc.h"
#include "gdi/text.h"

using namespace qv::gdi;

namespace qv::gdi {
namespace {
// Implements the user-interface drawing calls on top of the GDI layer. The rectangle functions get
// a Dc from the HDC through DC_OR, refuse a null rectangle, open a DrawScope and compute in
// logical coordinates, which RectToSurface converts just before pixels are touched. Bar fills one
// solid rectangle, and the edges, arrows, ticks and caption glyphs are built up from it. Edge
// shrinks the rectangle it is given, so what is drawn after it lands inside the border. The
// pointer below is state shared between calls: DrawCaption asks it for a window's title and draws
// no text while it is null.
WindowTextFn g_window_text = nullptr;
}
// Installs the title callback with a plain store and no lock; passing null turns caption text off
// again.
void SetWindowTextSource(WindowTextFn fn) { g_window_text = fn; }
}  // namespace qv::gdi

namespace {

std::shared_ptr<Brush> BrushOf(HBRUSH brush) {
  // (HBRUSH)(COLOR_xxx + 1) names a system colour.
  auto value = reinterpret_cast<uintptr_t>(brush);
  // Zero is left out because system colour 0 arrives as 1. COLOR_WINDOW is 5, so a caller passes 6
  // and gets the brush of colour 5 here; larger values are looked up as real handles.
  if (value > 0 && value <= 31) brush = GetSysColorBrush(int(value - 1));
  return LookupAs<Brush>(brush);
}

// Right and bottom are exclusive, so a bar from x to x + 1 is one pixel wide. It opens no
// DrawScope of its own; the public functions do that before calling the helpers.
void Bar(Dc &dc, int l, int t, int r, int b, COLORREF color) {
  Paint p;
  p.none = false, p.color = dc.Pixel(color);
  FillPixels(dc, dc.RectToSurface({l, t, r, b}), p, 0xF0);
}

// Fills rows of a glyph given as (y, x0, x1) offsets from a centre.
void Triangle(Dc &dc, int cx, int cy, int size, int dir, COLORREF color) {
  // dir: 0 up, 1 down, 2 left, 3 right
  for (int i = 0; i < size; ++i) {
    // Step i is 2 * i + 1 pixels long and step 0 is the tip. With size 3 and dir 0 the rows at cy
    // - 1, cy and cy + 1 are 1, 3 and 5 pixels wide, so the arrow points up; dir 1 counts the rows
    // from the bottom instead.
    int half = i;
    switch (dir) {
      case 0: Bar(dc, cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1, color); break;
      case 1: Bar(dc, cx - half, cy + size / 2 - i, cx + half + 1, cy + size / 2 - i + 1, color); break;
      case 2: Bar(dc, cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1, color); break;
      default: Bar(dc, cx + size / 2 - i, cy - half, cx + size / 2 - i + 1, cy + half + 1, color); break;
    }
  }
}

// Draws up to two nested one-pixel rings and then the middle. The rectangle is taken by reference
// and comes back as the area inside the rings, which callers use to place their content.
void Edge(Dc &dc, RECT &r, UINT edge, UINT flags) {
  UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
  auto one = [&](COLORREF tl, COLORREF br) {
    // The mono test comes second, so it wins when both flags are set. Either flag gives the two
    // colours the same value and so removes the relief.
    if (flags & BF_FLAT) tl = br = GetSysColor(COLOR_3DSHADOW);
    if (flags & BF_MONO) tl = br = GetSysColor(COLOR_WINDOWFRAME);
    // Bottom and right run the full length, while top and left stop one pixel short where they
    // meet them. The top-right and bottom-left corners therefore take the br colour.
    if (flags & BF_BOTTOM) Bar(dc, r.left, r.bottom - 1, r.right, r.bottom, br);
    if (flags & BF_RIGHT) Bar(dc, r.right - 1, r.top, r.right, r.bottom, br);
    if (flags & BF_TOP) Bar(dc, r.left, r.top, r.right - ((flags & BF_RIGHT) ? 1 : 0), r.top + 1, tl);
    if (flags & BF_LEFT) Bar(dc, r.left, r.top, r.left + 1, r.bottom - ((flags & BF_BOTTOM) ? 1 : 0), tl);
    // Only the sides that were drawn move inwards, so the second ring sits directly inside the
    // first and a missing side leaves no gap.
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  };
  // Each test compares both bits of its pair, so an edge with neither bit set draws no ring and
  // leaves the rectangle as it was.
  if (outer == BDR_RAISEDOUTER) one(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
  if (outer == BDR_SUNKENOUTER) one(GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
  if (inner == BDR_RAISEDINNER) one(GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DSHADOW));
  if (inner == BDR_SUNKENINNER) one(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  // Runs after both rings have shrunk the rectangle, so the fill cannot paint over them; a
  // rectangle used up by the rings is skipped.
  if ((flags & BF_MIDDLE) && r.left < r.right && r.top < r.bottom)
    Bar(dc, r.left, r.top, r.right, r.bottom, GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE));
}

void CheckMark(Dc &dc, int x, int y, COLORREF color) {
  // The classic 7x7 tick: columns three pixels tall, falling then rising.
  for (int i = 0; i < 7; ++i) {
    // The offsets are 2, 3, 4, 3, 2, 1, 0. The lowest column covers y + 4 to y + 6 and the last
    // one y to y + 2, which keeps the tick within seven rows.
    int dy = i <= 2 ? 2 + i : 6 - i;
    Bar(dc, x + i, y + dy, x + i + 1, y + dy + 3, color);
  }
}

// Takes the rectangle by value, so the shrinking done by Edge stays local. A push button fills the
// whole rectangle, while check boxes and radio buttons use a small square at its left.
BOOL ButtonControl(Dc &dc, RECT r, UINT state) {
  UINT kind = state & 0x1F;
  COLORREF text = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  if (kind & DFCS_BUTTONPUSH) {
    Edge(dc, r, (state & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED,
         BF_RECT | BF_MIDDLE | ((state & DFCS_FLAT) ? BF_FLAT : 0));
    return TRUE;
  }
  // The box is at most 13 pixels and shrinks with the smaller side. In a rectangle 20 pixels high
  // it starts (20 - 13) / 2 = 3 pixels below the top.
  int size = std::min<int>(13, std::min(r.right - r.left, r.bottom - r.top));
  RECT box{r.left, r.top + (r.bottom - r.top - size) / 2, r.left + size, r.top + (r.bottom - r.top - size) / 2 + size};
  if (kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
    HDC h = static_cast<HDC>(dc.handle);
    HBRUSH face = GetSysColorBrush((state & (DFCS_INACTIVE | DFCS_PUSHED)) ? COLOR_3DFACE : COLOR_WINDOW);
    // The ellipse is drawn with the objects selected in the DC, so the old brush, pen and pen
    // colour are kept and put back afterwards; the caller's DC must not keep them.
    HGDIOBJ old_brush = SelectObject(h, face), old_pen = SelectObject(h, GetStockObject(DC_PEN));
    COLORREF old_pen_color = SetDCPenColor(h, GetSysColor(COLOR_3DSHADOW));
    ::Ellipse(h, box.left, box.top, box.right, box.bottom);
    SetDCPenColor(h, old_pen_color);
    SelectObject(h, old_pen), SelectObject(h, old_brush);
    if (state & DFCS_CHECKED) {
      int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
      // Two overlapping bars, 4 by 3 and 2 by 5 pixels, make a dot with its corners cut off.
      Bar(dc, cx - 2, cy - 1, cx + 2, cy + 2, text);
      Bar(dc, cx - 1, cy - 2, cx + 1, cy + 3, text);
    }
    return TRUE;
  }
  // Edge takes two pixels off each side, so a 13-pixel box leaves 9 inside. The 7-pixel tick then
  // starts one pixel in and is centred. The fill must come between the two, or it would cover the
  // tick.
  Edge(dc, box, EDGE_SUNKEN, BF_RECT | ((state & DFCS_FLAT) ? BF_FLAT : 0));
  Bar(dc, box.left, box.top, box.right, box.bottom,
      GetSysColor((state & (DFCS_INACTIVE | DFCS_PUSHED)) ? COLOR_3DFACE : COLOR_WINDOW));
  if (state & DFCS_CHECKED) CheckMark(dc, box.left + 1, box.top + 1, (kind & DFCS_BUTTON3STATE) ? GetSysColor(COLOR_3DSHADOW) : text);
  return TRUE;
}

void CaptionGlyph(Dc &dc, const RECT &r, UINT which, COLORREF color) {
  int w = r.right - r.left, h = r.bottom - r.top, cx = r.left + w / 2, cy = r.top + h / 2;
  // The glyph is about half the smaller side, but at least 2. A 16 by 14 area gives 14 / 2 - 1 =
  // 6.
  int s = std::max(2, std::min(w, h) / 2 - 1);
  switch (which) {
    case DFCS_CAPTIONCLOSE:
      // Both diagonals are drawn row by row, two pixels wide. With s = 6, i runs from -3 to 3, and
      // the strokes cross at i = 0.
      for (int i = -s / 2; i <= s / 2; ++i) {
        Bar(dc, cx + i - 1, cy + i, cx + i + 1, cy + i + 1, color);
        Bar(dc, cx - i - 1, cy + i, cx - i + 1, cy + i + 1, color);
      }
      break;
    case DFCS_CAPTIONMIN: Bar(dc, cx - s / 2, cy + s / 2 - 1, cx + s / 2, cy + s / 2 + 1, color); break;
    case DFCS_CAPTIONMAX:
      // The top line is two pixels thick, like a small title bar; the other three sides are one
      // pixel.
      Bar(dc, cx - s / 2, cy - s / 2, cx + s / 2, cy - s / 2 + 2, color);
      Bar(dc, cx - s / 2, cy + s / 2 - 1, cx + s / 2, cy + s / 2, color);
      Bar(dc, cx - s / 2, cy - s / 2, cx - s / 2 + 1, cy + s / 2, color);
      Bar(dc, cx + s / 2 - 1, cy - s / 2, cx + s / 2, cy + s / 2, color);
      break;
    case DFCS_CAPTIONRESTORE:
      Bar(dc, cx - s / 2 + 2, cy - s / 2, cx + s / 2, cy - s / 2 + 2, color);
      Bar(dc, cx - s / 2, cy - s / 2 + 3, cx + s / 2 - 2, cy - s / 2 + 5, color);
      Bar(dc, cx - s / 2, cy + s / 2 - 1, cx + s / 2 - 2, cy + s / 2, color);
      break;
    default: {
      static const char16_t kHelp[] = u"?";
      TextOut(dc, cx - 3, cy - 6, 0, nullptr, kHelp, 1, nullptr);
    }
  }
}

}  // namespace

int FillRect(HDC h, const RECT *rect, HBRUSH brush) {
  DC_OR(h, 0);
  // The brush is resolved before DrawScope opens, so a null rectangle or a brush that cannot be
  // found returns 0 without starting to draw.
  auto b = BrushOf(brush);
  if (!rect || !b) return 0;
  DrawScope scope(dc);
  FillPixels(dc, dc.RectToSurface(*rect), dc.Resolve(b.get()), 0xF0);
  return 1;
}

int FrameRect(HDC h, const RECT *r, HBRUSH brush) {
  DC_OR(h, 0);
  auto b = BrushOf(brush);
  if (!r || !b || r->right <= r->left || r->bottom <= r->top) return 0;
  DrawScope scope(dc);
  Paint p = dc.Resolve(b.get());
  // The side strips leave out the rows already covered by the top and bottom strips. A 10 by 5
  // frame has two rows of 10 and two columns of 3, 26 pixels in all.
  RECT parts[4] = {{r->left, r->top, r->right, r->top + 1}, {r->left, r->bottom - 1, r->right, r->bottom},
                   {r->left, r->top + 1, r->left + 1, r->bottom - 1}, {r->right - 1, r->top + 1, r->right, r->bottom - 1}};
  for (auto &part : parts) FillPixels(dc, dc.RectToSurface(part), p, 0xF0);
  return 1;
}

BOOL InvertRect(HDC h, const RECT *r) {
  DC_OR(h, FALSE);
  if (!r) return FALSE;
  DrawScope scope(dc);
  Paint p;
  p.none = false;
  // 0x55 is the raster operation that inverts the destination and ignores the pattern, which is
  // why the paint gets no colour. A second call over the same area restores it.
  FillPixels(dc, dc.RectToSurface(*r), p, 0x55);
  return TRUE;
}

BOOL DrawFocusRect(HDC h, const RECT *r) {
  DC_OR(h, FALSE);
  if (!r) return FALSE;
  DrawScope scope(dc);
  RECT s = dc.RectToSurface(*r);
  Surface *target = dc.Target();
  // An empty rectangle counts as success, with nothing to draw.
  if (!target || s.right <= s.left || s.bottom <= s.top) return TRUE;
  // Every other pixel of the outline inverted: drawing it twice restores the pixels.
  RECT edges[4] = {{s.left, s.top, s.right, s.top + 1}, {s.left, s.bottom - 1, s.right, s.bottom},
                   {s.left, s.top + 1, s.left + 1, s.bottom - 1}, {s.right - 1, s.top + 1, s.right, s.bottom - 1}};
  target->BeginDirect();
  // The strips share no corners, since a pixel visited twice would be flipped back. Parity is
  // counted from the rectangle's own corner, not the clip, so a partial repaint hits the same
  // pixels. The XOR changes the low 24 bits and leaves the top byte alone.
  for (auto &e : edges)
    ForEachSpan(dc.Clip(), e, [&](int y, int x0, int x1) {
      uint32_t *row = target->Row(y);
      for (int x = x0; x < x1; ++x)
        if (((x - s.left) + (y - s.top)) % 2 == 0) row[x] ^= 0xFFFFFF;
    });
  target->EndDirect();
  return TRUE;
}

BOOL DrawEdge(HDC h, LPRECT rect, UINT edge, UINT flags) {
  DC_OR(h, FALSE);
  if (!rect) return FALSE;
  DrawScope scope(dc);
  // Edge works on a copy, and the caller's rectangle changes only with BF_ADJUST. A 20 by 20
  // rectangle with EDGE_RAISED and BF_RECT then comes back as 2 to 18 on both axes.
  RECT r = *rect;
  Edge(dc, r, edge, flags);
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

BOOL DrawFrameControl(HDC h, LPRECT rect, UINT type, UINT state) {
  DC_OR(h, FALSE);
  if (!rect) return FALSE;
  DrawScope scope(dc);
  RECT r = *rect;
  COLORREF glyph = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  switch (type) {
    case DFC_BUTTON: return ButtonControl(dc, r, state);
    case DFC_CAPTION: case DFC_SCROLL: {
      UINT which = state & 0xFF;
      if (type == DFC_SCROLL && (which == DFCS_SCROLLSIZEGRIP || which == DFCS_SCROLLSIZEGRIPRIGHT)) {
        if (!(state & DFCS_TRANSPARENT)) Bar(dc, r.left, r.top, r.right, r.bottom, GetSysColor(COLOR_3DFACE));
        int n = std::min(r.right - r.left, r.bottom - r.top);
        for (int k = 0; k < 3; ++k) {
          // Each diagonal starts at the right edge, off pixels above the bottom, and runs down and
          // left to the last row. With n = 13 the three have 9, 5 and 1 steps; a small rectangle
          // makes off zero or negative and drops the line.
          int off = n - 4 - k * 4;
          for (int i = 0; i < n - (n - off) && off > 0; ++i) {
            int x = r.right - 1 - i, y = r.bottom - off + i;
            if (y < r.bottom) {
              Bar(dc, x, y, x + 1, y + 1, GetSysColor(COLOR_3DHIGHLIGHT));
              Bar(dc, x - 1, y, x, y + 1, GetSysColor(COLOR_3DSHADOW));
              Bar(dc, x - 2, y, x - 1, y + 1, GetSysColor(COLOR_3DSHADOW));
            }
          }
        }
        return TRUE;
      }
      Edge(dc, r, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | ((state & DFCS_FLAT) ? BF_FLAT : 0));
      // Moves the content area one pixel right and down, so the glyph appears pressed in with the
      // button. It follows Edge, which must draw the border at the unshifted place.
      if (state & DFCS_PUSHED) ++r.left, ++r.top, ++r.right, ++r.bottom;
      if (type == DFC_CAPTION) {
        CaptionGlyph(dc, r, which, glyph);
        return TRUE;
      }
      int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
      // The size comes from the area left inside the edge: a 16 by 16 button has 12 by 12 left and
      // gets an arrow of 4 steps.
      int size = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 3);
      // Up, left and right are tested by name; the remaining values, such as DFCS_SCROLLCOMBOBOX,
      // get the down arrow.
      int dir = which == DFCS_SCROLLUP ? 0 : which == DFCS_SCROLLLEFT ? 2 : which == DFCS_SCROLLRIGHT ? 3 : 1;
      Triangle(dc, cx, cy, size, dir, glyph);
      return TRUE;
    }
    case DFC_MENU: case DFC_POPUPMENU: {
      UINT which = state & 0xFF;
      int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
      if (which == DFCS_MENUCHECK) CheckMark(dc, cx - 3, cy - 4, glyph);
      else if (which == DFCS_MENUBULLET) Bar(dc, cx - 2, cy - 2, cx + 2, cy + 2, glyph);
      else Triangle(dc, cx, cy, std::max(2, (r.bottom - r.top) / 3), 3, glyph);
      return TRUE;
    }
    default: return FALSE;
  }
}

BOOL DrawCaption(HWND window, HDC h, const RECT *rect, UINT flags) {
  DC_OR(h, FALSE);
  if (!rect) return FALSE;
  DrawScope scope(dc);
  bool active = flags & DC_ACTIVE;
  COLORREF c1 = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  if (flags & DC_GRADIENT) {
    COLORREF c2 = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
    // TRIVERTEX channels are 16 bits wide, so each 8-bit value moves to the high byte: 0xFF
    // becomes 0xFF00.
    TRIVERTEX v[2] = {{rect->left, rect->top, COLOR16(GetRValue(c1) << 8), COLOR16(GetGValue(c1) << 8), COLOR16(GetBValue(c1) << 8), 0},
                      {rect->right, rect->bottom, COLOR16(GetRValue(c2) << 8), COLOR16(GetGValue(c2) << 8), COLOR16(GetBValue(c2) << 8), 0}};
    GRADIENT_RECT g{0, 1};
    GradientFill(h, v, 2, &g, 1, GRADIENT_FILL_RECT_H);
  } else {
    Bar(dc, rect->left, rect->top, rect->right, rect->bottom, c1);
  }
  // The background is finished here, so a missing title source or window still counts as success.
  if (!(flags & DC_TEXT) || !g_window_text || !window) return TRUE;
  std::u16string text = g_window_text(window);
  LOGFONTW lf{};
  // A negative height asks for the character height rather than the cell height. The face name
  // copy takes 7 units, six letters and the terminator.
  lf.lfHeight = -11, lf.lfWeight = FW_BOLD;
  std::memcpy(lf.lfFaceName, u"Tahoma", 7 * sizeof(WCHAR));
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(h, font);
  int old_mode = SetBkMode(h, TRANSPARENT);
  COLORREF old_color = SetTextColor(h, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  RECT tr = *rect;
  // With DC_ICON the text leaves a square as wide as the caption is high, plus 2 pixels: a height
  // of 18 moves it by 20.
  tr.left += (flags & DC_ICON) ? (tr.bottom - tr.top) + 2 : 2;
  DrawTextW(h, text.c_str(), int(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  // The old font is selected back before the delete, because a GDI object must not be deleted
  // while a DC still has it selected.
  SetTextColor(h, old_color), SetBkMode(h, old_mode), SelectObject(h, old);
  DeleteObject(font);
  return TRUE;
}

BOOL DrawStateW(HDC h, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wdata, int x, int y, int cx, int cy,
                UINT flags) {
  DC_OR(h, FALSE);
  (void)dc;
  UINT type = flags & 0x000F;
  if (type == DST_TEXT || type == DST_PREFIXTEXT) {
    auto *text = reinterpret_cast<LPCWSTR>(data);
    if (!text) return FALSE;
    int n = int(wdata);
    // A length of zero means the string is null-terminated and is counted here.
    if (n == 0) while (text[n]) ++n;
    UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE | (type == DST_TEXT ? DT_NOPREFIX : 0) |
                  ((flags & DSS_HIDEPREFIX) ? DT_HIDEPREFIX : 0) | ((flags & DSS_PREFIXONLY) ? DT_PREFIXONLY : 0) |
                  ((flags & DSS_RIGHT) ? DT_RIGHT : 0);
    // A zero width or height is measured separately, so a caller can fix one and leave the other
    // to the text.
    if (!cx || !cy) {
      RECT calc{0, 0, 0, 0};
      DrawTextW(h, text, n, &calc, format | DT_CALCRECT);
      if (!cx) cx = calc.right;
      if (!cy) cy = calc.bottom;
    }
    RECT r{x, y, x + cx, y + cy};
    int old_mode = SetBkMode(h, TRANSPARENT);
    COLORREF old_color = GetTextColor(h);
    // The shadow copy is the ordinary draw below, in the colour set last here. With neither this
    // nor DSS_MONO the text keeps the DC's own colour, which GrayStringW relies on.
    if (flags & (DSS_DISABLED | DSS_UNION)) {
      // Embossed: a highlight copy one pixel down-right under a shadow copy.
      RECT shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
      SetTextColor(h, GetSysColor(COLOR_3DHIGHLIGHT));
      DrawTextW(h, text, n, &shifted, format);
      SetTextColor(h, GetSysColor(COLOR_3DSHADOW));
    } else if (flags & DSS_MONO) {
      auto b = BrushOf(brush);
      if (b) SetTextColor(h, b->color);
    }
    DrawTextW(h, text, n, &r, format);
    SetTextColor(h, old_color);
    SetBkMode(h, old_mode);
    return TRUE;
  }
  if (type == DST_COMPLEX) return proc ? proc(h, data, wdata, cx, cy) : FALSE;
  if (type == DST_ICON) {
    return DrawIconEx(h, x, y, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr, DI_NORMAL);
  }
  if (type == DST_BITMAP) {
    auto bm = LookupAs<Bitmap>(reinterpret_cast<HBITMAP>(data));
    if (!bm) return FALSE;
    HDC mem = CreateCompatibleDC(h);
    HGDIOBJ old = SelectObject(mem, reinterpret_cast<HBITMAP>(data));
    // A zero width or height takes the bitmap's own size; a smaller one crops, since BitBlt does
    // not scale.
    BOOL ok = BitBlt(h, x, y, cx ? cx : bm->Width(), cy ? cy : bm->Height(), mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    return ok;
  }
  return FALSE;
}

BOOL GrayStringW(HDC h, HBRUSH brush, GRAYSTRINGPROC proc, LPARAM data, int count, int x, int y, int cx, int cy) {
  if (proc) return proc(h, data, count);
  // DrawStateW gets plain DST_TEXT with no state flags, so it draws in the colour set here and
  // puts that same colour back; the caller's colour is restored afterwards.
  COLORREF old = SetTextColor(h, GetSysColor(COLOR_GRAYTEXT));
  BOOL ok = DrawStateW(h, brush, nullptr, data, WPARAM(count), x, y, cx, cy, DST_TEXT);
  SetTextColor(h, old);
  return ok;
}
