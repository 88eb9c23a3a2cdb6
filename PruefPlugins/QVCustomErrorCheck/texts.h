// The interface texts of QVCustomErrorCheck, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_USERERRORS = 100,
  IDS_ADDERROR = 101,
  IDS_ANNOTATEHELP = 102,
  IDS_UNKNOWN = 103,
  IDS_NAMEVALUE = 104,
  IDS_SEGMENT = 105,
};

bMultiLangModule &UserErrorTexts();
// The text in the interface language, else the module's own ("" for a number without one).
const WCHAR *UserErrorText(UINT number);
