// QVTestModule: records its DllMain calls, loads QVTestHelper from DllMain and serves one class.
#include <atomic>
#include <cstdlib>
#include <string>
#include <win32/win32.h>

#include "test_module.h"

namespace {

std::atomic<LONG> g_locks{0};  // live objects and LockServer calls
HINSTANCE g_instance = nullptr;
HMODULE g_helper = nullptr;

void Record(const char *event) {
  const char *log = std::getenv(QV_TEST_MODULE_LOG);
  std::string text = log ? log : "";
  setenv(QV_TEST_MODULE_LOG, (text + event).c_str(), 1);
}

class TestObject final : public IQVTestObject {
 public:
  TestObject() { ++g_locks; }
  ~TestObject() { --g_locks; }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IQVTestObject) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IQVTestObject *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetValue(LONG *value) override {
    if (!value) return E_POINTER;
    *value = 42;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IClassFactory *>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }  // static object
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto *object = new TestObject;
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }
};

Factory g_factory;

// Destroyed while the module is being unloaded, after DllMain's detach: code running then may
// still look at its own module.
struct UnloadProbe {
  ~UnloadProbe() {
    if (!std::getenv(QV_TEST_ASK_AT_UNLOAD) || !g_instance) return;
    Record(GetProcAddress(g_instance, "QVTestInstance") ? "~1" : "~0");
  }
} g_unloadProbe;

}  // namespace

// Has external linkage but no QV_EXPORT: it must not be visible outside the module.
extern "C" int QVTestHiddenFunction() { return 7; }

QV_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (std::getenv(QV_TEST_FAIL_ATTACH)) {
      Record("!M");
      return FALSE;
    }
    Record("+M");
    g_instance = instance;
    g_helper = LoadLibraryW(u"qvtesthelper");  // other case, no extension: the name rules apply
  } else if (reason == DLL_PROCESS_DETACH) {
    Record("-M");
    if (g_helper) FreeLibrary(g_helper);
    g_helper = nullptr;
  }
  return TRUE;
}

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_QVTestObject) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}

QV_EXPORT HRESULT DllCanUnloadNow(void) { return g_locks == 0 ? S_OK : S_FALSE; }

QV_EXPORT HINSTANCE QVTestInstance(void) { return g_instance; }

QV_EXPORT HMODULE QVTestHelperHandle(void) { return g_helper; }
