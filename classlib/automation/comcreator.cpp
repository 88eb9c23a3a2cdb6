// CComCreator and the running-object helpers.
#include "automation/comcreator.h"

#include <win32/message.h>
#include <win32/sync.h>
#include "automation/dispargs.h"
#include "objects/unk.h"

// Keeps one COM object alive between requests so that asking again for the same class reuses it,
// and reaches objects already registered as running. The holder initialises COM before it creates
// anything and releases its object before uninitialising, because the release still needs COM. A
// request finds or creates the object, asks it for the interface, then tries it as a class
// factory. The free functions hold nothing between calls.
CComCreator::CComCreator(PFN_RELEASE_HOOK hook, DWORD context, DWORD initFlags)
    : releaseHook(hook), classContext(context ? context : static_cast<DWORD>(CLSCTX_LOCAL_SERVER)),
      initResult(CoInitializeEx(nullptr, initFlags)), initThread(GetCurrentThreadId()) {}

CComCreator::~CComCreator() {
  ReleaseObject();
  // S_FALSE means COM was already up on this thread, yet it still adds to the thread's count and
  // must be balanced. A failed initialisation added nothing, so nothing is undone.
  if ((initResult == S_OK || initResult == S_FALSE) && GetCurrentThreadId() == initThread) CoUninitialize();
}

void CComCreator::ReleaseObject() {
  if (!object) return;
  if (releaseHook) releaseHook(object);
  ReleaseAndNull(object);
}

void CComCreator::Reset() {
  ReleaseObject();
  clsid = CLSID{};
  errorText[0] = 0;
}

void CComCreator::SetErrorText(HRESULT hr) {
  // System messages can contain placeholders such as %1; with no arguments passed, they have to be
  // left unexpanded.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(hr),
                           LANG_USER_DEFAULT, errorText, 256, nullptr);
  if (n == 0) errorText[0] = 0;
}

HRESULT CComCreator::Create(REFCLSID wanted, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  errorText[0] = 0;
  HRESULT hr = S_OK;
  if (!object || !IsEqualGuid(clsid, wanted)) {
    ReleaseObject();
    hr = CoCreateInstance(wanted, nullptr, classContext, IID_IUnknown, reinterpret_cast<void **>(&object));
    if (FAILED(hr)) {
      object = nullptr;
      clsid = CLSID{};
      SetErrorText(hr);
    } else {
      clsid = wanted;
    }
  }
  // A failed creation answers E_NOINTERFACE here; its own code survives only as the error text.
  if (!object) return E_NOINTERFACE;
  hr = object->QueryInterface(riid, out);
  // The factory's answer replaces the first failure. If the object is no factory either, the first
  // failure stands.
  if (FAILED(hr)) {
    IClassFactory *factory = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory)))) {
      hr = factory->CreateInstance(nullptr, riid, out);
      factory->Release();
    }
  }
  if (FAILED(hr)) SetErrorText(hr);
  return hr;
}

HRESULT GetActiveObjectInterface(REFCLSID clsid, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown *running = nullptr;
  if (FAILED(GetActiveObject(clsid, nullptr, &running)) || !running) return E_NOINTERFACE;
  HRESULT hr = running->QueryInterface(riid, out);
  running->Release();
  return hr;
}

HRESULT SetActiveObjectProperty(const WCHAR *clsidText, const WCHAR *property, ULONGLONG value, const WCHAR *text) {
  CLSID clsid;
  if (!clsidText || !property || FAILED(CLSIDFromString(clsidText, &clsid))) return E_NOINTERFACE;
  IDispatch *dispatch = nullptr;
  if (FAILED(GetActiveObjectInterface(clsid, IID_IDispatch, reinterpret_cast<void **>(&dispatch))) || !dispatch)
    return E_NOINTERFACE;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(property)};
  if (FAILED(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) {
    dispatch->Release();
    return E_NOINTERFACE;
  }
  VARIANT args[2];  // last first: the text, then the value
  VariantInit(&args[0]);
  VariantSetString(&args[0], text);
  args[1].vt = VT_UI8;
  args[1].ullVal = value;
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, &result, nullptr, nullptr);
  VariantClear(&args[0]);
  VariantClear(&args[1]);
  VariantClear(&result);
  dispatch->Release();
  return hr;
}
