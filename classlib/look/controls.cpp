// Small controls of the default look: header items, selections, separators, the progress
// bar and the busy indicator; the standard kinds go to the system's frame controls.
#include <algorithm>
#include <cmath>
#include <string>
#include <win32/systime.h>
#include "colormath.h"
#include "drawdefault.h"

namespace {
// Draws the look's small controls. DrawControl passes on to DrawDefaultControl, which picks the
// painter by kind: the system's kinds go to DrawFrameControl, the look's own are put together from
// gradients, frames and GetColor. The state word is read differently per kind, with low bits for a
// form, percentage or step and higher bits for flags or opacity. Painters that select a GDI object
// into dc put the former one back before deleting theirs.
constexpr UINT kHeaderItem = 101, kSelection = 102, kSeparator = 103, kProgress = 104, kBusy = 105;

RECT Inset(RECT r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }
}  // namespace

HRESULT iDrawFrameDefault::DrawControl(const RECT *rect, UINT kind, UINT state) {
  return DrawDefaultControl(rect, kind, state);
}

HRESULT iDrawFrameDefault::DrawDefaultControl(const RECT *rect, UINT kind, UINT state) {
  if (!rect) return E_POINTER;
  // A rectangle without width is answered with S_FALSE rather than an error; the height is not
  // tested.
  if (rect->left >= rect->right) return S_FALSE;
  switch (kind) {
    case DFC_CAPTION:
    case DFC_MENU:
    case DFC_SCROLL:
    case DFC_POPUPMENU: {
      // DrawFrameControl takes a writable rectangle, so the caller's constant one is copied.
      RECT copy = *rect;
      return dc && DrawFrameControl(dc, &copy, kind, state) ? S_OK : E_FAIL;
    }
    case DFC_BUTTON:
      return S_FALSE;
    case kHeaderItem:
      return DrawHeaderItem(rect, state);
    case kSelection: {
      // The clamp must come before the narrowing to a byte: a fraction of 1.5 gives 382, which
      // would wrap to 126.
      BYTE alpha = (state & 0x800) ? static_cast<BYTE>(std::clamp(look::WeightOf(GetScale(15)), 0, 255)) : 255;
      DrawGradientVert(rect, GetColor(36), GetColor(37), alpha);
      return DrawRoundFrame(rect, 5, GetColor((state & 0x10000) ? 38 : 37));
    }
    case kSeparator: {
      RECT line = *rect;
      if ((state & 0xF) == 0) {
        // The sum is formed in 64 bits because two large coordinates could overflow. From 10 to 20
        // the centre is 15 and the line covers 14 to 16, two pixels.
        int centre = static_cast<int>((static_cast<long long>(rect->left) + rect->right) / 2);
        line.left = centre - 1;
        line.right = centre + 1;
        return DrawBorder(&line, 2, 10);
      }
      if ((state & 0xF) == 1) {
        int centre = static_cast<int>((static_cast<long long>(rect->top) + rect->bottom) / 2);
        line.top = centre - 1;
        line.bottom = centre + 1;
        return DrawBorder(&line, 2, 5);
      }
      return E_INVALIDARG;
    }
    case kProgress: {
      int style = 2;
      // The default is set again after a failure, so it does not depend on what the failed call
      // left in the variable.
      if (FAILED(GetMetricInt(9, &style))) style = 2;
      DWORD modifiers = ((state & 0x100) ? kColorDisabled : 0) | ((state & 0x1000) ? 0x10000000u : 0) |
                        ((state & 0x4000) ? kColorNoDarken : 0);
      // A percent above 100 counts as 100, so the bar stays inside its area.
      int percent = std::min<int>(state & 0xFF, 100);
      // Bits 0 to 7 hold the percentage and bits 16 to 23 the opacity: 0x00FF0032 draws 50 percent
      // at opacity 255.
      return DrawProgress(style, rect, percent, modifiers, static_cast<BYTE>((state >> 16) & 0xFF));
    }
    case kBusy:
      return DrawBusy(rect, state & 0xFF);
    default:
      return E_INVALIDARG;
  }
}

HRESULT iDrawFrameDefault::DrawHeaderItem(const RECT *rect, UINT state) {
  RECT work = *rect;
  // The one or two rows cut off here are painted as a separate strip below the body in form 0.
  work.bottom -= (state & 0x4000) ? 1 : 2;
  int h = work.bottom - work.top;
  // The middle stop lies two thirds down: a height of 30 puts it 20 pixels below the top.
  int stops[3] = {work.top, work.top + MulDiv(h, 2, 3), work.bottom};
  COLORREF colors[3];
  switch (state & 0xF) {
    case 0: {
      if (state & 0x100) {
        colors[0] = colors[1] = colors[2] = GetColor(34);
      } else {
        colors[0] = look::Shade(GetSystemColor(COLOR_BTNFACE), 20);
        colors[1] = look::Shade(colors[0], -3);
        colors[2] = look::Shade(colors[0], -6);
      }
      DrawGradientStopsVert(&work, stops, colors, 3, 255);
      RECT strip{work.left, work.bottom, work.right, rect->bottom};
      DrawGradientVert(&strip, GetColor(28), GetSystemColor(COLOR_WINDOW), 255);
      return S_OK;
    }
    case 1: {
      COLORREF base = (state & 0x100) ? GetColor(34) : GetSystemColor(COLOR_BTNFACE);
      colors[0] = base;
      colors[1] = look::Saturate(base, 70, -20, !lookForm);
      colors[2] = (state & 0x100) ? base : look::Shade(base, -2);
      // Form 1 is a divider, a single pixel column at the right edge with the gradient running
      // down it.
      RECT column{work.right - 1, work.top, work.right, work.bottom};
      return DrawGradientStopsVert(&column, stops, colors, 3, 255);
    }
    case 2:
    case 3: {
      // The system's control gets the full rectangle, not the shortened one.
      RECT copy = *rect;
      return dc && DrawFrameControl(dc, &copy, DFC_MENU, (state & 0xF) == 2 ? 0x0908 : 0x0910) ? S_OK : E_FAIL;
    }
    default:
      return E_INVALIDARG;
  }
}

// The modifiers are joined to each colour id, so a look file can supply an entry for the exact
// combination.
HRESULT iDrawFrameDefault::DrawProgress(int style, const RECT *rect, int percent, DWORD m, BYTE alpha) {
  COLORREF frame = GetColor(m | 21), bar = GetColor(m | 19), barShade = GetColor(m | kColorDarken | 19);
  COLORREF track = look::Blend(GetColor(m | 20), frame, 80), light = GetColor(m | 22);
  int o = 1;
  if (FAILED(GetMetricInt(8, &o))) o = 1;
  const RECT &r = *rect;
  RECT box, area, text;
  LONG fontHeight;
  if (style == 1) {
    // The bar lies at the bottom with its label above; style 2 mirrors this. With o = 1 the box is
    // 7 pixels high and the area inside the frame 5.
    box = RECT{r.left, r.bottom - (2 * o + 5), r.right, r.bottom};
    area = Inset(box, o);
    text = Inset(RECT{r.left, r.top, r.right, box.top}, o);
    // GDI reads a negative height as the character height and a positive one, as the other styles
    // pass, as the cell height.
    fontHeight = -(box.top - r.top);
  } else if (style == 2) {
    box = RECT{r.left, r.top, r.right, r.top + 2 * o + 5};
    area = Inset(box, o);
    text = Inset(RECT{r.left, box.bottom, r.right, r.bottom}, o);
    fontHeight = r.bottom - box.bottom;
  } else {
    // QVLook's looks inset the bar area one pixel more; the built-in object draws the
    // background over the area inset by o and the bar one pixel inside it.
    box = r;
    area = Inset(box, lookForm ? o + 1 : o);
    RECT barArea = lookForm ? area : Inset(area, 1);
    text = RECT{barArea.left + 5, barArea.top, barArea.right - 5, barArea.bottom};
    fontHeight = barArea.bottom - barArea.top;
  }
  DrawGradientVert(&area, track, GetColor(m | 20), alpha);
  RECT filled = (lookForm || style == 1 || style == 2) ? area : Inset(area, 1);
  // The filled part is measured from the left: 200 pixels at 35 percent give 70. At a width of
  // zero the next line draws nothing.
  filled.right = filled.left + MulDiv(filled.right - filled.left, percent, 100);
  if (filled.right > filled.left) DrawGradientVert(&filled, bar, barShade, alpha);
  // The frame comes after the fills so that its rounded edge lies on top of them.
  DrawRoundFrame(&box, 5, frame);
  // The label is the one part here that uses dc directly, so without one the work ends as a
  // success.
  if (!dc) return S_OK;
  LOGFONTW font{};
  GetFontInfo(0, &font);
  font.lfHeight = fontHeight;
  HFONT made = CreateFontIndirectW(&font);
  // If no font could be made, the label is drawn in the font dc already has.
  HGDIOBJ old = made ? SelectObject(dc, made) : nullptr;
  WCHAR label[16];
  int length = 0;
  for (char ch : std::to_string(percent) + "%") label[length++] = static_cast<WCHAR>(ch);
  label[length] = 0;
  // With the label inside the bar, from 50 percent on it stands at the left over the filled part
  // in the light colour; below that it stands at the right over the track.
  bool leftAligned = style != 1 && style != 2 && percent > 49;
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // Beside the bar (or above or below it) the label stands on the light track or row: in the
  // bar's own colour only when that reads well there (a pale bar's colour on white does not).
  COLORREF oldColor = SetTextColor(dc, leftAligned ? light : look::Readable(barShade, GetColor(m | 20), 4.5));
  DrawTextW(dc, label, length, &text, DT_SINGLELINE | DT_VCENTER | (leftAligned ? DT_LEFT : DT_RIGHT));
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  if (made) {
    // The font must be out of dc before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(made);
  }
  return S_OK;
}

HRESULT iDrawFrameDefault::DrawBusy(const RECT *rect, int step) {
  if (!dc) return E_FAIL;
  const RECT &r = *rect;
  int w2 = (r.right - r.left) / 2, h2 = (r.bottom - r.top) / 2;
  int cx = r.left + w2, cy = r.top + h2;
  // Arc uses its end points just as directions from the centre, so the exact radius does not
  // matter to the shape drawn.
  double radius = std::sqrt(double(w2 - 11) * (w2 - 11) + double(h2 - 11) * (h2 - 11));
  auto point = [radius](int degrees) {
    double angle = (degrees % 360) * 3.14159265358979323846 / 180.0;
    // Sine goes to x and cosine to y, so angle 0 points down, and growing angles run
    // counterclockwise on screen, which is also GDI's default direction for arcs.
    return POINT{look::SaturateToInt(radius * std::sin(angle)), look::SaturateToInt(radius * std::cos(angle))};
  };
  // A step turns the figure by 5 degrees and an arc spans 100, so step 72 looks like step 0 again.
  POINT a = point(step * 5), b = point(step * 5 + 100);
  HPEN pen = CreatePen(PS_DOT, 11, GetColor(19));
  HGDIOBJ old = SelectObject(dc, pen);
  // The inset of 11 keeps the stroke of the 11 pixel pen, which is centred on the ellipse, inside
  // the rectangle.
  int left = r.left + 11, top = r.top + 11, right = r.left + w2 + w2 - 11, bottom = r.top + 2 * h2 - 11;
  Arc(dc, left, top, right, bottom, cx + a.x, cy + a.y, cx + b.x, cy + b.y);
  // The same offsets subtracted from the centre give the second arc, opposite the first.
  Arc(dc, left, top, right, bottom, cx - a.x, cy - a.y, cx - b.x, cy - b.y);
  SelectObject(dc, old);
  DeleteObject(pen);
  return S_OK;
}
