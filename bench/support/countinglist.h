// The check run's error list as far as a benchmark needs it: findings and proposed
// replacements are only counted.
#pragma once
#include <interfaces/errorlist.h>
#include "objects/unk.h"

namespace qvbench {

class CCountingList final : public bUnk, public IErrorList {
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
  HRESULT AddError(const ERROR_INFO *) override { return ++count, S_OK; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return ++replacements, S_OK; }
  HRESULT FindReplacement(REPLACEMENT *) override { return E_NOTIMPL; }
  size_t count = 0;
  size_t replacements = 0;
};

}  // namespace qvbench
