// The interface texts and resources of QVSqlServerSource, by number.
#pragma once
#include <win32/types.h>
#include <win32/controls.h>
#include <win32/user.h>

class bMultiLangModule;

enum : UINT {
  IDS_SQL_PAGE_TITLE = 101,  // "MS-SQL database"
  IDD_SQL_PAGE = 101,        // the settings page: the connection and its test
  IDC_SQL_HOST = 101,
  IDC_SQL_USER = 102,
  IDC_SQL_PASSWORD = 103,
  IDC_SQL_TEST = 104,
  IDC_SQL_ERROR = 105,
  IDC_SQL_QUERY = 106,
  IDC_SQL_DATABASE = 107,
  IDC_SQL_GRID = 108,  // the placeholder the result grid replaces
  IDS_SQL_SOURCE_TITLE = 103,  // "Select data source"
  IDD_SQL_SOURCE = 202,        // a data object's page: its connection
  IDC_SRC_HOST = 102,          // combo box, filled by the server scan
  IDC_SRC_USER = 104,
  IDC_SRC_PASSWORD = 106,
  IDC_SRC_QUERY = 108,
  IDC_SRC_ERROR_LABEL = 109,
  IDC_SRC_ERROR = 110,
  IDC_SRC_DATABASE = 112,
  IDS_SQL_CONNECTION = 205,  // "Provider=SQLOLEDB;Server=%s;Database=%s": host, database
  IDS_SQL_SCAN_HOST = 209,  // "tcp:%s\SQLEXPRESS,1433"
  IDI_SQL_MODULE = 101,     // the module icon, 16 and 32 px
};

bMultiLangModule &SqlServerTexts();
// The text in the interface language, else the module's own.
const WCHAR *SqlServerText(UINT number);
// An SQL or error edit of the pages: the fixed-pitch font and, for SQL, a tab stop every eight
// characters.
inline void SetFixedPitch(HWND control, HGDIOBJ font, bool tabs) {
  if (!control) return;
  if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (tabs) {
    UINT every = 32;  // dialog template units: four to a character
    SendMessageW(control, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&every));
  }
}
