// Drawing the Edit control in the classic look: the brush and colours the parent gives
// (WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC when read-only or disabled), the selection in
// highlight colours while focused (always with ES_NOHIDESEL), the cue banner when empty.
#include <algorithm>

#include "user/controls/edit.h"

namespace qv::user::edit {
namespace {

// Paints the control from its state and changes none of it. Paint gets brush and colours, fills
// the client area, then draws either the cue banner or the visible lines, clipped to the format
// rectangle. Each line is split around the selection and goes through DrawPiece, which draws run
// by run when there is a styler. ControlBrush has to run before the DC's colours are read, since
// the window answering its message may set them there.
HBRUSH ControlBrush(const EditState &e, HDC dc) {
  bool grey = (Style(e) & ES_READONLY) || !IsWindowEnabled(e.hwnd);
  UINT message = grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  HWND parent = GetParent(e.hwnd);
  auto wp = reinterpret_cast<WPARAM>(dc);
  auto lp = reinterpret_cast<LPARAM>(e.hwnd);
  LRESULT brush = parent ? SendMessageW(parent, message, wp, lp) : 0;
  if (!brush) brush = DefWindowProcW(e.hwnd, message, wp, lp);
  return reinterpret_cast<HBRUSH>(brush);
}

struct Colors {
  COLORREF text, back;
};

// Text of [from, to) of a shown line, blank runs between tabs left to the background.
void DrawPlain(HDC dc, const std::u16string &s, const std::vector<int> &x, size_t from, size_t to, int left, int top,
               int height, Colors c, int baseline = 0) {
  if (from >= to) return;
  RECT r{left + x[from], top, left + x[to], top + height};
  SetBkColor(dc, c.back);
  // Fills the piece with its background first, so a selected tab shows although no text is drawn
  // for it; the glyphs then go over it in transparent mode.
  ExtTextOutW(dc, r.left, r.top, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetTextColor(dc, c.text);
  size_t run = from;
  // Going one step past the last character flushes the final run. For "a\tb" this draws "a" at
  // x[0] and "b" at x[2].
  for (size_t i = from; i <= to; ++i) {
    if (i < to && s[i] != u'\t') continue;
    if (i > run) TextOutW(dc, left + x[run], top + baseline, s.data() + run, static_cast<int>(i - run));
    run = i + 1;
  }
}

// The same for a rich edit: run by run in each run's font and colours (the selection keeps
// the highlight colours), on a common baseline.
void DrawStyled(const EditState &e, HDC dc, const std::u16string &s, const std::vector<int> &x, size_t lineStart,
                size_t from, size_t to, int left, int top, Colors c, bool selected) {
  for (size_t i = from; i < to;) {
    size_t end = lineStart + to;
    HFONT font = e.styler->FontAt(lineStart + i, &end);
    // The run's end is held between one character and the end of the piece, so the loop advances
    // and does not paint into the next piece.
    end = std::clamp(end - std::min(end, lineStart), i + 1, to);
    Colors run = c;
    if (!selected) {
      e.styler->TextColorAt(lineStart + i, &run.text);
      e.styler->BackColorAt(lineStart + i, &run.back);
    }
    SelectObject(dc, font ? font : e.font);
    DrawPlain(dc, s, x, i, end, left, top, e.lineHeight, run, e.ascent);
    i = end;
  }
  SelectObject(dc, e.font);
}

void DrawPiece(const EditState &e, HDC dc, const std::u16string &s, const std::vector<int> &x, size_t lineStart,
               size_t from, size_t to, int left, int top, Colors c, bool selected) {
  if (e.styler) DrawStyled(e, dc, s, x, lineStart, from, to, left, top, c, selected);
  else DrawPlain(dc, s, x, from, to, left, top, e.lineHeight, c);
}

void DrawLine(const EditState &e, HDC dc, size_t index, Colors normal, Colors selected, bool showSelection) {
  const Line &l = e.lines[index];
  std::u16string s = Shown(e, l.start, l.length);
  std::vector<int> x = Advances(e, l.start, s);
  int top = e.format.top + static_cast<int>(index - e.firstLine) * e.lineHeight;
  int left = LineLeft(e, l);
  // Without a selection the first piece covers the line and the other two are empty. For a line at
  // 10 of length 5 and a selection from 12 to 20, a is 2 and b is 5; a line below the selection
  // gets 0 and 0.
  size_t a = l.length, b = l.length;
  if (showSelection && SelStart(e) != SelEnd(e)) {
    a = std::clamp(SelStart(e), l.start, l.start + l.length) - l.start;
    b = std::clamp(SelEnd(e), l.start, l.start + l.length) - l.start;
  }
  DrawPiece(e, dc, s, x, l.start, 0, a, left, top, normal, false);
  DrawPiece(e, dc, s, x, l.start, a, b, left, top, selected, true);
  DrawPiece(e, dc, s, x, l.start, b, l.length, left, top, normal, false);
}

void DrawCue(const EditState &e, HDC dc) {
  SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT r = e.format;
  DrawTextW(dc, e.cue.c_str(), static_cast<int>(e.cue.size()), &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

void Paint(EditState &e) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(e.hwnd, &ps);
  if (!dc) return;
  HBRUSH brush = ControlBrush(e, dc);
  Colors normal{GetTextColor(dc), GetBkColor(dc)};
  if (!IsWindowEnabled(e.hwnd)) normal.text = GetSysColor(COLOR_GRAYTEXT);
  Colors selected{GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT)};
  RECT client;
  GetClientRect(e.hwnd, &client);
  // Covers the margins too, as WM_ERASEBKGND leaves the client area untouched.
  if (brush) FillRect(dc, &client, brush);
  HGDIOBJ oldFont = SelectObject(dc, e.font);
  // Saved after the font is selected, so RestoreDC undoes clipping, background mode and text
  // alignment, and the old font goes back separately.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, e.format.left, e.format.top, e.format.right, e.format.bottom);
  SetBkMode(dc, TRANSPARENT);
  if (e.styler) SetTextAlign(dc, TA_BASELINE);  // text is drawn at the line's baseline
  if (e.text.empty() && !e.cue.empty() && (!e.focused || e.cueWhenFocused)) {
    DrawCue(e, dc);
  } else {
    bool showSelection = e.focused || (Style(e) & ES_NOHIDESEL);
    // VisibleLines counts whole lines, so one more is drawn for a partly visible last line; the
    // clipping cuts it off.
    size_t last = std::min(e.lines.size(), e.firstLine + VisibleLines(e) + 1);
    for (size_t i = e.firstLine; i < last; ++i) DrawLine(e, dc, i, normal, selected, showSelection);
  }
  RestoreDC(dc, saved);
  SelectObject(dc, oldFont);
  EndPaint(e.hwnd, &ps);
}

}  // namespace qv::user::edit
