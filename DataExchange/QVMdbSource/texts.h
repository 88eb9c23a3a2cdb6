// The interface texts and resources of QVMdbSource, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_MDB_PAGE_TITLE = 100,  // "Access database"
  IDD_MDB_PAGE = 101,        // the settings page: "No settings"
};

bMultiLangModule &MdbTexts();
// The text in the interface language, else the module's own.
const WCHAR *MdbText(UINT number);
