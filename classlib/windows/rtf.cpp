// Formatted text, its RTF writer and the special-character transform.
#include "windows/rtf.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Holds a text with its formatting and turns it into RTF. CTextFormatter keeps the characters, a
// font table, a colour table and runs sorted by position that name table entries by index; the
// range setters split and merge these runs. Emit walks text and runs together and drives an
// emitter: Begin, then formats, text and breaks, then End. CRTFEmitter copies the tables in Begin
// and afterwards writes a control word only when its remembered state changes. CRTFTransform can
// stand between the two, acting as emitter to the one and as formatter to the other, to draw
// special characters as visible glyphs.
size_t FaceLength(const LOGFONTW &font) {
  size_t n = 0;
  while (n < LF_FACESIZE && font.lfFaceName[n]) ++n;
  return n;
}

// Bounded by the array size, so a name that fills the whole array without a terminator is not read
// past its end.
std::u16string_view Face(const LOGFONTW &font) { return std::u16string_view(font.lfFaceName, FaceLength(font)); }

template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool SameUnderline(const RTFFONT &a, const RTFFONT &b) {
  return a.font.lfUnderline == b.font.lfUnderline && a.underlineKind == b.underlineKind &&
         a.underlineColor == b.underlineColor;
}

}  // namespace

// Decides which fonts share a table entry: 0 means the same one. Only the fields below count;
// records that differ just in character set, pitch or base are treated as equal.
int LOGFONTX::Compare(const LOGFONTX &other) const {
  if (int c = Order(font.lfHeight, other.font.lfHeight)) return c;
  if (int c = Face(font).compare(Face(other.font))) return c;
  if (int c = Order(font.lfWeight, other.font.lfWeight)) return c;
  if (int c = Order(font.lfItalic, other.font.lfItalic)) return c;
  if (int c = Order(font.lfUnderline, other.font.lfUnderline)) return c;
  if (int c = Order(underlineKind, other.underlineKind)) return c;
  return Order(underlineColor, other.underlineColor);
}

// ---- CTextFormatter ----

CTextFormatter::CTextFormatter() {
  // The first colour added gets index 0; the plain SetUnderline later reads it back with
  // ColorAt(0) as its underline colour.
  colors.Add(GetSysColor(COLOR_WINDOWTEXT));
  defaultRun.highlight = AddColor(GetSysColor(COLOR_WINDOW));
  LOGFONTX first{};
  GetObjectW(GetStockObject(ANSI_VAR_FONT), sizeof first.font, &first.font);
  // Entry 0 is its own base, the same pattern AddFont follows for later entries.
  first.base = 0;
  fonts.Add(first);
}

UINT CTextFormatter::SetText(const WCHAR *characters, int given) {
  UINT count = 0;
  // A negative count means the text ends at its zero. A null pointer gives an empty text whatever
  // the count says; the runs are not touched in either case.
  if (characters) {
    if (given >= 0)
      count = UINT(given);
    else
      while (characters[count]) ++count;
  }
  text.SetSize(count + 1);
  if (count) std::memcpy(text.Items(), characters, count * sizeof(WCHAR));
  text[count] = 0;
  length = count;
  return count;
}

void CTextFormatter::SetDefaultFont(const LOGFONTW &font) {
  if (defaultRun.font >= fonts.Count()) {
    defaultRun.font = AddFontBase(font, 0, 0);
    return;
  }
  // Starting from the existing entry keeps its underline kind and colour, which a LOGFONTW does
  // not carry. UpdateFont then passes the change on to the fonts derived from it.
  RTFFONT changed = fonts[defaultRun.font];
  changed.font = font;
  UpdateFont(defaultRun.font, changed);
}

UINT CTextFormatter::AddFontBase(const LOGFONTW &font, DWORD underlineKind, COLORREF underlineColor) {
  RTFFONT record{};
  record.font = font;
  record.underlineKind = underlineKind;
  record.underlineColor = underlineColor;
  return AddFont(record);
}

UINT CTextFormatter::AddColor(COLORREF color) {
  for (UINT i = 0; i < colors.Count(); ++i)
    if (colors[i] == color) return i;
  colors.Add(color);
  return colors.Count() - 1;
}

UINT CTextFormatter::AddFontRecord(const LOGFONTX &record) {
  for (UINT i = 0; i < fonts.Count(); ++i)
    if (fonts[i].Compare(record) == 0) return i;
  fonts.Add(record);
  return fonts.Count() - 1;
}

UINT CTextFormatter::AddFont(const RTFFONT &font) {
  LOGFONTX record{};
  static_cast<RTFFONT &>(record) = font;
  // This is the index the record gets if it is appended, so a new font is its own base: with 3
  // fonts in the table it becomes entry 3 with base 3. If an equal entry exists, that one is
  // returned and this base is dropped.
  record.base = fonts.Count();
  UINT index = AddFontRecord(record);
  return index;
}

LOGFONTX CTextFormatter::GetFontRecord(UINT index) const {
  LOGFONTX record{};
  if (index < fonts.Count()) record = fonts[index];
  return record;
}

// Changes a base font in place, so runs that use its index need no update. Fonts derived from it
// follow attribute by attribute, but only where they still had the old value. Example: the base
// goes from height -12, weight 400 to height -16, weight 400; a derived font with height -12 and
// weight 700 gets height -16 and stays at 700.
void CTextFormatter::UpdateFont(UINT index, const RTFFONT &font) {
  if (index >= fonts.Count()) return;
  const LOGFONTX old = fonts[index];
  for (UINT i = 0; i < fonts.Count(); ++i) {
    if (i == index || fonts[i].base != index) continue;
    LOGFONTW &f = fonts[i].font;
    if (f.lfHeight == old.font.lfHeight) f.lfHeight = font.font.lfHeight;
    if (Face(f) == Face(old.font)) std::memcpy(f.lfFaceName, font.font.lfFaceName, sizeof f.lfFaceName);
    if (f.lfWeight == old.font.lfWeight) f.lfWeight = font.font.lfWeight;
    if (f.lfItalic == old.font.lfItalic) f.lfItalic = font.font.lfItalic;
    if (f.lfUnderline == old.font.lfUnderline) f.lfUnderline = font.font.lfUnderline;
    if (fonts[i].underlineKind == old.underlineKind) fonts[i].underlineKind = font.underlineKind;
    if (fonts[i].underlineColor == old.underlineColor) fonts[i].underlineColor = font.underlineColor;
  }
  DWORD base = fonts[index].base;
  static_cast<RTFFONT &>(fonts[index]) = font;
  fonts[index].base = base;
}

int CTextFormatter::GetFont(UINT index, RTFFONT *out) {
  if (!out) return 0;
  if (index >= fonts.Count()) {
    *out = RTFFONT{};
    return 0;
  }
  *out = fonts[index];
  return 1;
}

int CTextFormatter::GetColor(UINT index, COLORREF *out) {
  if (!out) return 0;
  *out = index < colors.Count() ? colors[index] : 0;
  return index < colors.Count() ? 1 : 0;
}

// The position is left out on purpose: 0 means that two runs look alike, wherever they begin.
int CompareRunFormat(const FORMAT_INDEX *a, const FORMAT_INDEX *b) {
  const DWORD x[5] = {a->font, a->color, a->highlight, a->align, a->script};
  const DWORD y[5] = {b->font, b->color, b->highlight, b->align, b->script};
  for (int i = 0; i < 5; ++i)
    if (x[i] != y[i]) return ClampedDifference(static_cast<int>(x[i]), static_cast<int>(y[i]));
  return 0;
}

// Compacts the runs in place and returns the new count. A run that repeats the format before it is
// dropped, and of two runs at one position the later wins. Example: 0 A, 5 B, 5 A, 9 C. The second
// run at 5 replaces B, now repeats A at 0 and goes too, which leaves 0 A, 9 C and a count of 2.
UINT NormalizeRuns(CTextFormatter *, UINT start, FORMAT_INDEX *runs, UINT count) {
  auto same = [](const FORMAT_INDEX &a, const FORMAT_INDEX &b) { return CompareRunFormat(&a, &b) == 0; };
  // Skips the part that is already in order; when nothing has to go, no run is copied.
  UINT k = start + 1;
  while (k < count && !same(runs[k], runs[k - 1]) && runs[k].position != runs[k - 1].position) ++k;
  if (k >= count) return count;
  UINT kept = k - 1;
  for (; k < count; ++k) {
    if (same(runs[k], runs[kept])) continue;
    if (runs[k].position == runs[kept].position) {
      runs[kept] = runs[k];
      // The replaced run may now repeat the one before it.
      if (kept > 0 && same(runs[kept], runs[kept - 1])) --kept;
      continue;
    }
    runs[++kept] = runs[k];
  }
  return kept + 1;
}

// Applies a change to the characters from up to but not including to; an empty or reversed range
// does nothing. Example: with no runs, a colour set on 3 to 7 leaves two runs, one at 3 with the
// new colour and one at 7 with the default format.
template <class F>
void CTextFormatter::ApplyRange(DWORD from, DWORD to, F change) {
  if (from >= to) return;
  UINT n = runs.Count();
  UINT d = 0;
  while (d < n && runs[d].position < from) ++d;
  UINT e = d;
  while (e < n && runs[e].position < to) ++e;
  FORMAT_INDEX start = d ? runs[d - 1] : defaultRun;
  start.position = from;
  // The format in force just before to must be copied before the loop below changes that run; it
  // restores the old look after the range.
  FORMAT_INDEX end = e ? runs[e - 1] : defaultRun;
  end.position = to;
  change(start);
  for (UINT k = d; k < e; ++k) change(runs[k]);
  runs.InsertAt(d, start);
  // The index is e + 1 because the insertion at d moved everything up by one. If a run already
  // stood at from or to, the inserted one comes before it and MergeRuns lets the existing run win.
  runs.InsertAt(e + 1, end);
  // Merging begins one run earlier, so that the start run can vanish into an equal predecessor.
  MergeRuns(d ? d - 1 : 0);
}

void CTextFormatter::MergeRuns(UINT from) {
  UINT n = runs.Count();
  if (from >= n) return;
  runs.SetSize(NormalizeRuns(this, from, runs.Items(), n));
}

void CTextFormatter::SetColor(COLORREF color, DWORD from, DWORD to) {
  UINT index = AddColor(color);
  ApplyRange(from, to, [index](FORMAT_INDEX &run) { run.color = index; });
}

void CTextFormatter::SetHighlight(COLORREF color, DWORD from, DWORD to) {
  UINT index = AddColor(color);
  ApplyRange(from, to, [index](FORMAT_INDEX &run) { run.highlight = index; });
}

void CTextFormatter::SetUnderline(DWORD kind, COLORREF color, DWORD from, DWORD to) {
  AddColor(color);
  ApplyRange(from, to, [&](FORMAT_INDEX &run) {
    LOGFONTX derived = GetFontRecord(run.font);
    derived.font.lfUnderline = 1;
    derived.underlineKind = kind;
    derived.underlineColor = color;
    run.font = AddFontRecord(derived);
  });
}

// Works on a copy, since other runs may share the table entry. The copy keeps its base, so the
// derived font still follows UpdateFont on that base.
template <class F>
void CTextFormatter::ChangeFont(DWORD from, DWORD to, F change) {
  ApplyRange(from, to, [&](FORMAT_INDEX &run) {
    LOGFONTX derived = GetFontRecord(run.font);  // zeros for an index that is not valid
    change(derived);
    run.font = AddFontRecord(derived);
  });
}

void CTextFormatter::SetUnderline(DWORD flag, DWORD from, DWORD to) {
  const COLORREF first = ColorAt(0);
  ChangeFont(from, to, [&](LOGFONTX &font) {
    // Only the low byte counts: a flag of 0x100 clears the underline.
    font.font.lfUnderline = BYTE(flag & 0xFF);
    font.underlineKind = 0;
    font.underlineColor = first;
  });
}

void CTextFormatter::SetItalic(DWORD flag, DWORD from, DWORD to) {
  ChangeFont(from, to, [&](LOGFONTX &font) { font.font.lfItalic = BYTE(flag & 0xFF); });
}

void CTextFormatter::SetStrikeOut(DWORD flag, DWORD from, DWORD to) {
  // Strike-out is no part of a font's identity: the run's own font is found again.
  ChangeFont(from, to, [&](LOGFONTX &font) { font.font.lfStrikeOut = BYTE(flag & 0xFF); });
}

void CTextFormatter::SetWeight(LONG weight, DWORD from, DWORD to) {
  ChangeFont(from, to, [&](LOGFONTX &font) { font.font.lfWeight = weight; });
}

void CTextFormatter::SetFaceName(const WCHAR *name, DWORD from, DWORD to) {
  WCHAR face[LF_FACESIZE] = {};
  // Stops one place short of the array, which was zeroed, so the name is cut to fit and stays
  // terminated. A null name gives an empty face.
  for (int i = 0; name && name[i] && i < LF_FACESIZE - 1; ++i) face[i] = name[i];
  ChangeFont(from, to, [&](LOGFONTX &font) { std::memcpy(font.font.lfFaceName, face, sizeof face); });
}

void CTextFormatter::SetHeight(LONG height, DWORD from, DWORD to) {
  ChangeFont(from, to, [&](LOGFONTX &font) { font.font.lfHeight = height; });
}

void CTextFormatter::SetVertAlign(DWORD value, DWORD from, DWORD to) {
  // Values from 0 to 2 match the three entries CRTFEmitter::SetScript can write; others leave the
  // runs unchanged.
  if (value > 2) return;
  ApplyRange(from, to, [value](FORMAT_INDEX &run) { run.script = value; });
}

void CTextFormatter::SetAlign(DWORD value, DWORD from, DWORD to) {
  if (value > 3) return;
  ApplyRange(from, to, [value](FORMAT_INDEX &run) { run.align = value; });
}

void CTextFormatter::Emit(vTextFormatEmitter *emitter) {
  if (!emitter) return;
  emitter->Begin(this);
  UINT next = 0;
  FORMAT_INDEX current = defaultRun;
  // A run at position 0 replaces the default format before anything is sent, so the emitter gets
  // one complete starting format.
  if (runs.Count() && runs[0].position == 0) current = runs[next++];
  auto fontOf = [this](UINT index) {
    LOGFONTX record = GetFontRecord(index);
    return static_cast<RTFFONT>(record);
  };
  RTFFONT font = fontOf(current.font);
  emitter->SetColor(ColorAt(current.color));
  emitter->SetHighlight(ColorAt(current.highlight));
  emitter->SetFont(&font);
  emitter->SetAlign(static_cast<int>(current.align));
  emitter->SetScript(static_cast<int>(current.script));
  const WCHAR *chars = text.Items();
  UINT pending = 0;
  // Characters are collected and sent in one call; pending is the first one not sent yet.
  auto flush = [&](UINT upTo) {
    if (upTo > pending) emitter->Text(chars + pending, static_cast<int>(upTo - pending));
    pending = upTo;
  };
  for (UINT i = 0; i < length; ++i) {
    while (next < runs.Count() && runs[next].position <= i) {
      const FORMAT_INDEX &run = runs[next++];
      // Must come before the format calls: the characters up to here still belong to the old
      // format.
      flush(i);
      if (run.color != current.color) emitter->SetColor(ColorAt(run.color));
      if (run.highlight != current.highlight) emitter->SetHighlight(ColorAt(run.highlight));
      if (run.font != current.font) {
        font = fontOf(run.font);
        emitter->SetFont(&font);
      }
      if (run.align != current.align) emitter->SetAlign(static_cast<int>(run.align));
      if (run.script != current.script) emitter->SetScript(static_cast<int>(run.script));
      current = run;
    }
    WCHAR c = chars[i];
    // These characters reach the emitter as breaks and not as text: "a", tab, "b" gives Text("a"),
    // Break(0), Text("b").
    if (c == 9 || c == 10 || c == 13) {
      flush(i);
      emitter->Break(c == 9 ? 0 : (c == 10 ? 1 : 2));
      pending = i + 1;
    }
  }
  flush(length);
  emitter->End(this);
}

// ---- CRTFEmitter ----

void CRTFEmitter::Room(int n) {
  // Keeps 32 bytes beyond the n wanted, which leaves room for the terminator of End0. Example: at
  // position 100 with n = 10, an array under 142 bytes grows to 466; doubling the position keeps
  // such growth rare.
  if (static_cast<int>(out->Count()) - position < n + 32)
    out->SetSize(static_cast<UINT>(2 * position + 256 + n));
}

// Does not advance the position, so the next write overwrites the zero and the buffer is a
// terminated string after each write.
void CRTFEmitter::End0() { (*out)[static_cast<UINT>(position)] = 0; }

void CRTFEmitter::WriteBytes(const char *bytes, int n) {
  Room(n);
  std::memcpy(out->Items() + position, bytes, static_cast<size_t>(n));
  position += n;
  End0();
}

void CRTFEmitter::WriteText(const char *text) { WriteBytes(text, static_cast<int>(std::strlen(text))); }

void CRTFEmitter::WriteControl(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(scratch, sizeof scratch, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length it wanted, which can exceed the buffer; only what was really
  // stored is copied.
  WriteBytes(scratch, std::min<int>(n, static_cast<int>(sizeof scratch) - 1));
  // Marks that the output ends in a control word, so that Text puts a delimiter before its first
  // character.
  kind = 0;
}

void CRTFEmitter::WriteChar(WCHAR c, bool face) {
  char bytes[16];
  int n = 0;
  if (c == '\\' || c == '{' || c == '}') {
    bytes[0] = '\\';
    bytes[1] = static_cast<char>(c);
    n = 2;
  } else if (c >= 0x100) {
    n = std::snprintf(bytes, sizeof bytes, "\\u%u?", static_cast<unsigned>(c));
  } else if (c >= 0x80 || c < 0x20 || (face && c == ';')) {
    // Control characters too: a zero byte would end the NUL-ended RTF inside the text.
    n = std::snprintf(bytes, sizeof bytes, "\\'%02x", static_cast<unsigned>(c));
  } else {
    bytes[0] = static_cast<char>(c);
    n = 1;
  }
  WriteBytes(bytes, n);
}

// RTF sizes are half points. Zero and negative heights are pixels, and pixelsPerInch is negative
// so that the result comes out positive: with 72 points and 96 pixels per inch, -16 gives 12
// points and so 24. Positive heights are taken as points and just doubled.
int CRTFEmitter::FontSize(const RTFFONT &f) const {
  if (f.font.lfHeight <= 0) return MulDiv(f.font.lfHeight, pointsPerInch, pixelsPerInch) * 2;
  return f.font.lfHeight * 2;
}

int CRTFEmitter::ColorIndex(COLORREF c) const {
  for (UINT i = 0; i < colorCount; ++i)
    if (colors[i] == c) return static_cast<int>(i);
  return static_cast<int>(colorCount);
}

int CRTFEmitter::Begin(vTextFormatter *formatter) {
  position = 0;
  kind = 1;
  fonts.RemoveAll();
  colors.RemoveAll();
  fontCount = colorCount = 0;
  font = size = color = highlight = italic = bold = -1;
  align = script = 0;
  underline = RTFFONT{};
  int dpi = 72;
  if (HDC screen = GetDC(nullptr)) {
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  // Negative to cancel the sign of pixel heights in FontSize.
  pixelsPerInch = -(dpi > 0 ? dpi : 72);
  // Later lookups search these copies, so a font or colour added to the formatter after Begin is
  // not found.
  if (formatter) {
    UINT n = formatter->GetFontCount();
    fonts.SetSize(n);
    for (UINT i = 0; i < n; ++i)
      if (!formatter->GetFont(i, &fonts[i])) fonts[i] = RTFFONT{};
    fontCount = n;
    n = formatter->GetColorCount();
    colors.SetSize(n);
    for (UINT i = 0; i < n; ++i)
      if (!formatter->GetColor(i, &colors[i])) colors[i] = 0;
    colorCount = n;
  }
  // The array needs room before End0 can write its zero.
  Room(0);
  End0();
  WriteText("{\\rtf1\\ansi \r\n");
  WriteText("{\\fonttbl\r\n");
  for (UINT i = 0; i < fontCount; ++i) {
    static const char *const kFamilies[8] = {"fnil",   "froman", "fswiss", "fmodern",
                                             "fscript", "fdecor", "fswiss", "fswiss"};
    // Entries are numbered from 1 while the table counts from 0, which is why SetFont writes index
    // + 1. The family bits give an index from 0 to 7: 0x20 selects entry 2, fswiss.
    const LOGFONTW &f = fonts[i].font;
    int n = std::snprintf(scratch, sizeof scratch, "{\\f%u \\%s\\fcharset%u ", i + 1,
                          kFamilies[(f.lfPitchAndFamily & 0x70) >> 4], static_cast<unsigned>(f.lfCharSet));
    WriteBytes(scratch, n);
    // The face gets the text's escaping, so that no name can end the table.
    size_t length = FaceLength(f);
    for (size_t k = 0; k < length; ++k) WriteChar(f.lfFaceName[k], true);
    WriteText(";}");
  }
  WriteText("}\r\n");
  WriteText("{\\colortbl ");
  for (UINT i = 0; i < colorCount; ++i) {
    int n = std::snprintf(scratch, sizeof scratch, "\\red%u\\green%u\\blue%u;", GetRValue(colors[i]),
                          GetGValue(colors[i]), GetBValue(colors[i]));
    WriteBytes(scratch, n);
  }
  WriteText("}\r\n");
  kind = 1;
  RTFFONT first = fontCount ? fonts[0] : RTFFONT{};
  underline = first;
  // The members record what is written here, font 0 with its size and colour 0, so the setters
  // leave out a control word that would only repeat it.
  font = 0;
  WriteControl("\\f%i", 1);
  size = FontSize(first);
  WriteControl("\\fs%i", size);
  color = 0;
  WriteControl("\\cf%i", 0);
  highlight = italic = bold = 0;
  align = script = 0;
  return position;
}

int CRTFEmitter::End(vTextFormatter *) {
  // Closes the group that Begin opened; the returned length does not count the terminator.
  WriteText("}");
  kind = 1;
  return position;
}

void CRTFEmitter::Text(const WCHAR *characters, int count) {
  if (!characters || count <= 0) return;
  // Without the space, the text "old" after \b would read as the control word \bold. A reader
  // takes this one space as the delimiter and does not show it.
  if (kind == 0 && position > 0) {
    char last = (*out)[static_cast<UINT>(position - 1)];
    if (last != '\t' && last != '\n' && last != '\r' && last != ' ' && last != '{' && last != '}') WriteText(" ");
  }
  for (int i = 0; i < count; ++i) WriteChar(characters[i], false);
  kind = 1;
}

// Kind 2, the carriage return, writes nothing, so a CR LF pair gives a single \par.
void CRTFEmitter::Break(int breakKind) {
  if (breakKind == 0) {
    WriteText("\t");
    kind = 1;
  } else if (breakKind == 1) {
    WriteControl("\\par");
  }
}

void CRTFEmitter::SetColor(COLORREF c) {
  int index = ColorIndex(c);
  if (index == color) return;
  color = index;
  WriteControl("\\cf%i", index);
}

void CRTFEmitter::SetHighlight(COLORREF c) {
  int index = ColorIndex(c);
  if (index == highlight) return;
  highlight = index;
  WriteControl("\\highlight%i", index);
}

void CRTFEmitter::SetFont(const RTFFONT *f) {
  if (!f) return;
  int index = static_cast<int>(fontCount);
  // Only the face selects a table entry, and the first match wins; size, underline, italic and
  // bold follow as control words of their own. A second Arial entry that is bold therefore uses
  // the number of the first and adds \b.
  for (UINT i = 0; i < fontCount; ++i) {
    if (Face(fonts[i].font) == Face(f->font)) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index != font) {
    font = index;
    WriteControl("\\f%i", index + 1);
  }
  int fontSize = FontSize(*f);
  if (fontSize != size) {
    size = fontSize;
    WriteControl("\\fs%i", fontSize);
  }
  if (!SameUnderline(*f, underline)) {
    underline.font.lfUnderline = f->font.lfUnderline;
    underline.underlineKind = f->underlineKind;
    underline.underlineColor = f->underlineColor;
    if (!f->font.lfUnderline) {
      WriteControl("\\ulnone");
    } else if (f->underlineKind == 1) {
      WriteControl("\\ulwave");
      WriteControl("\\ulc%i", ColorIndex(f->underlineColor));
    } else {
      WriteControl("\\ul");
    }
  }
  int isItalic = f->font.lfItalic ? 1 : 0;
  if (isItalic != italic) {
    italic = isItalic;
    WriteControl(isItalic ? "\\i" : "\\i0");
  }
  // RTF knows bold only as on or off: weights 0 and 400 are off, others such as 700 are on.
  int isBold = f->font.lfWeight != 0 && f->font.lfWeight != FW_NORMAL ? 1 : 0;
  if (isBold != bold) {
    bold = isBold;
    WriteControl(isBold ? "\\b" : "\\b0");
  }
}

void CRTFEmitter::SetAlign(int value) {
  if (value == align) return;
  align = value;
  static const char *const kAlign[4] = {"\\ql", "\\qc", "\\qr", "\\qj"};
  if (value >= 0 && value < 4) WriteControl(kAlign[value]);
}

void CRTFEmitter::SetScript(int value) {
  if (value == script) return;
  script = value;
  static const char *const kScript[3] = {"\\nosupersub", "\\super", "\\sub"};
  if (value >= 0 && value < 3) WriteControl(kScript[value]);
}

// ---- CRTFTransform ----

CRTFTransform::CRTFTransform(vTextFormatEmitter *downstream, bool showSpecials)
    : emitter(downstream), show(showSpecials) {}

int CRTFTransform::Begin(vTextFormatter *upstream) {
  formatter = upstream;
  // The counts are fixed for the whole run, because the added font and colour sit right behind the
  // upstream ones: with 3 upstream fonts the symbol font is index 3.
  upstreamFonts = formatter ? formatter->GetFontCount() : 0;
  upstreamColors = formatter ? formatter->GetColorCount() : 0;
  symbol = RTFFONT{};
  // Starting from font 0 gives the glyphs its height and weight; face, character set and pitch are
  // then replaced.
  if (formatter) formatter->GetFont(0, &symbol);
  std::memset(symbol.font.lfFaceName, 0, sizeof symbol.font.lfFaceName);
  std::memcpy(symbol.font.lfFaceName, u"Symbol", sizeof(u"Symbol"));
  symbol.font.lfCharSet = SYMBOL_CHARSET;
  symbol.font.lfPitchAndFamily = 0;
  // Passes itself as the formatter, so the next emitter's tables include the symbol font and the
  // grey.
  return emitter ? emitter->Begin(this) : 0;
}

int CRTFTransform::End(vTextFormatter *) {
  int n = emitter ? emitter->End(this) : 0;
  // Cleared only after the call above, during which the next emitter may still query the tables.
  formatter = nullptr;
  return n;
}

UINT CRTFTransform::GetFontCount() { return (formatter ? upstreamFonts : 0) + (show ? 1 : 0); }

int CRTFTransform::GetFont(UINT index, RTFFONT *out) {
  if (!out) return 0;
  if (formatter && index < upstreamFonts) return formatter->GetFont(index, out);
  if (show && index == (formatter ? upstreamFonts : 0)) {
    *out = symbol;
    return 1;
  }
  *out = RTFFONT{};
  return 0;
}

UINT CRTFTransform::GetColorCount() { return (formatter ? upstreamColors : 0) + (show ? 1 : 0); }

int CRTFTransform::GetColor(UINT index, COLORREF *out) {
  if (!out) return 0;
  if (formatter && index < upstreamColors) return formatter->GetColor(index, out);
  if (show && index == (formatter ? upstreamColors : 0)) {
    *out = grey;
    return 1;
  }
  *out = 0;
  return 0;
}

void CRTFTransform::SetColor(COLORREF c) {
  // Remembered so that EmitSymbols can return to this colour after its grey glyphs; SetFont does
  // the same with the font.
  lastColor = c;
  if (emitter) emitter->SetColor(c);
}

void CRTFTransform::SetHighlight(COLORREF c) {
  lastHighlight = c;
  if (emitter) emitter->SetHighlight(c);
}

void CRTFTransform::SetFont(const RTFFONT *f) {
  if (f) lastFont = *f;
  if (emitter) emitter->SetFont(f);
}

void CRTFTransform::SetAlign(int value) {
  lastAlign = value;
  if (emitter) emitter->SetAlign(value);
}

void CRTFTransform::SetScript(int value) {
  lastScript = value;
  if (emitter) emitter->SetScript(value);
}

// Returns the code of the glyph to show in the symbol font, or 0 for a character that has none.
// Line feed and carriage return are tested before the general control range, which would otherwise
// give them a glyph.
WCHAR CRTFTransform::MapSpecialChar(WCHAR c) {
  if (c == 9) return 0xAE;
  if (c == 10 || c == 13) return 0;
  if (c < 32) return 0xD7;
  if (c == 32) return 0xB7;
  if (c == 160) return 0xAB;
  return 0;
}

void CRTFTransform::EmitSymbols(const WCHAR *glyphs, int n) {
  if (!emitter || n <= 0) return;
  emitter->SetColor(grey);
  emitter->SetFont(&symbol);
  emitter->Text(glyphs, n);
  // Puts back the upstream format; the formatter sends only changes and would not repeat it for
  // the text that follows.
  emitter->SetFont(&lastFont);
  emitter->SetColor(lastColor);
}

// Sends the leading special characters in groups of up to 64 and returns how many it used.
// Example: 70 spaces go out as 64 and 6 glyphs, and the result is 70. It is 0 when the first
// character has no glyph.
int CRTFTransform::EmitSpecials(const WCHAR *characters, int count) {
  WCHAR glyphs[64];
  int consumed = 0;
  while (consumed < count) {
    int n = 0;
    while (consumed < count && n < static_cast<int>(std::size(glyphs))) {
      WCHAR glyph = MapSpecialChar(characters[consumed]);
      if (!glyph) break;
      glyphs[n++] = glyph;
      ++consumed;
    }
    if (!n) break;
    EmitSymbols(glyphs, n);
    // A group that is not full ended at an ordinary character or at the end of the text; only a
    // full one can have more behind it.
    if (n < static_cast<int>(std::size(glyphs))) break;
  }
  return consumed;
}

void CRTFTransform::Text(const WCHAR *characters, int count) {
  if (!emitter || !characters || count <= 0) return;
  if (!show) {
    emitter->Text(characters, count);
    return;
  }
  int start = 0;
  for (int i = 0; i < count;) {
    if (IsOrdinary(characters[i])) {
      ++i;
      continue;
    }
    if (i > start) emitter->Text(characters + start, i - start);
    int used = EmitSpecials(characters + i, count - i);
    // A character that is neither ordinary nor has a glyph is stepped over and not sent, so the
    // loop moves on in every case.
    i += used > 0 ? used : 1;
    start = i;
  }
  if (count > start) emitter->Text(characters + start, count - start);
}

void CRTFTransform::Break(int kind) {
  // A shown tab is replaced by its glyph and not passed on as a break; the other kinds go through
  // unchanged.
  if (show && kind == 0) {
    const WCHAR glyph = MapSpecialChar(9);
    EmitSymbols(&glyph, 1);
    return;
  }
  if (emitter) emitter->Break(kind);
}
