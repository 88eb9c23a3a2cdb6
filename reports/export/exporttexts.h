// The interface texts of QVDataExport, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_EXPORT_TITLE = 100,
  IDS_EXPORT_MATCH = 101,
};

bMultiLangModule &ExportTexts();
// The text in the interface language, else the module's own.
const WCHAR *ExportText(UINT number);
