// The interface texts of QVNumbers.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &NumberTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *NumberText(UINT number) { return NumberTexts().GetString(number, u""); }
