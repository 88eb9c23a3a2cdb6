// The interface texts and resources of QVMysqlSource, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_MYSQL_PAGE_TITLE = 100,    // "MySQL database"
  IDD_MYSQL_PAGE = 101,          // the settings page: no settings
  IDS_MYSQL_SOURCE_TITLE = 102,  // "Select data source"
  IDD_MYSQL_SOURCE = 202,        // the connection page
  IDC_MY_HOST = 102,             // combo box, filled by the server scan
  IDC_MY_USER = 104,
  IDC_MY_PASSWORD = 106,
  IDC_MY_QUERY = 108,
  IDC_MY_ERROR_LABEL = 109,
  IDC_MY_ERROR = 110,
  IDC_MY_DATABASE = 112,
  IDI_MYSQL_MODULE = 101,  // the module icon
};

bMultiLangModule &MysqlTexts();
// The text in the interface language, else the module's own.
const WCHAR *MysqlText(UINT number);
