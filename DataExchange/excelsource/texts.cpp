// The interface texts of QVXlsSource: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &XlsTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *XlsText(UINT number) {
  static const WCHAR *const kTexts[] = {u"Excel file", u"Excel file|*.xls;*.xlsx||", u"File not found.", u"xls", u"xlsx"};
  const WCHAR *fallback = number >= 101 && number <= 105 ? kTexts[number - 101] : u"";
  return XlsTexts().GetString(number, fallback);
}
