// The scriptable test object.
#include "support/scriptable.h"

#include <string>
#include "automation/dispargs.h"

namespace qvtest {

// Builds a chain of children by recursion: depth 1 makes one child that has none, and depth 0 or
// less ends the chain.
CScriptable::CScriptable(int depth) {
  SetStringText(name, u"calc", 4);
  if (depth > 0) child = new CScriptable(depth - 1);
}

CScriptable::~CScriptable() {
  // Gives up the reference held since the constructor; the child's own destructor then does the
  // same one level down.
  if (child) child->Release();
}

HRESULT CScriptable::GetDispID(BSTR text, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(text, grfdex, id, 0, kMembers);
}

void CScriptable::Record(DISPPARAMS *params) {
  std::u16string seen;
  // Walks rgvarg from element 0, so script arguments 1, 2, 3 are recorded as "3,2,1", since COM
  // passes them last first.
  for (UINT k = 0; params && k < params->cArgs; ++k) {
    VARIANT text;
    VariantInit(&text);
    if (k) seen += u",";
    // Converts into a separate variant, which leaves the caller's arguments as they were; a value
    // that has no text form is recorded as "?".
    if (SUCCEEDED(VariantChangeType(&text, &params->rgvarg[k], 0, VT_BSTR)))
      seen.append(text.bstrVal, SysStringLen(text.bstrVal));
    else
      seen += u"?";
    VariantClear(&text);
  }
  SetStringText(lastArgs, seen.c_str(), static_cast<UINT>(seen.size()));
}

HRESULT CScriptable::Concat(DISPPARAMS *params, VARIANT *result) {
  if (!params || params->cArgs != 3) return DISP_E_BADPARAMCOUNT;
  std::u16string joined;
  for (UINT i = 0; i < 3; ++i) {
    String part;
    if (FAILED(GetDispArgText(i, params, part, u""))) return DISP_E_TYPEMISMATCH;
    joined += part.Text();
  }
  return VariantSetStringLen(result, joined.c_str(), static_cast<UINT>(joined.size()));
}

HRESULT CScriptable::Sum(DISPPARAMS *params, VARIANT *result) {
  INT total = 0;
  for (UINT i = 0; params && i < params->cArgs; ++i) {
    DISPARG_HOLDER holder;
    VARIANT *v = GetDispArgAs(i, params, &holder, VT_I4);
    if (!v) return DISP_E_TYPEMISMATCH;
    total += v->lVal;
    // Cleared only after the addition, because v may point into the holder.
    ClearConvertedVariant(&holder);
  }
  return VariantSetInt(result, total);
}

HRESULT CScriptable::NameProperty(WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (flags & DISPATCH_PROPERTYPUT) {
    // By COM convention the new value of a property comes as the one named argument,
    // DISPID_PROPERTYPUT.
    if (!params || params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return DISP_E_PARAMNOTOPTIONAL;
    return GetDispArgText(0, params, name, u"") == S_OK ? S_OK : DISP_E_TYPEMISMATCH;
  }
  return VariantSetString(result, name.Text());
}

HRESULT CScriptable::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  // Members start at DISPID 3. LastArgs is left out, or reading it would replace the very record
  // it is to return.
  if (id > 2 && IndexFromDispId(id) != kLastArgs) Record(params);
  switch (IndexFromDispId(id)) {
    case kConcat:
      return Concat(params, result);
    case kSum:
      return Sum(params, result);
    case kName:
      return NameProperty(flags, params, result);
    case kCount:
      if (flags & DISPATCH_PROPERTYPUT) return (count = GetDispArgInt(0, params, -1)), S_OK;
      return VariantSetInt(result, count);
    case kChild:
      return VariantSetDispatch(result, child ? child->AsDispatch() : nullptr);
    case kFail:
      if (excep) {
        excep->scode = E_ACCESSDENIED;
        excep->bstrSource = SysAllocString(u"calc");
        excep->bstrDescription = SysAllocString(u"not allowed");
      }
      return DISP_E_EXCEPTION;
    case kZeta:
    case kAlpha:
    case kUnder:
    case kEte:
    case kBeta:
    case kBeta2:
      // Answers the DISPID itself, so a caller sees which member a name led to: Zeta, index 6,
      // gives 9.
      return VariantSetInt(result, id);
    case kLastArgs:
      return VariantSetString(result, lastArgs.Text());
    default:
      return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }
}

}  // namespace qvtest
