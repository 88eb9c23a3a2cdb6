// The interface texts of QVReportCommon, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_COMMONREPORT = 1001,
  IDS_ADVANCEDWEIGHTING = 1002,
  IDS_COLUMN_EID = 1003,
  IDS_COLUMN_PLUGIN = 1004,
  IDS_COLUMN_MESSAGE = 1005,
  IDS_COLUMN_WEIGHT = 1006,
  IDS_SEGMENTCHECKS = 1007,
  IDS_FILECHECKS = 1008,
  IDS_UNKNOWNCHECKS = 1009,
  IDS_COLUMN_TYPE = 1010,
  IDS_WARNING = 1011,
  IDS_ERROR = 1012,
  IDS_COLUMN_MODULE = 1515,
  IDS_COLUMN_WEIGHTING = 1516,
  IDS_SWITCH_FIRST = 2001,  // 2001-2016: the texts of the display and error-type switches
};

bMultiLangModule &ReportTexts();
// The text in the interface language, else the module's own.
const WCHAR *ReportText(UINT number);
