// CComCreator (creates and keeps one COM object by class, with the system's text of the
// last failure) and access to running objects of the running object table.
#pragma once
#include <win32/oleauto.h>

class CComCreator {
 public:
  typedef void (*PFN_RELEASE_HOOK)(IUnknown *object);

  // Initialises COM on this thread for the holder's lifetime; a class context of 0 means
  // CLSCTX_LOCAL_SERVER. The hook sees the object before it is released. COM's
  // initialisation is counted per thread: the destructor ends it only on the thread that
  // made the holder, so that a holder let go elsewhere never ends that thread's own.
  explicit CComCreator(PFN_RELEASE_HOOK releaseHook = nullptr, DWORD classContext = 0,
                       DWORD initFlags = COINIT_APARTMENTTHREADED);
  CComCreator(const CComCreator &) = delete;
  CComCreator &operator=(const CComCreator &) = delete;
  ~CComCreator();

  // The held object of that class (created when none is held or the held one is of
  // another class) asked for the interface, or, when it is a class factory, an instance
  // made by it. On failure the error text holds the system's message.
  HRESULT Create(REFCLSID clsid, REFIID riid, void **out);

  // Lets go of the held object (the hook sees it first) and forgets its class and the
  // error text; the next Create makes a new one.
  void Reset();

  IUnknown *Object() const { return object; }
  const WCHAR *ErrorText() const { return errorText; }
  HRESULT InitResult() const { return initResult; }

 private:
  void ReleaseObject();
  void SetErrorText(HRESULT hr);

  IUnknown *object = nullptr;
  CLSID clsid{};
  WCHAR errorText[256] = {};
  PFN_RELEASE_HOOK releaseHook;
  DWORD classContext;
  HRESULT initResult;
  DWORD initThread;
};

// The running object of the class asked for the interface; E_NOINTERFACE when none runs.
HRESULT GetActiveObjectInterface(REFCLSID clsid, REFIID riid, void **out);
// Puts a property of the running object of the class (given as braced text) with two
// arguments: the value (VT_UI8) first, then the text (VT_BSTR). E_NOINTERFACE when the
// class text, the object, its IDispatch or the property is not found; else Invoke's answer.
HRESULT SetActiveObjectProperty(const WCHAR *clsidText, const WCHAR *property, ULONGLONG value, const WCHAR *text);
