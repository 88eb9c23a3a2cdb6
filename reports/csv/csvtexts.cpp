// The interface texts of QVCsvReport: the language's, else the built-in ones.
#include "csvtexts.h"

#include "lang/builtintext.h"
#include "lang/multilang.h"
#include "reports/reportopen.h"

// Finds the CSV report's interface texts by number. The text module is built at the first call and
// then shared, so the instance bound to it at process attach serves later lookups, which pass it
// on with the built-in table.
bMultiLangModule &CsvTexts() {
  static bMultiLangModule texts;
  return texts;
}

namespace {
// A column title's number is 1010 plus its kind: kind 4 gives 1014, "Error". Renumbering the kinds
// means moving these rows too.
constexpr BUILTIN_TEXT kBuiltIn[] = {
    {IDS_CSV_COLUMN_FIRST + 0, u"Segment number"},
    {IDS_CSV_COLUMN_FIRST + 1, u"Source"},
    {IDS_CSV_COLUMN_FIRST + 2, u"Target"},
    {IDS_CSV_COLUMN_FIRST + 3, u"File name"},
    {IDS_CSV_COLUMN_FIRST + 4, u"Error"},
    {IDS_CSV_COLUMN_FIRST + 5, u"Error message"},
    {IDS_CSV_COLUMN_FIRST + 6, u"Error value"},
    {IDS_CSV_COLUMN_FIRST + 7, u"Comment"},
    {IDS_CSV_COLUMN_FIRST + 8, u"State"},
    {IDS_CSV_REPORT, u"Simple CSV report"},
    {IDS_CSV_COLUMNS, u"Show columns and order"},
    {IDS_CSV_WRITING, u"Simple CSV report\r\n%s"},
    {IDS_CSV_STATE_UNDEFINED, u"Undefined"},
    {IDS_CSV_STATE_ERROR, u"Is error"},
    {IDS_CSV_STATE_NOERROR, u"No error"},
    {IDS_CSV_STATE_KOERROR, u"KO error"},
    {IDS_CSV_FILTER, u"CSV files|*csv||"},
    {IDS_CSV_OPENCAPTION, kReportOpenCaption},
    {IDS_CSV_OPENQUESTION, kReportOpenQuestion},
};
}  // namespace

const WCHAR *CsvText(UINT number) { return BuiltInText(CsvTexts(), number, kBuiltIn); }
