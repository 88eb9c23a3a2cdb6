// The interface texts of QVUniformCheck.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &UniformTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *UniformText(UINT number) { return UniformTexts().GetString(number, u""); }
