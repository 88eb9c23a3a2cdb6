// The interface texts of QVHtmlReport: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &HtmlTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *HtmlText(UINT number) {
  const WCHAR *fallback = u"";
  switch (number) {
    case IDS_STATE_UNDEFINED: fallback = u"Undefined"; break;
    case IDS_STATE_NOERROR: fallback = u"No error"; break;
    case IDS_STATE_ERROR: fallback = u"Error"; break;
    case IDS_STATE_KOERROR: fallback = u"KO error"; break;
    case IDS_HTMLREPORT: fallback = u"HTML report"; break;
    case IDS_REPORTERROR: fallback = u"Generate report error"; break;
    case IDS_OVERWRITE: fallback = u"File already exists: \"{1}\"\r\n\r\nOverwrite existing report?"; break;
    case IDS_STATE_POTENTIALLY: fallback = u"Potentially error"; break;
    case IDS_OPENCAPTION: fallback = u"Open report"; break;
    case IDS_OPENQUESTION:
      fallback = u"The report settings name this program to open reports:\r\n\r\n{1}\r\n\r\n"
                 u"Start it now and from now on? (No opens the report with the system's default program.)";
      break;
    default: break;
  }
  return HtmlTexts().GetString(number, fallback);
}
