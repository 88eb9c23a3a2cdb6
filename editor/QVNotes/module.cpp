// The module QVNotes: DllGetClassObject hands out a new comments object for IDispatch and
// for IPlugIn (class GUID_NULL only, no class factory); DllCanUnloadNow; no registration.
#include <new>
#include "lang/multilang.h"
#include "notes.h"
#include "objects/guarded.h"
#include "objects/module.h"
#include "texts.h"

namespace {
class CNotesFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    NotesTexts().Bind(instance);
    return ok;
  }
};

HRESULT NewComments(REFCLSID clsid, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(clsid, GUID_NULL)) return E_NOINTERFACE;
  const bool dispatch = IsEqualGuid(riid, IID_IDispatch);
  if (!dispatch && !IsEqualGuid(riid, IID_IPlugIn)) return E_NOINTERFACE;
  auto *object = new (std::nothrow) iQVComment;
  if (!object) return E_OUTOFMEMORY;
  if (dispatch)
    *ppv = static_cast<IDispatch *>(static_cast<IDispatchEx *>(object));
  else
    *ppv = static_cast<IPlugIn *>(object);
  return S_OK;
}
}  // namespace

QV_MODULE_FACTORY(CNotesFactory, CLSID_QVNotes)

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  return Guarded([&] { return NewComments(clsid, riid, ppv); });
}
QV_EXPORT_DLLCANUNLOADNOW()
QV_EXPORT_DLLMAIN()
