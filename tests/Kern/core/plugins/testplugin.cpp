// Test plug-in modules of the core's plug-in host, one source for every variant:
//   'M' a main plug-in (report) linking two sibling plug-ins (import filter, check)
//   'S' one file processor
//   'K' refuses IPlugIn and has no DllCanUnloadNow (kept)
//   'I' refuses IPlugIn and is idle: DllCanUnloadNow S_OK, DllCleanUp
//   'B' refuses IPlugIn but leaves an object alive, so it is busy afterwards
#include <interfaces/checkrun.h>
#include <interfaces/logfile.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include "objects/node.h"
#include "objects/unk.h"
#include "plugins/testplugin.h"

namespace {
int g_calls[3];
std::atomic<LONG> g_live{0};

#if QV_TEST_PLUGIN == 'M' || QV_TEST_PLUGIN == 'S'
class CTestPlugIn final : public bUnk, public IPlugIn, public IPersist, public biNode {
 public:
  CTestPlugIn(const CLSID &clsid, const IID &kind) : clsid(clsid), kind(kind) { ++g_live; }
  ~CTestPlugIn() override { --g_live; }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_INode)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, kind)) *ppv = static_cast<IPlugIn *>(this);  // the kind's marker
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *host) override {
    ++g_calls[kCallSetHost];
    ILogFile *log = nullptr;
    IHostDepends *depends = nullptr;
    if (host && SUCCEEDED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)))) {
      if (SUCCEEDED(depends->QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log))) && log) {
        static const WCHAR line[] = u"test plug-in has its host\r\n";
        log->Write(kLogInfo, line, static_cast<LONG>(sizeof(line) / sizeof(WCHAR) - 1));
        log->Release();
      }
      depends->Release();
    }
    return S_OK;
  }
  HRESULT SetLanguage(LANGID) override { return E_NOTIMPL; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *out) override {
    if (!out) return E_POINTER;
    *out = clsid;
    return S_OK;
  }

 private:
  CLSID clsid;
  IID kind;
};

// A settings child of a plug-in: a node, no plug-in.
class CTestChild final : public bUnk, public biNode {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx))) {
      *ppv = static_cast<INodeEx *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
};

HRESULT MakePlugIn(void **ppv) {
#if QV_TEST_PLUGIN == 'M'
  auto *main = new CTestPlugIn(kTestReportClsid, IID_IReport);
  auto *import = new CTestPlugIn(kTestImportClsid, IID_IImportFilter);
  auto *check = new CTestPlugIn(kTestCheckClsid, IID_IProcessSegments);
  main->AddNext(static_cast<INodeEx *>(import));
  main->AddNext(static_cast<INodeEx *>(check));
  import->Release();
  check->Release();
  for (int k = 0; k < 2; ++k) {
    auto *child = new CTestChild;
    main->AddChild(static_cast<INodeEx *>(child));
    child->Release();
  }
#else
  auto *main = new CTestPlugIn(kTestFileClsid, IID_IProcessFile);
#endif
  HRESULT hr = main->QueryInterface(IID_IPlugIn, ppv);
  main->Release();
  return hr;
}
#elif QV_TEST_PLUGIN == 'B'
HRESULT MakePlugIn(void **ppv) {
  static bool busy = false;
  if (!busy) {
    busy = true;
    ++g_live;  // an object of the module lives on from now on
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
#else
HRESULT MakePlugIn(void **ppv) {
  *ppv = nullptr;
  return E_NOINTERFACE;
}
#endif
}  // namespace

QV_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IPlugIn)) return E_NOINTERFACE;
  return MakePlugIn(ppv);
}

#if QV_TEST_PLUGIN != 'K'
QV_EXPORT HRESULT DllCanUnloadNow() {
  ++g_calls[kCallCanUnloadNow];
  return g_live.load() == 0 ? S_OK : S_FALSE;
}
QV_EXPORT HRESULT DllCleanUp() {
  ++g_calls[kCallCleanUp];
  return S_OK;
}
#endif

QV_EXPORT int TestPluginCalls(int which) { return which >= 0 && which < 3 ? g_calls[which] : -1; }
