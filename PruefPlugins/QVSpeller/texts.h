// The interface texts of QVSpeller, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_SPELL_GROUP = 1,
  IDS_SOURCE_MISSPELLING = 4,
  IDS_TARGET_MISSPELLING = 5,
  IDS_PAGE_TITLE = 6,
  IDS_QUICK_TITLE = 11,
  IDS_NO_TARGET_DICTIONARY = 15,
  IDS_NO_SOURCE_DICTIONARY = 16,
  IDS_DICTIONARY_FILTER = 17,
  IDS_LOAD_DICTIONARY = 18,
  IDS_SUGGESTION_COUNT = 19,
  IDS_EDITOR_TITLE = 20,
  IDS_DICTIONARY_TYPE = 21,
  IDS_NEW_DICTIONARY = 22,
  IDS_SAVE_CAPTION = 23,
  IDS_SAVE_QUESTION = 24,
  IDS_NEW_WORDS_TAB = 25,
  IDS_SOURCE_PANEL = 26,
  IDS_TARGET_PANEL = 27,
  IDS_NO_DICTIONARY = 28,
};

bMultiLangModule &SpellTexts();
// The text in the interface language, else the module's own ("" for a number without one).
const WCHAR *SpellText(UINT number);
