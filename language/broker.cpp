// The interface broker: which module file serves which interface.
#include "broker.h"

#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include "objects/depmod.h"
#include "objects/factory.h"

namespace {
// Maps an interface id to the module file that serves it and asks that file's class-object entry
// point for the interface. The query functions differ in who is asked first, with
// ModuleQueryInterface as the last resort. The drawing object is kept in g_drawFrame between
// calls; requests for the other interfaces go to their module each time.
QV_DEFINE_GUID(kIID_ITreeListView, 0xDFD4A853, 0x043D, 0x4F5A, 0x8B, 0xB4, 0xB0, 0x7E, 0xCB, 0x9C, 0x14, 0xCF);
QV_DEFINE_GUID(kIID_IDrawFrame, 0x8063034F, 0x59CF, 0x40CF, 0x82, 0xF3, 0x76, 0x9C, 0xAB, 0x15, 0x00, 0x94);

IUnknown *g_drawFrame = nullptr;

// Built on first use, so that loading the module costs nothing.
DependentModules &Modules() {
  static DependentModules modules;
  static bool bound = false;
  if (!bound) {
    modules.SetHost(GetModuleInstance());
    bound = true;
  }
  return modules;
}

// The interface id alone selects the object, as the class id passed is GUID_NULL; without an entry
// point the answer is E_NOINTERFACE.
HRESULT AskModule(const WCHAR *name, REFIID riid, void **ppv) {
  PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(name);
  return get ? get(GUID_NULL, riid, ppv) : E_NOINTERFACE;
}

HRESULT DrawFrame(REFIID riid, void **ppv) {
  if (!g_drawFrame) {
    HRESULT hr = AskModule(u"QVLook.dll", kIID_IDrawFrame, reinterpret_cast<void **>(&g_drawFrame));
    if (FAILED(hr)) {
      // Left null on failure, so the next request asks the module again.
      g_drawFrame = nullptr;
      return hr;
    }
  }
  return g_drawFrame->QueryInterface(riid, ppv);
}
}  // namespace

HRESULT ModuleQueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IQVXmlDocument)) return AskModule(kXmlDomModule, riid, ppv);
  if (IsEqualGuid(riid, IID_ITableEdit) || IsEqualGuid(riid, kIID_ITreeListView))
    return AskModule(u"QVWidgets.dll", riid, ppv);
  if (IsEqualGuid(riid, kIID_IDrawFrame)) return DrawFrame(riid, ppv);
  return E_NOINTERFACE;
}

HRESULT HostQueryInterface(IHostDepends *hostDepends, REFIID riid, void **ppv) {
  if (hostDepends && SUCCEEDED(hostDepends->QueryHostInterface(riid, ppv))) return S_OK;
  return ModuleQueryInterface(riid, ppv);
}

HRESULT ObjectQueryInterface(IUnknown *object, REFIID riid, void **ppv) {
  if (!object) return ModuleQueryInterface(riid, ppv);
  IHostDepends *hostDepends = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&hostDepends))) && hostDepends) {
    HRESULT hr = hostDepends->QueryHostInterface(riid, ppv);
    hostDepends->Release();
    // A failure from the host chain is final here, whereas HostQueryInterface goes on to the
    // broker.
    return hr;
  }
  if (SUCCEEDED(object->QueryInterface(riid, ppv))) return S_OK;
  return ModuleQueryInterface(riid, ppv);
}

void ReleaseBrokerObjects() {
  IUnknown *held = g_drawFrame;
  // Cleared before the release, so a request arriving during Release finds null and not the object
  // being released.
  g_drawFrame = nullptr;
  if (held) held->Release();
}
