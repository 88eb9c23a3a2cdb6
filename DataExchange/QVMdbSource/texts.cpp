// The interface texts of QVMdbSource: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &MdbTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *MdbText(UINT number) {
  return MdbTexts().GetString(number, number == IDS_MDB_PAGE_TITLE ? u"Access database" : u"");
}
