// The interface texts of QVNumbers, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_NUM_GROUP = 100,
  IDS_NUM_DATEFMT = 101,
  IDS_NUM_TIMEFMT = 102,
  IDS_NUM_DATETIMEFMT = 103,
  IDS_NUM_REALFMT = 104,
  IDS_NUM_IP4FMT = 105,
  IDS_NUM_IP6FMT = 106,
  IDS_NUM_INTFMT = 110,
  IDS_NUM_TYPENAME_NUMBER = 301,
  IDS_NUM_WARNING = 1903,
  IDS_NUM_NOTYPES = 1905,
};

bMultiLangModule &NumberTexts();
// The text in the interface language, else the module's own ("" for a number without one).
const WCHAR *NumberText(UINT number);
// Drops the texts looked up so far (the interface language changed).
void ForgetNumberTexts();
