// Mini markup: parsing, styles and fonts, line layout, text places and drawing.
#include "windows/miniml.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

enum : DWORD {
  CC_END = 0x001,
  CC_LOWER = 0x002,
  CC_UPPER = 0x004,
  CC_SPACE = 0x008,
  CC_UNDERSCORE = 0x010,
  CC_DIGIT = 0x020,
  CC_GT = 0x040,
  CC_EQUALS = 0x080,
  CC_QUOTE = 0x100,
  CC_AMP = 0x200,
  CC_COLON = 0x400,
  CC_LETTER = CC_LOWER | CC_UPPER,
};

constexpr WCHAR kBaseFace[] = u"Arial";
constexpr WCHAR kBaseName[] = u"";

// Element flags of the tag table.
enum : DWORD { TAG_BREAK = 1, TAG_PLACE = 2, TAG_EMPTY = 4 };

DWORD TagFlags(const WCHAR *name) {
  std::u16string_view n(name);
  if (n == u"br") return TAG_BREAK | TAG_EMPTY;
  if (n == u"p") return TAG_BREAK;
  if (n == u"textplace") return TAG_PLACE | TAG_EMPTY;
  return 0;
}

WCHAR FoldAscii(WCHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c + 32) : c; }

// The value (after white space) begins with the word, without regard to ASCII case.
bool BeginsWithNoCase(const WCHAR *p, const WCHAR *end, const char *word) {
  for (; *word; ++word, ++p)
    if (p >= end || FoldAscii(*p) != static_cast<WCHAR>(*word)) return false;
  return true;
}

bool IsWhite(WCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const WCHAR *SkipWhite(const WCHAR *p, const WCHAR *end) {
  while (p < end && IsWhite(*p)) ++p;
  return p;
}

// wcstol over a bounded range: white space, a sign, digits of the base (base 16 also
// takes "0x"); saturates at the 32-bit limits.
LONG ReadLong(const WCHAR *p, const WCHAR *end, int base) {
  // Reading stops at the first character that is no digit of the base, so "10pt" gives 10; without
  // a digit the result is 0.
  p = SkipWhite(p, end);
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (base == 16 && end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  long long value = 0;
  for (; p < end; ++p) {
    int digit = -1;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    else if (base == 16 && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    else if (base == 16 && *p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    if (digit < 0) break;
    value = value * base + digit;
    // Holding the value at 2147483648 after each digit keeps long digit strings from overflowing,
    // yet leaves one more than INT_MAX so that "-2147483648" still comes out exactly.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<LONG>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// A character reference at p ("&gt;", "&lt;", "&amp;", "&nbsp;"): its character and
// length, or 0.
int ReadReference(const WCHAR *p, WCHAR *out) {
  static const struct {
    const char16_t *name;
    int length;
    WCHAR c;
  } kReferences[] = {{u"&gt;", 4, '>'}, {u"&lt;", 4, '<'}, {u"&amp;", 5, '&'}, {u"&nbsp;", 6, ' '}};
  for (const auto &r : kReferences) {
    int i = 0;
    while (i < r.length && p[i] == r.name[i]) ++i;  // the text's closing zero stops a mismatch
    if (i == r.length) {
      *out = r.c;
      return r.length;
    }
  }
  return 0;
}

// ---- declarations of a style attribute ----

typedef const WCHAR *(*PFN_STYLEREADER)(MMLSTYLE &style, const WCHAR *value, const WCHAR *end, tStrPool<WCHAR> &pool);

const WCHAR *ValueEnd(const WCHAR *p, const WCHAR *end) {
  while (p < end && *p != ';') ++p;
  return p;
}

const WCHAR *ReadColor(MMLSTYLE &style, const WCHAR *p, const WCHAR *end, tStrPool<WCHAR> &) {
  const WCHAR *stop = ValueEnd(p, end);
  for (; p < stop; ++p) {
    if (*p != '#') continue;
    DWORD n = static_cast<DWORD>(ReadLong(p + 1, stop, 16));
    // For "#FF8000" the shifts give red 255, green 128 and blue 0; RGB puts red in the lowest
    // byte, so n itself is no COLORREF. A value without '#' leaves the inherited colour.
    style.color = RGB((n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
  }
  return stop;
}

const WCHAR *ReadFamily(MMLSTYLE &style, const WCHAR *p, const WCHAR *end, tStrPool<WCHAR> &pool) {
  p = SkipWhite(p, end);
  const WCHAR *stop = ValueEnd(p, end);
  const WCHAR *last = stop;
  while (last > p && IsWhite(last[-1])) --last;
  // The name goes into the pool because the value lies in the text copy, which the next parse
  // replaces, while registered styles stay in the context.
  style.face = pool.AddN(p, static_cast<int>(last - p));
  return stop;
}

const WCHAR *ReadSize(MMLSTYLE &style, const WCHAR *p, const WCHAR *end, tStrPool<WCHAR> &) {
  const WCHAR *stop = ValueEnd(p, end);
  // The unit isn't looked at: "10pt" and "10px" both give 10, which MakeLogFont takes as points.
  style.size = ReadLong(p, stop, 10);
  return stop;
}

const WCHAR *ReadFontStyle(MMLSTYLE &style, const WCHAR *p, const WCHAR *end, tStrPool<WCHAR> &) {
  const WCHAR *stop = ValueEnd(p, end);
  style.flags &= ~static_cast<DWORD>(MMLS_ITALIC);
  if (BeginsWithNoCase(SkipWhite(p, stop), stop, "italic")) style.flags |= MMLS_ITALIC;
  return stop;
}

const WCHAR *ReadWeight(MMLSTYLE &style, const WCHAR *p, const WCHAR *end, tStrPool<WCHAR> &) {
  const WCHAR *stop = ValueEnd(p, end);
  style.flags &= ~static_cast<DWORD>(MMLS_BOLD);
  if (BeginsWithNoCase(SkipWhite(p, stop), stop, "bold")) style.flags |= MMLS_BOLD;
  return stop;
}

const WCHAR *ReadDecoration(MMLSTYLE &style, const WCHAR *p, const WCHAR *end, tStrPool<WCHAR> &) {
  const WCHAR *stop = ValueEnd(p, end);
  p = SkipWhite(p, stop);
  // Unlike italic and bold, decorations add up: "underline" inside an element with "line-through"
  // gives both, and "none" takes them all away.
  if (BeginsWithNoCase(p, stop, "none")) style.flags &= ~static_cast<DWORD>(MMLS_UNDERLINE | MMLS_LINETHROUGH | MMLS_OVERLINE);
  else if (BeginsWithNoCase(p, stop, "underline")) style.flags |= MMLS_UNDERLINE;
  else if (BeginsWithNoCase(p, stop, "line-through")) style.flags |= MMLS_LINETHROUGH;
  else if (BeginsWithNoCase(p, stop, "overline")) style.flags |= MMLS_OVERLINE;
  return stop;
}

// Sorted by name (code units) for the binary search.
const struct {
  const char16_t *name;
  PFN_STYLEREADER reader;
} kProperties[] = {
    {u"color", ReadColor},        {u"font-family", ReadFamily},         {u"font-size", ReadSize},
    {u"font-style", ReadFontStyle}, {u"font-weight", ReadWeight}, {u"text-decoration", ReadDecoration},
};

PFN_STYLEREADER FindProperty(std::u16string_view name) {
  size_t low = 0, high = std::size(kProperties);
  while (low < high) {
    size_t mid = (low + high) / 2;
    int c = name.compare(kProperties[mid].name);
    if (c == 0) return kProperties[mid].reader;
    if (c < 0) high = mid;
    else low = mid + 1;
  }
  return nullptr;
}

int CompareFlag(DWORD a, DWORD b, DWORD bit) { return ((a & bit) ? 1 : 0) - ((b & bit) ? 1 : 0); }

class ScreenDC {
 public:
  ScreenDC() : dc(GetDC(nullptr)) {}
  ~ScreenDC() {
    if (dc) ReleaseDC(nullptr, dc);
  }
  HDC dc;
};

}  // namespace

// ---- styles ----

void MMLSTYLE::Init(const WCHAR *tag, const WCHAR *faceName, COLORREF textColor) {
  // Null becomes the shared empty text, since Compare and PopStyle build string views from these
  // pointers and a view can't be built from null.
  name = tag ? tag : g_emptyText;
  face = faceName ? faceName : g_emptyText;
  size = 10;
  color = textColor;
  flags = 0;
}

int MMLSTYLE::Compare(const MMLSTYLE &a, const MMLSTYLE &b) {
  if (int c = std::u16string_view(a.face).compare(b.face)) return c;
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (DWORD bit : {MMLS_ITALIC, MMLS_BOLD, MMLS_UNDERLINE, MMLS_LINETHROUGH, MMLS_OVERLINE})
    if (int c = CompareFlag(a.flags, b.flags, bit)) return c;
  if (a.color != b.color) return a.color < b.color ? -1 : 1;
  return 0;
}

HFONT MMLFONTCACHE::GetFont(const LOGFONTW &record) {
  UINT low = 0, high = records.Count();
  while (low < high) {
    UINT mid = (low + high) / 2;
    // The comparison covers every byte, unused ones included, so records have to be zeroed before
    // they are filled, as MakeLogFont does; stray bytes after the face name would create a second
    // font for the same look.
    int c = std::memcmp(&records[mid], &record, sizeof record);
    if (c == 0) return fonts[mid];
    if (c < 0) low = mid + 1;
    else high = mid;
  }
  HFONT font = CreateFontIndirectW(&record);
  records.InsertAt(low, record);
  fonts.InsertAt(low, font);
  return font;
}

// Handles given out by GetFont end here, so copies in resolved have to be dropped first, and none
// may still be selected into a device context, where DeleteObject would fail.
void MMLFONTCACHE::Clear() {
  for (UINT i = 0; i < fonts.Count(); ++i)
    if (fonts[i]) DeleteObject(fonts[i]);
  fonts.RemoveAll();
  records.RemoveAll();
}

CMiniMLContext::CMiniMLContext() : fontCache(new MMLFONTCACHE) {
  for (UINT c = 0; c < 256; ++c) {
    DWORD bits = 0;
    if (c == 0) bits |= CC_END;
    if (c >= 'a' && c <= 'z') bits |= CC_LOWER;
    if (c >= 'A' && c <= 'Z') bits |= CC_UPPER;
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') bits |= CC_SPACE;
    if (c == '_') bits |= CC_UNDERSCORE;
    if (c >= '0' && c <= '9') bits |= CC_DIGIT;
    if (c == '>') bits |= CC_GT;
    if (c == '=') bits |= CC_EQUALS;
    if (c == '"' || c == '\'') bits |= CC_QUOTE;
    if (c == '&') bits |= CC_AMP;
    if (c == ':') bits |= CC_COLON;
    classes[c] = bits;
  }
  base.Init(kBaseName, kBaseFace, RGB(0, 0, 0));
  stack.Add(base);
}

CMiniMLContext::~CMiniMLContext() {
  resolved.RemoveAll();
  delete fontCache;
}

void CMiniMLContext::ResetStack() {
  stack.RemoveAll();
  stack.Add(base);
}

// styles keeps the order of registration and index lists its numbers sorted by Compare, so the
// search goes through index. When nothing matches, position is where the new number has to be
// inserted.
bool CMiniMLContext::FindStyle(const MMLSTYLE &style, UINT *position) const {
  UINT low = 0, high = index.Count();
  while (low < high) {
    UINT mid = (low + high) / 2;
    int c = MMLSTYLE::Compare(styles[index[mid]], style);
    if (c == 0) {
      *position = mid;
      return true;
    }
    if (c < 0) low = mid + 1;
    else high = mid;
  }
  *position = low;
  return false;
}

UINT CMiniMLContext::AddStyle(const MMLSTYLE &style) {
  UINT at = 0;
  // Styles that look alike share one number, whichever tag opened them. A number stays valid for
  // the items that hold it, because styles is only appended to.
  if (FindStyle(style, &at)) return index[at];
  UINT number = styles.Count();
  MMLSTYLE kept = style;
  kept.name = pool.Add(style.name);  // the tag's name lives in a text copy that the next parse replaces
  styles.Add(kept);
  index.InsertAt(at, number);
  return number;
}

UINT CMiniMLContext::FindStyleIndex() {
  UINT at = 0;
  return FindStyle(Top(), &at) ? index[at] : 0;
}

UINT CMiniMLContext::PushStyle(const WCHAR *name, const WCHAR *declarations, int length) {
  // Starting from the top of the stack gives inheritance: inside a bold element of 12 points, one
  // that declares just "font-size: 8pt" is bold at 8 points.
  MMLSTYLE style = Top();
  style.name = name ? name : g_emptyText;
  const WCHAR *p = declarations ? declarations : g_emptyText;
  const WCHAR *end = p + (declarations && length > 0 ? length : 0);
  WCHAR property[40];
  while (p < end) {
    while (p < end && !(CharClass(*p) & CC_LETTER)) ++p;
    if (p >= end) break;
    int n = 0;
    bool colon = false;
    while (p < end && !colon) {
      // The name runs to white space or ':'; a word after white space continues it.
      while (p < end && !IsWhite(*p) && *p != ':') {
        // Characters past the buffer are dropped, and a count of 40 marks the name as too long, so
        // that FindProperty is never asked about a cut name.
        if (n < static_cast<int>(std::size(property))) property[n++] = *p;
        ++p;
      }
      p = SkipWhite(p, end);
      if (p < end && *p == ':') colon = true;
    }
    if (!colon) break;
    ++p;
    PFN_STYLEREADER reader =
        n < static_cast<int>(std::size(property)) ? FindProperty(std::u16string_view(property, static_cast<size_t>(n))) : nullptr;
    p = reader ? reader(style, p, end, pool) : ValueEnd(p, end);
    p = ValueEnd(p, end);
    if (p < end) ++p;  // the ';'
  }
  // The style is pushed even when its look is already registered, because the closing tag looks
  // for a stack entry by name.
  stack.Add(style);
  return AddStyle(style);
}

void CMiniMLContext::PopStyle(const WCHAR *name) {
  std::u16string_view n(name ? name : g_emptyText);
  // A single entry is taken out, wherever it lies: when b is closed while a later i is open, i
  // stays on top with the look it inherited. Elements without a style attribute push nothing, so
  // finding no entry is normal.
  for (UINT i = stack.Count(); i-- > 0;) {
    if (n == std::u16string_view(stack[i].name)) {
      stack.RemoveAt(i);
      return;
    }
  }
}

void CMiniMLContext::MakeLogFont(HDC dc, const MMLSTYLE &style, LOGFONTW *out) const {
  std::memset(out, 0, sizeof *out);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  // A negative height asks for character height without internal leading. 10 points at 96 dpi give
  // MulDiv(10, 96, 72) = 13, so -13; with a zoom of 1.5 that is -19.5, cut to -19.
  out->lfHeight = static_cast<LONG>(-MulDiv(style.size, dpi, 72) * zoom);
  // Not bold is the regular weight: a weight of 100 would pick thin faces where installed.
  out->lfWeight = (style.flags & MMLS_BOLD) ? FW_BOLD : FW_NORMAL;
  out->lfItalic = (style.flags & MMLS_ITALIC) ? 1 : 0;
  out->lfUnderline = (style.flags & MMLS_UNDERLINE) ? 1 : 0;
  out->lfStrikeOut = (style.flags & MMLS_LINETHROUGH) ? 1 : 0;
  out->lfCharSet = 0;
  out->lfOutPrecision = OUT_TT_PRECIS;
  out->lfClipPrecision = 2;  // stroke precision
  size_t n = StrLenW(style.face);
  // A name of 32 characters or more is left out rather than cut; a shorter one is closed by the
  // zeros of the memset.
  if (n < LF_FACESIZE) std::memcpy(out->lfFaceName, style.face, n * sizeof(WCHAR));
}

void CMiniMLContext::ResolveStyles(HDC dc) {
  // The resolved entries go first, as their handles die with the cache. Fonts are made for the
  // present zoom, so a SetZoom takes effect at the next call; styles that differ in colour alone
  // share a font.
  resolved.RemoveAll();
  fontCache->Clear();
  resolved.SetSize(styles.Count());
  for (UINT n = 0; n < styles.Count(); ++n) {
    LOGFONTW record;
    MakeLogFont(dc, styles[n], &record);
    resolved[n] = MMLRSTYLE{fontCache->GetFont(record), styles[n].color};
  }
}

void CMiniMLContext::SelectStyle(HDC dc, UINT style) {
  if (style >= resolved.Count()) return;
  if (resolved[style].font) SelectObject(dc, resolved[style].font);
  SetTextColor(dc, resolved[style].color);
}

void CMiniMLContext::MeasureRun(HDC dc, UINT style, const WCHAR *text, int length, SIZE *extent,
                                TEXTMETRICW *metrics) {
  // The old font is selected back at the end. Without a resolved font, the run is measured in the
  // font already selected.
  HGDIOBJ old = style < resolved.Count() && resolved[style].font ? SelectObject(dc, resolved[style].font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32W(dc, text ? text : g_emptyText, text ? length : 0, &size);
  if (extent) *extent = size;
  if (metrics) {
    std::memset(metrics, 0, sizeof *metrics);
    GetTextMetricsW(dc, metrics);
  }
  if (old) SelectObject(dc, old);
}

// ---- the layout ----

namespace {

// One pass over the text copy. Every part decodes inside its own stretch of the copy (a
// text run between tags, a quoted value), so what one part points at is never written by
// a later one.
class MarkupParser {
 public:
  MarkupParser(CMiniMLContext &context, WCHAR *text, tArr<MMLITEM> &items, tArr<MMLTEXTPLACE> &places)
      : context(context), t(text), items(items), places(places) {}

  void Run() {
    UINT r = 0;
    while (t[r]) {
      if (t[r] != '<') {
        r = TextRun(r);
        continue;
      }
      if (!Tag(r)) return;
    }
  }

 private:
  bool Is(WCHAR c, DWORD bits) const { return (context.CharClass(c) & bits) != 0; }

  UINT TextRun(UINT start) {
    // The run is packed in place: w never passes r, because white space and references shrink. An
    // "a", two spaces and "&amp;b" become "a &b". No zero is written after it, so items are read
    // by offset and length.
    UINT r = start, w = start;
    bool white = false;
    while (t[r] && t[r] != '<') {
      WCHAR c = t[r];
      if (IsWhite(c)) {
        if (!white) t[w++] = ' ';
        white = true;
        ++r;
      } else if (c == '&') {
        WCHAR decoded = 0;
        int n = ReadReference(t + r, &decoded);
        if (n) {
          // A reference keeps a run of white space open; a space from "&nbsp;" opens none.
          t[w++] = decoded;
          r += static_cast<UINT>(n);
        } else {
          t[w++] = '&';
          white = false;
          ++r;
        }
      } else {
        t[w++] = c;
        white = false;
        ++r;
      }
    }
    UINT length = w - start;
    if (length || pending) AddItem(start, length);
    return r;
  }

  void AddItem(UINT offset, UINT length) {
    // The breaks counted since the last item move to this one, so a break shows when something
    // follows it; those at the end of the text add no line.
    items.Add(MMLITEM{current, offset, length, 0, 0, pending});
    pending = 0;
  }

  // A quoted value from the opening quote at q: decoded in place, closed with a zero;
  // the index after the closing quote (or at the text's end).
  UINT QuotedValue(UINT q, UINT *valueStart, UINT *valueLength) {
    WCHAR quote = t[q];
    UINT r = q + 1, w = q + 1;
    *valueStart = w;
    // Only the quote mark that opened the value closes it, so the other kind and '>' can stand
    // inside.
    while (t[r] && t[r] != quote) {
      WCHAR decoded = 0;
      int n = t[r] == '&' ? ReadReference(t + r, &decoded) : 0;
      if (n) {
        t[w++] = decoded;
        r += static_cast<UINT>(n);
      } else {
        t[w++] = t[r++];
      }
    }
    *valueLength = w - *valueStart;
    // Read before the zero is written: w equals r when the value held no reference, and the zero
    // then falls on the quote.
    bool closed = t[r] == quote;
    t[w] = 0;  // at or before the closing quote, which has been read
    return closed ? r + 1 : r;
  }

  // The tag at r ('<'); false when the text ends before the tag's name does.
  bool Tag(UINT &r) {
    bool closing = t[r + 1] == '/';
    UINT nameStart = r + (closing ? 2 : 1), e = nameStart;
    while (t[e] && !IsWhite(t[e]) && t[e] != '>') ++e;
    if (!t[e]) return false;
    WCHAR after = t[e];
    t[e] = 0;
    const WCHAR *name = t + nameStart;
    DWORD flags = TagFlags(name);
    if (closing) {
      UINT p = e;
      bool ended = true;
      if (after != '>') {
        p = e + 1;
        while (t[p] && t[p] != '>') ++p;
        ended = t[p] != 0;
      }
      // At the text's end r stays on the closing zero, so that the offset of an item added by
      // Closed still lies inside the copy.
      r = ended ? p + 1 : p;
      context.PopStyle(name);
      Closed(flags, r);
      return ended;
    }
    // An opening tag: its attributes replace those of the last one.
    id = g_emptyText;
    UINT p = e;
    bool selfClosing = false, hasStyle = false, white = after != '>';
    UINT styleStart = 0, styleLength = 0, idEnd = 0;
    bool idUnquoted = false;
    if (white) {
      ++p;
      // Tells whether the last character passed was '/', so the tag closes itself only when '/'
      // stands directly before '>'.
      bool slash = false;
      for (;;) {
        while (t[p] && t[p] != '>' && !Is(t[p], CC_LETTER)) slash = t[p++] == '/';
        if (!t[p] || t[p] == '>') break;
        UINT attrStart = p;
        while (Is(t[p], CC_LETTER | CC_DIGIT | CC_UNDERSCORE)) ++p;
        std::u16string_view attr(t + attrStart, p - attrStart);
        slash = false;
        while (t[p] && t[p] != '>' && t[p] != '=' && !Is(t[p], CC_LETTER)) slash = t[p++] == '/';
        UINT valueStart = p, valueLength = 0;
        bool quoted = false;
        if (t[p] == '=') {
          ++p;
          while (t[p] && t[p] != '>' && !Is(t[p], CC_LETTER | CC_QUOTE)) slash = t[p++] == '/';
          if (Is(t[p], CC_QUOTE)) {
            p = QuotedValue(p, &valueStart, &valueLength);
            quoted = true;
            slash = false;
          } else if (Is(t[p], CC_LETTER)) {
            valueStart = p;
            while (Is(t[p], CC_LETTER | CC_UNDERSCORE)) ++p;
            valueLength = p - valueStart;
            slash = false;
          }
        }
        if (attr == u"style" && quoted) {
          hasStyle = true;
          styleStart = valueStart;
          styleLength = valueLength;
        } else if (attr == u"id") {
          if (quoted || valueLength) {
            id = t + valueStart;
            // An unquoted value can't be closed yet: the zero could fall on the '>' that the scan
            // still has to see, so the position is remembered.
            idUnquoted = !quoted;
            idEnd = valueStart + valueLength;
          } else {
            id = g_emptyText;
            idUnquoted = false;
          }
        }
      }
      selfClosing = t[p] == '>' && slash;
    }
    // Without white space after the name, p stands on the zero written over the '>', so t[p] alone
    // would look like the text's end.
    bool ended = !white || t[p] != 0;
    r = ended ? p + 1 : p;
    if (idUnquoted) t[idEnd] = 0;  // the tag has been read to its end
    if (hasStyle) current = context.PushStyle(name, t + styleStart, static_cast<int>(styleLength));
    if (selfClosing) context.PopStyle(name);
    if ((flags & TAG_EMPTY) && (selfClosing || white)) context.PopStyle(name);
    if (selfClosing) Closed(flags, r);
    return ended;
  }

  // Runs when an element ends, by a closing tag or by "/>". A break is just counted here and goes
  // to the next item, so a paragraph's break comes after its text.
  void Closed(DWORD flags, UINT end) {
    if (flags & TAG_BREAK) ++pending;
    if (flags & TAG_PLACE) {
      // The index is that of the item AddItem is about to append, so the order of these two calls
      // matters. id is still that of the last opening tag, which lets a separate closing tag find
      // it.
      places.Add(MMLTEXTPLACE{id, items.Count()});
      AddItem(end, 0);
    }
    // Set last, so that the item of a text place still gets the place's own style although its
    // stack entry is gone; text after it goes on in the enclosing style.
    current = context.FindStyleIndex();
  }

  CMiniMLContext &context;
  WCHAR *t;
  tArr<MMLITEM> &items;
  tArr<MMLTEXTPLACE> &places;
  UINT current = 0;
  UINT pending = 0;
  const WCHAR *id = g_emptyText;
};

}  // namespace

UINT CMiniML::Parse(const WCHAR *source) {
  if (!context) return 0;
  items.RemoveAll();
  places.RemoveAll();
  drawPlaces.RemoveAll();
  width = height = 0;
  UINT n = static_cast<UINT>(StrLenW(source));
  text.SetSize(n + 1);
  if (n) std::memcpy(text.Items(), source, n * sizeof(WCHAR));
  text[n] = 0;
  // Entries left from elements that were not closed hold names in an earlier text copy; the reset
  // drops them before PopStyle could compare one.
  context->ResetStack();
  MarkupParser(*context, text.Items(), items, places).Run();
  ScreenDC screen;
  // Fonts are resolved after the parser has registered the styles and before Layout, which
  // measures with them.
  context->ResolveStyles(screen.dc);
  Layout(screen.dc);
  return items.Count();
}

void CMiniML::Layout(HDC dc) {
  UINT n = items.Count();
  tArr<SIZE> extents;
  tArr<LONG> ascents;
  extents.SetSize(n);
  ascents.SetSize(n);
  for (UINT i = 0; i < n; ++i) {
    TEXTMETRICW metrics{};
    context->MeasureRun(dc, items[i].style, text.Items() + items[i].offset, static_cast<int>(items[i].length),
                        &extents[i], &metrics);
    ascents[i] = metrics.tmAscent;
  }
  width = height = 0;
  for (UINT first = 0; first < n;) {
    UINT end = LineEnd(first);
    height += 1;
    LONG x = 0, ascent = 0, lineHeight = 0;
    for (UINT k = first; k < end; ++k) {
      items[k].x = x;
      x += extents[k].cx;
      ascent = std::max(ascent, ascents[k]);
      lineHeight = std::max(lineHeight, extents[k].cy);
    }
    // Puts the line on one baseline by moving smaller fonts down: with ascents 12 and 9 on the
    // first line, height is 1 and the items get y 1 and 4. A line height of 16 then brings height
    // to 1 + 16 + 2 = 19.
    for (UINT k = first; k < end; ++k) items[k].y = height + ascent - ascents[k];
    width = std::max(width, x);
    height += lineHeight + 2;
    first = end;
  }
}

UINT CMiniML::LineEnd(UINT from) const {
  // The breaks of the starting item itself aren't looked at, so the result is at least one further
  // on. One break or three before an item start one new line alike.
  UINT end = from + 1;
  while (end < items.Count() && !items[end].breaks) ++end;
  return end;
}

const WCHAR *CMiniML::PlaceText(vMMLData *provider, UINT p, void *value, int *length) {
  const WCHAR *supplied = nullptr;
  *length = 0;
  // Null means that the provider has nothing for this id; a text of length 0 is a valid answer
  // that takes no room.
  if (!provider || !provider->GetData(places[p].id, &supplied, length, value) || !supplied) return nullptr;
  if (*length < 0) *length = 0;
  return supplied;
}

void CMiniML::PlaceTexts(SIZE *size, vMMLData *provider, void *value) {
  if (!context) return;
  ScreenDC screen;
  for (UINT p = 0; p < places.Count(); ++p) {
    UINT at = places[p].item;
    if (at >= items.Count()) continue;
    UINT next = at + 1;
    // Only the rest of the place's own line moves.
    if (next >= items.Count() || items[next].breaks) continue;
    UINT end = LineEnd(at);
    LONG x0 = items[at].x;
    LONG delta = 0;
    if (provider) {
      int length = 0;
      const WCHAR *supplied = PlaceText(provider, p, value, &length);
      if (!supplied) continue;
      SIZE extent{};
      context->MeasureRun(screen.dc, items[at].style, supplied, length, &extent, nullptr);
      // The shift is worked out from where the next item stands now, so repeated calls don't add
      // up. With place and next item both at 40, a text 60 wide moves the item to 100; a later one
      // 25 wide gives 40 + 25 - 100 = -35 and moves it back to 65.
      delta = x0 + extent.cx - items[next].x;
      for (UINT k = next; k < end && (k == next || items[k].x > x0); ++k) items[k].x += delta;
    } else {
      delta = x0 - items[next].x;
      for (UINT k = next; k < end && items[k].x >= x0; ++k) items[k].x += delta;
    }
  }
  // Width and height are those Layout found; the shifts above leave them as they are.
  if (size) *size = SIZE{width, height};
}

void CMiniML::Draw(HDC dc, POINT origin, vMMLData *provider, void *value) {
  if (!context) return;
  int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  SIZE size{};
  // A provider can be asked twice for one place, first with a null value for measuring, then with
  // the caller's value for drawing; the gaps fit when both answers have the same text.
  PlaceTexts(&size, provider, nullptr);
  if (provider) {
    for (UINT p = 0; p < places.Count(); ++p) {
      UINT at = places[p].item;
      if (at >= items.Count()) continue;
      int length = 0;
      const WCHAR *supplied = PlaceText(provider, p, value, &length);
      if (!supplied) continue;
      context->SelectStyle(dc, items[at].style);
      TextOutW(dc, items[at].x + origin.x, items[at].y + origin.y, supplied, length);
    }
  }
  for (UINT i = 0; i < items.Count(); ++i) {
    if (!items[i].length) continue;
    context->SelectStyle(dc, items[i].style);
    TextOutW(dc, items[i].x + origin.x, items[i].y + origin.y, text.Items() + items[i].offset,
             static_cast<int>(items[i].length));
  }
  // Takes the cached fonts out of the device context as well, so that the next ResolveStyles can
  // delete them.
  RestoreDC(dc, saved);
}
