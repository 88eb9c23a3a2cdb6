// Creating and loading XML documents for the import filters.
#include "xmlfile.h"

#include <new>
#include <win32/file.h>
#include "streams/streamfile.h"

// Builds XML trees from files and copies single attributes out of them; the document reaches the
// caller only after Open and Load both succeed, and a failed load releases it and leaves *document
// null.
HRESULT LoadXmlDocumentFile(const WCHAR *path, DWORD options, IQVXmlDocument **document) {
  if (!path || !document) return E_POINTER;
  ReleaseAndNull(*document);
  IQVXmlDocument *doc = nullptr;
  HRESULT hr = NewXmlDocument(&doc);
  if (FAILED(hr)) return hr;
  auto *file = new (std::nothrow) iStreamFile(nullptr, false);
  if (!file) {
    doc->Release();
    return E_OUTOFMEMORY;
  }
  // Load must return exactly S_OK, so a success code such as S_FALSE still counts as a failed
  // load.
  bool loaded = file->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 &&
                doc->Load(file, options) == S_OK;
  file->Release();
  if (!loaded) {
    doc->Release();
    return E_FAIL;
  }
  *document = doc;
  return S_OK;
}

bool ReadAttribute(IQVXmlNode *node, const WCHAR *name, IMalloc *heap, std::u16string &out) {
  WCHAR *value = nullptr;
  ULONG length = 0;
  if (node->GetAttribute(name, heap, &value, &length) != S_OK || !value) return false;
  out.assign(value, length);
  heap->Free(value);
  return true;
}
