// The interface texts of QVSqlServerSource: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &SqlServerTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *SqlServerText(UINT number) {
  return SqlServerTexts().GetString(number, number == IDS_SQL_PAGE_TITLE ? u"MS-SQL database" : u"");
}
