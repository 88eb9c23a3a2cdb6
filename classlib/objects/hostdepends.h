// bHostDepends: an object's host and the service look-up up the chain of hosts, with
// the separately counted connector that others may keep without keeping the object.
#pragma once
#include <atomic>
#include "objects/unk.h"

// IHostDepends for a class that keeps its own IUnknown: the class derives from it and
// forwards the IUnknown slots to its own object.
class bHostDepends : public IHostDepends {
 public:
  // The proxy: forwards to its owner while the owner lives, refuses afterwards.
  class iConnector final : public IHostDepends {
   public:
    explicit iConnector(bHostDepends *owner) : owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void **ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++count); }
    ULONG Release() override;
    HRESULT SetHost(IUnknown *host) override;
    HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
    void Detach() { owner = nullptr; }

   private:
    std::atomic<LONG> count{1};
    bHostDepends *owner;
  };

  bHostDepends() = default;
  bHostDepends(const bHostDepends &) = delete;
  bHostDepends &operator=(const bHostDepends &) = delete;
  virtual ~bHostDepends();

  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // Made on first call with count 1 and kept; no reference is added for the caller.
  iConnector *GetConnector();
  IUnknown *Host() const { return host; }

 protected:
  IUnknown *host = nullptr;
  iConnector *connector = nullptr;
};

// A counted link with a target pointer: IUnknown answers the link, everything else
// goes to the target while it is set.
struct CHostConn {
  class iHostConnector final : public IUnknown {
   public:
    explicit iHostConnector(IUnknown *target = nullptr) : target(target) {}
    HRESULT QueryInterface(REFIID riid, void **ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++count); }
    ULONG Release() override;
    void SetTarget(IUnknown *t) { target = t; }

   private:
    std::atomic<LONG> count{1};
    IUnknown *target;
  };
};

// Detaches the link held in the variable, releases it and nulls the variable.
void ReleaseHostConnector(CHostConn::iHostConnector *&link);
