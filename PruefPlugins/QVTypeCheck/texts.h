// The interface texts of QVTypeCheck, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_TYPO_GROUP = 2,
  IDS_SPACE_END = 3,
  IDS_SPACE_BEGIN = 4,
  IDS_MULTIPLE_SPACES = 5,
  IDS_SLASH = 9,
  IDS_TABS = 10,
  IDS_CAPITAL = 12,
  IDS_SPACE_BEFORE_TAG = 15,
  IDS_SPACE_AFTER_TAG = 16,
  IDS_DOUBLE_PUNCT = 21,
  IDS_INVALID_TARGET = 26,
  IDS_INVALID_SOURCE = 29,
  IDS_INVALID_VALUE = 31,
  IDS_EXCLUDE_FILTER = 32,
  IDS_FORMAT_FIRST = 34,
  IDS_PAIR_FOUND = 44,
  IDS_DASH_CHARACTER = 39,
  IDS_DASH_FORMAT = 40,
  IDS_DASH_FORMAT_CHARACTER = 41,
  IDS_DASH_FORMAT_BOTH = 42,
  IDS_DASH_FOUND = 43,
};

bMultiLangModule &TypoTexts();
// The text in the interface language, else the module's own ("" for a number without one).
const WCHAR *TypoText(UINT number);
