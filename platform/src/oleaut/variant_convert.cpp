// VariantChangeType(Ex): the rules of which type becomes which, objects through their default property.
#include <cstring>
#include <new>
#include "oleaut/internal.h"

using namespace qv::oleaut;

namespace {

// Default properties may return objects again; a chain this long is a loop.
constexpr int kMaxValueDepth = 8;

// Declared early because the calls are circular: ConvertObject passes an object's default value
// back to ChangeType, which reaches ConvertObject through Convert.
HRESULT ChangeType(VARIANT *dst, const VARIANT *src, LCID lcid, USHORT flags, VARTYPE vt, int depth);

bool IsScalarTarget(VARTYPE vt) {
  return vt <= VT_DECIMAL ? vt != VT_VARIANT : (vt >= VT_I1 && vt <= VT_UINT);
}

HRESULT CheckTarget(VARTYPE vt) {
  // A reference can never be the target. A well-formed one is a type mismatch, and one with
  // unknown modifier bits is a bad type.
  if (vt & VT_BYREF) return (vt & ~(VT_BYREF | VT_ARRAY | VT_TYPEMASK)) ? DISP_E_BADVARTYPE : DISP_E_TYPEMISMATCH;
  // Success means only that the array type exists, with an element type that has a size; whether
  // the source can become it is decided in Convert.
  if (vt & VT_ARRAY) return (vt & ~(VT_ARRAY | VT_TYPEMASK)) || !ElementSize(vt & VT_TYPEMASK) ? DISP_E_BADVARTYPE : S_OK;
  return IsScalarTarget(vt) ? S_OK : DISP_E_BADVARTYPE;
}

HRESULT PutText(const std::u16string &text, VARIANT *out) {
  // Allocates before touching out, and passes the length so that embedded nulls survive.
  BSTR bstr = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!bstr) return E_OUTOFMEMORY;
  VariantInit(out);
  out->vt = VT_BSTR;
  out->bstrVal = bstr;
  return S_OK;
}

// A byte array's bytes as a string, and back: what Windows does between BSTR and UI1 arrays.
HRESULT ConvertArray(const VARIANT &src, VARTYPE vt, VARIANT *out) {
  if (src.vt == (VT_ARRAY | VT_UI1) && vt == VT_BSTR) {
    SAFEARRAY *psa = src.parray;
    // Only a single dimension has an unambiguous byte order and count; a null array is refused as
    // well.
    if (!psa || psa->cDims != 1) return DISP_E_TYPEMISMATCH;
    // Elements are one byte each, so the element count is the byte length. Five bytes give a BSTR
    // for which SysStringLen reports two characters.
    BSTR bstr = SysAllocStringByteLen(static_cast<LPCSTR>(psa->pvData), psa->rgsabound[0].cElements);
    if (!bstr) return E_OUTOFMEMORY;
    VariantInit(out);
    out->vt = VT_BSTR;
    out->bstrVal = bstr;
    return S_OK;
  }
  if (src.vt == VT_BSTR && vt == (VT_ARRAY | VT_UI1)) {
    const UINT bytes = SysStringByteLen(src.bstrVal);
    SAFEARRAY *psa = SafeArrayCreateVector(VT_UI1, 0, bytes);
    if (!psa) return E_OUTOFMEMORY;
    // A null string has length 0 and yields an empty array; the copy is skipped so that memcpy
    // never gets a null source.
    if (bytes) std::memcpy(psa->pvData, src.bstrVal, bytes);
    VariantInit(out);
    out->vt = vt;
    out->parray = psa;
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT ConvertObject(const VARIANT &src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT *out, int depth) {
  IUnknown *object = src.punkVal;
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    void *result = nullptr;
    // A null object converts to a null pointer of the other interface type. Otherwise the
    // reference returned by QueryInterface passes straight to out.
    if (object) {
      const HRESULT hr = object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &result);
      if (hr == E_NOINTERFACE) return DISP_E_TYPEMISMATCH;
      if (FAILED(hr)) return hr;
    }
    VariantInit(out);
    out->vt = vt;
    out->punkVal = static_cast<IUnknown *>(result);
    return S_OK;
  }
  // Invocation is allowed at depths 0 to 7, so a chain of default properties is followed for at
  // most eight fetches. A null object has no property to ask for.
  if ((flags & VARIANT_NOVALUEPROP) || !object || depth >= kMaxValueDepth) return DISP_E_TYPEMISMATCH;
  IDispatch *dispatch = nullptr;
  if (src.vt == VT_DISPATCH) {
    dispatch = src.pdispVal;
    // Takes a reference so that both branches end up owning one, balanced by the single Release
    // after Invoke.
    dispatch->AddRef();
  } else if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))) || !dispatch) {
    return DISP_E_TYPEMISMATCH;
  }
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
  dispatch->Release();
  if (hr == DISP_E_MEMBERNOTFOUND) return DISP_E_TYPEMISMATCH;
  if (FAILED(hr)) return hr;
  // Goes through ChangeType, not Convert, because the property may return a reference that has to
  // be followed first. The fetched value is cleared whatever the outcome.
  hr = ChangeType(out, &value, lcid, flags, vt, depth + 1);
  VariantClear(&value);
  return hr;
}

// Errors convert only to and from a 32-bit integer, which is what an SCODE is.
HRESULT ConvertError(const VARIANT &src, VARTYPE vt, VARIANT *out) {
  const bool fromError = src.vt == VT_ERROR && (vt == VT_I4 || vt == VT_INT);
  const bool toError = vt == VT_ERROR && (src.vt == VT_I4 || src.vt == VT_INT);
  if (!fromError && !toError) return DISP_E_TYPEMISMATCH;
  VariantInit(out);
  out->vt = vt;
  // The error code and both integer types occupy the same four bytes of the union, so the bits
  // carry over unchanged.
  out->lVal = src.lVal;
  return S_OK;
}

// src holds no reference; out is written only on success.
HRESULT Convert(const VARIANT &src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT *out, int depth) {
  const VARTYPE from = src.vt;
  // Equal types are a plain copy. This test precedes the others so that matching arrays, NULL and
  // errors do not reach the branches that would refuse them.
  if (from == vt) {
    VariantInit(out);
    return VariantCopy(out, &src);
  }
  if ((from | vt) & VT_ARRAY) return ConvertArray(src, vt, out);
  if (from == VT_NULL || vt == VT_NULL) {
    // Only EMPTY may become NULL, and NULL becomes nothing else.
    if (from != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    VariantInit(out);
    out->vt = VT_NULL;
    return S_OK;
  }
  // Placed before the object branch, so converting an object to EMPTY does not invoke its default
  // property.
  if (vt == VT_EMPTY) {
    VariantInit(out);
    return S_OK;
  }
  if (from == VT_DISPATCH || from == VT_UNKNOWN) return ConvertObject(src, lcid, flags, vt, out, depth);
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    // EMPTY becomes a null object pointer, which VariantInit has already zeroed.
    if (from != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    VariantInit(out);
    out->vt = vt;
    return S_OK;
  }
  // Comes before the text branches, so an error is not printed as a string or parsed from one.
  if (from == VT_ERROR || vt == VT_ERROR) return ConvertError(src, vt, out);
  if (vt == VT_BSTR) {
    std::u16string text;
    const HRESULT hr = TextOf(src, flags, &text);
    return FAILED(hr) ? hr : PutText(text, out);
  }
  if (from == VT_BSTR) return TextToVariant(src.bstrVal, SysStringLen(src.bstrVal), vt, out);
  // Both sides are numeric by now and meet in Number: an R8 of 2.5 going to I2 is read as a real,
  // rounded to 2, then range checked.
  Number number;
  const HRESULT hr = NumberOf(src, &number);
  return FAILED(hr) ? hr : NumberToVariant(number, vt, out);
}

HRESULT ChangeType(VARIANT *dst, const VARIANT *src, LCID lcid, USHORT flags, VARTYPE vt, int depth) {
  if (!dst || !src) return E_INVALIDARG;
  if (!IsValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
  HRESULT hr = CheckTarget(vt);
  if (FAILED(hr)) return hr;
  // Work on a dereferenced copy, so that dst may be src and fails leave dst alone.
  VARIANT source;
  VariantInit(&source);
  // Takes a deep copy that owns its contents, so an Invoke that changes the caller's variant
  // cannot disturb the conversion.
  hr = VariantCopyInd(&source, src);
  if (FAILED(hr)) return hr;
  VARIANT result;
  VariantInit(&result);
  hr = Convert(source, lcid, flags, vt, &result, depth);
  VariantClear(&source);
  if (FAILED(hr)) return hr;
  // The old value is dropped only after the conversion succeeded. If it cannot be cleared, the
  // result is released instead; otherwise its ownership moves with the bytes.
  hr = VariantClear(dst);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  std::memcpy(dst, &result, sizeof result);
  return S_OK;
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANTARG *dst, const VARIANTARG *src, LCID lcid, USHORT flags, VARTYPE vt) {
  // The string building can throw, and callers expect an HRESULT, so exceptions are turned into
  // codes here.
  try {
    return ChangeType(dst, src, lcid, flags, vt, 0);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT VariantChangeType(VARIANTARG *dst, const VARIANTARG *src, USHORT flags, VARTYPE vt) {
  // The locale is used only when invoking an object's default property; text conversion does not
  // take it into account.
  const LCID kUserDefault = 0x0400;
  return VariantChangeTypeEx(dst, src, kUserDefault, flags, vt);
}
