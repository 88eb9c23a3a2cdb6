// Test doubles of the report tests: a host with its shared-data and check-plug-in
// enumerations, a check plug-in with error identifiers, and an error list of findings.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>
#include <interfaces/report.h>
#include "../platform/support/errorlistbase.h"
#include "objects/unk.h"
#include "reports/reportclient.h"

namespace rtest {

// A check plug-in: class identifier, page-less, with its identifiers and texts.
class CFakeCheck : public bUnk, public IPersist, public IPluginInfoEx {
 public:
  CFakeCheck(const GUID &clsid, std::vector<std::u16string> ids) : clsid(clsid), ids(std::move(ids)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *out) override {
    *out = clsid;
    return S_OK;
  }
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *, int *enabled) override {
    *enabled = 1;
    return S_OK;
  }
  GUID clsid;
  std::vector<std::u16string> ids;
  // Copies texts and identifiers without the closing zero and fills the rest of the room
  // with 'x', as a careless plug-in may: readers must go by the size answered.
  bool unterminated = false;
};

// The host: answers IEnumShareData (all objects; active and inactive parts) and
// IEnumProcessSegments, and, when asked to, ICommentFiles.
class CFakeHost : public bUnk,
                  public IHostDepends,
                  public IEnumShareDataActive,
                  public IEnumProcessSegments {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  ~CFakeHost() override;
  void Add(IUnknown *object, bool active = true) {
    object->AddRef();
    (active ? activeObjects : inactiveObjects).push_back(object);
  }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override { return QueryInterface(riid, ppv); }
  HRESULT Next(ULONG count, REFIID riid, void **out, ULONG *fetched) override;
  HRESULT NextActive(ULONG count, REFIID riid, void **out, ULONG *fetched) override;
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }
  HRESULT Clone(IEnumProcessSegments **) override { return E_NOTIMPL; }
  bool offerComments = false;
  bool offerShareData = true;

 private:
  HRESULT NextOf(const std::vector<IUnknown *> &list, REFIID riid, void **out, ULONG *fetched);
  std::vector<IUnknown *> activeObjects, inactiveObjects;
  size_t position = 0;
};

struct Finding {
  std::u16string id;  // empty: no identifier
  LONG state = -1;    // -1: no state
  IUnknown *plugIn = nullptr;
  std::u16string group;
  std::u16string message;
};

// An error list that hands out its findings (everything else is not needed here).
class CFakeErrorList : public bUnk, public qvtest::vRefusingListReport {
 public:
  explicit CFakeErrorList(std::vector<Finding> findings) : findings(std::move(findings)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetErrorCount(ULONG *count) override {
    *count = static_cast<ULONG>(findings.size());
    return S_OK;
  }
  HRESULT GetError(ULONG index, ERROR_INFO *info) override;
  std::vector<Finding> findings;
};

// A report built on the frame: its page object and host are set by the test.
class CFrameReport : public bUnk, public biReportExchange, public IReport {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryPageObjects(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    return pageObject ? pageObject->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  HRESULT QueryHostService(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    return host ? host->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  HRESULT GetFileExtension(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetOutputFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT WriteReport(IUnknown *, IStream *) override { return E_FAIL; }
  HRESULT CreateReport(IUnknown *, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT ShowReport(HRESULT result, const WCHAR *) override { return result; }
  IUnknown *pageObject = nullptr;  // not counted
  IUnknown *host = nullptr;        // not counted
};

}  // namespace rtest
