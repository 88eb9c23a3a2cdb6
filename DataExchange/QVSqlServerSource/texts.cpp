// The interface texts of QVSqlServerSource: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

// One object for the module, made on first use, so that the language set through one plug-in
// object reaches all of its texts.
bMultiLangModule &SqlServerTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *SqlServerText(UINT number) {
  const WCHAR *builtIn = number == IDS_SQL_PAGE_TITLE     ? u"MS-SQL database"
                         : number == IDS_SQL_SOURCE_TITLE ? u"Select data source"
                         : number == IDS_SQL_CONNECTION   ? u"Provider=SQLOLEDB;Server=%s;Database=%s"
                         : number == IDS_SQL_SCAN_HOST    ? u"tcp:%s\\SQLEXPRESS,1433"
                                                          : u"";
  // An unlisted number falls back to an empty text, not null.
  return SqlServerTexts().GetString(number, builtIn);
}
