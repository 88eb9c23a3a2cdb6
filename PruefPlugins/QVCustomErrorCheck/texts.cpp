// The interface texts of QVCustomErrorCheck.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &UserErrorTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *UserErrorText(UINT number) { return UserErrorTexts().GetString(number, u""); }
