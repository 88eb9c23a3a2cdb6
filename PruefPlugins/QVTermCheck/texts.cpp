/*
 * Keeps one text table, created on first use, and reads from it.
 */
#include "texts.h"

bMultiLangModule &TermTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *TermText(UINT number) { return TermTexts().GetString(number, u""); }
