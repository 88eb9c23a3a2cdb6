// The application's services for the error list's segment views: the document's settings
// page in the bars, one segment checked again by the check that reported a finding (its
// marks and its correction page), that check's suggestions, and the language objects of
// the driver's language cache.
#include <interfaces/checkrun.h>
#include <interfaces/language.h>
#include "application.h"
#include "objects/guarded.h"
#include "processfiles.h"

HRESULT iApplication::ShowDocumentPage(IUnknown *page, int mode) {
  if (!page) return E_POINTER;
  // The document's page is the second extra page; mode 1 shows it at once.
  return Guarded([&] { return SetSecondPage(page, mode != 0); });
}

HRESULT iApplication::CheckWithDriver(IErrorList *temp, IUnknown *resolver, IUnknown *filter, IUnknown *plugIn,
                                      SEGMENT_DATA *segment, ERROR_INFO *info, IUnknown **result) {
  *result = nullptr;
  if (!plugIn || !segment || !info) return E_POINTER;
  if (!driver) return E_FAIL;
  if (IsRunning()) return E_PENDING;
  IProcessSegments *check = nullptr;
  if (FAILED(plugIn->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(&check))) || !check)
    return E_NOINTERFACE;
  // The record names the document's filter for the plug-in when the caller left it out.
  IUnknown *const keptFilter = segment->filter;
  if (!keptFilter) segment->filter = filter;
  const HRESULT hr = Guarded([&] {
    return driver->CheckSegment(temp, resolver ? resolver : language, check, segment,
                                reinterpret_cast<IUnknown *>(info), result);
  });
  segment->filter = keptFilter;
  check->Release();
  return hr;
}

HRESULT iApplication::CheckOneSegment(IErrorList *temp, IUnknown *resolver, IUnknown *filter, IUnknown *plugIn,
                                      SEGMENT_DATA *segment, ERROR_INFO *info) {
  if (!plugIn || !segment || !info) return E_POINTER;
  if (IsRunning()) return E_PENDING;
  IUnknown *result = nullptr;
  Guarded([&] { return RemoveSinglePage(false); });
  const HRESULT hr = CheckWithDriver(temp, resolver, filter, plugIn, segment, info, &result);
  // The check's page for the finding (its correction page) becomes the single-check page.
  Guarded([&] {
    if (result) SetSinglePage(result, false);
    RebuildBars(false);
    return S_OK;
  });
  if (result) result->Release();
  return hr;
}

HRESULT iApplication::GetSuggestions(IErrorList *temp, IUnknown *resolver, IUnknown *filter, IUnknown *plugIn,
                                     SEGMENT_DATA *segment, ERROR_INFO *info, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown *result = nullptr;
  HRESULT hr = CheckWithDriver(temp, resolver, filter, plugIn, segment, info, &result);
  if (FAILED(hr)) {
    if (result) result->Release();
    return hr;
  }
  if (!result) return E_NOINTERFACE;
  hr = Guarded([&] { return result->QueryInterface(riid, out); });
  result->Release();
  return hr;
}

HRESULT iApplication::GetLanguageObject(LCID lcid, IErrorList *temp, IUnknown *resolver, IParseTable **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!driver) return E_FAIL;
  if (IsRunning()) return E_PENDING;
  return Guarded([&] {
    return driver->GetLanguage(temp, resolver ? resolver : language, lcid, IID_IParseTable,
                               reinterpret_cast<void **>(out));
  });
}

HRESULT iApplication::EditorCanOpen(const WCHAR *path) {
  return Guarded([&] { return CanEditorOpen(path) ? S_OK : S_FALSE; });
}

HRESULT iApplication::ShowEditor(int placement) {
  if (placement != 1 && placement != 2) return E_INVALIDARG;
  return Guarded([&] { return (placement == 1 ? ShowEditorWindow() : ShowEditorDocked()) ? S_OK : E_FAIL; });
}
