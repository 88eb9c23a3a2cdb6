// IDispatchEx for objects that serve names and calls only: the members such objects leave
// alone answer as such objects answer, and IDispatch goes through the IDispatchEx calls.
#pragma once
#include <win32/oleauto.h>

#include "qvcom/unknown.h"

namespace qv::com {

// The derived class supplies GetDispID and InvokeEx (and may replace any other member).
class DispatchEx : public Object<Answers<IDispatchEx, IID_IDispatch, IID_IDispatchEx>> {
 public:
  HRESULT GetTypeInfoCount(UINT *count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // Each name by GetDispID without regard to case; the first unknown name fails the call.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
    if (!names || !ids) return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      HRESULT hr = SUCCEEDED(result) ? GetDispID(names[i], fdexNameCaseInsensitive, &ids[i]) : DISP_E_UNKNOWNNAME;
      if (FAILED(hr)) ids[i] = DISPID_UNKNOWN;
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *argErr) override {
    if (argErr) *argErr = 0;
    return InvokeEx(id, lcid, flags, params, result, excep, nullptr);
  }
  HRESULT DeleteMemberByName(BSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
  HRESULT GetMemberProperties(DISPID, DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetMemberName(DISPID, BSTR *) override { return E_NOTIMPL; }
  HRESULT GetNextDispID(DWORD, DISPID, DISPID *) override { return E_NOTIMPL; }
  HRESULT GetNameSpaceParent(IUnknown **) override { return E_NOTIMPL; }
};

}  // namespace qv::com
