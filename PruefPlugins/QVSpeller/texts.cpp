// The interface texts of QVSpeller.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &SpellTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *SpellText(UINT number) { return SpellTexts().GetString(number, u""); }
