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
  IDS_CSV_SAVE_FILTER = 106,  // the table-save dialog: the three formats in order
  IDI_CSV_MODULE = 101,  // the module icon
  IDD_CSV_PLUGIN_PAGE = 103,
  IDS_CSV_SEPARATOR_FIRST = 107,  // Semicolon, Comma, Tabulator, Colon
  IDS_CSV_EDIT_TITLE = 103,
  IDS_CSV_TERM_UPDATED = 201,
  IDS_CSV_TARGET_ADDED = 202,
  IDS_CSV_SOURCE_ADDED = 203,
  IDS_CSV_TARGET_DELETED = 204,
  IDS_CSV_SOURCE_DELETED = 205,
  IDS_CSV_REFRESHED = 206,
  IDS_CSV_SOURCE_LANGUAGE = 207,  // {1} the language's name, {2} its identifier
  IDS_CSV_TARGET_LANGUAGE = 208,
  IDD_CSV_EDITOR = 102,
  IDD_CSV_SOURCE_PAGE = 201,
  IDI_CSV_DELETE = 102,  // the editor's buttons: delete, add, update
  IDI_CSV_ADD = 103,
  IDI_CSV_UPDATE = 104,
  IDM_CSV_EDITOR = 1001,  // second popup: the value menu
  IDM_CSV_USERNAME = 201,
  IDM_CSV_DATE = 202,
};

bMultiLangModule &CsvTexts();
// The text in the interface language, else the module's own.
const WCHAR *CsvText(UINT number);
