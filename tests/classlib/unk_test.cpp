// Object base, aggregation guards and the module allocators.
#include <gtest/gtest.h>

#include "objects/alloc.h"
#include "objects/unk.h"

namespace {
QV_DEFINE_GUID(IID_ITestPart, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
struct ITestPart : IUnknown {
  virtual int Value() = 0;
};

int g_destroyed = 0;

class CTwoParts : public bUnk, public ITestPart {
 public:
  ~CTwoParts() override { ++g_destroyed; }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ITestPart)) {
      *ppv = static_cast<ITestPart *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  int Value() override { return 7; }
};

TEST(ObjectBase, CountsAndModuleLock) {
  LONG locks = GetModuleLockCount();
  g_destroyed = 0;
  auto *object = new CTwoParts;
  EXPECT_EQ(GetModuleLockCount(), locks + 1);
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(GetModuleLockCount(), locks);
}

TEST(ObjectBase, IUnknownIsTheObjectThroughEveryPart) {
  auto *object = new CTwoParts;
  ITestPart *part = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_ITestPart, reinterpret_cast<void **>(&part)), S_OK);
  IUnknown *viaPart = nullptr, *viaObject = nullptr;
  part->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&viaPart));
  object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&viaObject));
  EXPECT_EQ(viaPart, viaObject);
  EXPECT_EQ(viaPart, UnkOf(object));
  void *unknown = reinterpret_cast<void *>(1);
  EXPECT_EQ(part->QueryInterface(IID_IMalloc, &unknown), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
  viaPart->Release();
  viaObject->Release();
  part->Release();
  EXPECT_EQ(object->Release(), 0u);
}

TEST(ObjectBase, CreateObjectReleasesOnFailure) {
  g_destroyed = 0;
  ITestPart *part = nullptr;
  EXPECT_EQ(CreateObject<CTwoParts>(IID_ITestPart, reinterpret_cast<void **>(&part)), S_OK);
  EXPECT_EQ(part->Value(), 7);
  EXPECT_EQ(part->Release(), 0u);
  void *none = nullptr;
  EXPECT_EQ(CreateObject<CTwoParts>(IID_IMalloc, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(g_destroyed, 2);
}

// ---- aggregation ----
class CInner : public bUnkAgg, public ITestPart {
 public:
  explicit CInner(IUnknown *outer) : bUnkAgg(outer) {}
  ~CInner() override { ++g_destroyed; }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ITestPart)) {
      *ppv = static_cast<ITestPart *>(this);
      AddRef();
      return S_OK;
    }
    return bUnkAgg::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return bUnkAgg::AddRef(); }
  ULONG Release() override { return bUnkAgg::Release(); }
  int Value() override { return 3; }
};

// An outer object that asks its inner object for what it lacks and releases it when it
// goes: the pattern the guards of bUnkAgg are for.
class COuter : public bUnk {
 public:
  CInner *inner = nullptr;
  int questions = 0;
  ~COuter() override {
    if (inner) inner->Release();  // comes back while the inner Release runs: ignored
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    ++questions;
    HRESULT hr = bUnk::QueryInterface(riid, ppv);
    if (hr == S_OK || !inner) return hr;
    return inner->QueryInterface(riid, ppv);
  }
};

TEST(Aggregation, ForwardsCountsAndQuestionsToTheOuterObject) {
  g_destroyed = 0;
  auto *outer = new COuter;
  auto *inner = new CInner(outer);
  outer->inner = inner;
  EXPECT_EQ(inner->AddRef(), 2u);  // the outer object's count
  EXPECT_EQ(inner->Release(), 1u);

  // A question the outer object does not answer comes back to the inner object, which
  // answers E_NOINTERFACE the second time instead of passing it on again.
  void *p = reinterpret_cast<void *>(1);
  EXPECT_EQ(inner->QueryInterface(IID_IMalloc, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(outer->questions, 1);

  IUnknown *unk = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unk)), S_OK);
  EXPECT_EQ(unk, UnkOf(outer));
  unk->Release();

  // The release that brings the outer count to 0 destroys both, once each.
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);  // the inner object (COuter is not counted)
}

TEST(Aggregation, StandsAloneWithoutOuterObject) {
  g_destroyed = 0;
  auto *inner = new CInner(nullptr);
  IUnknown *unk = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unk)), S_OK);
  EXPECT_EQ(unk, static_cast<IUnknown *>(static_cast<bUnk *>(inner)));
  EXPECT_EQ(unk->Release(), 1u);
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);
}

// ---- allocators ----
TEST(Allocators, NullBlocksAndDidAlloc) {
  vAllocMem mem;
  EXPECT_EQ(mem.Size(nullptr), 0u);
  auto *heap = new iMallocHeap;
  EXPECT_EQ(heap->GetSize(nullptr), 0u);
  void *block = heap->Alloc(10);
  EXPECT_EQ(heap->DidAlloc(block), 0);
  EXPECT_GE(heap->GetSize(block), 10u);
  heap->Free(block);
  heap->Free(nullptr);
  IMalloc *malloc = nullptr;
  EXPECT_EQ(heap->QueryInterface(IID_IMalloc, reinterpret_cast<void **>(&malloc)), S_OK);
  malloc->Release();
  heap->Release();
}

TEST(Allocators, CacheReusesLowestSlotFirst) {
  auto *cache = new iMallocHeapCache<8>;
  void *big = cache->Alloc(100);
  void *small = cache->Alloc(10);
  cache->Free(big);
  cache->Free(small);
  EXPECT_EQ(cache->Alloc(50), big);  // slot 0, large enough: unchanged
  void *grown = cache->Alloc(50);    // slot 1, too small: grown to 50
  EXPECT_GE(cache->GetSize(grown), 50u);
  cache->Free(grown);
  cache->Free(big);

  void *blocks[9];
  for (void *&b : blocks) b = cache->Alloc(16);  // two from the cache, seven fresh
  for (void *b : blocks) cache->Free(b);         // the ninth goes back to the heap
  for (int k = 0; k < 8; ++k) EXPECT_EQ(cache->Alloc(16), blocks[k]);
  for (int k = 0; k < 8; ++k) cache->Free(blocks[k]);
  cache->Release();  // frees the cached blocks (ASan reports a leak otherwise)
}

TEST(Helpers, QueryInterfaceIntoAndReleaseAndNull) {
  auto *object = new CTwoParts;
  ITestPart *held = nullptr;
  EXPECT_EQ(QueryInterfaceInto(UnkOf(object), IID_ITestPart, held), S_OK);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(QueryInterfaceInto(UnkOf(object), IID_IMalloc, held), E_NOINTERFACE);
  EXPECT_EQ(held, nullptr);  // the previous one was released
  EXPECT_EQ(QueryInterfaceInto(nullptr, IID_ITestPart, held), E_NOINTERFACE);
  IUnknown *p = UnkOf(object);
  ReleaseAndNull(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(QueryHostDependsInterface(nullptr, IID_ITestPart, nullptr), E_NOINTERFACE);
}
}  // namespace
