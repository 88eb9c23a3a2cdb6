// The interface texts of QVXmlReport: the language's, else the built-in ones.
#include "texts.h"

#include "lang/builtintext.h"
#include "lang/multilang.h"
#include "reports/reportopen.h"

// Resolves the report's interface texts by number, handing BuiltInText the shared language module
// and the table of built-in texts. The module is a function-local static, so it is constructed at
// the first call and every caller works on the same object.
bMultiLangModule &XmlTexts() {
  static bMultiLangModule texts;
  return texts;
}

namespace {
// The table mirrors the enum in texts.h: each number there has exactly one row here.
constexpr BUILTIN_TEXT kBuiltIn[] = {
    {IDS_XMLREPORT, u"XML report Tamsel"},
    {IDS_WEIGHTEDSUM, u"Weighted error sum"},
    {IDS_ERRORRATE, u"Error rate"},
    {IDS_RESULT, u"Result"},
    {IDS_GOODLEVEL, u"Good level"},
    {IDS_ACCEPTLEVEL, u"Acceptable level"},
    {IDS_REJECTED, u"Rejected"},
    {IDS_GOOD, u"Good"},
    {IDS_ACCEPTED, u"Accepted"},
    {IDS_WITHOUTXU, u"Without XU"},
    {IDS_WITHOUTXU100, u"Without XU and 100%"},
    {IDS_REJECTEDKO, u"Rejected due {1} KO errors"},
    {IDS_WORDCOUNT, u"Word count"},
    {IDS_OPENCAPTION, kReportOpenCaption},
    {IDS_OPENQUESTION, kReportOpenQuestion},
    {IDS_LOGERROR, u"XML-report-error: "},
    {IDS_LOGINFO, u"XML-report-info: "},
};
}  // namespace

const WCHAR *XmlText(UINT number) { return BuiltInText(XmlTexts(), number, kBuiltIn); }
