// Top-level statements, user-defined data, string tables and the compile entry point.
#include "bytes.h"
#include "parser.h"

namespace qv::rc {
namespace {

// Turns the tokens of an .rc source into a list of resources. Compile runs the preprocessor, then
// a Parser whose Run repeats Statement until the input ends. A statement goes to the parser for
// its type or falls through to UserData, and finished resources are gathered by Add. Strings take
// another path: AddString collects them by language and id, and FinishStringTables packs them once
// all statements are read, since several tables may fill the same block.
struct TypeKeyword {
  const char *word;
  uint16_t type;
};
// Types whose data comes from a file or from inline data as it is.
constexpr TypeKeyword kDataTypes[] = {{"RCDATA", 10},  {"MESSAGETABLE", 11}, {"PLUGPLAY", 19}, {"VXD", 20},
                                      {"ANICURSOR", 21}, {"ANIICON", 22},   {"HTML", 23},     {"MANIFEST", 24},
                                      {"DLGINIT", 240}};

}  // namespace

// ---- output -------------------------------------------------------------------

void Parser::Add(ResId type, ResId name, uint16_t language, std::vector<uint8_t> data, const Token &at) {
  // Sizes up to this limit still fit 32 bits after rounding up to a multiple of 16.
  if (data.size() > 0xFFFFFFF0u) FailAt(at, "resource too large");
  Resource r;
  r.type = std::move(type);
  r.name = std::move(name);
  r.language = language;
  r.data = std::move(data);
  r.where = Where(at);
  resources_.push_back(std::move(r));
}

void Parser::AddString(uint16_t language, uint32_t id, std::u16string text, const Token &at) {
  if (id > 0xFFFF) FailAt(at, "string id out of range (0..65535)");
  if (text.size() > 0xFFFF) FailAt(at, "string too long");
  // The key includes the language, so one id may occur once per language. On a duplicate emplace
  // keeps the old entry and returns it, which lets the message name the first definition.
  auto [it, fresh] = strings_.emplace(std::make_pair(language, id), Str{std::move(text), Where(at)});
  if (!fresh) FailAt(at, "string " + std::to_string(id) + " defined twice (first at " + it->second.where + ")");
}

void Parser::FinishStringTables() {
  // Blocks of sixteen: block id/16 + 1 holds ids id&~15 .. id|15, each a WORD length
  // and that many UTF-16 units.
  std::map<std::pair<uint16_t, uint16_t>, std::vector<const Str *>> blocks;
  for (const auto &[key, str] : strings_) {
    // Id 35 goes to block 35 / 16 + 1 = 3, slot 35 % 16 = 3; id 65535 goes to block 4096, so the
    // cast loses nothing.
    auto &block = blocks[{key.first, static_cast<uint16_t>(key.second / 16 + 1)}];
    // The first string of a block creates sixteen null slots; for later ones this changes nothing.
    // The stored pointers hold because strings_ is not modified while blocks is in use.
    block.resize(16);
    block[key.second % 16] = &str;
  }
  for (const auto &[key, block] : blocks) {
    Bytes b;
    std::string where;
    for (const Str *s : block) {
      if (!s) {
        // An absent id still takes a zero length, because a string is found by its position in the
        // block.
        b.U16(0);
        continue;
      }
      // A block exists only if it has a string, so its first string always supplies a place for
      // messages.
      if (where.empty()) where = s->where;
      b.U16(static_cast<uint32_t>(s->text.size()));
      for (char16_t c : s->text) b.U16(c);
    }
    Resource r;
    r.type = ResId::Number(6);
    r.name = ResId::Number(key.second);
    r.language = key.first;
    r.data = b.Take();
    r.where = where;
    resources_.push_back(std::move(r));
  }
}

// ---- statements ---------------------------------------------------------------

std::vector<Resource> Parser::Run() {
  while (!AtEnd()) Statement();
  FinishStringTables();
  // The list is moved out, so Run is meant to be called once per parser.
  return std::move(resources_);
}

void Parser::Statement() {
  if (AcceptWord("LANGUAGE")) {
    // Sets the default for the statements that follow. Options inside a statement change only that
    // statement's own copy.
    language_ = Language();
    return;
  }
  if (AcceptWord("STRINGTABLE")) {
    ParseStringTable(*this);
    return;
  }
  if (AcceptWord("VERSION") || AcceptWord("CHARACTERISTICS")) {
    // The value is read to get past it and is then dropped.
    Expression();
    return;
  }
  // Kept from before the name is read, so that errors and the recorded place point to the start of
  // the statement.
  const Token at = Peek();
  ResId name = NameOrId();
  const Token typeToken = Peek();
  if (typeToken.kind == Tok::End) FailAt(typeToken, "resource type expected");
  struct Keyword {
    const char *word;
    void (*parse)(Parser &, const ResId &, const Token &);
  };
  // Related types share a parser, and the bool passed by the lambda selects the variant, such as
  // DIALOGEX or CURSOR.
  static const Keyword kKeywords[] = {
      {"DIALOG", [](Parser &p, const ResId &n, const Token &t) { ParseDialog(p, n, false, t); }},
      {"DIALOGEX", [](Parser &p, const ResId &n, const Token &t) { ParseDialog(p, n, true, t); }},
      {"MENU", [](Parser &p, const ResId &n, const Token &t) { ParseMenu(p, n, false, t); }},
      {"MENUEX", [](Parser &p, const ResId &n, const Token &t) { ParseMenu(p, n, true, t); }},
      {"ACCELERATORS", ParseAccelerators},
      {"VERSIONINFO", ParseVersionInfo},
      {"ICON", [](Parser &p, const ResId &n, const Token &t) { ParseIcon(p, n, false, t); }},
      {"CURSOR", [](Parser &p, const ResId &n, const Token &t) { ParseIcon(p, n, true, t); }},
      {"BITMAP", ParseBitmap},
      {"TOOLBAR", ParseToolbar},
  };
  for (const auto &k : kKeywords) {
    if (AcceptWord(k.word)) {
      k.parse(*this, name, at);
      return;
    }
  }
  for (const auto &d : kDataTypes) {
    if (AcceptWord(d.word)) {
      UserData(ResId::Number(d.type), name, at);
      return;
    }
  }
  if (typeToken.IsWord("FONT") || typeToken.IsWord("FONTDIR")) FailAt(typeToken, "FONT resources are not supported");
  if (AcceptWord("DLGINCLUDE")) {
    // The name of the header the dialog editor used, kept as 8-bit text.
    StrLit file = String();
    std::vector<uint8_t> data(file.bytes.begin(), file.bytes.end());
    // The name is stored with a terminating zero.
    data.push_back(0);
    Add(ResId::Number(17), name, language_, std::move(data), at);
    return;
  }
  // A user-defined type, by number or by name.
  ResId type = NameOrId();
  // Reached only when no built-in type word matched, so those words take precedence over
  // user-defined names.
  UserData(std::move(type), std::move(name), at);
}

void Parser::UserData(ResId type, ResId name, const Token &at) {
  uint16_t language = language_;
  // The call does the work: each one reads an option, possibly changing language, until none is
  // left.
  while (CommonOption(&language)) {
  }
  std::vector<uint8_t> data;
  if (Peek().IsWord("BEGIN") || Peek().Is("{")) {
    data = ParseInlineData(*this);
  } else {
    // Taken before FileName moves on, so ReadDataFile receives the token of the name itself.
    const Token fileToken = Peek();
    data = ReadDataFile(FileName(), fileToken);
  }
  Add(std::move(type), std::move(name), language, std::move(data), at);
}

// Packs the values back to back without padding. Strings get no terminator, so a source that needs
// one must write it; numbers take a WORD, or a DWORD when Expression reports them as long.
std::vector<uint8_t> ParseInlineData(Parser &p) {
  p.ExpectBegin();
  Bytes b;
  while (!p.AcceptEndOfBlock()) {
    if (p.AtEnd()) p.Fail("END expected");
    if (p.Peek().kind == Tok::String) {
      StrLit s = p.String();
      if (s.wide) {
        for (char16_t c : s.units) b.U16(c);
      } else {
        b.Raw(s.bytes.data(), s.bytes.size());
      }
    } else {
      bool isLong = false;
      uint32_t v = p.Expression(&isLong);
      if (isLong) {
        b.U32(v);
      } else {
        b.U16(v);
      }
    }
    // Commas are optional between values, and one before the end of the block is accepted.
    p.Accept(",");
  }
  return b.Take();
}

Result Compile(const std::string &path, const Options &options) {
  Preprocessor pp(options);
  std::vector<Token> tokens = pp.Run(path);
  // The parser keeps working with pp, which is declared earlier and therefore outlives it.
  Parser parser(std::move(tokens), pp, options);
  Result result;
  result.resources = parser.Run();
  result.dependencies = pp.Dependencies();
  // Data files are opened during parsing, so this list is complete only after parser.Run().
  for (const auto &f : parser.DataFiles()) result.dependencies.push_back(f);
  return result;
}

}  // namespace qv::rc
