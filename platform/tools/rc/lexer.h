// Tokens of .rc sources and the line lexer that makes them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "text.h"

namespace qv::rc {

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifier or punctuation; a number's spelling
  uint32_t value = 0;
  bool isLong = false;  // a number with an L suffix
  StrLit str;
  int file = 0;  // index into the compiler's file table
  int line = 0;
  bool spaceBefore = false;

  bool Is(const char *punct) const { return kind == Tok::Punct && text == punct; }
  // Identifiers compare without case, as rc's keywords do.
  bool IsWord(const char *word) const;
};

// Lexes one line. `inComment` carries an open /* comment from line to line.
// Throws Error for a malformed number or an unterminated string.
void LexLine(const std::string &line, int file, int lineNo, int codePage, const std::string &fileName,
             bool *inComment, std::vector<Token> *out);

}  // namespace qv::rc
