// The interface texts of QVPatternCheck.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &PatternTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *PatternText(UINT number) { return PatternTexts().GetString(number, u""); }
