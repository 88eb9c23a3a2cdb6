/*
 * Hands out the class object of an office module, creates its application objects and writes or
 * removes its registry entries. GetServerClassObject checks the class asked for and passes on to
 * the Factory, whose CreateInstance first asks the presence switch and then calls the server's
 * create function. References to the factory and server locks go into the same module count.
 * Exceptions are turned into HRESULTs in the methods that allocate, since callers reach them
 * through COM.
 */
#include "office/common/server.h"

#include <new>
#include <win32/registry.h>

#include "office/common/dispatch.h"
#include "qvcom/selfreg.h"

namespace qv::office {

// The factory has no count of its own and is not deleted here: a reference is a module lock. The
// added 1 keeps the answer above zero, so dropping the last lock returns 1.
ULONG Factory::AddRef() { return ULONG(++ModuleLocks() + 1); }
ULONG Factory::Release() { return ULONG(--ModuleLocks() + 1); }

HRESULT Factory::LockServer(BOOL lock) {
  if (lock) ++ModuleLocks();
  else --ModuleLocks();
  return S_OK;
}

HRESULT Factory::CreateInstance(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  switch (ProgramPresence(server_.program)) {
    case Presence::Absent: return REGDB_E_CLASSNOTREG;
    case Presence::Failing: return CO_E_SERVER_EXEC_FAILURE;
    case Presence::Installed: break;
  }
  try {
    IDispatch *object = server_.create();
    if (!object) return E_OUTOFMEMORY;
    // QueryInterface takes its own reference, so the creator's is dropped either way; if riid is
    // not answered, that release ends the object.
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT GetServerClassObject(Factory &factory, const ServerClass &server, REFCLSID clsid, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CLSID own{};
  if (FAILED(CLSIDFromString(server.clsidText, &own))) return E_UNEXPECTED;
  if (clsid != own && clsid != GUID_NULL) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, ppv);
}

HRESULT RegisterServerClass(const ServerClass &server, const void *moduleAddress) {
  try {
    std::u16string path = qv::com::ModulePathOf(moduleAddress);
    if (path.empty()) return E_UNEXPECTED;
    std::u16string key = std::u16string(u"CLSID\\") + server.clsidText;
    if (qv::com::SetClassesValue(key, nullptr, server.description) != ERROR_SUCCESS ||
        qv::com::SetClassesValue(key + u"\\InprocServer32", nullptr, path) != ERROR_SUCCESS ||
        qv::com::SetClassesValue(key + u"\\InprocServer32", u"ThreadingModel", u"Both") != ERROR_SUCCESS ||
        qv::com::SetClassesValue(key + u"\\LocalServer32", nullptr, path) != ERROR_SUCCESS ||
        qv::com::SetClassesValue(key + u"\\ProgID", nullptr, server.progId) != ERROR_SUCCESS ||
        qv::com::SetClassesValue(std::u16string(server.progId), nullptr, server.description) != ERROR_SUCCESS ||
        qv::com::SetClassesValue(std::u16string(server.progId) + u"\\CLSID", nullptr, server.clsidText) !=
            ERROR_SUCCESS)
      return SELFREG_E_CLASS;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT UnregisterServerClass(const ServerClass &server) {
  try {
    // The results are ignored, so a class that is not registered unregisters with S_OK.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, server.progId);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::u16string(u"CLSID\\") + server.clsidText).c_str());
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace qv::office
