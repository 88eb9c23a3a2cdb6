// The object-identity query: checked, then answered through the asking active object.
#include "windows/objinfo.h"

#include "automation/comcreator.h"
#include "objects/factory.h"
#include "windows/wnd.h"

namespace {

// The asker's class as braced text from the atom; false for anything else (a ProgID or a
// stray atom must not lead to an object).
bool AskerClass(LPARAM lParam, WCHAR (&name)[128]) {
  ATOM atom = static_cast<ATOM>(LOWORD(lParam));
  if (!atom || !GlobalGetAtomNameW(atom, name, 128) || name[0] != u'{') return false;
  CLSID clsid{};
  return CLSIDFromString(name, &clsid) == S_OK;
}

LRESULT WriteIdentity(IPersist *persist, ULONGLONG key, LPARAM lParam) {
  WCHAR asker[128] = {};
  if (!AskerClass(lParam, asker)) return 0;
  HRESULT hr = E_FAIL;
  CLSID clsid{};
  LPOLESTR clsidText = nullptr;
  if (SUCCEEDED(persist->GetClassID(&clsid)) && SUCCEEDED(StringFromCLSID(clsid, &clsidText)) && clsidText) {
    hr = SetActiveObjectProperty(asker, u"PersistID", key, clsidText);
    CoTaskMemFree(clsidText);
  }
  if (HINSTANCE module = GetModuleInstance()) {
    WCHAR path[516] = {};
    if (GetModuleFileNameW(module, path, 516)) hr = SetActiveObjectProperty(asker, u"Module", key, path);
  }
  return static_cast<LRESULT>(hr);
}

// The part every way in shares: only a query sent within this process is answered. Takes
// over the reference on persist.
LRESULT Answer(IPersist *persist, ULONGLONG key, LPARAM lParam) {
  if (!persist) return 0;
  LRESULT result = 0;
  if (!QvInMessageFromOtherProcess()) {
    try {
      result = WriteIdentity(persist, key, lParam);
    } catch (...) {
      result = static_cast<LRESULT>(E_FAIL);
    }
  }
  persist->Release();
  return result;
}

ULONGLONG WindowKey(HWND window) { return static_cast<ULONGLONG>(reinterpret_cast<UINT_PTR>(window)); }

}  // namespace

UINT biObjectInfo::GetQueryMessage() { return ObjectIdentityMessage(); }

LRESULT biObjectInfo::WritePersistIDEntry(HWND window, WPARAM *, LPARAM *lParam) {
  if (!*lParam) return 0;
  IPersist *persist = nullptr;
  if (FAILED(QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)))) return 0;
  return Answer(persist, WindowKey(window), *lParam);
}

LRESULT WritePersistID(IUnknown *object, HWND window, WPARAM *, LPARAM *lParam) {
  if (!*lParam || !object) return 0;
  IPersist *persist = nullptr;
  if (FAILED(object->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)))) return 0;
  return Answer(persist, WindowKey(window), *lParam);
}

HRESULT WritePersistID(IUnknown *object, ULONGLONG key, const LPARAM *atomHolder) {
  if (!object || !atomHolder || !LOWORD(*atomHolder)) return 0;
  IPersist *persist = nullptr;
  if (FAILED(object->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist) return E_FAIL;
  return static_cast<HRESULT>(Answer(persist, key, *atomHolder));
}
