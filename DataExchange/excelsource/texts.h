// The interface texts of QVXlsSource, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_XLS_PAGE_TITLE = 101,  // "Excel file"
  IDS_XLS_FILE_FILTER = 102, // "Excel file|*.xls;*.xlsx||"
  IDS_XLS_FILE_NOT_FOUND = 103,
  IDS_XLS_EXTENSION = 104,   // "xls"
  IDS_XLS_EXTENSION_X = 105, // "xlsx"
  IDI_XLS_MODULE = 101,      // the module icon
  IDD_XLS_PLUGIN_PAGE = 101, // the plug-in's page: "Save data"
  IDD_XLS_SOURCE_PAGE = 201, // the connection page
};

bMultiLangModule &XlsTexts();
// The text in the interface language, else the module's own.
const WCHAR *XlsText(UINT number);
