// The interface texts of QVCompleteCheck, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_TITLE = 1,
  IDS_GROUP = 2,
  IDS_IDENTICAL = 3,
  IDS_EMPTY = 4,
  IDS_INCOMPLETE = 5,
  IDS_TOOLONG = 6,
  IDS_TARGETTOOLONG = 7,
  IDS_TOOLONG_INFO = 8,
  IDS_TOOSHORT = 9,
  IDS_WORDS = 10,
  IDS_CHARACTERS = 11,
  IDS_QUICKTITLE = 12,
  IDS_MISSING = 15,
  IDS_PARTIAL = 18,
  IDS_UNTRANSLATABLE = 22,
  IDS_SEGMENTLENGTH = 23,
  IDS_USERDEFINED = 24,
};

bMultiLangModule &CompleteTexts();
// The text in the interface language, else the module's own ("" for a number without one).
const WCHAR *CompleteText(UINT number);
