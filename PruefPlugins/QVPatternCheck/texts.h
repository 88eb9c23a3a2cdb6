// The interface texts of QVPatternCheck, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_PAT_TITLE = 101,          // "Customized checks": page title and type text of findings
  IDS_PAT_TABLE_FILTER = 103,   // "Customized checks table|*.rextab||": the table dialogs
  IDS_PAT_COL_SOURCE = 104,
  IDS_PAT_COL_TARGET = 105,
  IDS_PAT_COL_NAME = 106,
  IDS_PAT_MATCH_FOUND = 107,    // "Expression match found"
  IDS_PAT_TARGET_MISSING = 108, // "Expression in target not found"
  IDS_PAT_LOG_ERROR = 109,      // "Customized checks - Error: "
  IDS_PAT_LOG_INFO = 111,       // "Customized checks - Info: "
  IDS_PAT_MODE_FIRST = 122,     // 122 to 127: the single-file page's display modes 0 to 5
  IDS_PAT_NORMAL_VIEW = 128,    // "<< Normal"
  IDS_PAT_ADVANCED_VIEW = 129,  // "Advanced >>"
  IDS_PAT_COL_CONTENT = 130,
  IDS_PAT_NO_MATCH = 131,       // "Expression found but no match"
  IDS_PAT_SINGLE_TITLE = 132,   // "Customized checks (single)"
  IDS_PAT_COL_DIRECTION = 133,
  IDS_PAT_COL_EXCLUDE = 134,
  IDS_PAT_SOURCE_MISSING = 135, // "Expression in source not found"
  IDS_PAT_COL_CASE = 136,
  IDS_PAT_COL_TYPE = 137,
  IDS_PAT_PREDEF_FIRST = 138,   // 138 to 144 and 146: the built-in option sets
  IDS_PAT_NOT_FOUND = 145,      // "Expression not found"
  IDS_PAT_TABLE_NOT_LOADED = 150,   // the page's messages about files (path, reason)
  IDS_PAT_TABLE_NOT_SAVED = 151,
  IDS_PAT_REGEX_NOT_SAVED = 152,
};

bMultiLangModule &PatternTexts();
// The text in the interface language, else the module's own ("" for a number without one).
const WCHAR *PatternText(UINT number);
