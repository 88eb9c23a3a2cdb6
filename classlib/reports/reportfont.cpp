// The display fonts of a report's languages.
#include "reports/reportfont.h"

#include <cstring>
#include <interfaces/language.h>
#include <win32/gdi.h>
#include "reports/reportclient.h"

// Reads the display font of a report's language and turns its face name into one fit for a style
// sheet. ReadLanguageFont goes from the list's language to a parser, from there to a font record,
// and hands the face name to TakeFontName, which fills the caller's buffer. A step that fails on
// the way leaves that buffer untouched, so a caller needs its default in it beforehand. The
// capacity must be at least 1, because the fallback ends the text at font[capacity - 1].
void TakeFontName(const WCHAR *face, char *font, int capacity) {
  const char fallback[] = "Arial";
  bool fit = face && *face;
  int n = 0;
  for (const WCHAR *p = face; fit && *p; ++p, ++n) {
    WCHAR c = *p;
    fit = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' ||
          c == u'-' || c == u'_' || c == u'.';
  }
  if (!fit || n + 1 > capacity) {
    std::strncpy(font, fallback, static_cast<size_t>(capacity));
    font[capacity - 1] = 0;
    return;
  }
  for (int i = 0; i < n; ++i) font[i] = static_cast<char>(face[i]);
  font[n] = 0;
}

void ReadLanguageFont(IUnknown *host, IErrorListReport *list, bool source, char *font, int capacity) {
  LCID languages[2] = {0, 0};
  if (!list || FAILED(list->GetFileLanguages(0, &languages[0], &languages[1]))) return;
  LCID language = languages[source ? 0 : 1];
  if (!language) return;
  IResolveLanguage *resolve = nullptr;
  if (FAILED(QueryInterfaceOrHost(host, IID_IResolveLanguage, reinterpret_cast<void **>(&resolve))) &&
      FAILED(QueryInterfaceOrHost(list, IID_IResolveLanguage, reinterpret_cast<void **>(&resolve))))
    return;
  IInitParser *init = nullptr;
  IParseTable *parser = nullptr;
  if (resolve && SUCCEEDED(resolve->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init))) && init &&
      SUCCEEDED(init->CreateParser(language, nullptr, &parser)) && parser) {
    // The record starts zeroed, so a face name the blob does not reach is empty and ends as
    // "Arial".
    LOGFONTW record{};
    ULONG size = sizeof(record);
    static_assert(sizeof(LOGFONTW) == 92);
    if (SUCCEEDED(parser->GetTableBlob(QVLT_FONT, reinterpret_cast<BYTE *>(&record), &size))) {
      // A name may fill the whole field; TakeFontName reads up to a terminator and needs one here.
      record.lfFaceName[LF_FACESIZE - 1] = 0;
      TakeFontName(record.lfFaceName, font, capacity);
    }
  }
  if (parser) parser->Release();
  if (init) init->Release();
  if (resolve) resolve->Release();
}
