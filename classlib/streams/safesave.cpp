// Safe saving through a temporary file and an atomic rename.
#include "streams/safesave.h"

#include <new>
#include <win32/error.h>
#include <win32/file.h>
#include "objects/strings.h"
#include "streams/streamfile.h"

HRESULT SaveFileSafely(const WCHAR *path, PFN_WRITESTREAM write, void *context) {
  if (!path || !*path || !write) return E_INVALIDARG;
  // The temporary file lives beside the target, so that the rename stays on one disk.
  WCHAR folder[MAX_PATH], temp[MAX_PATH];
  int n = WcsCopyLimit(folder, path, MAX_PATH);
  while (n > 0 && folder[n - 1] != '/' && folder[n - 1] != '\\') --n;
  if (n == 0) folder[n++] = '.';
  folder[n] = 0;
  if (!GetTempFileNameW(folder, u"qvs", 0, temp)) return HRESULT_FROM_WIN32(GetLastError());
  iStreamFile *stream = nullptr;
  try {
    stream = new iStreamFile(nullptr, false);
  } catch (const std::bad_alloc &) {
    DeleteFileW(temp);
    return E_OUTOFMEMORY;
  }
  HRESULT hr = stream->Create(temp, GENERIC_WRITE, 0) == 0 ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  if (SUCCEEDED(hr)) hr = write(stream, context);
  HRESULT closed = stream->Close();
  if (SUCCEEDED(hr)) hr = closed;
  stream->Release();
  if (SUCCEEDED(hr) && !MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING)) hr = HRESULT_FROM_WIN32(GetLastError());
  if (FAILED(hr)) DeleteFileW(temp);
  return hr;
}

namespace {
HRESULT SaveDocument(ISequentialStream *stream, void *doc) { return static_cast<IQVXmlDocument *>(doc)->Save(stream); }
}  // namespace

HRESULT SaveXmlDocumentToFile(IQVXmlDocument *doc, const WCHAR *path) {
  if (!doc) return E_POINTER;
  return SaveFileSafely(path, SaveDocument, doc);
}
