// The dependent modules of the TBX source.
#include "modobj.h"

#include <mutex>

#include <interfaces/scriptfilter.h>
#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include "objects/factory.h"
#include "objects/unk.h"

namespace {
PFN_CANDIDATE_PATH g_candidates = nullptr;
// Made on first need and let go only at the module's detach. The filtered build and the
// per-language record sets may ask for modules on the check worker thread, so the table is
// made and used under one lock.
DependentModules *g_modules = nullptr;
std::mutex g_modulesLock;

DependentModules &Modules() {
  if (!g_modules) g_modules = new DependentModules(g_candidates);
  return *g_modules;
}
}  // namespace

void SetTbxModuleCandidates(PFN_CANDIDATE_PATH candidates) { g_candidates = candidates; }

void CloseTbxModules() {
  std::lock_guard<std::mutex> hold(g_modulesLock);
  delete g_modules;
  g_modules = nullptr;
}

HRESULT CreateModuleObject(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const WCHAR *name = nullptr;
  if (IsEqualGuid(riid, IID_IQVScriptFilterFactory))
    name = u"QVScriptFilter.dll";
  else if (IsEqualGuid(riid, IID_ITableEdit))
    name = u"QVWidgets.dll";
  else if (IsEqualGuid(riid, IID_IQVXmlDocument))
    name = kXmlDomModule;
  else
    return E_NOINTERFACE;
  PFN_DLLGETCLASSOBJECT get = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_modulesLock);
    Modules().SetHost(GetModuleInstance());
    get = Modules().LoadDependentModule(name);
  }
  if (!get) return E_NOINTERFACE;
  HRESULT hr = get(GUID_NULL, riid, out);
  if (FAILED(hr)) *out = nullptr;
  else if (!*out) hr = E_NOINTERFACE;
  return hr;
}
