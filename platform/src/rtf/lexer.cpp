/*
 * Cuts RTF bytes into tokens, one for each call of Next, and converts the bytes of text to UTF-16.
 * The lexer only moves a position forward over the caller's bytes, so these must outlive it and
 * the words in its tokens. The free functions keep no state: they turn a charset or code page
 * number into a usable page, measure a character in it and decode runs of bytes.
 */
#include "rtf/lexer.h"

#include <algorithm>
#include <climits>
#include <win32/nls.h>

namespace qv::rtf {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Returns -1 for a character that is no hex digit, which Next uses to tell a malformed \' escape.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

long Lexer::Number(bool &has) {
  bool negative = pos_ < in_.size() && in_[pos_] == '-';
  size_t start = pos_ + (negative ? 1 : 0);
  size_t p = start;
  long value = 0;
  while (p < in_.size() && in_[p] >= '0' && in_[p] <= '9') {
    value = std::min<long>(kMaxNumber, value * 10 + (in_[p] - '0'));
    ++p;
  }
  has = p > start;
  // Without digits the position stays put, so a hyphen after a control word is left to be read as
  // text.
  if (!has) return 0;
  pos_ = p;
  return negative ? -value : value;
}

Token Lexer::Next() {
  Token t;
  while (pos_ < in_.size() && (in_[pos_] == '\r' || in_[pos_] == '\n')) ++pos_;
  // Taken after the line breaks are passed, so they belong to no token's span. At the end of input
  // the token keeps its default kind, End.
  t.begin = pos_;
  if (pos_ >= in_.size()) {
    t.end = pos_;
    return t;
  }
  char c = in_[pos_++];
  if (c == '{') {
    t.kind = TokenKind::Open;
    ++depth_;
    // The depth is raised before this test and lowered after the one for '}', so both braces of
    // the 129th nested group are marked deep.
    t.deep = depth_ > kMaxDepth;
  } else if (c == '}') {
    t.kind = TokenKind::Close;
    t.deep = depth_ > kMaxDepth;
    // A surplus '}' still gives a Close token, but the depth does not go below zero.
    if (depth_ > 0) --depth_;
  } else if (c != '\\') {
    t.kind = TokenKind::Text;
    t.byte = static_cast<unsigned char>(c);
    t.deep = depth_ > kMaxDepth;
  } else {
    t.deep = depth_ > kMaxDepth;
    if (pos_ >= in_.size()) {  // a lone backslash at the end
      t.kind = TokenKind::Symbol;
      t.symbol = 0;
    } else if (!IsLetter(in_[pos_])) {
      char s = in_[pos_++];
      int hi = -1, lo = -1;
      if (s == '\'') {
        hi = pos_ < in_.size() ? Hex(in_[pos_]) : -1;
        lo = pos_ + 1 < in_.size() ? Hex(in_[pos_ + 1]) : -1;
      }
      // \'e9 gives 14 * 16 + 9 = 233. If either digit is bad, only the apostrophe is consumed as a
      // symbol and what follows is read as ordinary input.
      if (hi >= 0 && lo >= 0) {
        pos_ += 2;
        t.kind = TokenKind::Hex;
        t.byte = static_cast<unsigned char>(hi * 16 + lo);
      } else {
        t.kind = TokenKind::Symbol;
        t.symbol = s;
      }
    } else {
      size_t start = pos_;
      while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
      t.kind = TokenKind::Word;
      t.word = in_.substr(start, pos_ - start);
      t.number = Number(t.has);
      // Just one space ends a control word; a second one is text.
      if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
      t.tooLong = t.word.size() > kMaxWord;
      if (t.word == "bin" && t.has) {
        // Binary data: as many bytes as it says, within what is left.
        size_t n = t.number > 0 ? static_cast<size_t>(t.number) : 0;
        // A negative count skips nothing, and one past the end stops at the end. \bin without a
        // number remains a Word.
        pos_ += std::min(n, in_.size() - pos_);
        t.kind = TokenKind::Binary;
      }
    }
  }
  t.end = pos_;
  return t;
}

UINT CodePageOfCharset(int charset) {
  switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

bool UsableCodePage(long n) {
  // Checked before the cast to UINT. Zero must be refused because MultiByteToWideChar takes it as
  // the system's default page.
  if (n <= 0 || n >= 65536) return false;
  char probe = 'a';
  WCHAR w16 = 0;
  return MultiByteToWideChar(static_cast<UINT>(n), 0, &probe, 1, &w16, 1) == 1;
}

std::u16string DecodeBytes(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return {};
  // The conversion takes an int length, so input beyond INT_MAX / 2 bytes is cut off.
  int size = static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX / 2));
  std::u16string wide(size_t(size), u'\0');
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), size);
  if (n <= 0) n = MultiByteToWideChar(1252, 0, bytes.data(), size, wide.data(), size);
  wide.resize(n > 0 ? size_t(n) : 0);
  return wide;
}

size_t CharacterLength(std::string_view bytes, UINT codePage) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) < 0x80) return 1;
  WCHAR w[2];
  // A lead byte alone is invalid, so the pair is tried next. 0x83 0x41 is one character in 932,
  // while in 1252 0x83 stands alone. Undecodable bytes count as 1, so a reader still advances.
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), 1, w, 2) == 1) return 1;
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), 2, w, 2) == 1) return 2;
  return 1;
}

}  // namespace qv::rtf
