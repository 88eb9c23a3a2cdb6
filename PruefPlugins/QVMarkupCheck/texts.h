// The interface texts of QVMarkupCheck, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_TAG_TITLE = 1,
  IDS_TAG_ORDER = 2,
  IDS_TAG_NOMATCH = 3,
  IDS_TAG_MISSING = 4,
  IDS_TAG_NAMES = 5,
  IDS_TAG_GROUP = 6,
  IDS_TAG_REPLACE = 7,
  IDS_TAG_EXCLUSION = 8,
  IDS_TAG_PAGE = 9,
  IDS_TAG_SAVELIST = 10,
  IDS_TAG_LOADLIST = 11,
  IDS_TAG_FILTER = 12,
  IDS_TAG_MATCHED = 13,
};

bMultiLangModule &MarkupTexts();
// The text in the interface language, else the module's own ("" for a number without one).
const WCHAR *MarkupText(UINT number);
