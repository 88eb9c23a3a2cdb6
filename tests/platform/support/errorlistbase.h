// The bases of the error-list doubles of tests, benchmarks and fuzz targets: answers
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

// The report side of an error list with every member refusing (E_NOTIMPL): a double derives
// from it beside its own IUnknown and overrides what its caller reads.
class vRefusingListReport : public IErrorListReport {
 public:
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT GetSourceFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetImportFilter(IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddError(const ERROR_INFO *) override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return E_NOTIMPL; }
  HRESULT FindReplacement(REPLACEMENT *) override { return E_NOTIMPL; }
  HRESULT GetErrorCount(ULONG *) override { return E_NOTIMPL; }
  HRESULT GetError(ULONG, ERROR_INFO *) override { return E_NOTIMPL; }
  HRESULT GetReplacement(ULONG, REPLACEMENT *) override { return E_NOTIMPL; }
  HRESULT GetSourceFileName(ULONG, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetFileName(ULONG, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetSourceSegment(ULONG, IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT GetTargetSegment(ULONG, IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT QueryExtension(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT GetSegmentTotal(ULONG *) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *, LONG) override { return E_NOTIMPL; }
  HRESULT SetWordCount(ULONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetFileLanguages(ULONG, LCID *, LCID *) override { return E_NOTIMPL; }
  HRESULT GetState(ULONG, LONG *) override { return E_NOTIMPL; }
  HRESULT SetComment(ULONG, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetComment(ULONG, IMalloc *, WCHAR **) override { return E_NOTIMPL; }
 protected:
  ~vRefusingListReport() = default;
};

}  // namespace qvtest
