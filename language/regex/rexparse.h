// The pattern compiler: pattern text to a tree of items, recovering from syntax errors.
#pragma once
#include <memory>
#include <string>
#include "rexnode.h"

// Receives the syntax errors of a compile.
class IRexErrorSink {
 public:
  virtual void Error(const WCHAR *pattern, int position, int length, const WCHAR *message) = 0;
  // The characters of a named bracket set [:name:] beyond the POSIX names; none by default.
  virtual ULONG GetNamedSet(const WCHAR *, int, std::u16string *) { return 0; }

 protected:
  ~IRexErrorSink() = default;
};

// Collects the errors as "message 'text' (position)" joined by "; ".
class CRexErrorText : public IRexErrorSink {
 public:
  void Error(const WCHAR *pattern, int position, int length, const WCHAR *message) override;
  const std::u16string &Text() const { return text; }
  int Count() const { return count; }
  void Clear() {
    text.clear();
    count = 0;
  }

 private:
  std::u16string text;
  int count = 0;
};

struct RexTree {
  std::unique_ptr<RexNode> expression;
  int captures = 0;  // capturing groups, numbered from 0 in the order of their '('
};

// Groups nest at most this deep; a deeper '(' ends the compile with an error.
constexpr int kRexMaxNesting = 200;

// Compiles length code units of the pattern (-1: up to U+0000). Null only when memory
// runs out; syntax errors go to the sink and the compile builds what it can.
std::unique_ptr<RexTree> RexCompile(const WCHAR *pattern, int length, IRexErrorSink *sink);
