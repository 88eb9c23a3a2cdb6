// The interface texts of QVReportCommon, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_COMMONREPORT = 1001,
  IDS_ADVANCEDWEIGHTING = 1002,
  IDS_SEGMENTCHECKS = 1007,
  IDS_FILECHECKS = 1008,
  IDS_UNKNOWNCHECKS = 1009,
};

bMultiLangModule &ReportTexts();
// The text in the interface language, else the module's own.
const WCHAR *ReportText(UINT number);
