// The module's class factories, its registration list and the class table.
#include "objects/factory.h"

#include <algorithm>
#include <new>
#include <vector>
#include <win32/module.h>
#include "objects/comreg.h"

namespace {
// These pointers are set to null before any constructor runs, so registration nodes and the
// factory can be constructed in any order across source files.
bClassFactory *g_currentFactory = nullptr;
vClassReg *g_regHead = nullptr;
bClassFactoryReg *g_staticReg = nullptr;
GUID g_moduleClsid = {};

// The class table: identifiers and creators in one order, sorted as four 32-bit words.
tArr<GUID> g_classIds;
tArr<PFN_CREATOR> g_creators;

// The order has no meaning outside this table; it only has to be the same for the sort in
// BuildClassTable and the search in FindClass.
int CompareWords(REFGUID a, REFGUID b) {
  uint32_t x[4], y[4];
  std::memcpy(x, &a, 16);
  std::memcpy(y, &b, 16);
  for (int k = 0; k < 4; ++k)
    if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
  return 0;
}

void RunIdleAction() {
  if (g_currentFactory) g_currentFactory->OnUnload();
}
}  // namespace

// ---- bClassFactory ----
bClassFactory::bClassFactory(bool isStatic) : refcount(isStatic ? kStaticMark : 1u) {
  // A static factory starts at the bare mark, with no references. A dynamic one starts at 1, the
  // creator's reference, and holds a module lock until Release deletes it.
  if (isStatic) {
    // Only the static factory is the module's current factory: a dynamic one going away
    // must not leave the module without its factory.
    g_currentFactory = this;
    SetModuleIdleAction(&RunIdleAction);
  } else {
    ModuleLock();
  }
}

bClassFactory::~bClassFactory() {
  if (g_currentFactory == this) {
    g_currentFactory = nullptr;
    SetModuleIdleAction(nullptr);
  }
  refcount &= ~kStaticMark;
}

HRESULT bClassFactory::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IClassFactory) || IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IClassFactory *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG bClassFactory::AddRef() {
  ULONG old = refcount.fetch_add(1);
  // The first reference takes the count from 0x80000000 to 0x80000001 and locks the module;
  // further references only count.
  if (old == kStaticMark) {
    ModuleLock();
    OnActivate(0);
  }
  return old + 1;
}

ULONG bClassFactory::Release() {
  ULONG count = --refcount;
  if (count == kStaticMark) {
    // The hook runs while the module lock is still held; the unlock comes last because it can
    // bring the module's lock count to 0.
    OnActivate(1);
    ModuleUnlock();
    return 0;
  }
  // Only a dynamic factory gets here, since the static one's count keeps the mark. After the
  // delete no member may be touched.
  if (count == 0) {
    delete this;
    ModuleUnlock();
    return 0;
  }
  return count;
}

HRESULT bClassFactory::CreateInstance(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  PFN_CREATOR creator;
  UINT index;
  // `riid` is looked up as a class identifier first. Only when the table has no such entry is it
  // taken as an interface of the factory itself, which cannot be aggregated.
  if (FindClass(riid, &creator, &index)) return creator(outer, riid, ppv, index);
  if (outer) {
    *ppv = nullptr;
    return CLASS_E_NOAGGREGATION;
  }
  return QueryInterface(riid, ppv);
}

HRESULT bClassFactory::LockServer(BOOL lock) {
  if (lock) {
    ++locks;
    return S_OK;
  }
  LONG current = locks.load();
  // A failed exchange reloads `current`, so the loop retries with the fresh value and stops at 0:
  // an unlock without a lock leaves the count at 0.
  while (current > 0 && !locks.compare_exchange_weak(current, current - 1)) {
  }
  return S_OK;
}

int bClassFactory::OnModuleClosing(HMODULE) { return 0; }
void bClassFactory::Cleanup() { ReleaseGlobals(); }
void bClassFactory::OnActivate(int) {}
LONG bClassFactory::ThreadAttach() { return ++threads; }
LONG bClassFactory::ThreadDetach() { return --threads; }
HRESULT bClassFactory::ReleaseGlobals() { return S_OK; }
void bClassFactory::OnUnload() {}

BOOL bClassFactory::ProcessAttach(HINSTANCE module) {
  Init(module);
  return TRUE;
}

void CloseDependentModules();
void bClassFactory::ProcessDetach() { CloseDependentModules(); }

void bClassFactory::Init(HINSTANCE module) {
  // The table is built even without a static factory; only the handle is then not kept, and
  // GetModuleInstance falls back to the program's.
  if (g_currentFactory) g_currentFactory->instance = module;
  BuildClassTable();
}

bClassFactory *CurrentClassFactory() { return g_currentFactory; }

HRESULT GetModuleClassFactory(bClassFactory **out, REFCLSID clsid) {
  if (!out) return E_POINTER;
  *out = nullptr;
  bClassFactory *factory = g_currentFactory;
  // A static factory without references still passes, because its raw count is the mark and not 0.
  if (!factory || factory->RawCount() == 0) return E_NOINTERFACE;
  if (!IsEqualGuid(clsid, GUID_NULL) && !IsEqualGuid(clsid, g_moduleClsid)) return E_NOINTERFACE;
  // The caller owns this reference and must release it; for the static factory it may also be the
  // one that locks the module.
  factory->AddRef();
  *out = factory;
  return S_OK;
}

const GUID &GetModuleClsid() { return g_moduleClsid; }

HINSTANCE GetModuleInstance() {
  if (g_currentFactory && g_currentFactory->Instance()) return g_currentFactory->Instance();
  return GetModuleHandleW(nullptr);
}

// ---- registration nodes ----
vClassReg::vClassReg() : next(g_regHead) { g_regHead = this; }

vClassReg::~vClassReg() {
  // `p` points at the link that leads to the node, so the head and a later node are unlinked the
  // same way.
  for (vClassReg **p = &g_regHead; *p; p = &(*p)->next) {
    if (*p == this) {
      *p = next;
      break;
    }
  }
}

vClassReg *vClassReg::Head() { return g_regHead; }

bClassFactoryReg::bClassFactoryReg(REFGUID moduleClsid) {
  g_moduleClsid = moduleClsid;
  g_staticReg = this;
}

bClassFactoryReg::~bClassFactoryReg() {
  // A later node may have taken the place; it must not be cleared by an older one's destruction.
  if (g_staticReg == this) g_staticReg = nullptr;
}

bClassFactoryReg *bClassFactoryReg::Static() { return g_staticReg; }

// ---- class table ----
void BuildClassTable() {
  // Emptied first, so a repeated call rebuilds the table instead of doubling its entries.
  g_classIds.RemoveAll();
  g_creators.RemoveAll();
  std::vector<std::pair<GUID, PFN_CREATOR>> found;
  try {
    for (vClassReg *node = g_regHead; node; node = node->Next()) {
      GUID id;
      PFN_CREATOR creator;
      // Each node is asked for entries 0, 1, 2 and so on until it answers 0.
      for (UINT k = 0; node->EnumClass(k, &id, &creator); ++k) found.emplace_back(id, creator);
    }
  } catch (const std::bad_alloc &) {
    return;  // an empty table: every request reaches the static factory
  }
  // FindClass depends on this order. The index it reports is the place after sorting, not the
  // order in which nodes were listed.
  std::sort(found.begin(), found.end(), [](auto &a, auto &b) { return CompareWords(a.first, b.first) < 0; });
  for (auto &[id, creator] : found) {
    g_classIds.Add(id);
    g_creators.Add(creator);
  }
}

int FindClass(REFCLSID clsid, PFN_CREATOR *creator, UINT *index) {
  UINT lo = 0, hi = g_classIds.Count();
  // The match, if there is one, lies in lo up to but not including hi. With five entries and a
  // match at 3, mid goes 2, 4, 3. On failure the outputs stay unset.
  while (lo < hi) {
    UINT mid = lo + (hi - lo) / 2;
    int c = CompareWords(clsid, g_classIds[mid]);
    if (c == 0) {
      *creator = g_creators[mid];
      *index = mid;
      return 1;
    }
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return 0;
}

// ---- iObjectFactory ----
HRESULT iObjectFactory::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory *>(this);
    AddRef();
    return S_OK;
  }
  // Other requests, IUnknown included, go to bUnk.
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iObjectFactory::CreateInstance(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // The entry's index goes along, so one creator can serve several entries and tell them apart.
  return creator(outer, riid, ppv, index);
}

HRESULT iObjectFactory::LockServer(BOOL lock) {
  // The lock is counted in the module's static factory, so it outlasts this object. The reference
  // taken here is held only for the call.
  bClassFactory *factory = nullptr;
  if (FAILED(GetModuleClassFactory(&factory, GUID_NULL))) return E_FAIL;
  HRESULT hr = factory->LockServer(lock);
  factory->Release();
  return hr;
}

// ---- iObjectSafety ----
HRESULT iObjectSafety::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IObjectSafety)) {
    *ppv = static_cast<IObjectSafety *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iObjectSafety::GetInterfaceSafetyOptions(REFIID, DWORD *supportedOut, DWORD *enabledOut) {
  if (!supportedOut || !enabledOut) return E_POINTER;
  *supportedOut = supported;
  *enabledOut = enabled;
  return S_OK;
}

HRESULT iObjectSafety::SetInterfaceSafetyOptions(REFIID, DWORD mask, DWORD options) {
  // Only switching on an unsupported option fails; switching one off is accepted. With supported 3
  // and enabled 1, mask 2 and options 2 give 3, while mask 4 and options 4 fail and change
  // nothing.
  if (mask & options & ~supported) return E_FAIL;
  enabled = (mask & options) | (~mask & enabled);
  return S_OK;
}

// ---- the module's standard registration node ----
int bClassFactoryReg::Register(HINSTANCE instance) {
  WCHAR path[1024];
  DWORD length = GetModuleFileNameW(instance, path, 1024);
  if (length == 0 || length >= 1024) return 0;  // a cut path would name another file
  return RegisterComClass(GetModuleClsid(), u"bClassFactory", path, u"Apartment");
}

int bClassFactoryReg::Unregister(HINSTANCE) {
  std::u16string key = ClassKeyPath(GetModuleClsid());
  // The key path is followed by 1024 zero characters, so it is closed, and the size passed on
  // counts that extra room as well.
  std::u16string buffer(key.size() + 1024, u'\0');
  buffer.replace(0, key.size(), key);
  return RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, buffer.data(), static_cast<int>(buffer.size()));
}
