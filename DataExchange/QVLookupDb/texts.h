// The interface texts and resources of QVLookupDb, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_LOOKUP_TITLE = 101,       // "Quorvix Lookup": the page's title
  IDS_LOOKUP_CONNECTION = 102,  // "Data connection settings"
  IDS_LOOKUP_DATABASE = 103,    // "QVLookUp": the database and login name on the look-up server
  IDS_LOOKUP_TAB_SOURCE_FILTER = 110,  // the condition tabs of the source's pages
  IDS_LOOKUP_TAB_TARGET_FILTER = 111,
  IDS_LOOKUP_TAB_TARGET_PROHIBITED = 112,
  IDS_LOOKUP_TAB_SOURCE_PROHIBITED = 113,
  IDS_LOOKUP_TAB_TARGET_CASE = 114,
  IDS_LOOKUP_TAB_SOURCE_CASE = 115,
  IDS_LOOKUP_SUCCESSFUL = 203,
  IDS_LOOKUP_FAILED = 204,
  IDS_LOOKUP_RECONNECT = 205,
  IDS_LOOKUP_ERROR = 206,    // "LookUp - Error: "
  IDS_LOOKUP_WARNING = 207,  // "LookUp - Warning: "
  IDS_LOOKUP_INFO = 208,     // "LookUp - Info: "
  IDS_LOOKUP_FOUND = 209,    // "%i records found"
  IDS_LOOKUP_TIMEDOUT = 210,  // the last error of jobs given up: the server did not answer in time
  IDD_LOOKUP_PAGE = 101,     // the settings page: one placeholder for the group box
  IDC_LOOKUP_GROUP = 100,
  IDD_LOOKUP_SOURCE_PAGE1 = 102,  // the source's pages: connection and term-list conditions
  IDD_LOOKUP_SOURCE_PAGE2 = 103,  // prohibit and case conditions, attribute columns
  IDI_LOOKUP_MODULE = 101,  // the module icon, 16 and 32 px
};

bMultiLangModule &LookupTexts();
// The text in the interface language, else the module's own.
const WCHAR *LookupText(UINT number);
