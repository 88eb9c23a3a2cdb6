// Fuzz target: arbitrary bytes loaded as a settings document, read as the spell check's
// settings (LoadValues), written back (SaveValues) and read again into a second check:
// both must hold the same folder, switches, usages, paths and additional dictionaries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "document.h"
#include "plugin.h"
#include "streams/streammem.h"

namespace {

iQVXmlDocument *Load(const void *data, size_t size) {
  iMallocHeap *heap = new iMallocHeap;
  iStreamMem *stream = new iStreamMem(heap, nullptr);
  heap->Release();
  ULONG written = 0;
  if (size) stream->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  iQVXmlDocument *document = new iQVXmlDocument(nullptr);
  HRESULT hr = document->Load(stream, 0);
  stream->Release();
  if (FAILED(hr)) {
    document->Release();
    return nullptr;
  }
  return document;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void SameList(const CDictList &a, const CDictList &b) {
  Check(a.GetCount() == b.GetCount());
  for (UINT i = 0; i < a.GetCount(); ++i) {
    DWORD x = 0, y = 0;
    std::u16string p, q;
    a.GetAt(i, &x, &p);
    b.GetAt(i, &y, &q);
    Check(x == y && p == q);
  }
}

void SameSide(CDictLanguage &a, CDictLanguage &b) {
  Check(a.active == b.active);
  Check(a.usage == b.usage);
  Check(a.userDictionary == b.userDictionary);
  SameList(a.additionals, b.additionals);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  iQVXmlDocument *document = Load(data, size);
  if (!document) return 0;
  IQVXmlNode *root = nullptr;
  INode *first = nullptr;
  IQVXmlNode *node = nullptr;
  if (SUCCEEDED(document->GetRoot(&root)) && root && SUCCEEDED(root->GetFirstChild(&first)) && first)
    first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node));
  if (node) {
    iQVPlugIn *check = new iQVPlugIn();
    check->LoadValues(document, node);
    check->SaveValues(document, node);
    iQVPlugIn *again = new iQVPlugIn();
    again->LoadValues(document, node);
    // A folder the first read kept is read back the same.
    Check(check->DictionaryPath() == again->DictionaryPath());
    SameSide(check->Side(0), again->Side(0));
    SameSide(check->Side(1), again->Side(1));
    AsPlugIn(again)->Release();
    AsPlugIn(check)->Release();
    node->Release();
  }
  if (first) first->Release();
  if (root) root->Release();
  document->Release();
  return 0;
}
