// The interface texts of QVXmlReport, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_XMLREPORT = 1020,
  IDS_WEIGHTEDSUM = 1028,
  IDS_ERRORRATE = 1029,
  IDS_RESULT = 1030,
  IDS_GOODLEVEL = 1031,
  IDS_ACCEPTLEVEL = 1032,
  IDS_REJECTED = 1034,
  IDS_GOOD = 1035,
  IDS_ACCEPTED = 1036,
  IDS_WITHOUTXU = 1037,
  IDS_WITHOUTXU100 = 1038,
  IDS_REJECTEDKO = 1047,
  IDS_WORDCOUNT = 1048,
  IDS_OPENCAPTION = 1050,
  IDS_OPENQUESTION = 1051,
  IDS_LOGERROR = 3104,
  IDS_LOGINFO = 3106,
};

bMultiLangModule &XmlTexts();
// The text in the interface language, else the module's own.
const WCHAR *XmlText(UINT number);
