// The parser's cursor, values, names, files and resource options.
#include "parser.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <filesystem>

#include "bytes.h"

namespace qv::rc {
namespace fs = std::filesystem;

namespace {

// 64 MiB (67108864 bytes). ReadDataFile compares the size with this before loading, and a file of
// exactly this size still passes.
constexpr size_t kMaxDataFile = 64u << 20;

}  // namespace

Error::Error(const std::string &file, int line, const std::string &text)
    : std::runtime_error(file + ":" + std::to_string(line) + ": error: " + text) {}

// Maps unit by unit with the simple case mapping, so the length stays the same and 'ß' is left
// alone. Surrogate halves are copied as they are, because u_toupper needs a whole code point.
std::u16string UpperName(const std::u16string &name) {
  std::u16string out(name);
  for (auto &c : out) {
    if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(u_toupper(c));
  }
  return out;
}

// Takes over the tokens but keeps references to the preprocessor and the options, so both must
// outlive the parser.
Parser::Parser(std::vector<Token> tokens, const Preprocessor &pp, const Options &options)
    : tokens_(std::move(tokens)), pp_(pp), options_(options) {}

// ---- cursor -------------------------------------------------------------------

const Token &Parser::Peek(size_t ahead) const {
  size_t at = pos_ + ahead;
  // Looking past the end gives the last token again. Preprocessor::Run puts an End token there, so
  // callers can look ahead without a bounds check. The list must not be empty.
  return at < tokens_.size() ? tokens_[at] : tokens_.back();
}

const Token &Parser::Next() {
  const Token &t = Peek();
  // The cursor stops on the last token, so calling Next at the end of input keeps returning End.
  if (pos_ + 1 < tokens_.size()) ++pos_;
  return t;
}

bool Parser::Accept(const char *punct) {
  if (!Peek().Is(punct)) return false;
  Next();
  return true;
}

bool Parser::AcceptWord(const char *word) {
  if (!Peek().IsWord(word)) return false;
  Next();
  return true;
}

void Parser::Expect(const char *punct) {
  if (!Accept(punct)) Fail(std::string("'") + punct + "' expected");
}

void Parser::ExpectBegin() {
  if (!AcceptWord("BEGIN") && !Accept("{")) Fail("BEGIN expected");
}

// BEGIN and { are interchangeable, and so are END and }: a block opened with one style may be
// closed with the other.
bool Parser::AtBlockEnd() const { return Peek().IsWord("END") || Peek().Is("}"); }

bool Parser::AcceptEndOfBlock() {
  if (!AtBlockEnd()) return false;
  Next();
  return true;
}

// Blames the token under the cursor, so call it before consuming the offending token. Once the
// cursor has moved on, use FailAt with the saved token.
void Parser::Fail(const std::string &text) const { FailAt(Peek(), text); }

void Parser::FailAt(const Token &t, const std::string &text) const {
  const auto &files = pp_.Files();
  std::string file = t.file >= 0 && t.file < static_cast<int>(files.size()) ? files[t.file] : "?";
  std::string found = t.kind == Tok::End      ? " (at end of input)"
                      : t.kind == Tok::String ? " (at a string)"
                                              : " (at '" + t.text + "')";
  throw Error(file, t.line, text + found);
}

// ---- expressions --------------------------------------------------------------

bool Parser::AtExpression() const {
  const Token &t = Peek();
  // Must list the tokens Unary can start with. A word other than NOT is not among them, since
  // macros were replaced before parsing.
  return t.kind == Tok::Number || t.Is("(") || t.Is("-") || t.Is("~") || t.Is("+") || t.IsWord("NOT");
}

uint32_t Parser::Expression() { return Or(); }

uint32_t Parser::Expression(bool *isLong) {
  // Unary sets the flag for a number with an L suffix and nothing below clears it, so one such
  // number anywhere marks the whole expression: 1 + 2L is long.
  sawLong_ = false;
  uint32_t v = Or();
  *isLong = sawLong_;
  return v;
}

// Loosest level of the precedence chain: | then & then + - then * / %, each joining from the left.
// For example, 1 | 6 & 3 is 1 | 2, which is 3.
uint32_t Parser::Or() {
  uint32_t v = And();
  while (Accept("|")) v |= And();
  return v;
}

uint32_t Parser::And() {
  uint32_t v = Additive();
  while (Accept("&")) v &= Additive();
  return v;
}

uint32_t Parser::Additive() {
  // Arithmetic is unsigned 32-bit and wraps, so 2 - 3 gives 0xFFFFFFFF.
  uint32_t v = Multiplicative();
  for (;;) {
    if (Accept("+")) {
      v += Multiplicative();
    } else if (Accept("-")) {
      v -= Multiplicative();
    } else {
      return v;
    }
  }
}

uint32_t Parser::Multiplicative() {
  uint32_t v = Unary();
  for (;;) {
    bool divide = Peek().Is("/"), modulo = Peek().Is("%");
    if (Accept("*")) {
      v *= Unary();
    } else if (divide || modulo) {
      Next();
      // Remembers where the divisor starts, so that a division by zero is reported there and not
      // at the token after it.
      const Token &at = Peek();
      uint32_t d = Unary();
      if (d == 0) FailAt(at, "division by zero");
      v = divide ? v / d : v % d;
    } else {
      return v;
    }
  }
}

uint32_t Parser::Unary() {
  // Parentheses and prefix operators both recurse through here, so this one counter bounds the
  // stack depth of an expression.
  if (++depth_ > 256) Fail("expression nested too deeply");
  // Lowers the counter on every way out below, including a thrown Error.
  struct Leave {
    int &d;
    ~Leave() { --d; }
  } leave{depth_};
  if (Accept("-")) return 0u - Unary();
  if (Accept("+")) return Unary();
  if (Accept("~") || AcceptWord("NOT")) return ~Unary();
  if (Accept("(")) {
    uint32_t v = Or();
    Expect(")");
    return v;
  }
  const Token &t = Peek();
  if (t.kind == Tok::Number) {
    sawLong_ = sawLong_ || t.isLong;
    Next();
    return t.value;
  }
  if (t.kind == Tok::Ident) Fail("undefined symbol '" + t.text + "'");
  Fail("number expected");
}

uint32_t Parser::Style(uint32_t start) {
  uint32_t v = start;
  do {
    // NOT has to be taken here, before And sees it: Unary would turn it into a complement and set
    // nearly every bit. With start 0x50000000, "NOT 0x10000000 | 0x800000" gives 0x40000000, then
    // 0x40800000.
    if (AcceptWord("NOT")) {
      v &= ~And();
    } else {
      v |= And();
    }
  } while (Accept("|") || Accept("+"));
  return v;
}

// ---- strings, names, files ----------------------------------------------------

StrLit Parser::String() {
  if (Peek().kind != Tok::String) Fail("string expected");
  StrLit s = Next().str;
  while (Peek().kind == Tok::String) s.Append(Next().str);
  return s;
}

ResId Parser::NameOrId() {
  const Token &t = Peek();
  ResId id;
  // NOT is a word but begins an expression, so it must not be taken as a name.
  if (t.kind == Tok::String || (t.kind == Tok::Ident && !t.IsWord("NOT"))) {
    id.isName = true;
    id.name = UpperName(t.kind == Tok::String ? String().Text() : Utf8ToUtf16(Next().text));
    // The directory stores a name's length in 16 bits. t still refers to the first token, though
    // the cursor has moved past the name.
    if (id.name.empty() || id.name.size() > 0xFFFF) FailAt(t, "bad resource name");
    return id;
  }
  uint32_t v = Expression();
  if (v > 0xFFFF) FailAt(t, "resource number out of range (0..65535)");
  id.id = static_cast<uint16_t>(v);
  return id;
}

NameOrOrdinal Parser::TextOrOrdinal() {
  NameOrOrdinal r;
  const Token &t = Peek();
  if (t.kind == Tok::String) {
    r.name = String().Text();
  } else if (t.kind == Tok::Ident && !t.IsWord("NOT")) {
    // A bare word is upper-cased, while a quoted string above keeps its case.
    r.name = UpperName(Utf8ToUtf16(Next().text));
  } else {
    r.isOrdinal = true;
    // Keeps the low 16 bits, so -1 becomes 65535.
    r.ordinal = static_cast<uint16_t>(Expression());
  }
  return r;
}

std::string Parser::FileName() {
  const Token &first = Peek();
  if (first.kind == Tok::String) return Utf16ToUtf8(String().Text());
  if (first.kind == Tok::End || first.IsWord("BEGIN") || first.Is("{")) Fail("file name expected");
  // An unquoted name: the tokens written together on one line.
  std::string name = Next().text;
  // The pieces of an unquoted name are glued until a space, a new line or a string. The line and
  // file are compared too, so the name cannot run on into the next statement's line.
  while (!Peek().spaceBefore && Peek().line == first.line && Peek().file == first.file &&
         Peek().kind != Tok::End && Peek().kind != Tok::String) {
    name += Next().text;
  }
  return name;
}

std::vector<uint8_t> Parser::ReadDataFile(const std::string &name, const Token &at) {
  std::string wanted = name;
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  std::vector<fs::path> candidates;
  const auto &files = pp_.Files();
  // Search order: the directory of the file that names it, the directory of the main source
  // (files[0], the first one processed), then the include path. The first regular file wins. An
  // absolute name replaces the directory it is joined to.
  if (at.file >= 0 && at.file < static_cast<int>(files.size())) {
    candidates.push_back(fs::path(files[at.file]).parent_path() / wanted);
  }
  if (!files.empty()) candidates.push_back(fs::path(files[0]).parent_path() / wanted);
  for (const auto &dir : options_.includeDirs) candidates.push_back(fs::path(dir) / wanted);
  for (const auto &candidate : candidates) {
    std::error_code ec;
    // With an error code, a candidate that cannot be examined counts as no match instead of
    // throwing.
    if (!fs::is_regular_file(candidate, ec)) continue;
    if (fs::file_size(candidate, ec) > kMaxDataFile) FailAt(at, "file too large: " + name);
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(candidate.string(), &bytes)) FailAt(at, "cannot read " + name);
    dataFiles_.push_back(fs::absolute(candidate).lexically_normal().string());
    return bytes;
  }
  FailAt(at, "file not found: " + name);
}

// ---- options ------------------------------------------------------------------

uint16_t Parser::Language() {
  uint32_t primary = Expression();
  Expect(",");
  uint32_t sub = Expression();
  if (primary > 0x3FF || sub > 0x3F) Fail("language out of range");
  // Ten bits of primary language below six bits of sublanguage: 9 and 1 give 1 << 10 | 9 = 0x0409,
  // the parser's starting language.
  return static_cast<uint16_t>(primary | sub << 10);
}

bool Parser::CommonOption(uint16_t *language) {
  static const char *const kMemoryFlags[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE", "DISCARDABLE",
                                             "PURE",    "IMPURE",     "SHARED", "NONSHARED"};
  for (const char *flag : kMemoryFlags) {
    // Memory flags are consumed and have no effect. Callers can repeat the call until it returns
    // false to take options in any order.
    if (AcceptWord(flag)) return true;
  }
  if (AcceptWord("LANGUAGE")) {
    *language = Language();
    return true;
  }
  if (AcceptWord("VERSION") || AcceptWord("CHARACTERISTICS")) {
    // The value must parse, but it is dropped.
    Expression();
    return true;
  }
  return false;
}

}  // namespace qv::rc
