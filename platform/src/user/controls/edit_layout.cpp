// The Edit control's layout: lines (hard breaks at CR LF, LF or CR; multi-line text wraps
// at blanks unless it scrolls sideways), widths from the font, positions, scrolling.
#include <algorithm>
#include <climits>

#include "user/controls/edit.h"

namespace qv::user::edit {
namespace {

// Turns the text into a list of lines and maps between character positions and pixels. Layout
// rebuilds e.lines from text, style and format rectangle; LineOf, PosFromChar and CharFromPos read
// that list, so it has to be rebuilt after a change of text, font or width before they are used.
// Advances does the measuring for wrapping, hit testing and scrolling, on the DC that SetFont
// creates. ScrollLines and ScrollPixels move firstLine and xOffset, then bring scroll bars and
// caret back in step.
bool Wraps(const EditState &e) { return Multi(e) && !(Style(e) & (ES_AUTOHSCROLL | WS_HSCROLL)); }
bool ScrollsSideways(const EditState &e) {
  return Multi(e) ? (Style(e) & (ES_AUTOHSCROLL | WS_HSCROLL)) != 0 : (Style(e) & ES_AUTOHSCROLL) != 0;
}
int FormatWidth(const EditState &e) { return std::max<int>(0, e.format.right - e.format.left); }

int LineWidth(const EditState &e, const Line &l) { return Advances(e, l.start, Shown(e, l.start, l.length)).back(); }

int AlignOffset(const EditState &e, const Line &l) {
  DWORD style = Style(e);
  // The styler's answer replaces the style bits: 0 is left, 1 centre, 2 right, and larger values
  // count as right. A 150 pixel line in a 200 pixel rectangle gets 50 at the right and 25 in the
  // centre; a line too wide starts at the left.
  int align = e.styler ? std::min(2, e.styler->AlignAt(l.start)) : style & ES_RIGHT ? 2 : style & ES_CENTER ? 1 : 0;
  if (!align) return 0;
  int room = FormatWidth(e) - LineWidth(e, l);
  if (room <= 0) return 0;
  return align == 2 ? room : room / 2;
}

// Breaks a paragraph [from, to) into lines that fit the width, after blanks where possible.
void Wrap(const EditState &e, size_t from, size_t to, size_t next, std::vector<Line> &out) {
  // An empty paragraph still yields a line, so a blank line can hold the caret and e.lines has an
  // entry to index after every layout.
  if (!Wraps(e) || from == to) {
    out.push_back(Line{from, to - from, next});
    return;
  }
  std::vector<int> x = Advances(e, from, e.text.substr(from, to - from));
  int width = std::max(1, FormatWidth(e));
  size_t s = 0, n = to - from;
  while (s < n) {
    // Taking one character before measuring keeps the loop moving when even that one is too wide.
    size_t end = s + 1;
    while (end < n && x[end + 1] - x[s] <= width) ++end;
    if (end < n) {
      // With 10 pixel characters and a width of 50, "abc defg" fits 5 characters; the search backs
      // up to 4, just after the blank, giving "abc " and "defg". Without a blank the word is split
      // where the width ends.
      size_t blank = end;
      while (blank > s && e.text[from + blank] != u' ' && e.text[from + blank - 1] != u' ') --blank;
      if (blank > s) end = blank;
      while (end < n && e.text[from + end] == u' ') ++end;  // blanks stay at the end of the line
    }
    // A wrapped line's next equals its own end, while the paragraph's last line skips the break;
    // CharFromPos tells the two apart by this.
    out.push_back(Line{from + s, end - s, end < n ? from + end : next});
    s = end;
  }
}

size_t ClampedFirstLine(const EditState &e, size_t first) {
  size_t visible = VisibleLines(e);
  size_t last = e.lines.size() > visible ? e.lines.size() - visible : 0;
  return std::min(first, last);
}

}  // namespace

// What is drawn for [start, start+count): the text, or password characters.
std::u16string Shown(const EditState &e, size_t start, size_t count) {
  if (e.password && !Multi(e)) return std::u16string(count, e.password);
  return e.text.substr(start, count);
}

// x of every boundary of the text: x[0] = 0, x[i] = width of the first i characters; tabs
// in multi-line text go to the next multiple of eight average characters.
std::vector<int> Advances(const EditState &e, size_t start, const std::u16string &s) {
  std::vector<int> x(s.size() + 1, 0);
  if (s.empty()) return x;
  std::vector<INT> extents(s.size(), 0);
  SIZE size{};
  if (e.styler) {
    // Run by run in each run's font; extents stay cumulative over the whole string.
    int before = 0;
    for (size_t i = 0; i < s.size();) {
      size_t end = start + s.size();
      HFONT font = e.styler->FontAt(start + i, &end);
      // The styler gives the run's end as a text position; it is made relative to the string and
      // held to at least one character, so the loop advances.
      end = std::clamp(end - std::min(end, start), i + 1, s.size());
      SelectObject(e.measure, font ? font : e.font);
      GetTextExtentExPointW(e.measure, s.data() + i, static_cast<int>(end - i), INT_MAX, nullptr, extents.data() + i, &size);
      // Each call measures from 0: extents of 8 and 16 after a first run 30 wide become 38 and 46.
      for (size_t k = i; k < end; ++k) extents[k] += before;
      before = extents[end - 1];
      i = end;
    }
    SelectObject(e.measure, e.font);
  } else {
    GetTextExtentExPointW(e.measure, s.data(), static_cast<int>(s.size()), INT_MAX, nullptr, extents.data(), &size);
  }
  int tab = std::max(1, 8 * e.averageWidth), at = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Single widths are taken back out of the running totals because a tab shifts what follows it.
    // With a tab of 56, position 20 goes to 56, and 56 itself goes on to 112.
    int width = extents[i] - (i ? extents[i - 1] : 0);
    at = s[i] == u'\t' && Multi(e) ? (at / tab + 1) * tab : at + width;
    x[i + 1] = at;
  }
  return x;
}

int LineLeft(const EditState &e, const Line &l) { return e.format.left + AlignOffset(e, l) - e.xOffset; }

void SetFont(EditState &e, HFONT font) {
  e.font = font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  if (!e.measure) e.measure = CreateCompatibleDC(nullptr);
  SelectObject(e.measure, e.font);
  TEXTMETRICW tm{};
  GetTextMetricsW(e.measure, &tm);
  // At least 1, since VisibleLines and CharFromPos divide by it.
  e.lineHeight = std::max<int>(1, tm.tmHeight);
  e.averageWidth = std::max<int>(1, tm.tmAveCharWidth);
}

void Layout(EditState &e) {
  // A rectangle given through EM_SETRECT or EM_SETRECTNP survives; without one it is derived
  // afresh each time, so it follows the window size and the margins.
  if (!e.formatSet) {
    GetClientRect(e.hwnd, &e.format);
    e.format.left += e.leftMargin;
    e.format.right -= e.rightMargin;
    if (e.format.right < e.format.left) e.format.right = e.format.left;
  }
  e.lines.clear();
  if (!Multi(e)) {
    e.lines.push_back(Line{0, e.text.size(), e.text.size()});
    return;
  }
  size_t pos = 0;
  for (;;) {
    size_t end = e.text.find_first_of(u"\r\n", pos);
    if (end == std::u16string::npos) {
      Wrap(e, pos, e.text.size(), e.text.size(), e.lines);
      break;
    }
    // "ab\r\ncd" gives lines starting at 0 and 4. Text that ends in a break leaves pos at its end,
    // and the next pass adds an empty last line.
    size_t next = end + (e.text[end] == u'\r' && end + 1 < e.text.size() && e.text[end + 1] == u'\n' ? 2 : 1);
    Wrap(e, pos, end, next, e.lines);
    pos = next;
  }
  e.firstLine = ClampedFirstLine(e, e.firstLine);
}

size_t LineOf(const EditState &e, size_t pos) {
  auto it = std::upper_bound(e.lines.begin(), e.lines.end(), pos,
                             [](size_t p, const Line &l) { return p < l.start; });
  return it == e.lines.begin() ? 0 : static_cast<size_t>(it - e.lines.begin()) - 1;
}

size_t VisibleLines(const EditState &e) {
  int height = e.format.bottom - e.format.top;
  return std::max<size_t>(1, static_cast<size_t>(std::max(0, height) / e.lineHeight));
}

POINT PosFromChar(const EditState &e, size_t pos) {
  pos = std::min(pos, e.text.size());
  size_t line = LineOf(e, pos);
  const Line &l = e.lines[line];
  size_t inLine = std::min(pos - l.start, l.length);
  int x = Advances(e, l.start, Shown(e, l.start, inLine)).back();
  int top = e.format.top + (static_cast<int>(line) - static_cast<int>(e.firstLine)) * e.lineHeight;
  return POINT{LineLeft(e, l) + x, top};
}

size_t CharFromPos(const EditState &e, POINT p, size_t *lineOut) {
  // Division rounds toward zero, so a point slightly above the rectangle needs its own -1 to reach
  // the line before the first visible one.
  int row = p.y < e.format.top ? -1 : (p.y - e.format.top) / e.lineHeight;
  ptrdiff_t wanted = static_cast<ptrdiff_t>(e.firstLine) + row;
  size_t line = static_cast<size_t>(std::clamp<ptrdiff_t>(wanted, 0, static_cast<ptrdiff_t>(e.lines.size()) - 1));
  if (lineOut) *lineOut = line;
  const Line &l = e.lines[line];
  std::vector<int> x = Advances(e, l.start, Shown(e, l.start, l.length));
  int local = p.x - LineLeft(e, l);
  size_t best = 0;
  while (best < l.length && local > (x[best] + x[best + 1]) / 2) ++best;
  // The end of a wrapped line would be the next line's start: stay before its last blank.
  if (best == l.length && best > 0 && l.next == l.start + l.length && l.next < e.text.size()) --best;
  return l.start + best;
}

void ScrollToCaret(EditState &e) {
  size_t line = LineOf(e, e.caret);
  size_t visible = VisibleLines(e);
  if (Multi(e)) {
    if (line < e.firstLine) e.firstLine = line;
    else if (line >= e.firstLine + visible) e.firstLine = line - visible + 1;
  }
  if (!ScrollsSideways(e)) {
    e.xOffset = 0;
    return;
  }
  const Line &l = e.lines[line];
  int x = AlignOffset(e, l) + Advances(e, l.start, Shown(e, l.start, std::min(e.caret - l.start, l.length))).back();
  int width = FormatWidth(e);
  // The caret lands a quarter width inside the edge it crossed, so typing does not scroll at each
  // character: with width 200 and offset 0, x 500 gives offset 351 and shows the caret at 149.
  if (x < e.xOffset) e.xOffset = std::max(0, x - width / 4);
  else if (x >= e.xOffset + width) e.xOffset = x - width + width / 4 + 1;
}

// The control's scroll bars stay, disabled, when there is nothing to scroll.
constexpr UINT kBarMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;

void UpdateScrollBars(EditState &e) {
  DWORD style = Style(e);
  if (style & WS_VSCROLL) {
    // With 100 lines and 20 visible, range 0 to 99 and page 20 let the thumb reach 80, the same
    // last position that ClampedFirstLine allows.
    SCROLLINFO si{sizeof si, kBarMask, 0, static_cast<int>(e.lines.size()) - 1,
                  static_cast<UINT>(VisibleLines(e)), static_cast<int>(e.firstLine), 0};
    SetScrollInfo(e.hwnd, SB_VERT, &si, TRUE);
  }
  if (style & WS_HSCROLL) {
    int widest = 0;
    for (const Line &l : e.lines) widest = std::max(widest, LineWidth(e, l));
    SCROLLINFO si{sizeof si, kBarMask, 0, widest, static_cast<UINT>(FormatWidth(e) + 1),
                  e.xOffset, 0};
    SetScrollInfo(e.hwnd, SB_HORZ, &si, TRUE);
  }
}

void PlaceCaret(EditState &e) {
  if (!e.focused) return;
  POINT p = PosFromChar(e, e.caret);
  SetCaretPos(p.x, p.y);
}

void ScrollLines(EditState &e, int lines) {
  if (!Multi(e)) return;
  ptrdiff_t first = static_cast<ptrdiff_t>(e.firstLine) + lines;
  e.firstLine = ClampedFirstLine(e, static_cast<size_t>(std::max<ptrdiff_t>(0, first)));
  UpdateScrollBars(e);
  PlaceCaret(e);
  InvalidateRect(e.hwnd, nullptr, FALSE);
}

void ScrollPixels(EditState &e, int dx) {
  if (!ScrollsSideways(e)) return;
  int widest = 0;
  for (const Line &l : e.lines) widest = std::max(widest, LineWidth(e, l));
  // The extra pixel leaves room for the caret after the end of the widest line.
  e.xOffset = std::clamp(e.xOffset + dx, 0, std::max(0, widest - FormatWidth(e) + 1));
  UpdateScrollBars(e);
  PlaceCaret(e);
  InvalidateRect(e.hwnd, nullptr, FALSE);
}

}  // namespace qv::user::edit
