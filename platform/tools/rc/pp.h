// The resource compiler's preprocessor: #include, #define (object- and function-like),
// #undef, #if/#ifdef/#ifndef/#elif/#else/#endif with defined(), #pragma code_page/once,
// #error. Included headers (.h, .c, ...) contribute their directives only, as with rc.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>
#include "lexer.h"
#include "rc.h"

namespace qv::rc {

class Preprocessor {
 public:
  explicit Preprocessor(const Options &options);

  // Preprocesses a file into tokens (ending with an End token); throws Error.
  std::vector<Token> Run(const std::string &path);

  const std::vector<std::string> &Files() const { return files_; }   // by Token::file
  const std::vector<std::string> &Dependencies() const { return dependencies_; }
  std::string Where(const Token &t) const;

 private:
  struct Macro {
    bool function = false;
    std::vector<std::string> params;
    std::vector<Token> body;
  };
  struct Cond {
    bool active;        // this branch is being compiled
    bool taken;         // some branch of this #if was taken
    bool parentActive;
    bool sawElse;
    int line;  // of the #if, for messages
  };
  struct FileState {
    std::string path;
    int index;
    bool headerOnly;
    bool unicode;
    int line = 0;
  };

  void ProcessFile(const std::string &path, int depth, const FileState *includer);
  void Directive(FileState &fs, const std::string &text, int depth);
  bool Active() const { return conds_.empty() || conds_.back().active; }
  void Define(FileState &fs, const std::vector<Token> &tokens);
  void Include(FileState &fs, const std::string &rest, int depth);
  long long EvalCondition(FileState &fs, std::vector<Token> tokens);
  void Expand(const std::vector<Token> &in, std::vector<Token> *out, std::set<std::string> *disabled, int depth);
  [[noreturn]] void Fail(const FileState &fs, const std::string &text) const;

  const Options &options_;
  std::map<std::string, Macro> macros_;
  std::vector<Cond> conds_;
  std::set<std::string> once_;
  std::vector<std::string> files_;
  std::vector<std::string> dependencies_;
  std::vector<Token> out_;
  int codePage_ = kUtf8;
  size_t expansions_ = 0;
};

}  // namespace qv::rc
