// The module QVXmlDom: its factory hands out XML documents for IQVXmlDocument.
#include <new>
#include "document.h"
#include "objects/module.h"

namespace {
// The document class is registered under the document interface's identifier.
constexpr GUID kXmlDomClsid = IID_IQVXmlDocument;

class CXmlDomFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!IsEqualGuid(riid, IID_IQVXmlDocument)) return bClassFactory::CreateInstance(outer, riid, ppv);
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    iQVXmlDocument *doc = nullptr;
    try {
      doc = new iQVXmlDocument(outer);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    HRESULT hr = doc->QueryInterface(riid, ppv);
    doc->Release();
    return hr;
  }
};
}  // namespace

QV_MODULE(CXmlDomFactory, kXmlDomClsid)
