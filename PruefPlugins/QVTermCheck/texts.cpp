#include "texts.h"

bMultiLangModule &TermTexts() {
  static bMultiLangModule texts;
  return texts;
}
