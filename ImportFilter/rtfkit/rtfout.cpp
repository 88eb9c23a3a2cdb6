// The RTF writer: text escaping, the font, colour and style tables, tag fields and the header.
#include "rtfout.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <win32/nls.h>
#include <win32/systime.h>
#include <win32/user.h>
#include "rtfparser.h"

namespace rtfkit {

namespace {

// Builds an RTF document in memory: text and control words go to a body string, while the fonts,
// colours and styles they use are gathered in tables. The body refers to table entries by index,
// so the tables only grow until Reset. Save writes the tables first and the body after them,
// because a reader must know the entries before they are used. The pendingSpace flag links the
// writing methods: it says that the body ends in a control word which plain text would otherwise
// run into.
void Append(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string &out, const char *format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the full length even when it cut the output, so the count is capped: a
  // result of 600 characters appends 511.
  if (n > 0) out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// These give the off word as well, so that a style also ends what an earlier one switched on.
const char *Bold(uint32_t flags) { return flags & CRTFOut::kBold ? "\\b" : "\\b0"; }
const char *Italic(uint32_t flags) { return flags & CRTFOut::kItalic ? "\\i" : "\\i0"; }
const char *Underline(uint32_t flags) { return flags & CRTFOut::kUnderline ? "\\ul" : "\\ulnone"; }

int ScreenPixelsPerInch() {
  HDC dc = GetDC(nullptr);
  int value = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  return value > 0 ? value : 96;
}

}  // namespace

CRTFOut::CRTFOut() : pixelsPerInch(ScreenPixelsPerInch()) { Reset(); }

// Entry 0 of each table is fixed here: font 0 is what \deff0 in the header names, and colour 0 is
// the empty first entry of the colour table. Sizes are in half-points, so 22 is 11 pt. The screen
// resolution and the choice of paragraph styles are not reset.
void CRTFOut::Reset() {
  body.clear();
  colours.assign(1, 0);
  fonts.assign(1, "Arial");
  styles.clear();
  defaultFont = 0;
  defaultSize = 22;
  defaultColour = 0;
  defaultFlags = 0;
  pendingSpace = false;
}

void CRTFOut::WriteText(const WCHAR *units, size_t count) {
  if (!units) return;
  for (size_t i = 0; i < count; ++i) {
    WCHAR c = units[i];
    if (c == '\r' || c == '\n') {
      // Two different break characters in a row are one paragraph end, a single one is a line
      // break: "\r\n" gives \par, "\n\n" gives \line twice.
      if (i + 1 < count && (units[i + 1] == '\r' || units[i + 1] == '\n') && units[i + 1] != c) {
        body += "\\par";
        ++i;
      } else {
        body += "\\line";
      }
      pendingSpace = true;
    } else if (c == '\\' || c == '{' || c == '}') {
      body += '\\';
      body += static_cast<char>(c);
      pendingSpace = false;
    } else if (c < 0x80) {
      // Without the space, "abc" after a break would read as the control word \lineabc. The reader
      // swallows this one space, so a space in the text itself is still written after it.
      if (pendingSpace) body += ' ';
      body += static_cast<char>(c);
      pendingSpace = false;
    } else if (c >= 0xA0 && c < 0x100) {
      // Latin-1 letters are the same bytes in the code page of \ansi; 0x80 to 0x9F are not.
      Append(body, "\\'%02x", static_cast<unsigned>(c));
      pendingSpace = false;
    } else {
      Append(body, "\\u%i?", static_cast<int>(c));
      pendingSpace = false;
    }
  }
}

// 8-bit text: every line break is one \line (a CR or LF right after the other kind writes
// nothing), every byte from 0x80 a hex escape. The text starts after a control word, so a
// delimiting space comes first.
void CRTFOut::WriteTextA(const char *bytes, size_t count, std::string &out) {
  if (!bytes) return;
  bool pending = true;
  for (size_t i = 0; i < count; ++i) {
    BYTE c = static_cast<BYTE>(bytes[i]);
    if (c == '\r' || c == '\n') {
      if (i > 0 && (bytes[i - 1] == '\r' || bytes[i - 1] == '\n') && static_cast<BYTE>(bytes[i - 1]) != c) continue;
      out += "\\line";
      pending = true;
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
      pending = false;
    } else if (c < 0x80) {
      if (pending) out += ' ';
      out += static_cast<char>(c);
      pending = false;
    } else {
      // c is a BYTE, so 0xE9 prints as e9; a signed char would be widened to a negative number and
      // print eight digits.
      Append(out, "\\'%02x", c);
      pending = false;
    }
  }
}

// The token goes in as it is, without escaping, so it must be well-formed RTF. The pending space
// is cleared, so a token that ends in a control word needs its own trailing space when plain text
// follows.
void CRTFOut::WriteToken(const char *rtf, size_t length) {
  if (!rtf || !length) return;
  if (rtf[0] != '\\' && rtf[0] != '{' && rtf[0] != '}' && pendingSpace) body += ' ';
  body.append(rtf, length);
  pendingSpace = false;
}

void CRTFOut::SetColor(COLORREF colour) {
  Append(body, "\\cf%i", ColorIndex(colour));
  // Otherwise a digit written next would join the number: \cf1 and "5" would read as \cf15.
  pendingSpace = true;
}

int CRTFOut::FontIndex(const char *name) {
  if (!name || !*name) return defaultFont;
  for (size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i] == name) return static_cast<int>(i);
  // New names go to the end, so indices already written into the body stay right.
  fonts.emplace_back(name);
  return static_cast<int>(fonts.size() - 1);
}

int CRTFOut::ColorIndex(COLORREF colour) {
  for (size_t i = 0; i < colours.size(); ++i)
    if (colours[i] == colour) return static_cast<int>(i);
  colours.push_back(colour);
  return static_cast<int>(colours.size() - 1);
}

void CRTFOut::ApplyStyle(const RTF_STYLE_RECORD *record) {
  if (record) {
    const char *name = record->name ? record->name : "";
    size_t index = 0;
    while (index < styles.size() && styles[index].name != name) ++index;
    if (index == styles.size()) {
      char face[LF_FACESIZE * 2 + 1] = {};
      WideCharToMultiByte(CP_ACP, 0, record->font.lfFaceName, -1, face, sizeof face - 1, nullptr, nullptr);
      face[sizeof face - 1] = 0;
      RTF_CS style;
      style.name = name;
      // Looking up the font and the colour also enters them in the tables that Save writes.
      style.font = FontIndex(face);
      style.colour = ColorIndex(record->colour);
      style.flags = (record->font.lfWeight > 400 ? kBold : 0) | (record->font.lfItalic ? kItalic : 0) |
                    (record->font.lfUnderline ? kUnderline : 0);
      // The height is in pixels and may be negative, hence the absolute value. At 96 pixels per
      // inch a height of -16 gives 12 points, stored as 24 half-points. Points are rounded before
      // doubling, so the size is always even.
      style.size = 2 * MulDiv(std::abs(static_cast<int>(record->font.lfHeight)), 72, pixelsPerInch);
      styles.push_back(std::move(style));
    }
    const RTF_CS &s = styles[index];
    // The number is the index plus 10, which must match the numbering in Save: the third style is
    // 12. The properties are spelled out after it because an RTF style number does not itself
    // apply the style's look.
    Append(body, "%s\\%s%i\\f%i\\fs%i\\cf%i%s%s%s%s", "", paragraphStyles ? "s" : "cs", static_cast<int>(index + 10),
           s.font, s.size, s.colour,
           Bold(s.flags), Italic(s.flags), Underline(s.flags), "");
  } else {
    Append(body, "%s\\s%i\\f%i\\fs%i\\cf%i%s%s%s%s", "", 0, defaultFont, defaultSize, defaultColour,
           Bold(defaultFlags), Italic(defaultFlags), Underline(defaultFlags), "");
  }
  pendingSpace = true;
}

void CRTFOut::WriteTagField(uint32_t id, const char *text, size_t length) {
  // A COLORREF holds red in its lowest byte, so 0x8000 is green 128. The colour goes back to 0
  // after the field.
  SetColor(0x8000);
  std::string token;
  if (text) {
    std::string doubled;
    for (size_t i = 0; i < length; ++i) {
      doubled += text[i];
      // In a field instruction a backslash starts a switch, so it is doubled there before the RTF
      // escaping: one backslash ends up as four in the instruction and as two in the result.
      if (text[i] == '\\') doubled += '\\';
    }
    std::string instruction, result;
    WriteTextA(doubled.data(), doubled.size(), instruction);
    WriteTextA(text, length, result);
    Append(token, "{\\field{\\*\\fldinst QUOTE %s {\\v 0x%08X}}{\\fldrslt ", instruction.c_str(), id);
    token += result;
    token += "}}";
  } else {
    // Without text, both the instruction and the result show the one character \'d7. The id is
    // hidden by \v and padded to eight digits: 26 becomes 0x0000001A.
    Append(token, "{\\field{\\*\\fldinst QUOTE \\'d7 {\\v 0x%08X}}{\\fldrslt \\'d7}}", id);
  }
  WriteToken(token.data(), token.size());
  SetColor(0);
}

HRESULT CRTFOut::Save(IStream *stream, ULONGLONG *written) {
  if (written) *written = 0;
  if (!stream) return E_POINTER;
  std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl";
  for (size_t i = 0; i < fonts.size(); ++i) {
    Append(out, "{\\f%i ", static_cast<int>(i));
    out += fonts[i];
    out += ";}";
  }
  out += "}";
  if (colours.size() > 1) {
    // The lone semicolon is entry 0, the reader's automatic colour, which is why the loop starts
    // at 1.
    out += "{\\colortbl ;";
    for (size_t i = 1; i < colours.size(); ++i)
      Append(out, "\\red%i\\green%i\\blue%i;", static_cast<int>(colours[i] & 0xFF),
             static_cast<int>((colours[i] >> 8) & 0xFF), static_cast<int>((colours[i] >> 16) & 0xFF));
    out += "}";
  }
  if (!styles.empty()) {
    out += "{\\stylesheet";
    Append(out, "%s\\s%i\\f%i\\fs%i\\cf%i%s%s%s%s", "{\\ql ", 0, defaultFont, defaultSize, defaultColour,
           Bold(defaultFlags), Italic(defaultFlags), Underline(defaultFlags), " Normal;}");
    for (size_t i = 0; i < styles.size(); ++i) {
      // \* lets a reader that does not know character styles skip the group. Both formats take the
      // same four numbers.
      Append(out, paragraphStyles ? "{\\s%i\\ql \\f%i\\fs%i\\cf%i " : "{\\*\\cs%i\\ql \\f%i\\fs%i\\cf%i ",
             static_cast<int>(i + 10), styles[i].font, styles[i].size, styles[i].colour);
      out += styles[i].name;
      out += ";}";
    }
    out += "}";
  }
  // The closing space ends the last control word, so the body may begin with plain text; this fits
  // pendingSpace being false after Reset.
  Append(out, "\\cf%i\\f%i\\fs%i ", defaultColour, defaultFont, defaultSize);
  out += body;
  out += "}";
  for (size_t at = 0; at < out.size(); at += 4096) {
    size_t n = out.size() - at < 4096 ? out.size() - at : 4096;
    HRESULT hr = WriteAll(stream, out.data() + at, n);
    if (FAILED(hr)) return hr;
    // Counts whole blocks that were written: 10000 bytes go out as 4096, 4096 and 1808, and a
    // failure in the third leaves 8192.
    if (written) *written += n;
  }
  return S_OK;
}

namespace {
// The record keeps the name's pointer, so the name must outlive it, as a string literal does.
// Zeroed fields leave the weight at 0, which ApplyStyle takes as not bold, and end the face name.
RTF_STYLE_RECORD SegmentStyle(const char *name) {
  RTF_STYLE_RECORD record{};
  record.name = name;
  record.font.lfHeight = 10;
  const char *face = "Arial";
  for (int i = 0; face[i]; ++i) record.font.lfFaceName[i] = static_cast<WCHAR>(face[i]);
  record.colour = 0;
  return record;
}
}  // namespace

CRTFSegmentOut::CRTFSegmentOut()
    : source(SegmentStyle("SegmentSource")), target(SegmentStyle("SegmentTarget")), normal(SegmentStyle("Normal")) {}

// With character styles, Normal is applied first so that the paragraph mark does not carry the
// segment's style.
void CRTFSegmentOut::EndSourcePar() {
  // A paragraph takes the style that stands at its end.
  if (!ParagraphStyles()) ApplyStyle(&normal);
  WriteToken("\\par");
}

void CRTFSegmentOut::SectionBreak() {
  if (!ParagraphStyles()) ApplyStyle(&normal);
  // \sectd resets the section's properties, so the settings must follow it; \sbknone starts the
  // new section without a page break.
  WriteToken("\\par\\sect\\sectd\\sbknone ");
  WriteToken("\\linex0\\headery708\\footery708\\colsx708\\endnhere\\sectlinegrid360 ");
  // With paragraph styles the new section starts from the default style instead of carrying on the
  // last one.
  if (ParagraphStyles()) ApplyStyle(nullptr);
}

}  // namespace rtfkit
