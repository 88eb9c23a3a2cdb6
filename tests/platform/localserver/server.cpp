// qvtest_localserver: registers the test class for other processes and runs a message loop
// until a client calls "Quit" (or 60 s pass). Its objects answer by name:
//   Echo(text) -> text, Add(a, b) -> a + b, Count -> 7 as VT_UI4, Nothing -> null,
//   Flag(b) -> !b, Child -> a new object, Live -> objects alive, Locks -> server locks,
//   Fail -> an exception "refused on purpose", Busy -> 1 when no other call ran meanwhile
//   (it waits 50 ms inside the call), Quit.
#include <atomic>
#include <cstring>
#include <thread>
#include <win32/com.h>
#include <win32/oleauto.h>
#include <win32/systime.h>
#include <win32/user.h>
#include <win32/wstring.h>

#include "server.h"

namespace {

// Goes up in the TestObject constructor and down in the last Release, so Live shows whether
// clients' releases arrive.
std::atomic<long> gLive{0};
std::atomic<long> gLocks{0};
// How many Busy calls are inside their wait at this moment.
std::atomic<int> gActive{0};

// The order matters: a name's DISPID is its index plus 1, and Invoke switches on these numbers,
// from Echo at 1 to Quit at 11. Add new names at the end, or renumber the cases.
const char16_t *const kNames[] = {u"Echo", u"Add", u"Count", u"Nothing", u"Flag", u"Child",
                                  u"Live", u"Locks", u"Fail", u"Busy", u"Quit"};

class TestObject final : public IDispatch {
 public:
  TestObject() { ++gLive; }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because refs_ is gone after the delete.
    ULONG left = --refs_;
    if (!left) {
      --gLive;
      delete this;
    }
    return left;
  }
  HRESULT GetTypeInfoCount(UINT *count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // Compares without regard to case and stops at the first unknown name, leaving the ids after it
  // unwritten.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (DISPID n = 0; n < DISPID(sizeof kNames / sizeof kNames[0]); ++n)
        if (_wcsicmp(names[i], kNames[n]) == 0) ids[i] = n + 1;
      if (ids[i] == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *) override {
    VARIANT scratch;
    VariantInit(&scratch);
    // Lets the cases below write a result without testing for null.
    if (!result) result = &scratch;
    // Overwrites without clearing, so the caller must not pass a VARIANT that still owns
    // something. A refused call leaves VT_EMPTY.
    VariantInit(result);
    // Arguments arrive last first: with two of them, arg(0) is rgvarg[1]. Check cArgs before using
    // it, since with none the unsigned index wraps.
    auto arg = [&](UINT i) -> VARIANT & { return params->rgvarg[params->cArgs - 1 - i]; };
    switch (id) {
      case 1:  // Echo
        if (params->cArgs < 1 || arg(0).vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(arg(0).bstrVal);
        return S_OK;
      case 2:  // Add
        if (params->cArgs < 2 || arg(0).vt != VT_I4 || arg(1).vt != VT_I4) return DISP_E_TYPEMISMATCH;
        result->vt = VT_I4;
        result->lVal = arg(0).lVal + arg(1).lVal;
        return S_OK;
      case 3: result->vt = VT_UI4; result->ulVal = 7; return S_OK;
      case 4: result->vt = VT_NULL; return S_OK;
      case 5:
        if (params->cArgs < 1 || arg(0).vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
        result->vt = VT_BOOL;
        result->boolVal = arg(0).boolVal ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
      // A new object starts with one reference, which passes to the result, so there is no AddRef.
      case 6: result->vt = VT_DISPATCH; result->pdispVal = new TestObject; return S_OK;
      case 7: result->vt = VT_I4; result->lVal = gLive.load(); return S_OK;
      case 8: result->vt = VT_I4; result->lVal = gLocks.load(); return S_OK;
      case 9:
        // The caller may not want details. If it does, it owns both strings and must free them.
        if (excep) {
          *excep = EXCEPINFO{};
          excep->bstrSource = SysAllocString(u"qvtest_localserver");
          excep->bstrDescription = SysAllocString(u"refused on purpose");
          excep->scode = E_FAIL;
        }
        return DISP_E_EXCEPTION;
      case 10: {
        // fetch_add and fetch_sub return the value before the change, so a call that ran alone
        // sees 0 and then 1. If a second call enters during the sleep, the first sees 0 and 2 and
        // the second starts with 1, so both answer 0.
        int before = gActive.fetch_add(1);
        Sleep(50);
        int after = gActive.fetch_sub(1);
        result->vt = VT_I4;
        result->lVal = (before == 0 && after == 1) ? 1 : 0;
        return S_OK;
      }
      // Posts WM_QUIT to the calling thread's queue, so it ends the loop only when the call runs
      // on main's thread.
      case 11: PostQuitMessage(0); return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// main holds the one factory as a static object, so the counts are constants and nothing is
// deleted; QueryInterface can therefore skip AddRef.
class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory *>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto *object = new TestObject;
    HRESULT hr = object->QueryInterface(riid, ppv);
    // Gives up the creator's reference. After a successful query the count goes 1, 2, 1 and the
    // caller holds the object; after a failed one it goes from 1 to 0 and the object deletes
    // itself.
    object->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    gLocks += lock ? 1 : -1;
    return S_OK;
  }
};

}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  static Factory factory;
  DWORD cookie = 0;
  // Must come before the loop: clients take the first idle wait as the sign that the class is
  // registered. The exit codes 2 and 3 tell the two startup failures apart.
  if (FAILED(CoRegisterClassObject(kLocalTestClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
    return 3;
  // Bounded: a server nobody stops ends by itself.
  SetTimer(nullptr, 1, 60000, nullptr);
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The timer set above has no window, so its message carries a null hwnd. Timers that belong to
    // a window are dispatched as usual.
    if (msg.message == WM_TIMER && !msg.hwnd) break;
    DispatchMessageW(&msg);
  }
  // Withdraws the class while COM is still running and the factory still exists.
  CoRevokeClassObject(cookie);
  CoUninitialize();
  return 0;
}
