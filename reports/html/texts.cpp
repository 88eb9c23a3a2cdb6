// The interface texts of QVHtmlReport: the language's, else the built-in ones.
#include "texts.h"

#include "lang/builtintext.h"
#include "lang/multilang.h"
#include "reports/reportopen.h"

// Texts are found by IDS_ number: HtmlText hands the one shared module object and the table
// kBuiltIn to BuiltInText in a single call.
bMultiLangModule &HtmlTexts() {
  static bMultiLangModule texts;
  return texts;
}

namespace {
// The table has one row for each IDS_ number of texts.h, so a new number needs its row here too.
constexpr BUILTIN_TEXT kBuiltIn[] = {
    {IDS_STATE_UNDEFINED, u"Undefined"},
    {IDS_STATE_NOERROR, u"No error"},
    {IDS_STATE_ERROR, u"Error"},
    {IDS_STATE_KOERROR, u"KO error"},
    {IDS_HTMLREPORT, u"HTML report"},
    {IDS_REPORTERROR, u"Generate report error"},
    {IDS_OVERWRITE, u"File already exists: \"{1}\"\r\n\r\nOverwrite existing report?"},
    {IDS_STATE_POTENTIALLY, u"Potentially error"},
    {IDS_OPENCAPTION, kReportOpenCaption},
    {IDS_OPENQUESTION, kReportOpenQuestion},
};
}  // namespace

const WCHAR *HtmlText(UINT number) { return BuiltInText(HtmlTexts(), number, kBuiltIn); }
