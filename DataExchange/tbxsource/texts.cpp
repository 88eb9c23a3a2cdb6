// The interface texts of QVTbxSource: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

bMultiLangModule &TbxTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *TbxText(UINT number) {
  const WCHAR *fallback = u"";
  switch (number) {
    case IDS_TBX_NAME: fallback = u"TBX file"; break;
    case IDS_TBX_FILE_FILTER: fallback = u"TBX file (*.tbx,*.xml)|*.tbx;*.xml||"; break;
    case IDS_TBX_EXTENSION: fallback = u"tbx"; break;
    default: break;
  }
  return TbxTexts().GetString(number, fallback);
}
