// Safe saving through the platform's durable save (QvSaveFileSafely).
#include "streams/safesave.h"

#include <new>
#include <win32/error.h>
#include <win32/file.h>
#include "streams/streamfile.h"

namespace {
// Bridges a callback that takes a stream to the platform's save, whose own callback gets a path:
// SaveArgs carries the caller's function and context through the void pointer, and WriteTemp opens
// the path as a stream for them.
struct SaveArgs {
  PFN_WRITESTREAM write;
  void *context;
};

// Fills the platform's temporary file through a file stream.
HRESULT WriteTemp(LPCWSTR temp, void *arg) {
  auto *args = static_cast<SaveArgs *>(arg);
  iStreamFile *stream = nullptr;
  try {
    stream = new iStreamFile(nullptr, false);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = stream->Create(temp, GENERIC_WRITE, 0) == 0 ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  if (SUCCEEDED(hr)) hr = args->write(stream, args->context);
  // Close writes out the buffered bytes and reports a lost write, or E_FAIL if the callback kept a
  // reference; Release alone would drop that result.
  HRESULT closed = stream->Close();
  if (SUCCEEDED(hr)) hr = closed;
  stream->Release();
  return hr;
}
}  // namespace

HRESULT SaveFileSafely(const WCHAR *path, PFN_WRITESTREAM write, void *context, SECURITY_ATTRIBUTES *security) {
  if (!path || !*path || !write) return E_INVALIDARG;
  SaveArgs args{write, context};
  return QvSaveFileSafelyEx(path, WriteTemp, &args, security);
}

namespace {
HRESULT SaveDocument(ISequentialStream *stream, void *doc) { return static_cast<IQVXmlDocument *>(doc)->Save(stream); }
}  // namespace

HRESULT SaveXmlDocumentToFile(IQVXmlDocument *doc, const WCHAR *path, SECURITY_ATTRIBUTES *security) {
  if (!doc) return E_POINTER;
  return SaveFileSafely(path, SaveDocument, doc, security);
}
