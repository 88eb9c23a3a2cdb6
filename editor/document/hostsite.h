// CHostSite: a counted back pointer to an object's host-dependency part. It answers
// IHostDepends itself and hands every other QueryInterface to its target while attached;
// listeners may keep it longer than the target lives.
#pragma once
#include <atomic>
#include "objects/unk.h"

class CHostSite final : public IHostDepends {
 public:
  // The target gets no reference: its owner detaches the site before it goes.
  explicit CHostSite(IHostDepends *target) : target(target) {}
  CHostSite(const CHostSite &) = delete;
  CHostSite &operator=(const CHostSite &) = delete;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return static_cast<ULONG>(++count); }
  ULONG Release() override;
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // From now on every other interface is refused (E_NOINTERFACE).
  void Detach() { target.store(nullptr); }

 private:
  ~CHostSite() = default;
  std::atomic<LONG> count{1};
  std::atomic<IHostDepends *> target;
};
