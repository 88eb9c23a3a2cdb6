// The tip's size and look: a bordered box in the info colours, single-line text, or text
// wrapped at the maximum tip width (line breaks kept) once one is set.
#include <algorithm>

#include "commctl/tooltip/tooltip.h"

namespace qv::commctl::tooltip {

// Measures and draws the tip's text with one shared set of DrawText flags, so the box sized before
// showing matches what is painted. `TipSize` adds border, padding and margins around the text, and
// `Paint` insets `s.showing` by the same amounts. A `maxWidth` of 0 or more turns on wrapping; a
// negative one means a single line.
UINT TextFormat(HWND h, const State &s) {
  UINT format = DT_LEFT | DT_TOP | DT_EXPANDTABS;
  format |= (GetWindowLongW(h, GWL_STYLE) & TTS_NOPREFIX) ? DT_NOPREFIX : DT_HIDEPREFIX;
  format |= s.maxWidth >= 0 ? DT_WORDBREAK : DT_SINGLELINE;
  return format;
}

SIZE TipSize(HWND h, const State &s, const std::u16string &text) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, user::controls::DrawFont(s.font));
  // DT_CALCRECT draws nothing and replaces these bounds with the text's real extent; an unwrapped
  // line starts from a width of 0x7FFF.
  RECT r{0, 0, s.maxWidth >= 0 ? s.maxWidth : 0x7FFF, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, TextFormat(h, s) | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return {r.right - r.left + 2 * (kBorder + kPadX) + s.margin.left + s.margin.right,
          r.bottom - r.top + 2 * (kBorder + kPadY) + s.margin.top + s.margin.bottom};
}

void Paint(HWND h, const State &s, HDC given) {
  PAINTSTRUCT ps{};
  // A given DC belongs to the caller, so BeginPaint and EndPaint run only when none is given.
  HDC dc = given ? given : BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  HBRUSH back = CreateSolidBrush(s.back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : s.back);
  FillRect(dc, &r, back);
  DeleteObject(back);
  FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  HGDIOBJ old = SelectObject(dc, user::controls::DrawFont(s.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, s.textColor == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : s.textColor);
  RECT text{r.left + kBorder + kPadX + s.margin.left, r.top + kBorder + kPadY + s.margin.top,
            r.right - kBorder - kPadX - s.margin.right, r.bottom - kBorder - kPadY - s.margin.bottom};
  DrawTextW(dc, s.showing.c_str(), static_cast<int>(s.showing.size()), &text, TextFormat(h, s));
  SelectObject(dc, old);
  if (!given) EndPaint(h, &ps);
}

}  // namespace qv::commctl::tooltip
