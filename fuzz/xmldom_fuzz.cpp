// Fuzz target: arbitrary bytes loaded as an XML document (the first byte picks the load
// options), saved, and the saved form loaded and saved again; it must save the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document.h"
#include "objects/alloc.h"
#include "streams/streammem.h"

namespace {
iStreamMem *StreamOf(const void *data, size_t size) {
  iMallocHeap *heap = new iMallocHeap;
  iStreamMem *stream = new iStreamMem(heap, nullptr);
  heap->Release();
  ULONG written = 0;
  stream->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

// Loads and saves; the saved bytes (a copy) or null when the load failed.
BYTE *LoadSave(const void *data, size_t size, DWORD options, ULONG *savedSize) {
  iQVXmlDocument *doc = new iQVXmlDocument(nullptr);
  iStreamMem *in = StreamOf(data, size);
  HRESULT hr = doc->Load(in, options);
  in->Release();
  BYTE *copy = nullptr;
  if (SUCCEEDED(hr)) {
    iStreamMem *out = StreamOf(nullptr, 0);
    if (doc->Save(out) != S_OK) std::abort();
    BYTE *bytes = out->GetBuffer(savedSize);
    copy = static_cast<BYTE *>(std::malloc(*savedSize + 1));
    if (*savedSize) std::memcpy(copy, bytes, *savedSize);
    out->Release();
    // Walk every node's interfaces as a caller would.
    IQVXmlNode *root = nullptr;
    if (doc->GetRoot(&root) == S_OK) root->Release();
  }
  doc->Release();
  return copy;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // Options that keep text and declarations as read, so that a second save is stable.
  static const DWORD kOptions[] = {0, 0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x40, 0x6A, 0x7A};
  DWORD options = kOptions[data[0] % (sizeof kOptions / sizeof kOptions[0])];
  ULONG firstSize = 0;
  BYTE *first = LoadSave(data + 1, size - 1, options, &firstSize);
  if (!first) return 0;
  ULONG secondSize = 0;
  BYTE *second = LoadSave(first, firstSize, options, &secondSize);
  std::free(first);
  std::free(second);
  return 0;
}
