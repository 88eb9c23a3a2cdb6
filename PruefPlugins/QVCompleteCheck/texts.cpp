// The interface texts of QVCompleteCheck.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &CompleteTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *CompleteText(UINT number) { return CompleteTexts().GetString(number, u""); }
