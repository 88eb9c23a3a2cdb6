// The word processor's document model: an RTF file kept as its bytes, or a text file kept as
// its text. The story is the document's text in UTF-16 units with one final paragraph mark:
// for RTF the shown and hidden text and field results, \par, \line, \tab, \sect, \page, \cell and
// \row one position each; no field codes, destinations or bookmark marks. Edits splice bytes:
// control words and bookmark marks stay, new text goes in as its own group.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <win32/types.h>

namespace qv::word {

enum class Kind { Rtf, Text };
enum class TextEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Ansi };

struct Bookmark {
  std::u16string name;
  int32_t start = 0, end = 0;
  bool Hidden() const { return !name.empty() && name[0] == u'_'; }
};

struct Paragraph {
  int32_t start = 0, end = 0;  // the end includes the paragraph mark
  std::u16string style;
};

// Limits on untrusted files.
constexpr size_t kMaxDocumentBytes = size_t(256) << 20;
constexpr size_t kMaxBookmarks = 100000;
constexpr size_t kMaxStyles = 4096;
constexpr size_t kMaxNameLength = 255;

struct Document {
  Kind kind = Kind::Rtf;
  std::string bytes;     // RTF: the file as read (and edited)
  std::u16string story;  // with the final paragraph mark
  // RTF: the bytes of each story unit but the final mark.
  std::vector<size_t> charBegin, charEnd;
  size_t endInsert = 0;  // RTF: where text at the story's end goes (before the document's brace)
  std::vector<Bookmark> bookmarks;  // document order, enclosing first
  std::vector<Paragraph> paragraphs;
  std::vector<int32_t> sections;  // the start of each section
  TextEncoding encoding = TextEncoding::Utf8;
  UINT codePage = 1252;  // text in ANSI
  LCID defaultLanguage = 0;  // RTF's \deflang, 0 when it has none

  int32_t Length() const { return int32_t(story.size()); }
  const Bookmark *FindBookmark(std::u16string_view name) const;
};

bool LooksLikeRtf(std::string_view bytes);

// Reads an RTF file; false (with why) when it is no RTF.
bool ReadRtfDocument(std::string bytes, Document *out, std::u16string *why);
// Reads a text file: a BOM, else UTF-8 when valid, else the ANSI code page.
void ReadTextDocument(std::string_view bytes, Document *out);
// A new empty RTF document.
void NewRtfDocument(Document *out);

// Replaces the units [start, end) of the story (within the text before the final mark) by text;
// `inserted` gets the units the text became (an RTF paragraph break CR LF is one). False, with
// the document unchanged, when the text would not be part of the story there (a damaged file
// whose text runs on inside a destination).
bool Replace(Document &doc, int32_t start, int32_t end, std::u16string_view text, int32_t *inserted = nullptr);

// The file's bytes: RTF as kept; text in its encoding (false when a character cannot be stored).
bool DocumentBytes(const Document &doc, std::string *out, std::u16string *why);
// The story as a new RTF document (a text document saved as RTF).
std::string StoryAsRtf(const Document &doc);

// The RTF of a text as its own group.
std::string TextAsRtfGroup(std::u16string_view text);

}  // namespace qv::word
