// The base of the error-list doubles of tests, benchmarks and fuzz targets: answers
// IErrorList, takes every file, accepts findings and refuses the rest. A double overrides
// the members its caller exercises.
#pragma once
#include <interfaces/errorlist.h>
#include "objects/unk.h"

namespace qvtest {

class CErrorListBase : public bUnk, public IErrorList {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IErrorList)) {
      *ppv = static_cast<IErrorList *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return S_OK; }
  HRESULT GetSourceFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetImportFilter(IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddError(const ERROR_INFO *) override { return S_OK; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return E_NOTIMPL; }
  HRESULT FindReplacement(REPLACEMENT *) override { return E_NOTIMPL; }
};

}  // namespace qvtest
