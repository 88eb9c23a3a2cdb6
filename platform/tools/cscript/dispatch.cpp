// The script host's small scriptable objects.
#include "dispatch.h"

#include <new>
#include <qvcom/textenum.h>

namespace qv::cscript {

// Serves script calls in two steps: GetDispID turns a name into a number, and InvokeEx turns the
// number back into a member, puts the arguments in order and calls it. Members read arguments
// through ArgText and fill the result through the Set functions.
HRESULT HostObject::GetDispID(BSTR name, DWORD, DISPID *id) {
  if (!name || !id) return E_POINTER;
  if (collection_ && _wcsicmp(name, u"_NewEnum") == 0) {
    *id = DISPID_NEWENUM;
    return S_OK;
  }
  // The id is the index plus one, which keeps 0 free for DISPID_VALUE. If two members share a
  // name, the first one added is found.
  for (size_t i = 0; i < members_.size(); ++i) {
    if (_wcsicmp(members_[i].first.c_str(), name) == 0) {
      *id = DISPID(i + 1);
      return S_OK;
    }
  }
  *id = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT HostObject::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                             IServiceProvider *) {
  if (id == DISPID_NEWENUM && collection_) {
    if (!result) return E_POINTER;
    try {
      result->vt = VT_UNKNOWN;
      result->punkVal = new qv::com::TextEnum(items_);
      return S_OK;
    } catch (const std::bad_alloc &) {
      // The type was set before the allocation, so it is reset; otherwise the caller would take an
      // unset pointer for an object.
      result->vt = VT_EMPTY;
      return E_OUTOFMEMORY;
    }
  }
  const Member *member = id == DISPID_VALUE ? (default_ ? &default_ : nullptr)
                         : id >= 1 && size_t(id) <= members_.size() ? &members_[size_t(id - 1)].second
                                                                    : nullptr;
  if (!member) return DISP_E_MEMBERNOTFOUND;
  Args args;
  try {
    // DISPPARAMS holds arguments last to first, with named ones at the front. With cArgs 3 and
    // cNamedArgs 1 this takes rgvarg[2], then rgvarg[1]; a property put then adds its value,
    // rgvarg[0], at the end.
    if (params)
      for (UINT i = params->cArgs; i > params->cNamedArgs; --i) args.push_back(&params->rgvarg[i - 1]);
    if (params && (flags & DISPATCH_PROPERTYPUT) && params->cNamedArgs == 1) args.push_back(&params->rgvarg[0]);
    VARIANT scratch;
    VariantInit(&scratch);
    // Members may write a result without a null check, because scratch stands in when the caller
    // wants none and is cleared afterwards.
    HRESULT hr = (*member)(flags, args, result ? result : &scratch);
    VariantClear(&scratch);
    return hr;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SetText(VARIANT *result, const std::u16string &text) {
  result->vt = VT_BSTR;
  result->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  return result->bstrVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetInt(VARIANT *result, LONG value) {
  result->vt = VT_I4;
  result->lVal = value;
  return S_OK;
}

HRESULT SetObject(VARIANT *result, IDispatch *object) {
  object->AddRef();
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
  return S_OK;
}

std::u16string ArgText(const Args &args, size_t i) {
  if (i >= args.size()) return {};
  // The host runs JScript: a boolean is written as the script itself would write it.
  const VARIANT *arg = args[i];
  while (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) arg = arg->pvarVal;
  if (arg->vt == VT_BOOL) return arg->boolVal ? u"true" : u"false";
  if (arg->vt == (VT_BYREF | VT_BOOL) && arg->pboolVal) return *arg->pboolVal ? u"true" : u"false";
  VARIANT text;
  VariantInit(&text);
  std::u16string out;
  // A value that cannot be converted gives empty text, the same as a missing argument.
  if (SUCCEEDED(VariantChangeType(&text, args[i], VARIANT_ALPHABOOL, VT_BSTR)) && text.bstrVal)
    out.assign(text.bstrVal, SysStringLen(text.bstrVal));
  VariantClear(&text);
  return out;
}

}  // namespace qv::cscript
