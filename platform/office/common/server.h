// What every office stand-in module exports: its class object (which honours the
// QUORVIX_OFFICE switch) and its registration under HKEY_CLASSES_ROOT.
#pragma once
#include <string>
#include <win32/com.h>

#include "office/common/switch.h"
#include "qvcom/unknown.h"

namespace qv::office {

struct ServerClass {
  const char *program;         // the switch's name: "excel", "word"
  const char16_t *clsidText;   // "{...}"
  const char16_t *progId;      // "Excel.Application"
  const char16_t *description;
  // A new application object answering IDispatch with one reference, or null (out of memory).
  IDispatch *(*create)();
};

// The class object of one application class: creation fails with CO_E_SERVER_EXEC_FAILURE
// while the switch says "fail", and with REGDB_E_CLASSNOTREG while it says "absent".
class Factory final : public qv::com::Interfaces<qv::com::Answers<IClassFactory, IID_IClassFactory>> {
 public:
  explicit Factory(const ServerClass &server) : server_(server) {}
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  const ServerClass &server_;
};

// DllGetClassObject, DllRegisterServer and DllUnregisterServer of a module serving `server`;
// `moduleAddress` is something of the module (its path is registered).
HRESULT GetServerClassObject(Factory &factory, const ServerClass &server, REFCLSID clsid, REFIID riid, void **ppv);
HRESULT RegisterServerClass(const ServerClass &server, const void *moduleAddress);
HRESULT UnregisterServerClass(const ServerClass &server);

}  // namespace qv::office
