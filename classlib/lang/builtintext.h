// A module's built-in interface texts as a table: what its texts say for a number when no
// language offers one.
#pragma once
#include <cstddef>
#include <win32/types.h>

class bMultiLangModule;

struct BUILTIN_TEXT {
  UINT number;
  const WCHAR *text;
};

// The text of the number in the interface language, else the table's built-in text, else
// the empty text.
const WCHAR *BuiltInText(bMultiLangModule &texts, UINT number, const BUILTIN_TEXT *table, size_t count);
template <size_t N>
const WCHAR *BuiltInText(bMultiLangModule &texts, UINT number, const BUILTIN_TEXT (&table)[N]) {
  return BuiltInText(texts, number, table, N);
}
