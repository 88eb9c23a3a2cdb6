// Fuzz target: arbitrary bytes as a project file, its root element read as a saved error
// list (a host with two plug-ins, a base folder), then written back into the element,
// read again into a second list, and every document name asked for as the package code
// would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <interfaces/plugin.h>
#include <win32/wstring.h>
#include "document.h"
#include "errlist.h"
#include "objects/alloc.h"
#include "streams/streammem.h"

namespace {

const GUID kClasses[2] = {{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
                          {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}}};

// Offers nothing but its class id through IPersist, which is enough to tell the two plug-ins
// apart.
class CPlugIn final : public bUnk, public IPersist {
 public:
  explicit CPlugIn(const GUID &clsid) : clsid(clsid) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *out) override {
    *out = clsid;
    return S_OK;
  }

 private:
  GUID clsid;
};

// Borrows the host's array without taking references, so an enumerator must not outlive the host.
class CEnum final : public bUnk, public IEnumShareData {
 public:
  explicit CEnum(IUnknown *const *items) : items(items) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    if (position >= 2) return S_FALSE;
    // The position moves on even if the item refuses the interface; the caller then gets S_OK with
    // a fetched count of 0. One item is returned per call, whatever number was asked for.
    if (SUCCEEDED(items[position++]->QueryInterface(riid, out))) *fetched = 1;
    return S_OK;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }

 private:
  IUnknown *const *items;
  int position = 0;
};

class CHost final : public bUnk, public IPlugInCollection {
 public:
  CHost() {
    // The cast names the base that supplies the IUnknown pointer. The host keeps the reference
    // from creation and gives it up in its destructor.
    for (int k = 0; k < 2; ++k) plugIns[k] = static_cast<IPersist *>(new CPlugIn(kClasses[k]));
  }
  ~CHost() override {
    for (IUnknown *p : plugIns) p->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IPlugInCollection)) {
      *ppv = static_cast<IPlugInCollection *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT LoadPlugIns(const WCHAR *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT RemoveAll() override { return E_NOTIMPL; }
  HRESULT EnumShareData(IEnumShareData **out) override {
    *out = new CEnum(plugIns);
    return S_OK;
  }
  HRESULT EnumProcessSegments(IEnumProcessSegments **) override { return E_NOTIMPL; }
  HRESULT AddPlugIn(IUnknown *, IUnknown *) override { return E_NOTIMPL; }

 private:
  IUnknown *plugIns[2];
};

const std::u16string &BaseFolder() {
  // Static, so the pointer from c_str() stays valid for both lists and for later inputs. The
  // folder is created on disk only once.
  static const std::u16string base = [] {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_errlist_fuzz" / "proj";
    std::filesystem::create_directories(folder);
    return qv::FromUtf8(folder.string());
  }();
  return base;
}

// Returns two views of one object: report carries the reference, while the returned pointer is
// uncounted and valid only until Drop releases the report.
iErrorList *NewList(IUnknown *host, IErrorListReport **report) {
  ERRORLIST_CREATE create{1, 1};
  if (CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(report)) != S_OK)
    std::abort();
  iErrorList *list = ErrorListOf(*report);
  list->SetHost(host);
  list->SetNoUI(true);
  return list;
}

void Drop(IErrorListReport *report) {
  // Takes the host away before the release, so the list holds no tie to it when the host is
  // released in turn.
  ErrorListOf(report)->SetHost(nullptr);
  report->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  iQVXmlDocument *doc = new iQVXmlDocument(nullptr);
  iMallocHeap *heap = new iMallocHeap;
  iStreamMem *in = new iStreamMem(heap, nullptr);
  // The stream goes on using the heap after this, relying on its own reference to it.
  heap->Release();
  ULONG written = 0;
  in->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero{};
  // Writing leaves the position at the end; without going back, Load would find no bytes to read.
  in->Seek(zero, STREAM_SEEK_SET, nullptr);
  HRESULT loaded = doc->Load(in, 0);
  in->Release();
  IQVXmlNode *root = nullptr;
  // Bytes that aren't a readable document are a normal outcome and simply end the run.
  if (SUCCEEDED(loaded) && doc->GetRoot(&root) == S_OK && root) {
    INode *first = nullptr;
    IQVXmlNode *element = nullptr;
    if (root->GetFirstChild(&first) == S_OK && first) {
      first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element));
      first->Release();
    }
    // Stays null if the root has no child or the child isn't an IQVXmlNode, and then there is no
    // list to read.
    if (element) {
      CHost *host = new CHost;
      IUnknown *hostUnknown = static_cast<IPlugInCollection *>(host);
      IErrorListReport *a = nullptr, *b = nullptr;
      iErrorList *list = NewList(hostUnknown, &a);
      const WCHAR *base = BaseFolder().c_str();
      // The result is ignored: whatever a damaged element left in the list must still be listed,
      // saved and counted below.
      list->Load(static_cast<IQVXmlDocument *>(doc), element, hostUnknown, base);
      // Every document name, as the package code asks.
      WCHAR name[516];
      for (ULONG index = 0;; ++index) {
        // Set again for each name because the call receives it by pointer and may change it. The
        // first index that fails ends the loop.
        ULONG capacity = 516;
        if (FAILED(list->GetFileName(index, name, &capacity))) break;
      }
      // Writes into the element the list was read from. Saving must succeed even after a failed or
      // partial load.
      if (FAILED(list->Save(static_cast<IQVXmlDocument *>(doc), element, hostUnknown, base))) std::abort();
      iErrorList *again = NewList(hostUnknown, &b);
      again->Load(static_cast<IQVXmlDocument *>(doc), element, hostUnknown, base);
      ULONG n1 = 0, n2 = 0;
      a->GetErrorCount(&n1);
      b->GetErrorCount(&n2);
      // The second list read what the first one saved, so a differing count means an entry was
      // lost or added on the way.
      if (n1 != n2) std::abort();
      // Both lists go before the host they were given, and after that the element, the root and
      // last the document they belong to.
      Drop(b);
      Drop(a);
      host->Release();
      element->Release();
    }
    root->Release();
  }
  doc->Release();
  return 0;
}
