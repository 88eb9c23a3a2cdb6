// Host chain look-ups, detachable connectors and the scoped flag guard.
#include <gtest/gtest.h>

#include "objects/hostdepends.h"
#include "objects/scopedflag.h"

namespace {
QV_DEFINE_GUID(IID_IService, 0xAAAA0001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);

// A plain host that may offer IService itself, counting the questions it gets.
class CHost : public bUnk, public bHostDepends {
 public:
  bool offersService = false;
  int hostDependsQuestions = 0;
  // Hands out the identity pointer for IService, so a test can tell which host answered by
  // comparing with UnkOf. Each successful answer adds a reference that the caller must release.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IHostDepends)) {
      ++hostDependsQuestions;
      *ppv = static_cast<IHostDepends *>(this);
      bUnk::AddRef();
      return S_OK;
    }
    if (offersService && IsEqualGuid(riid, IID_IService)) {
      *ppv = UnkOf(this);
      bUnk::AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  // Both bases bring their own AddRef and Release; these overrides send both to the one count in
  // bUnk.
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
};

// The chain runs object, middle, top. A look-up first asks the host for the interface itself, and
// asks for IHostDepends to go further up only when that fails, so the question count stays at 1
// once the middle host offers the service.
TEST(HostDepends, HostsOwnInterfacesComeFirst) {
  auto *top = new CHost;
  top->offersService = true;
  auto *middle = new CHost;
  middle->SetHost(UnkOf(top));
  auto *object = new CHost;
  object->SetHost(UnkOf(middle));

  IUnknown *service = nullptr;
  ASSERT_EQ(object->QueryHostInterface(IID_IService, reinterpret_cast<void **>(&service)), S_OK);
  EXPECT_EQ(service, UnkOf(top));  // through the middle host's own look-up
  EXPECT_EQ(middle->hostDependsQuestions, 1);
  service->Release();

  middle->offersService = true;
  ASSERT_EQ(object->QueryHostInterface(IID_IService, reinterpret_cast<void **>(&service)), S_OK);
  EXPECT_EQ(service, UnkOf(middle));
  EXPECT_EQ(middle->hostDependsQuestions, 1);  // not asked this time
  service->Release();

  void *none = reinterpret_cast<void *>(1);
  EXPECT_EQ(top->QueryHostInterface(IID_IService, &none), E_NOINTERFACE);  // no host
  object->Release();
  middle->Release();
  top->Release();
}

TEST(HostDepends, ConnectorOutlivesItsOwner) {
  auto *host = new CHost;
  auto *object = new CHost;
  object->SetHost(UnkOf(host));
  IHostDepends *connector = object->GetConnector();
  EXPECT_EQ(object->GetConnector(), connector);
  connector->AddRef();  // somebody else keeps it
  // This gives up the test's own reference; the remaining one belongs to the object, so host must
  // not be used after the object is released.
  EXPECT_EQ(host->Release(), 1u);  // the object's reference keeps the host
  object->Release();               // releases the host once
  void *out = nullptr;
  // With its owner gone the connector still answers calls, but refuses them, until its last
  // reference is dropped.
  EXPECT_EQ(connector->QueryHostInterface(IID_IService, &out), E_NOINTERFACE);
  EXPECT_EQ(connector->SetHost(nullptr), E_FAIL);
  EXPECT_EQ(connector->QueryInterface(IID_IService, &out), E_NOINTERFACE);
  EXPECT_EQ(connector->Release(), 0u);
}

TEST(HostDepends, LinkRefusesOnceDetached) {
  auto *target = new CHost;
  target->offersService = true;
  auto *link = new CHostConn::iHostConnector(UnkOf(target));
  // The second reference keeps the link alive through ReleaseHostConnector, which detaches it,
  // drops the first and clears the pointer passed in.
  link->AddRef();
  CHostConn::iHostConnector *mine = link;
  void *out = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IService, &out), S_OK);
  static_cast<IUnknown *>(out)->Release();
  ReleaseHostConnector(mine);
  EXPECT_EQ(mine, nullptr);
  EXPECT_EQ(link->QueryInterface(IID_IService, &out), E_NOINTERFACE);
  EXPECT_EQ(link->Release(), 0u);
  target->Release();
}

// A guard clears just the bits it set itself. The nested guard set none, so its clear leaves 0x11
// and the outer one returns the word to 0x10.
TEST(ScopedFlagGuard, NestedEntryLeavesTheOuterBit) {
  DWORD word = 0x10;
  {
    ScopedFlag outer(word);
    ASSERT_EQ(outer.TrySetBit(0), 1);
    {
      ScopedFlag nested(word);
      EXPECT_EQ(nested.TrySetBit(32), 0);  // bit 32 mod 32 = 0: taken
      nested.ClearFlagMask();
      EXPECT_EQ(word, 0x11u);
    }
    outer.ClearFlagMask();
    EXPECT_EQ(word, 0x10u);
  }
  DWORD full = 0xF;
  ScopedFlag guard(full);
  // Changing the variable after the guard was built shows that the guard works on the variable,
  // not on a copy: 0xA and 0x5 share no bit, so TrySet succeeds.
  full = 0xA;
  EXPECT_EQ(guard.TrySet(0x5), 1);
  guard.ClearFlagMask();
  EXPECT_EQ(full, 0xAu);
}
}  // namespace
