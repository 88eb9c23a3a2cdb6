// The interface texts of QVCsvSource: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

// Supplies interface texts by number, asking one shared language module first and handing it a
// built-in text as the fallback. The module is created on the first call and lives until the
// program ends.
bMultiLangModule &CsvTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *CsvText(UINT number) {
  static const WCHAR *const kTexts[] = {u"CSV file", u"Exchange CSV Data", u"CSV file|*.csv||", u"CSV edit",
                                        u"csv Table files", u"csv",
                                        u"CSV file|*.csv|CSV file (table calculation)|*.csv|Text file|*.txt||"};
  static const WCHAR *const kEditorTexts[] = {u"Term updated",        u"Target term added",
                                              u"Source term added",   u"Target term deleted",
                                              u"Source term deleted", u"Term data refreshed",
                                              u"Source language:\n{1} ({2})", u"Target language:\n{1} ({2})"};
  // The tables are indexed by offset, so their order must match the numbers: 105 picks kTexts[5],
  // "csv". Numbers outside both ranges fall back to empty text.
  const WCHAR *fallback = number >= 100 && number <= 106   ? kTexts[number - 100]
                          : number >= 201 && number <= 208 ? kEditorTexts[number - 201]
                                                           : u"";
  return CsvTexts().GetString(number, fallback);
}
