// The interface texts of QVNotes, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_QVNOTES_TITLE = 101,     // the settings page's title
  IDS_DEFAULT_CATEGORY = 102,  // the category of comments that name none
  IDS_ALL_CATEGORIES = 104,    // the comment pane's category box: no filter
  IDS_PANE_TITLE = 105,        // the comment pane's title
};

bMultiLangModule &NotesTexts();
// The text in the interface language, else the module's own.
const WCHAR *NotesText(UINT number);
