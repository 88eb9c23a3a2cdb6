// The interface texts of QVScriptFilter, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_SCRIPTFILTER_TITLE = 100,
  IDS_TAB_SOURCE_TERM = 101,  // the six tabs, in kind order
};

bMultiLangModule &ScriptFilterTexts();
// The text in the interface language, else the module's own.
const WCHAR *ScriptFilterText(UINT number);
