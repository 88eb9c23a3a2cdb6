// The compiler's state of one compile, shared by its source files.
#pragma once
#include <memory>
#include <string>
#include "rexparse.h"

namespace rex {

class CCompiler {
 public:
  enum class End { kEnd, kClose, kBar, kStop };

  CCompiler(std::u16string text, IRexErrorSink *errors) : pattern(std::move(text)), sink(errors) {}
  // Compiles items into the group until ')' (nested), a branch's '|' or the end.
  End ParseItems(RexNode &group, bool top);
  int Captures() const { return captures; }

 private:
  void Report(size_t position, int length, const WCHAR *message);
  int64_t ReadNumber(size_t from, size_t to) const;
  size_t ScanTo(size_t i, WCHAR a, WCHAR b) const;
  void ReadQuantifier(RexNode &node);
  void Append(RexNode &group, std::unique_ptr<RexNode> node);
  void AddItem(RexNode &group, std::unique_ptr<RexNode> node, bool quantifier);
  static std::unique_ptr<RexNode> Literal(WCHAR c);
  void ParseAlternation(RexNode &group);
  void ParseGroup(RexNode &parent);
  void SkipGroup();
  void ParseSlash(RexNode &group);
  void ParseEscape(RexNode &group);
  void ParseProperty(RexNode &group, bool negated);
  void ParseClass(RexNode &group);
  bool ParseClassName(RexNode &node, size_t dash, bool *rangePending);
  // The character of the escape whose letter is at i; next receives the index after it.
  WCHAR DecodeEscape(size_t i, size_t *next) const;

  std::u16string pattern;  // ends in U+0000
  IRexErrorSink *sink;
  size_t pos = 0;
  int depth = 0;
  int captures = 0;
  bool stopped = false;
};

}  // namespace rex
