// The interface texts of QVHtmlReport, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_STATE_UNDEFINED = 1016,
  IDS_STATE_NOERROR = 1017,
  IDS_STATE_ERROR = 1018,
  IDS_STATE_KOERROR = 1019,
  IDS_HTMLREPORT = 1020,
  IDS_REPORTERROR = 1024,
  IDS_OVERWRITE = 1025,
  IDS_STATE_POTENTIALLY = 1029,
  IDS_OPENCAPTION = 1030,
  IDS_OPENQUESTION = 1031,
};

bMultiLangModule &HtmlTexts();
// The text in the interface language, else the module's own.
const WCHAR *HtmlText(UINT number);
