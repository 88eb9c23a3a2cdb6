// The interface texts of QVCsvReport, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_CSV_REPORT = 1001,
  IDS_CSV_COLUMNS = 1002,
  IDS_CSV_WRITING = 1004,
  IDS_CSV_COLUMN_FIRST = 1010,  // 1010..1018: the column titles by kind
  IDS_CSV_STATE_UNDEFINED = 1050,
  IDS_CSV_STATE_ERROR = 1051,
  IDS_CSV_STATE_NOERROR = 1052,
  IDS_CSV_STATE_KOERROR = 1053,
  IDS_CSV_FILTER = 1057,
  IDS_CSV_OPENCAPTION = 1058,
  IDS_CSV_OPENQUESTION = 1059,
};

bMultiLangModule &CsvTexts();
// The text in the interface language, else the module's own.
const WCHAR *CsvText(UINT number);
