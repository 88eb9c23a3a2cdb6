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
    case IDS_TBX_EXPORT_TITLE: fallback = u"TBX export"; break;
    case IDS_TBX_EXPORT_HEADER: fallback = u"TBX file created by Quorvix TBX exchange plugin."; break;
    case IDS_TBX_XSI_NAMESPACE: fallback = u"http://www.w3.org/2001/XMLSchema-instance"; break;
    case IDS_TBX_HEADER_LANGUAGE: fallback = u"en"; break;
    case IDS_TBX_AUTO_ID: fallback = u"(auto)"; break;
    default: break;
  }
  return TbxTexts().GetString(number, fallback);
}
