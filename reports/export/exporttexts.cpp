// The interface texts of QVDataExport: the language's, else the built-in ones.
#include "exporttexts.h"

#include "lang/multilang.h"

bMultiLangModule &ExportTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *ExportText(UINT number) {
  const WCHAR *fallback = u"";
  switch (number) {
    case IDS_EXPORT_TITLE: fallback = u"Quorvix Export"; break;
    case IDS_EXPORT_MATCH: fallback = u"{1} %"; break;
    default: break;
  }
  return ExportTexts().GetString(number, fallback);
}
