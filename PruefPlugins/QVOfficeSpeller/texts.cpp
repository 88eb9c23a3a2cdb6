// The interface texts of QVOfficeSpeller.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &OfficeSpellTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *OfficeSpellText(UINT number) { return OfficeSpellTexts().GetString(number, u""); }
