// New documents of the XML document module.
#include "xml/xmldocument.h"

#include <mutex>
#include "objects/depmod.h"

namespace {
std::mutex g_modulesLock;
DependentModules &Modules() {
  static DependentModules *modules = new DependentModules;  // lives until the process ends
  return *modules;
}
}  // namespace

HRESULT NewXmlDocument(IQVXmlDocument **document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  PFN_DLLGETCLASSOBJECT create;
  {
    // Held only while the shared module table is used, so that concurrent calls take turns;
    // creating the document runs outside the lock.
    std::lock_guard<std::mutex> hold(g_modulesLock);
    create = Modules().LoadDependentModule(kXmlDomModule);
  }
  HRESULT hr = CreateFromGetClassObject(document, create, IID_IQVXmlDocument);
  if (FAILED(hr) || !*document) {
    *document = nullptr;
    // Success without an object also becomes an error, so S_OK guarantees a document.
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  return S_OK;
}
