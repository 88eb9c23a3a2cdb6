// The interface texts of QVNotes: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &NotesTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *NotesText(UINT number) {
  const WCHAR *fallback = number == IDS_QVNOTES_TITLE ? u"QVNotes" : number == IDS_DEFAULT_CATEGORY ? u"User comments" : u"";
  return NotesTexts().GetString(number, fallback);
}
