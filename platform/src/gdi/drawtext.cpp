// DrawTextW/DrawTextExW: prefixes, tabs, line and word breaking, ellipses, alignment and CALCRECT.
#include <cstring>
#include <string>
#include <vector>

#include <win32/error.h>

#include "gdi/pixels.h"
#include "gdi/text.h"

using namespace qv::gdi;

namespace {

// Lays out and draws text inside a rectangle. DrawTextImpl splits the text at line breaks, wraps
// each piece if asked, strips the '&' prefixes and shortens lines that are too wide, gathering the
// results as Line records. It then either reports the needed rectangle for DT_CALCRECT or passes
// each line to DrawLine. Layout carries the DC, font, flags and tab width through these steps, and
// its Width is the common measure for wrapping, shortening, alignment and the underline position.
struct Line {
  std::u16string text;
  int underline = -1;  // index of the mnemonic character, or -1
  int width = 0;
};

// Holds references, so it lives only within one call. tab_width must be at least 1, since it is a
// divisor; DrawTextImpl sees to that.
struct Layout {
  Dc &dc;
  FontFace &face;
  UINT format;
  int tab_width;

  // Without DT_EXPANDTABS a tab is measured like any other character. Otherwise the text is
  // measured run by run between tabs.
  int Width(const std::u16string &s) const {
    if (!(format & DT_EXPANDTABS) || s.find(u'\t') == std::u16string::npos) return TextWidth(dc, face, s.data(), int(s.size()));
    int at = 0;
    size_t start = 0;
    // Runs one step past the end so that the last run, which has no tab after it, is measured too.
    for (size_t i = 0; i <= s.size(); ++i) {
      if (i < s.size() && s[i] != u'\t') continue;
      at += TextWidth(dc, face, s.data() + start, int(i - start));
      // Moves to the next stop strictly beyond the current position: with stops every 64, both 64
      // and 70 go to 128.
      if (i < s.size()) at = (at / tab_width + 1) * tab_width;
      start = i + 1;
    }
    return at;
  }
};

// Removes '&' mnemonics; "&&" is a literal ampersand. Returns the index of the underlined character.
int StripPrefixes(std::u16string &s, UINT format) {
  if (format & DT_NOPREFIX) return -1;
  std::u16string out;
  int underline = -1;
  for (size_t i = 0; i < s.size(); ++i) {
    // An '&' is dropped and the next character kept, so "&File" becomes "File" with index 0 and
    // "a&&b" becomes "a&b" with no underline. With several prefixes the last one wins, and a lone
    // '&' at the end of the text disappears.
    if (s[i] == u'&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != u'&') underline = int(out.size());
    } else if (s[i] == u'&') {
      continue;
    }
    out.push_back(s[i]);
  }
  s.swap(out);
  // DT_HIDEPREFIX still removes the prefixes but reports no character to underline.
  return (format & DT_HIDEPREFIX) ? -1 : underline;
}

std::vector<std::u16string> SplitLines(const std::u16string &s, bool single) {
  std::vector<std::u16string> lines;
  // For a single line the break characters are removed, not replaced by spaces: "a\r\nb" becomes
  // "ab".
  if (single) {
    std::u16string one;
    for (char16_t c : s)
      if (c != u'\r' && c != u'\n') one.push_back(c);
    lines.push_back(one);
    return lines;
  }
  std::u16string cur;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\r' || s[i] == u'\n') {
      // A carriage return with a line feed counts as one break; either one alone also breaks.
      if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
      lines.push_back(cur);
      cur.clear();
      continue;
    }
    cur.push_back(s[i]);
  }
  // Added even when empty, so empty text gives one line and "a\n" gives two, which counts toward
  // the height.
  lines.push_back(cur);
  return lines;
}

// Greedy word wrap at spaces; a word wider than the line is broken only for edit controls.
void Wrap(const Layout &l, const std::u16string &text, int max_width, std::vector<std::u16string> &out) {
  size_t pos = 0;
  if (text.empty()) {
    out.push_back(text);
    return;
  }
  while (pos < text.size()) {
    size_t best = std::u16string::npos;
    for (size_t end = pos; end <= text.size(); ++end) {
      bool at_break = end == text.size() || text[end] == u' ' || text[end] == u'\t';
      // Looks only at the ends of words and skips a part of length zero.
      if (!at_break || end == pos) continue;
      // Extends the line word by word until it no longer fits. At 10 units a character and a limit
      // of 80, "one two three" gives "one two" (70) and then "three".
      if (l.Width(text.substr(pos, end - pos)) > max_width) break;
      best = end;
    }
    if (best == std::u16string::npos) {
      if (l.format & DT_EDITCONTROL) {
        // Takes at least one character, even if that alone is wider than the line.
        best = pos + 1;
        while (best < text.size() && l.Width(text.substr(pos, best + 1 - pos)) <= max_width) ++best;
      } else {
        best = text.find_first_of(u" \t", pos);
        if (best == std::u16string::npos) best = text.size();
      }
    }
    out.push_back(text.substr(pos, best - pos));
    // Spaces at the break belong to neither line; a tab there is kept and starts the next one.
    pos = best;
    while (pos < text.size() && text[pos] == u' ') ++pos;
  }
}

// Tries ever shorter beginnings of the text with "..." added and keeps the first that fits. If
// none does, the result is "..." alone, even when that is too wide.
void EndEllipsis(const Layout &l, std::u16string &s, int max_width, bool word) {
  if (l.Width(s) <= max_width) return;
  std::u16string base = s;
  for (size_t n = base.size(); n-- > 0;) {
    // In word mode, cuts inside a word are skipped. "open file" is next cut before the 'f', and
    // the trailing space is removed, which gives "open...".
    if (word && n > 0 && base[n] != u' ' && n < base.size() && base[n - 1] != u' ') continue;
    std::u16string candidate = base.substr(0, n);
    while (word && !candidate.empty() && candidate.back() == u' ') candidate.pop_back();
    candidate += u"...";
    if (l.Width(candidate) <= max_width || n == 0) {
      s = candidate;
      return;
    }
  }
}

void PathEllipsis(const Layout &l, std::u16string &s, int max_width) {
  if (l.Width(s) <= max_width) return;
  size_t sep = s.find_last_of(u"\\/");
  if (sep == std::u16string::npos) {
    EndEllipsis(l, s, max_width, false);
    return;
  }
  // The last component is kept with its separator while characters before it are given up:
  // "C:\\dir\\file.txt" may turn into "C:\\d...\\file.txt".
  std::u16string tail = s.substr(sep);
  for (size_t n = sep; n-- > 0;) {
    std::u16string candidate = s.substr(0, n) + u"..." + tail;
    if (l.Width(candidate) <= max_width) {
      s = candidate;
      return;
    }
  }
  // No beginning fits, so the tail itself is shortened from its end.
  s = u"..." + tail;
  EndEllipsis(l, s, max_width, false);
}

void DrawLine(Layout &l, const Line &line, int x, int y, const RECT &clip) {
  Dc &dc = l.dc;
  UINT options = (l.format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
  // DT_PREFIXONLY skips the text and draws only the underline.
  if (!(l.format & DT_PREFIXONLY)) {
    if (!(l.format & DT_EXPANDTABS) || line.text.find(u'\t') == std::u16string::npos) {
      TextOut(dc, x, y, options, &clip, line.text.data(), int(line.text.size()), nullptr);
    } else {
      size_t start = 0;
      int at = 0;
      for (size_t i = 0; i <= line.text.size(); ++i) {
        if (i < line.text.size() && line.text[i] != u'\t') continue;
        TextOut(dc, x + at, y, options, &clip, line.text.data() + start, int(i - start), nullptr);
        // Advances exactly as Layout::Width does, so the runs are drawn where they were measured.
        // A change to the tab rule has to be made in both places.
        at += TextWidth(dc, l.face, line.text.data() + start, int(i - start));
        if (i < line.text.size()) at = (at / l.tab_width + 1) * l.tab_width;
        start = i + 1;
      }
    }
  }
  if (line.underline < 0 || line.underline >= int(line.text.size())) return;
  int ux = x + l.Width(line.text.substr(0, size_t(line.underline)));
  int uw = l.face.Advance(line.text[size_t(line.underline)]);
  int uy = y + l.face.ascent + 1;
  RECT r = dc.RectToSurface({ux, uy, ux + uw, uy + 1});
  if (!(l.format & DT_NOCLIP)) {
    // The underline is a plain pixel fill that gets no clip rectangle of its own, so it is cut to
    // the text's rectangle here, in surface coordinates.
    RECT c = dc.RectToSurface(clip);
    r = {std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right), std::min(r.bottom, c.bottom)};
  }
  Paint p;
  p.none = false, p.color = dc.Pixel(dc.s.text);
  // 0xF0 is the raster operation of PATCOPY: the paint replaces the pixels whatever ROP2 the DC
  // has set.
  FillPixels(dc, r, p, 0xF0);
}

int DrawTextImpl(Dc &dc, LPWSTR text, int count, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params) {
  if (count < 0) {
    count = 0;
    while (text[count]) ++count;
  }
  auto face_ptr = dc.s.font->Face();
  FontFace &face = *face_ptr;
  // A tab length in `params` overrides the one packed into bits 8 to 15 of the format, and the
  // default is 8 characters. At an average width of 7 that puts a stop every 56 units.
  int tab_chars = (format & DT_TABSTOP) ? int((format >> 8) & 0xFF) : 8;
  if (params && params->iTabLength > 0) tab_chars = params->iTabLength;
  Layout l{dc, face, format, std::max(1, tab_chars * std::max(1, face.ave_width))};
  int left_margin = params ? params->iLeftMargin : 0, right_margin = params ? params->iRightMargin : 0;
  // The margins narrow the box used for wrapping and alignment, while DrawLine clips to the full
  // rectangle.
  RECT box{rect->left + left_margin, rect->top, rect->right - right_margin, rect->bottom};
  int max_width = std::max<int>(0, box.right - box.left);
  int line_height = face.height + ((format & DT_EXTERNALLEADING) ? face.external_leading : 0);

  std::u16string all(text, size_t(count));
  bool single = format & DT_SINGLELINE;
  std::vector<std::u16string> raw = SplitLines(all, single);
  std::vector<Line> lines;
  for (auto &r : raw) {
    std::vector<std::u16string> parts;
    if ((format & DT_WORDBREAK) && !single) Wrap(l, r, max_width, parts);
    else parts.push_back(r);
    for (auto &p : parts) {
      Line line;
      line.text = p;
      // Done after wrapping, so the index refers to the line as it will be drawn.
      line.underline = StripPrefixes(line.text, format);
      lines.push_back(std::move(line));
    }
  }
  // With word breaking in an edit control, lines below the rectangle are dropped and the last
  // visible one carries the ellipsis.
  if ((format & DT_WORDBREAK) && (format & DT_EDITCONTROL) && (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) &&
      !(format & DT_CALCRECT)) {
    // Only whole lines count, but at least one is kept: 50 units of height at 16 a line hold 3.
    size_t fit = std::max<size_t>(1, size_t(std::max<LONG>(0, box.bottom - box.top) / std::max(1, line_height)));
    if (lines.size() > fit) {
      // Joining the dropped lines to the last visible one makes it too wide, which is what brings
      // out the ellipsis in the loop below.
      for (size_t i = fit; i < lines.size(); ++i) lines[fit - 1].text += u" " + lines[i].text;
      lines.resize(fit);
    }
  }
  bool modified = false;
  for (auto &line : lines) {
    std::u16string before = line.text;
    // If several ellipsis flags are set, the path form wins over the end form, and that one over
    // the word form.
    if (format & DT_PATH_ELLIPSIS) PathEllipsis(l, line.text, max_width);
    else if (format & DT_END_ELLIPSIS) EndEllipsis(l, line.text, max_width, false);
    else if (format & DT_WORD_ELLIPSIS) EndEllipsis(l, line.text, max_width, true);
    if (line.text != before) {
      modified = true;
      // Drops the underline if its index falls on the dots at the end: in "open..." these are 4 to
      // 6.
      if (line.underline >= int(line.text.size()) - 3) line.underline = -1;
    }
    line.width = l.Width(line.text);
  }
  if ((format & DT_MODIFYSTRING) && modified && lines.size() == 1 && !(format & DT_CALCRECT)) {
    // The caller's buffer has room for four more characters, as Windows requires.
    size_t n = std::min<size_t>(lines[0].text.size(), size_t(count) + 4);
    std::memcpy(text, lines[0].text.data(), n * sizeof(WCHAR));
    // The terminator is written only if it still fits within those count + 4 characters.
    if (n < size_t(count) + 4) text[n] = 0;
  }
  int total = int(lines.size()) * line_height;
  if (params) params->uiLengthDrawn = UINT(count);
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (auto &line : lines) widest = std::max(widest, line.width);
    // Left and top stay put and the margins are added back: left 10, margins 2 and 3 and a widest
    // line of 80 give a right edge of 95. Nothing is drawn.
    rect->right = rect->left + left_margin + widest + right_margin;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = box.top;
  // Vertical placement applies to DT_SINGLELINE only, and DT_BOTTOM wins if both flags are set. A
  // line of 16 in a box of 40 starts 12 below the top.
  if (single && (format & DT_VCENTER)) y = box.top + (box.bottom - box.top - line_height) / 2;
  if (single && (format & DT_BOTTOM)) y = box.bottom - line_height;
  UINT saved_align = dc.s.align;
  // The positions computed here are top-left corners, so the DC's own alignment is set aside while
  // drawing and put back afterwards.
  dc.s.align = TA_LEFT | TA_TOP;
  for (auto &line : lines) {
    int x = box.left;
    if (format & DT_CENTER) x = box.left + (max_width - line.width) / 2;
    else if (format & DT_RIGHT) x = box.right - line.width;
    DrawLine(l, line, x, y, *rect);
    y += line_height;
  }
  dc.s.align = saved_align;
  // Measures from the rectangle's top to the bottom of the text, so the centred example gives 12 +
  // 16 = 28 and not 16.
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return y - rect->top;
  return total;
}

}  // namespace

int DrawTextExW(HDC h, LPWSTR text, int count, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params) {
  auto dc = LookupDc(h);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // cbSize must match exactly, because the fields of `params` are read and written by the layout.
  if (!text || !rect || (params && params->cbSize != sizeof(DRAWTEXTPARAMS))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Guard(0, [&] {
    DrawScope scope(*dc);
    return DrawTextImpl(*dc, text, count, rect, format, params);
  });
}

int DrawTextW(HDC h, LPCWSTR text, int count, LPRECT rect, UINT format) {
  // Only DT_MODIFYSTRING writes to the text, and callers that pass it hand in a writable buffer.
  return DrawTextExW(h, const_cast<LPWSTR>(text), count, rect, format, nullptr);
}
