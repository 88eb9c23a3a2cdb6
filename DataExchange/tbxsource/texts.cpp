// The interface texts of QVTbxSource: the language's, else the built-in ones.
#include "texts.h"

#include "lang/builtintext.h"
#include "lang/multilang.h"

// Serves the module's interface texts by number: TbxText passes the one shared text module and the
// built-in table to BuiltInText, which picks the text.
bMultiLangModule &TbxTexts() {
  // Constructed on the first call, so it is ready whenever another static initializer asks for it.
  static bMultiLangModule texts;
  return texts;
}

namespace {
constexpr BUILTIN_TEXT kBuiltIn[] = {
    {IDS_TBX_NAME, u"TBX file"},
    {IDS_TBX_FILE_FILTER, u"TBX file (*.tbx,*.xml)|*.tbx;*.xml||"},
    {IDS_TBX_EXTENSION, u"tbx"},
    {IDS_TBX_EXPORT_TITLE, u"TBX export"},
    {IDS_TBX_EXPORT_HEADER, u"TBX file created by Quorvix TBX exchange plugin."},
    {IDS_TBX_XSI_NAMESPACE, u"http://www.w3.org/2001/XMLSchema-instance"},
    {IDS_TBX_HEADER_LANGUAGE, u"en"},
    {IDS_TBX_AUTO_ID, u"(auto)"},
};
}  // namespace

const WCHAR *TbxText(UINT number) { return BuiltInText(TbxTexts(), number, kBuiltIn); }
