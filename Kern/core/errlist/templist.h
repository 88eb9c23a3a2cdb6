// iErrorListTemp: the small error list an import filter reports into while the error
// list reads a document again outside a run. It remembers the document and the last
// finding and keeps everything away from the real list.
#pragma once
#include <interfaces/errorlist.h>
#include "objects/hostdepends.h"
#include "objects/strpool.h"
#include "objects/unk.h"

class iErrorListTemp : public bUnk, public IErrorList, public bHostDepends {
 public:
  explicit iErrorListTemp(IUnknown *host);
  ~iErrorListTemp() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT BeginFile(const WCHAR *source, const WCHAR *target, IUnknown *importFilter) override;
  HRESULT GetSourceFile(WCHAR *buffer, ULONG *length) override;
  HRESULT GetTargetFile(WCHAR *buffer, ULONG *length) override;
  HRESULT GetImportFilter(IUnknown **importFilter) override;
  HRESULT AddError(const ERROR_INFO *info) override;
  HRESULT Reserved() override { return S_OK; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return S_FALSE; }
  HRESULT FindReplacement(REPLACEMENT *) override { return S_FALSE; }

  // The last finding, for the core's own use.
  struct LAST_ERROR {
    int32_t segment, sourceStart, sourceEnd, targetStart, targetEnd, param;
    const WCHAR *errorType, *message, *value;
    IUnknown *plugIn;
  };
  const LAST_ERROR &Last() const { return last; }

 private:
  tStrPool<WCHAR> pool;
  const WCHAR *source = nullptr;
  const WCHAR *target = nullptr;
  IUnknown *filter = nullptr;
  LAST_ERROR last{};
};

// A temporary list for one read: E_POINTER without out, E_OUTOFMEMORY when it cannot be
// made (out null), else its IErrorList with one reference.
HRESULT CreateErrorListTemp(IErrorList **out, IUnknown *host);
