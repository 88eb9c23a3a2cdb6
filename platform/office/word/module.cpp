// Module exports of winword.dll: the word processor's class object and registration.
#include <win32/module.h>

#include "objects.h"
#include "office/common/dispatch.h"
#include "office/common/server.h"

namespace {

IDispatch *Create() { return qv::word::NewApplication(); }

const qv::office::ServerClass kServer = {"word", u"{000209FF-0000-0000-C000-000000000046}", u"Word.Application",
                                         u"Word processor (office stand-in)", Create};
qv::office::Factory gFactory(kServer);

}  // namespace

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  return qv::office::GetServerClassObject(gFactory, kServer, clsid, riid, ppv);
}

QV_EXPORT HRESULT DllCanUnloadNow(void) { return qv::office::ModuleLocks().load() == 0 ? S_OK : S_FALSE; }

QV_EXPORT HRESULT DllRegisterServer(void) { return qv::office::RegisterServerClass(kServer, &gFactory); }

QV_EXPORT HRESULT DllUnregisterServer(void) { return qv::office::UnregisterServerClass(kServer); }
