// The interface texts of QVXmlReport: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &XmlTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *XmlText(UINT number) {
  const WCHAR *fallback = u"";
  switch (number) {
    case IDS_XMLREPORT: fallback = u"XML report Tamsel"; break;
    case IDS_WEIGHTEDSUM: fallback = u"Weighted error sum"; break;
    case IDS_ERRORRATE: fallback = u"Error rate"; break;
    case IDS_RESULT: fallback = u"Result"; break;
    case IDS_GOODLEVEL: fallback = u"Good level"; break;
    case IDS_ACCEPTLEVEL: fallback = u"Acceptable level"; break;
    case IDS_REJECTED: fallback = u"Rejected"; break;
    case IDS_GOOD: fallback = u"Good"; break;
    case IDS_ACCEPTED: fallback = u"Accepted"; break;
    case IDS_WITHOUTXU: fallback = u"Without XU"; break;
    case IDS_WITHOUTXU100: fallback = u"Without XU and 100%"; break;
    case IDS_REJECTEDKO: fallback = u"Rejected due {1} KO errors"; break;
    case IDS_WORDCOUNT: fallback = u"Word count"; break;
    case IDS_OPENCAPTION: fallback = u"Open report"; break;
    case IDS_OPENQUESTION:
      fallback = u"The report settings name this program to open reports:\r\n\r\n{1}\r\n\r\n"
                 u"Start it now and from now on? (No opens the report with the system's default program.)";
      break;
    case IDS_LOGERROR: fallback = u"XML-report-error: "; break;
    case IDS_LOGINFO: fallback = u"XML-report-info: "; break;
    default: break;
  }
  return XmlTexts().GetString(number, fallback);
}
