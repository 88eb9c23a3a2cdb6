// The interface texts of QVNotes, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_QVNOTES_TITLE = 101,     // the settings page's title
  IDS_DEFAULT_CATEGORY = 102,  // the category of comments that name none
};

bMultiLangModule &NotesTexts();
// The text in the interface language, else the module's own.
const WCHAR *NotesText(UINT number);
