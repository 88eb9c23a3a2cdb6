// Two test check plug-ins in one module, for runs of the check driver: each writes the
// calls it gets into a shared trace and reports one finding per checked segment; the
// second has a settings page title and can be told to throw on a segment. One of them
// can stop on a segment until the test lets it go (to cancel a run at a known point).
#include <cstdio>
#include <mutex>
#include <string>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include <win32/proppage.h>
#include <win32/sync.h>
#include "objects/unk.h"

namespace {
constexpr CLSID kFirstClsid = {0x3F0A6C21, 0x8E54, 0x4B1D, {0x9A, 0x70, 0x11, 0x2C, 0x5D, 0x8E, 0x40, 0x01}};
constexpr CLSID kSecondClsid = {0x3F0A6C21, 0x8E54, 0x4B1D, {0x9A, 0x70, 0x11, 0x2C, 0x5D, 0x8E, 0x40, 0x02}};

std::mutex traceLock;
std::string trace;
int throwAt = -1;
int pauseAt = -1;
HANDLE pauseReached = nullptr;
HANDLE pauseGo = nullptr;

void Trace(const std::string &line) {
  std::lock_guard<std::mutex> hold(traceLock);
  trace += line + ";";
}

// The second plug-in also marks itself a single check, so that lists can tell its findings.
class CRunCheck final : public bUnk,
                        public IPlugIn,
                        public IProcessSegments,
                        public IPropertyPage,
                        public IPersist,
                        public ISingleProcessSegments {
 public:
  explicit CRunCheck(bool second) : second(second), name(second ? "B" : "A") {}
  ~CRunCheck() override { ReleaseAndNull(list); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IProcessSegments)) *ppv = static_cast<IProcessSegments *>(this);
    else if (second && IsEqualGuid(riid, IID_IPropertyPage)) *ppv = static_cast<IPropertyPage *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else if (second && IsEqualGuid(riid, IID_ISingleProcessSegments)) *ppv = static_cast<ISingleProcessSegments *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT GetClassID(CLSID *clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = second ? kSecondClsid : kFirstClsid;
    return S_OK;
  }
  HRESULT GetMode(LONG *mode) override {
    if (!mode) return E_POINTER;
    *mode = 0;
    return S_OK;
  }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }

  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override {
    Trace(name + ":SetLanguages" + (source && target ? "" : "(null)"));
    return S_OK;
  }
  HRESULT ProcessSegment(SEGMENT_DATA *data) override {
    Trace(name + ":" + std::to_string(data->index));
    if (second && static_cast<int>(data->index) == throwAt) throw std::string("stop");
    if (!second && static_cast<int>(data->index) == pauseAt && pauseReached) {
      SetEvent(pauseReached);
      WaitForSingleObject(pauseGo, INFINITE);
    }
    if (list && data->sourceClasses && data->targetClasses && data->sourceLength) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_PLUGIN;
      info.segment = static_cast<int32_t>(data->index);
      info.errorType = second ? u"Second" : u"First";
      info.message = data->target;
      info.plugIn = static_cast<IPlugIn *>(this);
      list->AddError(&info);
    }
    return S_OK;
  }
  HRESULT CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT BeginFile(IErrorList *errors, IProgress *) override {
    Trace(name + ":BeginFile");
    if (errors) errors->AddRef();
    ReleaseAndNull(list);
    list = errors;
    return S_OK;
  }
  HRESULT EndFile(IProgress *) override {
    Trace(name + ":EndFile");
    ReleaseAndNull(list);
    return S_OK;
  }
  HRESULT BeginRun(IErrorList *, IProgress *progress) override {
    Trace(name + ":BeginRun" + (progress ? "" : "(no progress)"));
    return S_OK;
  }
  HRESULT EndRun(IProgress *) override {
    Trace(name + ":EndRun");
    return S_OK;
  }

  // IPropertyPage: only the page's title is asked.
  HRESULT SetPageSite(IPropertyPageSite *) override { return E_NOTIMPL; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return E_NOTIMPL; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    if (!info) return E_POINTER;
    static const char16_t title[] = u"Second check";
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(title)));
    if (info->pszTitle) std::char_traits<char16_t>::copy(info->pszTitle, title, sizeof(title) / 2);
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return E_NOTIMPL; }
  HRESULT Show(UINT) override { return E_NOTIMPL; }
  HRESULT Move(LPCRECT) override { return E_NOTIMPL; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return E_NOTIMPL; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

 private:
  bool second;
  std::string name;
  IErrorList *list = nullptr;
};
}  // namespace

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Loaded from a plug-in folder, the module's plug-in is the first check.
  if (IsEqualGuid(clsid, GUID_NULL) && IsEqualGuid(riid, IID_IPlugIn)) {
    *ppv = static_cast<IPlugIn *>(new CRunCheck(false));
    return S_OK;
  }
  if (!IsEqualGuid(riid, IID_IProcessSegments)) return E_NOINTERFACE;
  bool second = IsEqualGuid(clsid, kSecondClsid);
  if (!second && !IsEqualGuid(clsid, kFirstClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  auto *check = new CRunCheck(second);
  *ppv = static_cast<IProcessSegments *>(check);
  return S_OK;
}

QV_EXPORT HRESULT DllCanUnloadNow() { return GetModuleLockCount() == 0 ? S_OK : S_FALSE; }

// The test's controls: the segment the second plug-in throws on (-1: none), and the
// segment on which the first one signals `reached` and waits for `go`.
QV_EXPORT void QvRunChecksSetup(int throwSegment, int pauseSegment, HANDLE reached, HANDLE go) {
  std::lock_guard<std::mutex> hold(traceLock);
  trace.clear();
  throwAt = throwSegment;
  pauseAt = pauseSegment;
  pauseReached = reached;
  pauseGo = go;
}

// The calls so far, "A:BeginRun;A:SetLanguages;..." (a copy into the buffer).
QV_EXPORT int QvRunChecksTrace(char *buffer, int capacity) {
  std::lock_guard<std::mutex> hold(traceLock);
  return std::snprintf(buffer, static_cast<size_t>(capacity), "%s", trace.c_str());
}
