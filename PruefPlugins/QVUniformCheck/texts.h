// The interface texts of QVUniformCheck, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_UNI_TITLE = 100,           // "Consistency": the page and the target-language engine
  IDS_UNI_TYPE = 101,            // type text of identical-source findings and of matches
  IDS_UNI_INCONSISTENCY = 102,   // "Inconsistency (group: %05i)"
  IDS_UNI_PROGRESS_FUZZY = 103,
  IDS_UNI_PROGRESS_100 = 104,
  IDS_UNI_LOG_PREFIX = 107,
  IDS_UNI_MATCH = 108,           // "Match (group: %05i)"
  IDS_UNI_SOURCE_TITLE = 109,    // the source-language engine's page
  IDS_UNI_SOURCE_TYPE = 110,
  IDS_UNI_SINGLE = 111,          // "Consistency (single)"
  IDS_UNI_SINGLE_SOURCE = 112,
  IDS_UNI_FUZZY = 113,
  IDS_UNI_FUZZY_SOURCE = 114,
};

bMultiLangModule &UniformTexts();
// The text in the interface language, else the module's own ("" for a number without one).
const WCHAR *UniformText(UINT number);
