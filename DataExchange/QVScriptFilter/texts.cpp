// The interface texts of QVScriptFilter: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

// Built on the first call and shared by all later ones.
bMultiLangModule &ScriptFilterTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *ScriptFilterText(UINT number) {
  static const WCHAR *const kTexts[] = {u"QVScriptFilter",         u"Source term filter",
                                        u"Target term filter",     u"Source prohibited word",
                                        u"Target prohibited word", u"Source case sensitive",
                                        u"Target case sensitive"};
  // Numbers 100 to 106 map to entries 0 to 6, so 103 gives "Source prohibited word"; any other
  // number falls back to an empty text, never to null.
  const WCHAR *fallback = number >= 100 && number <= 106 ? kTexts[number - 100] : u"";
  return ScriptFilterTexts().GetString(number, fallback);
}
