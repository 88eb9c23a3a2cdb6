// iFilterExcludeSingle: the core's error-list filter that takes every finding except those
// of single-check plug-ins; Clear in mode 1 drops with it.
#pragma once
#include <vector>
#include "errlist.h"

QV_DEFINE_GUID(CLSID_iFilterExcludeSingle, 0xB88EEE8D, 0xA082, 0x4E22, 0xB6, 0x42, 0x05, 0xBA, 0xD1, 0xC7, 0xD8, 0xC8);

class iFilterExcludeSingle : public bUnk, public IErrorListFilter, public IPersist {
 public:
  iFilterExcludeSingle() = default;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // 1 (take) for a finding of an ordinary check, 0 for one of a single-check plug-in.
  HRESULT Accept(const ERROR_INFO *info, LONG state) override;
  HRESULT Collect(const ERROR_INFO *, LONG) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *clsid) override;

  // Each reporting plug-in is asked once; bit 0 of flags: a single-check plug-in.
  struct PREFETCH {
    IUnknown *plugIn;
    uint32_t flags;
  };
  size_t CacheSize() const { return cache.size(); }

 private:
  std::vector<PREFETCH> cache;
};
