// Documents of the XML module for the import filters.
#include "xmldocument.h"

#include <mutex>
#include "objects/depmod.h"

namespace {
std::mutex g_modulesLock;
DependentModules &Modules() {
  static DependentModules *modules = new DependentModules;  // lives until the process ends
  return *modules;
}
}  // namespace

HRESULT NewXmlDocument(IQVXmlDocument **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  PFN_DLLGETCLASSOBJECT create;
  {
    std::lock_guard<std::mutex> hold(g_modulesLock);
    create = Modules().LoadDependentModule(kXmlDomModule);
  }
  if (!create || FAILED(create(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(out)))) *out = nullptr;
  return *out ? S_OK : E_FAIL;
}
