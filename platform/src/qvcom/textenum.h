// IEnumVARIANT over a list of texts: what a collection of texts hands out as DISPID_NEWENUM.
#pragma once
#include <string>
#include <win32/oleauto.h>

#include "qvcom/listenum.h"

namespace qv::com {

inline bool PutText(const std::u16string &text, VARIANT *out) {
  VariantInit(out);
  out->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  if (!out->bstrVal) return false;
  out->vt = VT_BSTR;
  return true;
}

inline void ClearVariant(VARIANT *v) { VariantClear(v); }

using TextEnum = ListEnum<IEnumVARIANT, IID_IEnumVARIANT, std::u16string, VARIANT, PutText, ClearVariant>;

}  // namespace qv::com
