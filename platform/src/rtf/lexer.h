// The bounded RTF lexer shared by the platform's RTF readers (the rich edit control and the
// office stand-in's documents). RTF comes from anywhere, so the lexer bounds everything: groups
// deeper than kMaxDepth are marked for skipping (their tokens come with `deep` set), control
// words longer than kMaxWord are marked `tooLong`, numbers are clamped to ±kMaxNumber, \binN
// data is one token of at most the bytes left. Every token carries its byte span, so a reader
// can map what it reads back to the source. Raw CR and LF are read over. Exported for the
// office modules.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <win32/types.h>

namespace qv::rtf {

constexpr int kMaxDepth = 128;
constexpr size_t kMaxWord = 32;
constexpr long kMaxNumber = 0x7FFFFFFF;

enum class TokenKind {
  Open,    // {
  Close,   // }
  Word,    // \word or \wordN (the space that ends it belongs to the token)
  Symbol,  // \x other than \'hh: '\\', '{', '}', '*', '~', '-', '_', '\r'/'\n' (a \par), ...
  Hex,     // \'hh: `byte`
  Text,    // a plain byte: `byte`
  Binary,  // \binN and its data
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  size_t begin = 0, end = 0;  // bytes of the source
  std::string_view word;      // Word
  bool has = false;           // Word: a number follows
  long number = 0;            // Word: clamped
  char symbol = 0;            // Symbol
  unsigned char byte = 0;     // Hex, Text
  bool tooLong = false;       // Word: longer than kMaxWord (to be read over)
  bool deep = false;          // inside (or opening, closing) a group past kMaxDepth
};

class QV_PLATFORM_API Lexer {
 public:
  // `depth`: groups already open before `in` (1 when the document's own brace was taken off).
  explicit Lexer(std::string_view in, int depth = 0) : in_(in), depth_(depth) {}
  // The next token; End at the end of the input.
  Token Next();
  int Depth() const { return depth_; }
  size_t Position() const { return pos_; }

 private:
  long Number(bool &has);
  std::string_view in_;
  size_t pos_ = 0;
  int depth_ = 0;
};

// The code page of a font's character set (\fcharsetN), 0 when it has none of its own.
QV_PLATFORM_API UINT CodePageOfCharset(int charset);
// Whether \ansicpgN names a code page this system converts.
QV_PLATFORM_API bool UsableCodePage(long n);
// Bytes of a code page into UTF-16 (1252 when the page cannot convert them).
QV_PLATFORM_API std::u16string DecodeBytes(std::string_view bytes, UINT codePage);
// The length (1 or 2) of the character starting at bytes[0] in the code page.
QV_PLATFORM_API size_t CharacterLength(std::string_view bytes, UINT codePage);

}  // namespace qv::rtf
