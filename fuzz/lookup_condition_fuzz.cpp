// Fuzz target of the condition compiler (ConditionCompiler): the bytes are a condition text (one
// character per byte; a zero byte ends the text early), tokenized and checked over a small
// field-value join with one field of each look-up field type. Every recorded error has a message
// and a range inside the text, and comes without a value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "condcompiler.h"
#include "fieldvalues.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// One field of each look-up field type, named by its type's first letter ("N" none, "T" text,
// "Z" number, "B" check box, "D" date, "L" list, "P" picture); "T" also once more as a number.
class FuzzFields : public CIndividualFieldValues {
 public:
  FuzzFields() {
    static const WCHAR *const names[] = {u"N", u"T", u"Z", u"B", u"D", u"L", u"P"};
    for (LONG type = 0; type < 7; ++type) Append({type + 1, names[type], u"1", type});
    Append({8, u"T", u"2", 2});
  }
};

void RunCondition(const std::u16string &text, int n) {
  static const FuzzFields fields;
  ConditionCompiler compiler(&fields);
  int stop = compiler.Tokenize(text.c_str(), static_cast<int>(text.size()));
  Check(stop >= 0 && stop <= n);
  bool value = compiler.Check();
  const WCHAR *message = nullptr;
  int start = 0, end = 0;
  if (compiler.GetError(&message, &start, &end)) {
    Check(message != nullptr && !value);
    Check(start >= 0 && start <= end && end <= n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  std::u16string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char16_t>(data[i]);
  int n = static_cast<int>(text.find(u'\0'));
  if (n < 0) n = static_cast<int>(text.size());
  RunCondition(text, n);
  return 0;
}
