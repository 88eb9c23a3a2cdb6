// bMultiLangModule::FormatString: an interface text with its placeholders filled.
#include "format/printparam.h"
#include "lang/multilang.h"

const WCHAR *bMultiLangModule::FormatString(UINT number, const CPrintParam &parameters) {
  WCHAR format[kTextRoom];
  // LoadString empties the buffer and answers 0 when no source has the number; the placeholders
  // are then never looked at.
  if (LoadString(number, format, kTextRoom) <= 0) {
    std::lock_guard<std::mutex> hold(textsLock);
    return texts.Add(g_emptyText);
  }
  String text;
  int n = text.FormatParams(format, parameters);
  // Taken only after the text is built in local storage, because only the pool is shared between
  // threads.
  std::lock_guard<std::mutex> hold(textsLock);
  return texts.AddN(text.Text(), n);
}
