// The dependent modules of the TBX source.
#include "modobj.h"

#include <interfaces/scriptfilter.h>
#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include "objects/factory.h"
#include "objects/unk.h"

namespace {
PFN_CANDIDATE_PATH g_candidates = nullptr;
// Made on first need and let go only at the module's detach (see the CSV source's table).
DependentModules *g_modules = nullptr;

DependentModules &Modules() {
  if (!g_modules) g_modules = new DependentModules(g_candidates);
  return *g_modules;
}
}  // namespace

void SetTbxModuleCandidates(PFN_CANDIDATE_PATH candidates) { g_candidates = candidates; }

void CloseTbxModules() {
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
  Modules().SetHost(GetModuleInstance());
  PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(name);
  if (!get) return E_NOINTERFACE;
  HRESULT hr = get(GUID_NULL, riid, out);
  if (FAILED(hr)) *out = nullptr;
  else if (!*out) hr = E_NOINTERFACE;
  return hr;
}
