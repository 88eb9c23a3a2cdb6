// The interface texts of QVCsvReport: the language's, else the built-in ones.
#include "csvtexts.h"

#include "lang/multilang.h"

bMultiLangModule &CsvTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *CsvText(UINT number) {
  static const WCHAR *const columns[] = {u"Segment number", u"Source",        u"Target",
                                         u"File name",      u"Error",         u"Error message",
                                         u"Error value",    u"Comment",       u"State"};
  const WCHAR *fallback = u"";
  if (number >= IDS_CSV_COLUMN_FIRST && number < IDS_CSV_COLUMN_FIRST + 9) {
    fallback = columns[number - IDS_CSV_COLUMN_FIRST];
  } else {
    switch (number) {
      case IDS_CSV_REPORT: fallback = u"Simple CSV report"; break;
      case IDS_CSV_COLUMNS: fallback = u"Show columns and order"; break;
      case IDS_CSV_WRITING: fallback = u"Simple CSV report\r\n%s"; break;
      case IDS_CSV_STATE_UNDEFINED: fallback = u"Undefined"; break;
      case IDS_CSV_STATE_ERROR: fallback = u"Is error"; break;
      case IDS_CSV_STATE_NOERROR: fallback = u"No error"; break;
      case IDS_CSV_STATE_KOERROR: fallback = u"KO error"; break;
      case IDS_CSV_FILTER: fallback = u"CSV files|*csv||"; break;
      case IDS_CSV_OPENCAPTION: fallback = u"Open report"; break;
      case IDS_CSV_OPENQUESTION:
        fallback = u"The report settings name this program to open reports:\r\n\r\n{1}\r\n\r\n"
                   u"Start it now and from now on? (No opens the report with the system's default program.)";
        break;
      default: break;
    }
  }
  return CsvTexts().GetString(number, fallback);
}
