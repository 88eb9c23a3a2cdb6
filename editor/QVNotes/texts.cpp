// The interface texts of QVNotes: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &NotesTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *NotesText(UINT number) {
  const WCHAR *fallback = u"";
  switch (number) {
    case IDS_QVNOTES_TITLE: fallback = u"QVNotes"; break;
    case IDS_DEFAULT_CATEGORY: fallback = u"User comments"; break;
    case IDS_ALL_CATEGORIES: fallback = u"All comments"; break;
    case IDS_PANE_TITLE: fallback = u"Comments"; break;
    default: break;
  }
  return NotesTexts().GetString(number, fallback);
}
