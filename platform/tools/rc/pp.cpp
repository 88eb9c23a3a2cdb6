// Preprocessing of .rc files and the headers they include.
#include "pp.h"

#include <algorithm>
#include <filesystem>

#include <strings.h>

#include "ppexpr.h"

namespace qv::rc {
namespace fs = std::filesystem;

namespace {

// The main file has depth 0, so up to 64 includes can be nested. This also ends a file that
// includes itself.
constexpr int kMaxIncludeDepth = 64;
// Limits the tokens Expand passes through. The count runs on from line to line and covers plain
// tokens as well, not just those that came from macros.
constexpr size_t kMaxExpansions = 1000000;

// Matches the extension without regard to case. For files that match, ProcessFile obeys directives
// but emits no tokens, so C declarations never reach the resource parser.
bool HeaderOnly(const std::string &path) {
  std::string ext = fs::path(path).extension().string();
  for (const char *h : {".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx", ".inl"}) {
    if (strcasecmp(ext.c_str(), h) == 0) return true;
  }
  return false;
}

std::string Trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The source split into lines, with backslash-newline continuations joined; each
// joined line keeps the number of its first physical line.
std::vector<std::pair<int, std::string>> Lines(const std::string &text) {
  // For example, "a\", "b", "c" on three lines gives (1, "ab") and (3, "c"). Text that ends in a
  // newline gives one more, empty line.
  std::vector<std::pair<int, std::string>> lines;
  std::string current;
  int first = 1, number = 1;
  size_t i = 0;
  while (i <= text.size()) {
    size_t nl = text.find('\n', i);
    std::string part = text.substr(i, nl == std::string::npos ? std::string::npos : nl - i);
    // The carriage return must go before the backslash test, or continuations in CRLF files would
    // be missed.
    if (!part.empty() && part.back() == '\r') part.pop_back();
    // A backslash at the very end of the text has no line to join, so it stays in the line.
    bool continues = !part.empty() && part.back() == '\\' && nl != std::string::npos;
    if (continues) part.pop_back();
    current += part;
    if (!continues) {
      lines.emplace_back(first, std::move(current));
      current.clear();
      first = number + 1;
    }
    ++number;
    if (nl == std::string::npos) break;
    i = nl + 1;
  }
  return lines;
}

}  // namespace

Preprocessor::Preprocessor(const Options &options) : options_(options) {
  for (const char *name : {"RC_INVOKED", "_WIN32", "QV_RC"}) {
    Macro m;
    Token one;
    one.kind = Tok::Number;
    one.text = "1";
    one.value = 1;
    m.body.push_back(one);
    macros_[name] = m;
  }
  // These come after the built-in names and can replace them. A define without a value becomes 1.
  // The position given to the lexer does not matter, because Expand stamps body tokens with the
  // place of use.
  for (const auto &[name, value] : options.defines) {
    Macro m;
    bool inComment = false;
    LexLine(value.empty() ? "1" : value, 0, 0, kUtf8, "<command line>", &inComment, &m.body);
    macros_[name] = m;
  }
}

std::string Preprocessor::Where(const Token &t) const {
  std::string file = t.file >= 0 && t.file < static_cast<int>(files_.size()) ? files_[t.file] : "?";
  return file + ":" + std::to_string(t.line);
}

void Preprocessor::Fail(const FileState &fs, const std::string &text) const { throw Error(fs.path, fs.line, text); }

std::vector<Token> Preprocessor::Run(const std::string &path) {
  // The main file goes first and so gets index 0, which the End token and ReadDataFile's search
  // rely on.
  ProcessFile(path, 0, nullptr);
  Token end;
  end.kind = Tok::End;
  end.file = 0;
  // Errors at the end of input are then reported at the line of the last token.
  end.line = out_.empty() ? 1 : out_.back().line;
  out_.push_back(end);
  // Hands the token list over and leaves the member moved from, so call Run once per Preprocessor.
  return std::move(out_);
}

void Preprocessor::ProcessFile(const std::string &path, int depth, const FileState *includer) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes)) {
    // A failed include is reported at the #include line; the main file has no such position.
    if (includer) Fail(*includer, "cannot read '" + path + "'");
    throw Error("cannot read '" + path + "'");
  }
  std::string canonical = fs::absolute(path).lexically_normal().string();
  dependencies_.push_back(canonical);
  // The index is taken before the push below, so it equals this file's slot in files_. The
  // variable shares its name with the namespace alias, but a name before :: is looked up as a
  // namespace or type, so fs::path still works.
  FileState fs{path, static_cast<int>(files_.size()), HeaderOnly(path), false};
  files_.push_back(path);
  std::string text = DecodeSource(bytes, &fs.unicode);
  // Conditionals must balance within one file: an #if opened here cannot be closed by the
  // includer.
  size_t condDepth = conds_.size();
  bool inComment = false;
  for (auto &[number, raw] : Lines(text)) {
    fs.line = number;
    std::string line = raw;
    if (!fs.unicode && codePage_ == kWindows1252) line = Windows1252ToUtf8(raw);
    std::string trimmed = Trim(line);
    // Checked before Active(), since #if, #else and #endif must be followed in skipped text too. A
    // # inside a block comment is not a directive.
    if (!inComment && !trimmed.empty() && trimmed[0] == '#') {
      Directive(fs, trimmed.substr(1), depth);
      continue;
    }
    if (!Active() || fs.headerOnly) {
      if (fs.headerOnly && Active()) {
        std::vector<Token> ignored;
        try {
          // The tokens are thrown away. The line is lexed just to keep inComment right, so that a
          // # line inside a header's block comment is not obeyed.
          LexLine(line, fs.index, number, codePage_, path, &inComment, &ignored);
        } catch (const Error &) {
          // Declarations in headers are not ours to judge; only comments matter here.
        }
      }
      continue;
    }
    if (codePage_ == kUtf8 && !fs.unicode && !ValidUtf8(line)) {
      Fail(fs, "text is not UTF-8 (add #pragma code_page(1252) for Windows-1252 files)");
    }
    std::vector<Token> tokens;
    LexLine(line, fs.index, number, codePage_, path, &inComment, &tokens);
    // One line is expanded at a time with a fresh set, so a macro call must close on the line
    // where it starts, after continuations are joined.
    std::set<std::string> disabled;
    Expand(tokens, &out_, &disabled, 0);
  }
  if (conds_.size() != condDepth) throw Error(path, conds_.back().line, "#if without #endif");
}

void Preprocessor::Directive(FileState &fs, const std::string &text, int depth) {
  size_t nameEnd = 0;
  std::string body = Trim(text);
  while (nameEnd < body.size() && (std::isalnum(static_cast<unsigned char>(body[nameEnd])) || body[nameEnd] == '_')) {
    ++nameEnd;
  }
  std::string name = body.substr(0, nameEnd);
  std::string rest = Trim(body.substr(nameEnd));
  auto lex = [&](const std::string &s) {
    std::vector<Token> tokens;
    bool inComment = false;
    LexLine(s, fs.index, fs.line, codePage_, fs.path, &inComment, &tokens);
    return tokens;
  };

  if (name == "if" || name == "ifdef" || name == "ifndef") {
    bool parent = Active();
    bool value = false;
    // Inside skipped text the condition is not evaluated, so it cannot raise an error, but an
    // entry is still pushed to pair with its #endif.
    if (parent) {
      if (name == "if") {
        value = EvalCondition(fs, lex(rest)) != 0;
      } else {
        auto tokens = lex(rest);
        if (tokens.empty() || tokens[0].kind != Tok::Ident) Fail(fs, "#" + name + " needs a name");
        value = macros_.count(tokens[0].text) == (name == "ifdef" ? 1u : 0u);
      }
    }
    conds_.push_back({parent && value, parent && value, parent, false, fs.line});
    return;
  }
  if (name == "elif" || name == "else") {
    if (conds_.empty()) Fail(fs, "#" + name + " without #if");
    Cond &c = conds_.back();
    if (c.sawElse) Fail(fs, "#" + name + " after #else");
    bool take = false;
    // A branch is a candidate only while no earlier one was taken. For #if 0, #elif 1, #else, the
    // #elif is taken and the #else is not; later #elif conditions are not even evaluated.
    if (c.parentActive && !c.taken) take = name == "else" || EvalCondition(fs, lex(rest)) != 0;
    c.active = take;
    c.taken = c.taken || take;
    c.sawElse = name == "else";
    return;
  }
  if (name == "endif") {
    if (conds_.empty()) Fail(fs, "#endif without #if");
    conds_.pop_back();
    return;
  }
  // From here on directives have effects, so in skipped text they are ignored, even #error and
  // unknown ones.
  if (!Active()) return;
  if (name == "define") {
    Define(fs, lex(rest));
  } else if (name == "undef") {
    auto tokens = lex(rest);
    if (tokens.empty() || tokens[0].kind != Tok::Ident) Fail(fs, "#undef needs a name");
    macros_.erase(tokens[0].text);
  } else if (name == "include") {
    Include(fs, rest, depth);
  } else if (name == "pragma") {
    auto tokens = lex(rest);
    if (!tokens.empty() && tokens[0].IsWord("once")) {
      // Must be spelled the same way as the key Include looks up: absolute and normalized.
      once_.insert(fs::absolute(fs.path).lexically_normal().string());
    } else if (!tokens.empty() && tokens[0].IsWord("code_page")) {
      if (tokens.size() < 4 || !tokens[1].Is("(") || !tokens[3].Is(")")) Fail(fs, "#pragma code_page(n) expected");
      if (tokens[2].IsWord("DEFAULT")) {
        // The code page belongs to the preprocessor and not to the file, so a change made in an
        // included file stays in force after returning to the includer.
        codePage_ = kUtf8;
      } else if (tokens[2].kind == Tok::Number && (tokens[2].value == kUtf8 || tokens[2].value == kWindows1252)) {
        codePage_ = static_cast<int>(tokens[2].value);
      } else {
        Fail(fs, "code page not supported (65001 and 1252 are)");
      }
    }
  } else if (name == "error") {
    Fail(fs, "#error " + rest);
  } else if (name.empty() || name == "line" || name == "warning" || name == "ident") {
    // Nothing the compiler needs.
  } else {
    Fail(fs, "unknown directive #" + name);
  }
}

void Preprocessor::Define(FileState &fs, const std::vector<Token> &tokens) {
  if (tokens.empty() || tokens[0].kind != Tok::Ident) Fail(fs, "#define needs a name");
  Macro m;
  size_t i = 1;
  // A parameter list only when "(" follows the name without a space.
  if (tokens.size() > 1 && tokens[1].Is("(") && !tokens[1].spaceBefore) {
    m.function = true;
    for (i = 2; i < tokens.size() && !tokens[i].Is(")"); ++i) {
      if (tokens[i].Is(",")) continue;
      if (tokens[i].kind != Tok::Ident && !tokens[i].Is(".")) Fail(fs, "bad macro parameter list");
      m.params.push_back(tokens[i].text);
    }
    if (i >= tokens.size()) Fail(fs, "bad macro parameter list");
    ++i;
  }
  m.body.assign(tokens.begin() + static_cast<long>(i), tokens.end());
  // A later definition replaces an earlier one without complaint.
  macros_[tokens[0].text] = std::move(m);
}

void Preprocessor::Include(FileState &fs, const std::string &rest, int depth) {
  if (depth >= kMaxIncludeDepth) Fail(fs, "#include nested too deeply");
  std::string name;
  bool angled = false;
  if (rest.size() >= 2 && rest[0] == '"') {
    size_t close = rest.find('"', 1);
    if (close == std::string::npos) Fail(fs, "bad #include");
    name = rest.substr(1, close - 1);
  } else if (rest.size() >= 2 && rest[0] == '<') {
    size_t close = rest.find('>', 1);
    if (close == std::string::npos) Fail(fs, "bad #include");
    name = rest.substr(1, close - 1);
    angled = true;
  } else {
    // An unquoted name is used as written, without macro expansion.
    name = Trim(rest);
  }
  std::replace(name.begin(), name.end(), '\\', '/');
  std::vector<fs::path> candidates;
  // The quoted and bare forms try the includer's directory first; the <> form searches the include
  // path alone.
  if (!angled) candidates.push_back(fs::path(fs.path).parent_path() / name);
  for (const auto &dir : options_.includeDirs) candidates.push_back(fs::path(dir) / name);
  for (const auto &candidate : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    if (once_.count(fs::absolute(candidate).lexically_normal().string())) return;
    ProcessFile(candidate.string(), depth + 1, &fs);
    return;
  }
  Fail(fs, "cannot open include file '" + name + "'");
}

long long Preprocessor::EvalCondition(FileState &fs, std::vector<Token> tokens) {
  // defined X / defined(X) are settled before macros expand.
  std::vector<Token> resolved;
  for (size_t i = 0; i < tokens.size(); ++i) {
    // Settled first because expansion would replace the name being asked about with its body.
    if (!(tokens[i].kind == Tok::Ident && tokens[i].text == "defined")) {
      resolved.push_back(tokens[i]);
      continue;
    }
    bool paren = i + 1 < tokens.size() && tokens[i + 1].Is("(");
    size_t at = i + (paren ? 2 : 1);
    if (at >= tokens.size() || tokens[at].kind != Tok::Ident) Fail(fs, "defined needs a name");
    if (paren && (at + 1 >= tokens.size() || !tokens[at + 1].Is(")"))) Fail(fs, "defined( needs )");
    Token n = tokens[i];
    n.kind = Tok::Number;
    n.value = macros_.count(tokens[at].text) ? 1 : 0;
    n.text = std::to_string(n.value);
    resolved.push_back(n);
    // Leaves i on the last token used, and the loop steps past it. For "defined ( X )" at i = 0,
    // at is 2 and i becomes 3.
    i = at + (paren ? 1 : 0);
  }
  std::vector<Token> expanded;
  std::set<std::string> disabled;
  Expand(resolved, &expanded, &disabled, 0);
  std::string problem;
  long long value = 0;
  if (!EvaluatePreprocessorExpression(expanded, &value, &problem)) Fail(fs, "#if: " + problem);
  return value;
}

void Preprocessor::Expand(const std::vector<Token> &in, std::vector<Token> *out, std::set<std::string> *disabled,
                          int depth) {
  if (depth > 200) throw Error(in.empty() ? "?" : files_[in[0].file], in.empty() ? 0 : in[0].line, "macro nesting too deep");
  for (size_t i = 0; i < in.size(); ++i) {
    const Token &t = in[i];
    auto it = t.kind == Tok::Ident ? macros_.find(t.text) : macros_.end();
    // A macro is not expanded again inside its own result, so "#define A A + 1" turns A into A + 1
    // and stops.
    if (it == macros_.end() || disabled->count(t.text)) {
      if (++expansions_ > kMaxExpansions) throw Error(files_[t.file], t.line, "macro expansion too large");
      out->push_back(t);
      continue;
    }
    const Macro m = it->second;
    std::vector<Token> body;
    if (m.function) {
      // The name of a function-like macro without a following "(" is an ordinary word.
      if (i + 1 >= in.size() || !in[i + 1].Is("(")) {
        out->push_back(t);
        continue;
      }
      std::vector<std::vector<Token>> args(1);
      int level = 0;
      size_t j = i + 2;
      for (; j < in.size(); ++j) {
        if (in[j].Is("(")) ++level;
        // level counts parentheses opened inside the call, and the ")" met at level 0 closes it.
        // F((1,2),3) has two arguments, (1,2) and 3, since the inner comma is at level 1.
        if (in[j].Is(")") && level-- == 0) break;
        if (in[j].Is(",") && level == 0) {
          args.emplace_back();
        } else {
          args.back().push_back(in[j]);
        }
      }
      if (j >= in.size()) throw Error(files_[t.file], t.line, "unterminated call of macro " + t.text);
      for (const Token &b : m.body) {
        auto p = std::find(m.params.begin(), m.params.end(), b.text);
        if (b.kind == Tok::Ident && p != m.params.end()) {
          size_t index = static_cast<size_t>(p - m.params.begin());
          // Arguments are expanded before the macro's own name is disabled, so F(F(1)) expands
          // both calls. A parameter without an argument yields nothing.
          if (index < args.size()) Expand(args[index], &body, disabled, depth + 1);
        } else {
          body.push_back(b);
        }
      }
      i = j;
    } else {
      body = m.body;
    }
    // Tokens take the position of the macro's use, so errors point there and ReadDataFile searches
    // next to the file that used the macro.
    for (auto &b : body) {
      b.file = t.file;
      b.line = t.line;
    }
    // The parser's FileName joins tokens by their spacing, so the first token must keep the space
    // that stood before the macro name.
    if (!body.empty()) body.front().spaceBefore = t.spaceBefore;
    disabled->insert(t.text);
    Expand(body, out, disabled, depth + 1);
    // The name was not in the set on entry, so erasing it restores the set for the rest of the
    // line.
    disabled->erase(t.text);
  }
}

}  // namespace qv::rc
