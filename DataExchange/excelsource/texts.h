// The interface texts of QVXlsSource, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_XLS_PAGE_TITLE = 101,  // "Excel file"
  IDS_XLS_FILE_NOT_FOUND = 103,
  IDS_XLS_EXTENSION = 104,   // "xls"
  IDS_XLS_EXTENSION_X = 105, // "xlsx"
};

bMultiLangModule &XlsTexts();
// The text in the interface language, else the module's own.
const WCHAR *XlsText(UINT number);
