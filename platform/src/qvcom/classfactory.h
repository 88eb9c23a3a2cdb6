// The class object of a platform module's one class: static, its references and locks only
// keep the module loaded (counted in the module's lock count).
#pragma once
#include <atomic>
#include <new>

#include "qvcom/unknown.h"

namespace qv::com {

// Made: the class (one creation reference, answers QueryInterface); Main: the interface it is
// asked through and released through.
template <class Made, class Main>
class StaticFactory final : public Interfaces<Answers<IClassFactory, IID_IClassFactory>> {
 public:
  explicit StaticFactory(std::atomic<long> &locks) : locks_(locks) {}
  ULONG AddRef() override { return ULONG(++locks_ + 1); }
  ULONG Release() override { return ULONG(--locks_ + 1); }
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      auto *made = new Made;
      HRESULT hr = static_cast<Main *>(made)->QueryInterface(riid, ppv);
      static_cast<Main *>(made)->Release();
      return hr;
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) ++locks_;
    else --locks_;
    return S_OK;
  }

 private:
  std::atomic<long> &locks_;
};

}  // namespace qv::com
