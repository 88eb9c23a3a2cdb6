// The interface texts of QVCsvSource: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &CsvTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *CsvText(UINT number) {
  static const WCHAR *const kTexts[] = {u"CSV file", u"Exchange CSV Data", u"CSV file|*.csv||", u"",
                                        u"csv Table files", u"csv"};
  const WCHAR *fallback = number >= 100 && number <= 105 ? kTexts[number - 100] : u"";
  return CsvTexts().GetString(number, fallback);
}
