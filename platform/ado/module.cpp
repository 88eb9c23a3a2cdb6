// Module exports of msado.dll: the class objects of "ADODB.Connection", "ADODB.Recordset"
// and "ADODB.Command", and their registration.
#include <win32/module.h>

#include "ado/objects.h"
#include "office/common/dispatch.h"
#include "office/common/server.h"

namespace {

IDispatch *Connection() { return qv::ado::NewConnection(); }
IDispatch *Recordset() { return qv::ado::NewRecordset(); }
IDispatch *Command() { return qv::ado::NewCommand(); }

// "ado" under the QUORVIX_OFFICE switch takes the classes away in tests ("ado=absent").
const qv::office::ServerClass kServers[] = {
    {"ado", u"{00000514-0000-0010-8000-00AA006D2EA4}", u"ADODB.Connection", u"ADO connection (ODBC stand-in)",
     Connection},
    {"ado", u"{00000535-0000-0010-8000-00AA006D2EA4}", u"ADODB.Recordset", u"ADO record set (ODBC stand-in)",
     Recordset},
    {"ado", u"{00000507-0000-0010-8000-00AA006D2EA4}", u"ADODB.Command", u"ADO command (ODBC stand-in)", Command},
};
// Factory i serves kServers[i]: DllGetClassObject pairs the two arrays by index, so a class added
// to one must stand at the same place in the other, and that loop's bound of 3 must grow with
// them.
qv::office::Factory gFactories[] = {qv::office::Factory(kServers[0]), qv::office::Factory(kServers[1]),
                                    qv::office::Factory(kServers[2])};

}  // namespace

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (size_t i = 0; i < 3; ++i) {
    HRESULT hr = qv::office::GetServerClassObject(gFactories[i], kServers[i], clsid, riid, ppv);
    // CLASS_E_CLASSNOTAVAILABLE means that this entry is not the class asked for, so the search
    // goes on; success or another error is the final answer.
    if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

QV_EXPORT HRESULT DllCanUnloadNow(void) { return qv::office::ModuleLocks().load() == 0 ? S_OK : S_FALSE; }

QV_EXPORT HRESULT DllRegisterServer(void) {
  for (const auto &server : kServers) {
    HRESULT hr = qv::office::RegisterServerClass(server, &gFactories[0]);
    // Stops at the first class that fails; nothing here takes back the registrations made before
    // it.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

QV_EXPORT HRESULT DllUnregisterServer(void) {
  // Unlike registration, this goes on after a failure, so that one class does not keep the others
  // registered; the failure is remembered and returned as E_FAIL.
  HRESULT result = S_OK;
  for (const auto &server : kServers)
    if (FAILED(qv::office::UnregisterServerClass(server))) result = E_FAIL;
  return result;
}
