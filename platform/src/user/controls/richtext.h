// The rich edit control's document: the text (paragraphs end in a lone CR) with a character
// format and a paragraph format for every character, and its RTF reader and writer.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <win32/win32.h>
#include <win32/richedit.h>

#include "rtf/lexer.h"

namespace qv::user::rich {

struct CharFormat {
  std::u16string face;
  int height = 200;  // twips
  DWORD effects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;  // CFE_*
  BYTE underline = CFU_UNDERLINE;                     // kind, while CFE_UNDERLINE is set
  BYTE charset = DEFAULT_CHARSET;
  COLORREF color = 0, back = 0;  // used without CFE_AUTOCOLOR / CFE_AUTOBACKCOLOR
  bool operator==(const CharFormat &) const = default;
};

// Clears what a format's effects make meaningless (the colour under CFE_AUTOCOLOR, the back colour
// under CFE_AUTOBACKCOLOR, the underline kind without CFE_UNDERLINE), so that formats that look
// the same compare equal. The document keeps its formats this way.
CharFormat Canonical(CharFormat c);

struct ParaFormat {
  int align = 0;  // 0 left, 1 centre, 2 right, 3 justified
  int left = 0, right = 0, first = 0;  // indents in twips
  bool operator==(const ParaFormat &) const = default;
};

class Document {
 public:
  Document() : Document(CharFormat{}) {}
  explicit Document(const CharFormat &base);

  const std::u16string &Text() const { return text_; }
  size_t Size() const { return text_.size(); }
  const CharFormat &CharAt(size_t pos) const { return charFormats_[chars_[pos]]; }
  const ParaFormat &ParaAt(size_t pos) const { return paraFormats_[paras_[pos]]; }
  const CharFormat &Base() const { return charFormats_[0]; }
  // Where the run of characters with the format of the one at `pos` ends, looking no further
  // than `limit`.
  size_t RunEnd(size_t pos, size_t limit = SIZE_MAX) const {
    size_t end = pos, last = std::min(limit, chars_.size());
    while (end < last && chars_[end] == chars_[pos]) ++end;
    return std::max(end, pos + 1);
  }

  void Append(std::u16string_view text, const CharFormat &c, const ParaFormat &p);
  // Gives the paragraph that ends at or after `pos` the format (as the reader learns it at its end).
  void SetParagraph(size_t from, size_t to, const ParaFormat &p);
  void SetChars(size_t from, size_t to, const CharFormat &c);
  // Replaces [at, at + count) by `insert`'s text and formats.
  void Replace(size_t at, size_t count, const Document &insert);
  // Replaces [at, at + count) by `text` in the format `c` and the paragraph format at `at`.
  void ReplaceText(size_t at, size_t count, std::u16string_view text, const CharFormat &c);
  Document Slice(size_t from, size_t to) const;
  void Clear() { *this = Document(Base()); }

 private:
  uint32_t Intern(const CharFormat &c);
  uint32_t Intern(const ParaFormat &p);

  std::u16string text_;
  std::vector<uint32_t> chars_, paras_;
  std::vector<CharFormat> charFormats_{CharFormat{}};
  std::vector<ParaFormat> paraFormats_{ParaFormat{}};
  std::unordered_map<std::string, uint32_t> charIndex_, paraIndex_{{std::string(sizeof(int) * 4, '\0'), 0}};
};

// Line breaks of plain text as the control keeps them: CR LF, LF and CR each become one CR.
std::u16string ParagraphBreaks(std::u16string_view text);

// Reads RTF into `out` (which starts empty, with `base` as the format of unformatted text).
// Input that does not start as RTF ("{\rtf") is read as plain text in the ANSI code page.
// Hostile input is safe: groups nest at most kMaxDepth deep (deeper groups are skipped), numbers
// are clamped, tables are bounded and the work is linear in the input.
constexpr int kMaxDepth = qv::rtf::kMaxDepth;
void ReadRtf(std::string_view bytes, const CharFormat &base, Document &out);

// Writes [from, to) of the document as RTF.
std::string WriteRtf(const Document &doc, size_t from, size_t to);

}  // namespace qv::user::rich
