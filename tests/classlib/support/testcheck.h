// The frame of the test check plug-ins: the plug-in operations answer plainly, the run's
// error list is held from BeginFile to EndFile, and a derived check reports its findings
// into `list` from ProcessSegment. Its QueryInterface and reference count are the
// derived object's.
#pragma once
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>
#include "objects/unk.h"

namespace qvtest {

class bTestCheck : public IPlugIn, public IProcessSegments {
 public:
  // beginFile: what BeginFile answers (S_FALSE: the check has no IProcessSegmentsInfo).
  explicit bTestCheck(HRESULT beginFile = S_OK) : beginFile(beginFile) {}
  virtual ~bTestCheck() { ReleaseAndNull(list); }

  // ---- IPlugIn ----
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  // ---- IProcessSegments, but for ProcessSegment ----
  HRESULT SetLanguages(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT BeginFile(IErrorList *errors, IProgress *) override {
    if (errors) errors->AddRef();
    ReleaseAndNull(list);
    list = errors;
    return beginFile;
  }
  HRESULT EndFile(IProgress *) override {
    ReleaseAndNull(list);
    return S_OK;
  }
  HRESULT BeginRun(IErrorList *, IProgress *) override { return S_OK; }
  HRESULT EndRun(IProgress *) override { return S_OK; }

 protected:
  IErrorList *list = nullptr;

 private:
  HRESULT beginFile;
};

}  // namespace qvtest
