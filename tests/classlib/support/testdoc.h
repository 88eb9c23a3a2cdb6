// A document of QVXmlDom's code for tests: loaded from bytes, saved to bytes.
#pragma once
#include <string>
#include <win32/wstring.h>
#include "document.h"
#include "objects/alloc.h"
#include "streams/streammem.h"

namespace qvtest {

// A document of QVXmlDom's code, loaded from bytes.
class Doc {
 public:
  explicit Doc(const std::string &bytes) : doc(new iQVXmlDocument(nullptr)) {
    IStream *stream = nullptr;
    CreateStreamOnMemory(nullptr, &stream);
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    loaded = doc->Load(stream, 0);
    stream->Release();
    doc->GetRoot(&root);
  }
  ~Doc() {
    root->Release();
    doc->Release();
  }
  std::string Save() {
    iMallocHeap *heap = new iMallocHeap;
    iStreamMem *mem = new iStreamMem(heap, nullptr);
    heap->Release();
    doc->Save(mem);
    ULONG size = 0;
    BYTE *data = mem->GetBuffer(&size);
    std::string out(reinterpret_cast<const char *>(data), size);
    mem->Release();
    return out;
  }
  iQVXmlDocument *doc;
  IQVXmlNode *root = nullptr;
  HRESULT loaded;
};

}  // namespace qvtest
