// Built-in interface texts looked up in a module's table.
#include "lang/builtintext.h"

#include "lang/multilang.h"

const WCHAR *BuiltInText(bMultiLangModule &texts, UINT number, const BUILTIN_TEXT *table, size_t count) {
  const WCHAR *fallback = u"";
  for (size_t i = 0; i < count; ++i)
    if (table[i].number == number) {
      fallback = table[i].text;
      break;
    }
  return texts.GetString(number, fallback);
}
