// The resource compiler's parser: a cursor over preprocessed tokens with the pieces
// every resource statement uses (expressions, styles, names, strings, files, options).
#pragma once
#include <map>
#include <string>
#include <vector>
#include "lexer.h"
#include "pp.h"
#include "rc.h"

namespace qv::rc {

// A reference to a resource or window class inside a template: a number or a name.
struct NameOrOrdinal {
  bool isOrdinal = false;
  uint16_t ordinal = 0;
  std::u16string name;
};

class Parser {
 public:
  Parser(std::vector<Token> tokens, const Preprocessor &pp, const Options &options);

  // Parses every statement; throws Error.
  std::vector<Resource> Run();
  const std::vector<std::string> &DataFiles() const { return dataFiles_; }

  // ---- cursor -----------------------------------------------------------------
  const Token &Peek(size_t ahead = 0) const;
  const Token &Next();
  bool Accept(const char *punct);
  bool AcceptWord(const char *word);
  void Expect(const char *punct);
  bool AtEnd() const { return Peek().kind == Tok::End; }
  // BEGIN or {, END or }.
  void ExpectBegin();
  bool AcceptEndOfBlock();
  bool AtBlockEnd() const;
  [[noreturn]] void Fail(const std::string &text) const;
  [[noreturn]] void FailAt(const Token &t, const std::string &text) const;
  std::string Where(const Token &t) const { return pp_.Where(t); }

  // ---- values -----------------------------------------------------------------
  bool AtExpression() const;
  uint32_t Expression();
  // An expression that may carry an L suffix on one of its numbers.
  uint32_t Expression(bool *isLong);
  // rc's style lists: terms joined by | (or +), "NOT x" clearing bits from `start`.
  uint32_t Style(uint32_t start);
  StrLit String();  // adjacent literals joined
  ResId NameOrId();
  NameOrOrdinal TextOrOrdinal();
  std::string FileName();
  // The bytes of a data file named in the source, searched next to the source file
  // and on the include path.
  std::vector<uint8_t> ReadDataFile(const std::string &name, const Token &at);

  // Resource options that may follow the type: memory flags, LANGUAGE, VERSION,
  // CHARACTERISTICS. Returns false when the next token is none of them.
  bool CommonOption(uint16_t *language);
  uint16_t Language();  // "LANGUAGE" already consumed: primary, sub
  uint16_t CurrentLanguage() const { return language_; }

  void Add(ResId type, ResId name, uint16_t language, std::vector<uint8_t> data, const Token &at);
  uint16_t NextImageId() { return nextImageId_++; }

  // String tables gather across statements and become blocks of sixteen at the end.
  void AddString(uint16_t language, uint32_t id, std::u16string text, const Token &at);

 private:
  uint32_t Or();
  uint32_t And();
  uint32_t Additive();
  uint32_t Multiplicative();
  uint32_t Unary();
  void Statement();
  void UserData(ResId type, ResId name, const Token &at);
  void FinishStringTables();

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  const Preprocessor &pp_;
  const Options &options_;
  uint16_t language_ = 0x0409;
  uint16_t nextImageId_ = 1;
  bool sawLong_ = false;
  int depth_ = 0;
  std::vector<Resource> resources_;
  std::vector<std::string> dataFiles_;
  struct Str {
    std::u16string text;
    std::string where;
  };
  std::map<std::pair<uint16_t, uint32_t>, Str> strings_;  // (language, id)
};

// Resource statements, each after its name and type keyword.
void ParseDialog(Parser &p, const ResId &name, bool extended, const Token &at);
void ParseMenu(Parser &p, const ResId &name, bool extended, const Token &at);
void ParseAccelerators(Parser &p, const ResId &name, const Token &at);
void ParseVersionInfo(Parser &p, const ResId &name, const Token &at);
void ParseStringTable(Parser &p);
void ParseIcon(Parser &p, const ResId &name, bool cursor, const Token &at);
void ParseBitmap(Parser &p, const ResId &name, const Token &at);
void ParseToolbar(Parser &p, const ResId &name, const Token &at);
// Inline data: numbers (WORD, or DWORD with L) and strings (narrow bytes or UTF-16,
// not terminated), up to END.
std::vector<uint8_t> ParseInlineData(Parser &p);

// Upper-cases a resource name as the resource functions compare names.
std::u16string UpperName(const std::u16string &name);

}  // namespace qv::rc
