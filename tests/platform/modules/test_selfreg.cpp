// QVTestSelfReg: a module of bin/ that registers one class under a ProgID and counts how
// often it was asked to (see test_module.h); its object answers GetValue with 7.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <win32/win32.h>
#include <win32/wstring.h>

#include "test_module.h"

namespace {

// Serves one static object that is its own class factory, and writes the registry keys that lead
// from the ProgID to the class and from the class to this module's file. A registration is counted
// before anything can fail. The object is never deleted, so its reference counts are constants.
class StaticObject final : public IQVTestObject, public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // Both bases carry an IUnknown, so one has to be chosen; giving the same one each time keeps
    // the object's COM identity stable.
    if (riid == IID_IUnknown || riid == IID_IQVTestObject) {
      *ppv = static_cast<IQVTestObject *>(this);
    } else if (riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory *>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG AddRef() override { return 2; }  // static object
  ULONG Release() override { return 1; }
  HRESULT GetValue(LONG *value) override {
    if (!value) return E_POINTER;
    *value = 7;
    return S_OK;
  }
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    // A null ppv is passed on to QueryInterface, which answers E_POINTER.
    if (ppv) *ppv = nullptr;
    return outer ? CLASS_E_NOAGGREGATION : QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

StaticObject g_object;

void CountRound() {
  const char *home = std::getenv("QUORVIX_HOME");
  if (!home) return;
  // Append mode adds one character per round, so the file's length is the count.
  if (FILE *file = std::fopen((std::string(home) + "/" QV_TEST_SELFREG_COUNT).c_str(), "a")) {
    std::fputc('R', file);
    std::fclose(file);
  }
}

bool SetDefault(const std::u16string &subKey, const std::u16string &value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // A null value name writes the key's default value. The size is in bytes with the terminator:
  // "ab" gives (2 + 1) * 2 = 6.
  LSTATUS rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                              DWORD((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

}  // namespace

QV_EXPORT HRESULT DllRegisterServer(void) {
  CountRound();
  if (std::getenv(QV_TEST_SELFREG_FAIL)) return SELFREG_E_CLASS;
  Dl_info info{};
  // g_object lies inside this module, so dladdr reports the module's own path.
  if (!dladdr(reinterpret_cast<const void *>(&g_object), &info) || !info.dli_fname) return E_UNEXPECTED;
  std::u16string classKey = std::u16string(u"CLSID\\") + QV_TEST_SELFREG_CLSID;
  // Stops at the first failure; keys written before it stay.
  bool ok = SetDefault(classKey, u"QV test self-registering class") &&
            SetDefault(classKey + u"\\InprocServer32", qv::FromUtf8(info.dli_fname)) &&
            SetDefault(std::u16string(QV_TEST_SELFREG_PROGID) + u"\\CLSID", QV_TEST_SELFREG_CLSID);
  return ok ? S_OK : SELFREG_E_CLASS;
}

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_QVTestSelfReg) return CLASS_E_CLASSNOTAVAILABLE;
  return g_object.QueryInterface(riid, ppv);
}
