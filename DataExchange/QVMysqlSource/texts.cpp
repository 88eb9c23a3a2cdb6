// The interface texts of QVMysqlSource: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &MysqlTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *MysqlText(UINT number) {
  const WCHAR *builtIn = number == IDS_MYSQL_PAGE_TITLE     ? u"MySQL database"
                         : number == IDS_MYSQL_SOURCE_TITLE ? u"Select data source"
                                                            : u"";
  return MysqlTexts().GetString(number, builtIn);
}
