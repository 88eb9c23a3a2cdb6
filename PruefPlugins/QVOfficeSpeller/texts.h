// The interface texts of QVOfficeSpeller, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_TITLE = 101,
  IDS_WORD = 102,
  IDS_TARGET_MISSPELLING = 103,
  IDS_SOURCE_MISSPELLING = 104,
  IDS_GROUP = 105,
  IDS_FILTER = 106,
  IDS_COLUMN = 107,
};

bMultiLangModule &OfficeSpellTexts();
// The text in the interface language, else the module's own ("" for a number without one).
const WCHAR *OfficeSpellText(UINT number);
