// The interface texts of QVTypeCheck.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &TypoTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *TypoText(UINT number) { return TypoTexts().GetString(number, u""); }
