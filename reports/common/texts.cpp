// The interface texts of QVReportCommon: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &ReportTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *ReportText(UINT number) {
  const WCHAR *fallback = u"";
  switch (number) {
    case IDS_COMMONREPORT: fallback = u"Common report settings"; break;
    case IDS_ADVANCEDWEIGHTING: fallback = u"Advanced weighting"; break;
    case IDS_SEGMENTCHECKS: fallback = u"Segment based checks"; break;
    case IDS_FILECHECKS: fallback = u"File based checks"; break;
    case IDS_UNKNOWNCHECKS: fallback = u"Unknown checks"; break;
    default: break;
  }
  return ReportTexts().GetString(number, fallback);
}
