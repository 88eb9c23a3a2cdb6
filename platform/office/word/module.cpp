// Module exports of winword.dll: the word processor's class objects and registration: the
// application, the two document classes, and the .doc and .docx document types naming them.
#include <win32/module.h>
#include <win32/registry.h>

#include "objects.h"
#include "office/common/dispatch.h"
#include "office/common/server.h"
#include "qvcom/selfreg.h"

namespace {

// Serves the word processor's COM classes out of one table. DllGetClassObject matches the asked
// class against kServers and hands the factory of the same index to GetServerClassObject; the
// table's creator functions lead to NewApplication or NewDocumentClassObject. DllRegisterServer
// walks the same table and then ties the two file extensions to the document ProgIDs, and
// DllUnregisterServer takes both away again.
IDispatch *CreateApplication() { return qv::word::NewApplication(); }
IDispatch *CreateDocument() { return qv::word::NewDocumentClassObject(); }

const qv::office::ServerClass kServers[] = {
    {"word", u"{000209FF-0000-0000-C000-000000000046}", u"Word.Application", u"Word processor (office stand-in)",
     CreateApplication},
    {"word", u"{00020906-0000-0000-C000-000000000046}", u"Word.Document.8", u"Word document (office stand-in)",
     CreateDocument},
    {"word", u"{F4754C9B-64F5-4B40-8AF4-679732AC0607}", u"Word.Document.12", u"Word document (office stand-in)",
     CreateDocument},
};
qv::office::Factory gApplication(kServers[0]);
qv::office::Factory gDocument8(kServers[1]);
qv::office::Factory gDocument12(kServers[2]);
// Runs parallel to kServers: entry i here must be built from kServers[i], since DllGetClassObject
// uses one index for both. A new class needs a row, a factory, an entry here and a higher loop
// bound there.
qv::office::Factory *const gFactories[] = {&gApplication, &gDocument8, &gDocument12};

}  // namespace

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (size_t i = 0; i < 3; ++i) {
    CLSID own{};
    if (SUCCEEDED(CLSIDFromString(kServers[i].clsidText, &own)) && own == clsid)
      return qv::office::GetServerClassObject(*gFactories[i], kServers[i], clsid, riid, ppv);
  }
  // A null class identifier gets the application's factory.
  if (clsid == GUID_NULL) return qv::office::GetServerClassObject(gApplication, kServers[0], clsid, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

QV_EXPORT HRESULT DllCanUnloadNow(void) { return qv::office::ModuleLocks().load() == 0 ? S_OK : S_FALSE; }

QV_EXPORT HRESULT DllRegisterServer(void) {
  for (const auto &server : kServers) {
    HRESULT hr = qv::office::RegisterServerClass(server, &gApplication);
    if (FAILED(hr)) return hr;
  }
  // Building the strings can throw, and no C++ exception may leave an exported COM function.
  try {
    if (qv::com::SetClassesValue(u".doc", nullptr, u"Word.Document.8") != ERROR_SUCCESS ||
        qv::com::SetClassesValue(u".docx", nullptr, u"Word.Document.12") != ERROR_SUCCESS)
      return SELFREG_E_CLASS;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

QV_EXPORT HRESULT DllUnregisterServer(void) {
  for (const auto &server : kServers) qv::office::UnregisterServerClass(server);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u".doc");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u".docx");
  return S_OK;
}
