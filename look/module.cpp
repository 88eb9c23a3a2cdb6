// QVLook: the frame drawing module. Its one export hands out a new iDrawFrame per call.
#include <new>
#include <win32/module.h>
#include "looks.h"
#include "objects/module.h"

QV_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) SetDesignModule(instance);
  return TRUE;
}

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(clsid, GUID_NULL)) return E_NOINTERFACE;
  if (!IsEqualGuid(riid, IID_IDrawFrame) && !IsEqualGuid(riid, IID_IDispatch)) return E_NOINTERFACE;
  try {
    return CreateObject<iDrawFrame>(riid, ppv);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
