// The interface texts of QVLookupDb: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

// The one text module behind LookupText. It is constructed on the first call and lives until the
// program ends, so the reference may be kept.
bMultiLangModule &LookupTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *LookupText(UINT number) {
  static const struct {
    UINT number;
    const WCHAR *text;
  } kBuiltIn[] = {
      {IDS_LOOKUP_TITLE, u"Quorvix Lookup"},
      {IDS_LOOKUP_CONNECTION, u"Data connection settings"},
      {IDS_LOOKUP_DATABASE, u"QVLookUp"},
      {IDS_LOOKUP_TAB_SOURCE_FILTER, u"Source filter"},
      {IDS_LOOKUP_TAB_TARGET_FILTER, u"Target filter"},
      {IDS_LOOKUP_TAB_TARGET_PROHIBITED, u"Target prohibited word"},
      {IDS_LOOKUP_TAB_SOURCE_PROHIBITED, u"Source prohibited word"},
      {IDS_LOOKUP_TAB_TARGET_CASE, u"Target case sensitive"},
      {IDS_LOOKUP_TAB_SOURCE_CASE, u"Source case sensitive"},
      {IDS_LOOKUP_SUCCESSFUL, u"successful"},
      {IDS_LOOKUP_FAILED, u"failed"},
      {IDS_LOOKUP_RECONNECT, u"reconnect!"},
      {IDS_LOOKUP_ERROR, u"LookUp - Error: "},
      {IDS_LOOKUP_WARNING, u"LookUp - Warning: "},
      {IDS_LOOKUP_INFO, u"LookUp - Info: "},
      {IDS_LOOKUP_FOUND, u"%i records found"},
  };
  // A number without a table entry falls back to an empty text, so GetString is not handed a null
  // default.
  const WCHAR *builtIn = u"";
  for (const auto &entry : kBuiltIn)
    if (entry.number == number) builtIn = entry.text;
  // The built-in text is just the default handed over with the number: 204 passes "failed".
  // Placeholders such as %i are not filled in here.
  return LookupTexts().GetString(number, builtIn);
}
