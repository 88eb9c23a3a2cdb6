// The interface texts of QVMarkupCheck.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &MarkupTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *MarkupText(UINT number) { return MarkupTexts().GetString(number, u""); }
