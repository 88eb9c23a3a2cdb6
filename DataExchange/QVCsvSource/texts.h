// The interface texts of QVCsvSource, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_CSV_PAGE_TITLE = 100,
  IDS_CSV_NAME = 101,
  IDS_CSV_FILE_FILTER = 102,
  IDS_CSV_TYPE_NAME = 104,
  IDS_CSV_EXTENSION = 105,
  IDI_CSV_MODULE = 101,  // the module icon
  IDD_CSV_PLUGIN_PAGE = 103,
  IDS_CSV_SEPARATOR_FIRST = 107,  // Semicolon, Comma, Tabulator, Colon
};

bMultiLangModule &CsvTexts();
// The text in the interface language, else the module's own.
const WCHAR *CsvText(UINT number);
