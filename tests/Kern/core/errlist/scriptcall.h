// Calling a member of a script object by name, as the error list's tests do.
#pragma once
#include <climits>
#include <win32/oleauto.h>

namespace errtest {

// Calls a member of a script object by name; a put passes its value as the put argument.
inline HRESULT CallMember(IDispatch *object, const WCHAR *name, WORD kind, VARIANT *result, int argument = INT_MIN) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = argument;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  if (argument != INT_MIN) {
    params.rgvarg = &arg;
    params.cArgs = 1;
    if (kind == DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
  }
  return object->Invoke(id, IID_NULL, 0, kind, &params, result, nullptr, nullptr);
}

}  // namespace errtest
