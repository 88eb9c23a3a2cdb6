// Lexing .rc and header lines into tokens.
#include "lexer.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "rc.h"

namespace qv::rc {
namespace {

// Splits one source line at a time into identifiers, numbers, strings and punctuation, appended to
// the caller's vector. LexLine chooses by the first characters: LiteralEnd finds where a string
// stops before DecodeLiteral converts its body, and ParseNumber turns a spelling into 32 bits.
// Lines must be passed in order, because the comment state in inComment carries over from one to
// the next. Whitespace and comments leave no token, only the spaceBefore mark on the following
// one.
bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Scans a literal's body starting after the opening quote; returns the index after
// the closing quote, or npos. "" and backslash escapes stay inside.
size_t LiteralEnd(const std::string &line, size_t i) {
  while (i < line.size()) {
    // Skipping two characters keeps an escaped quote from ending the literal.
    if (line[i] == '\\' && i + 1 < line.size()) {
      i += 2;
    } else if (line[i] == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        i += 2;
      } else {
        return i + 1;
      }
    } else {
      ++i;
    }
  }
  return std::string::npos;
}

// Strips the L and U suffixes, then picks the base from the prefix: "010L" sets isLong and gives
// 8. A digit that does not fit the base fails the whole number, as in "08".
bool ParseNumber(const std::string &spelling, uint32_t *value, bool *isLong) {
  size_t i = 0, end = spelling.size();
  *isLong = false;
  while (end > 0 && std::strchr("lLuU", spelling[end - 1])) {
    if (spelling[end - 1] == 'l' || spelling[end - 1] == 'L') *isLong = true;
    --end;
  }
  int base = 10;
  // With end > 2 required, a bare "0x" falls to the octal branch, where the x is rejected.
  if (end > 2 && spelling[0] == '0' && (spelling[1] == 'x' || spelling[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (end > 1 && spelling[0] == '0') {
    base = 8;
    i = 1;
  }
  if (i >= end) return false;
  uint64_t v = 0;
  for (; i < end; ++i) {
    char c = spelling[i];
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : std::isxdigit(static_cast<unsigned char>(c)) ? (std::tolower(c) - 'a' + 10)
                                                           : 99;
    if (d >= base) return false;
    // Masking at each step also keeps v within 64 bits however long the spelling is; 0x100000001
    // becomes 1.
    v = (v * base + d) & 0xFFFFFFFFu;  // rc keeps 32 bits
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

const char *const kTwoCharPuncts[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "##"};

}  // namespace

bool Token::IsWord(const char *word) const { return kind == Tok::Ident && strcasecmp(text.c_str(), word) == 0; }

void LexLine(const std::string &line, int file, int lineNo, int codePage, const std::string &fileName,
             bool *inComment, std::vector<Token> *out) {
  size_t i = 0;
  // The first token of a line counts as having space before it.
  bool space = true;
  while (i < line.size()) {
    if (*inComment) {
      size_t close = line.find("*/", i);
      if (close == std::string::npos) return;
      *inComment = false;
      i = close + 2;
      space = true;
      continue;
    }
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      space = true;
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') return;
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      *inComment = true;
      i += 2;
      continue;
    }
    Token t;
    t.file = file;
    t.line = lineNo;
    t.spaceBefore = space;
    space = false;
    // The quote must follow at once; L "x" with a space lexes as an identifier and a narrow
    // string.
    bool wide = (c == 'L' || c == 'l') && i + 1 < line.size() && line[i + 1] == '"';
    if (c == '"' || wide) {
      size_t open = i + (wide ? 2 : 1);
      size_t end = LiteralEnd(line, open);
      if (end == std::string::npos) throw Error(fileName, lineNo, "string literal not terminated");
      t.kind = Tok::String;
      t.str = DecodeLiteral(std::string_view(line).substr(open, end - 1 - open), wide, codePage);
      i = end;
    } else if (IdentStart(c)) {
      size_t start = i;
      while (i < line.size() && IdentChar(line[i])) ++i;
      t.kind = Tok::Ident;
      t.text = line.substr(start, i - start);
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // Taking letters along makes 12abc one bad number instead of a number and a word.
      size_t start = i;
      while (i < line.size() && IdentChar(line[i])) ++i;
      t.kind = Tok::Number;
      t.text = line.substr(start, i - start);
      if (!ParseNumber(t.text, &t.value, &t.isLong)) throw Error(fileName, lineNo, "bad number '" + t.text + "'");
    } else {
      t.kind = Tok::Punct;
      t.text = std::string(1, c);
      for (const char *two : kTwoCharPuncts) {
        if (line.compare(i, 2, two) == 0) t.text = two;
      }
      // Keep a multi-byte UTF-8 character in one token (unquoted file names).
      while (static_cast<unsigned char>(c) >= 0xC0 && i + t.text.size() < line.size() &&
             (static_cast<unsigned char>(line[i + t.text.size()]) & 0xC0) == 0x80) {
        t.text.push_back(line[i + t.text.size()]);
      }
      i += t.text.size();
    }
    out->push_back(std::move(t));
  }
}

}  // namespace qv::rc
