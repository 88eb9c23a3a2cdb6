// The rich edit control's RTF writer: a font table of the faces used, a colour table of the
// colours used, paragraphs with \pard and their alignment and indents, runs with \plain and
// their character format; characters outside ASCII as \uN with '?' for readers without Unicode.
#include <algorithm>
#include <string>

#include "user/controls/richtext.h"

namespace qv::user::rich {
namespace {

// Fonts and colours are numbered in the order in which WriteRtf meets them, and both methods
// return the existing number for a repeated value. Since the tables are complete only after the
// last character, WriteRtf builds the body in a string of its own and puts the header, made from
// these tables, in front of it.
struct Tables {
  std::vector<std::pair<std::u16string, BYTE>> fonts;
  std::vector<COLORREF> colors;  // index + 1 in the colour table

  size_t Font(const CharFormat &f) {
    // The same face with another character set is a separate font, because \fcharset belongs to
    // the table entry and not to the run.
    auto it = std::find_if(fonts.begin(), fonts.end(), [&](const auto &x) { return x.first == f.face && x.second == f.charset; });
    if (it != fonts.end()) return size_t(it - fonts.begin());
    fonts.emplace_back(f.face, f.charset);
    return fonts.size() - 1;
  }
  size_t Color(COLORREF c) {
    auto it = std::find(colors.begin(), colors.end(), c);
    if (it != colors.end()) return size_t(it - colors.begin()) + 1;
    colors.push_back(c);
    return colors.size();
  }
};

void Append(std::string &out, const char *word, long value) {
  out += word;
  out += std::to_string(value);
}

// A UTF-16 unit as RTF text (face names also escape ';').
void WriteChar(std::string &out, char16_t c, bool face = false) {
  if (c == u'\\' || c == u'{' || c == u'}') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (face && c == u';') {
    out += "\\'3b";
  } else if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
  } else if (c >= 0x7F) {
    Append(out, "\\u", static_cast<int16_t>(c));
    out += '?';
  }
}

void WriteCharFormat(std::string &out, const CharFormat &f, Tables &t) {
  // \plain drops what the run before had switched on, so words such as \b0 are not needed.
  out += "\\plain";
  Append(out, "\\f", long(t.Font(f)));
  // Twips to half points: 200 becomes \fs20. The remainder is lost, and 2 is also the least that
  // the reader accepts.
  Append(out, "\\fs", std::max(2, f.height / 10));
  if (f.effects & CFE_BOLD) out += "\\b";
  if (f.effects & CFE_ITALIC) out += "\\i";
  if (f.effects & CFE_UNDERLINE) out += f.underline == CFU_UNDERLINEWAVE ? "\\ulwave" : "\\ul";
  if (f.effects & CFE_STRIKEOUT) out += "\\strike";
  if (f.effects & CFE_PROTECTED) out += "\\protect";
  if (f.effects & CFE_SUPERSCRIPT) out += "\\super";
  else if (f.effects & CFE_SUBSCRIPT) out += "\\sub";
  if (!(f.effects & CFE_AUTOCOLOR)) Append(out, "\\cf", long(t.Color(f.color)));
  if (!(f.effects & CFE_AUTOBACKCOLOR)) Append(out, "\\highlight", long(t.Color(f.back)));
  // The space ends the last control word and is not text. Without it, a following letter or digit
  // would be read as part of that word.
  out += ' ';
}

void WriteParaFormat(std::string &out, const ParaFormat &p) {
  static const char *const kAlign[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
  out += "\\pard";
  // The clamp keeps an align value outside 0 to 3 from indexing past the array.
  out += kAlign[std::clamp(p.align, 0, 3)];
  if (p.left) Append(out, "\\li", p.left);
  if (p.right) Append(out, "\\ri", p.right);
  if (p.first) Append(out, "\\fi", p.first);
  out += ' ';
}

}  // namespace

std::string WriteRtf(const Document &doc, size_t from, size_t to) {
  to = std::min(to, doc.Size());
  // A reversed or oversized range shrinks to what exists, and an empty one still gives a complete
  // document with no text.
  from = std::min(from, to);
  Tables tables;
  // Registered first so that the base font becomes \f0, the one that \deff0 in the header names.
  tables.Font(doc.Base());
  std::string body;
  const std::u16string &text = doc.Text();
  bool paragraphStart = true;
  const CharFormat *current = nullptr;
  for (size_t i = from; i < to; ++i) {
    if (paragraphStart) {
      WriteParaFormat(body, doc.ParaAt(i));
      // Forces a full character format at the start of each paragraph, even if it equals the last
      // one written.
      current = nullptr;
      paragraphStart = false;
    }
    const CharFormat &f = doc.CharAt(i);
    if (!current || !(*current == f)) {
      WriteCharFormat(body, f, tables);
      // Pointing into the document is sound here, since doc is const and its format table does not
      // grow during the loop.
      current = &f;
    }
    char16_t c = text[i];
    if (c == u'\r') {
      body += "\\par\r\n";
      paragraphStart = true;
    } else if (c == u'\t') {
      body += "\\tab ";
    } else {
      WriteChar(body, c);
    }
  }
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl";
  for (size_t i = 0; i < tables.fonts.size(); ++i) {
    Append(out, "{\\f", long(i));
    Append(out, "\\fnil\\fcharset", tables.fonts[i].second);
    out += ' ';
    for (char16_t c : tables.fonts[i].first) WriteChar(out, c, true);
    out += ";}";
  }
  // The empty entry before the semicolon is index 0, the automatic colour. Real colours therefore
  // start at 1, which is why Color() returns its position plus one.
  out += "}\r\n{\\colortbl ;";
  for (COLORREF c : tables.colors) {
    Append(out, "\\red", GetRValue(c));
    Append(out, "\\green", GetGValue(c));
    Append(out, "\\blue", GetBValue(c));
    out += ';';
  }
  out += "}\r\n";
  out += body;
  out += "}\r\n";
  return out;
}

}  // namespace qv::user::rich
