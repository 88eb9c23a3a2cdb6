// Script arguments from DISPPARAMS and results into VARIANTs.
#include "automation/dispargs.h"

#include "objects/strings.h"

// Reads a call's arguments by their order in the script and writes results back into VARIANTs. The
// index is mirrored because DISPPARAMS stores the last argument first: with three arguments,
// argument 0 is rgvarg[2]. The typed readers share one path: find the argument, use it in place or
// convert it into a holder on the stack, copy the value out, then clear the holder. The copy has
// to come before the clearing, which frees a converted string.
VARIANT *GetDispArg(UINT i, DISPPARAMS *args) {
  if (!args || !args->rgvarg || i >= args->cArgs) return nullptr;
  return &args->rgvarg[args->cArgs - 1 - i];
}

namespace {
VARIANT *ArgAt(UINT i, DISPPARAMS *args) { return GetDispArg(i, args); }

// A null text must not reach SysAllocStringLen with a length, since that would give a block of n
// unset characters; it becomes an empty string instead.
BSTR AllocLen(const WCHAR *text, UINT n) { return SysAllocStringLen(text ? text : g_emptyText, text ? n : 0); }
}  // namespace

VARIANT *GetDispArgAs(UINT i, DISPPARAMS *args, DISPARG_HOLDER *holder, VARTYPE vt) {
  if (!holder) return nullptr;
  VariantInit(&holder->v);
  holder->flags = 0;
  VARIANT *arg = ArgAt(i, args);
  if (!arg) return nullptr;
  // The call's own VARIANT is handed out with bit 0 clear, so clearing the holder later cannot
  // free an argument the caller owns. A by-reference argument has a different vt and is converted.
  if (arg->vt == vt) return arg;
  holder->flags |= 1;
  return SUCCEEDED(VariantChangeType(&holder->v, arg, 0, vt)) ? &holder->v : nullptr;
}

void ClearConvertedVariant(DISPARG_HOLDER *holder) {
  if (!holder || !(holder->flags & 1)) return;
  VariantClear(&holder->v);
  // With the bit dropped, a second call does nothing.
  holder->flags &= ~1u;
}

INT GetDispArgInt(UINT i, DISPPARAMS *args, INT defaultValue) {
  DISPARG_HOLDER holder;
  VARIANT *v = GetDispArgAs(i, args, &holder, VT_I4);
  INT n = v ? v->lVal : defaultValue;
  ClearConvertedVariant(&holder);
  return n;
}

bool GetDispArgString(UINT i, DISPPARAMS *args, std::u16string &text) {
  DISPARG_HOLDER holder;
  VARIANT *v = GetDispArgAs(i, args, &holder, VT_BSTR);
  if (!v) return false;
  text.assign(v->bstrVal ? v->bstrVal : u"", v->bstrVal ? SysStringLen(v->bstrVal) : 0);
  ClearConvertedVariant(&holder);
  return true;
}

bool GetDispArgLong(UINT i, DISPPARAMS *args, LONG &number) {
  DISPARG_HOLDER holder;
  VARIANT *v = GetDispArgAs(i, args, &holder, VT_I4);
  if (!v) return false;
  number = v->lVal;
  ClearConvertedVariant(&holder);
  return true;
}

HRESULT GetDispArgTextBuf(UINT i, DISPPARAMS *args, WCHAR *buffer, int size) {
  if (!buffer || size <= 0) return E_INVALIDARG;
  DISPARG_HOLDER holder;
  VARIANT *v = GetDispArgAs(i, args, &holder, VT_BSTR);
  if (!v) return E_INVALIDARG;
  UINT n = SysStringLen(v->bstrVal);
  // One place stays free for the closing zero: five characters into a buffer of size 4 are cut to
  // n = 3.
  if (n > static_cast<UINT>(size - 1)) n = static_cast<UINT>(size - 1);
  WcsPutText(buffer, size, 0, v->bstrVal, static_cast<int>(n));
  ClearConvertedVariant(&holder);
  return S_OK;
}

void SetStringText(String &text, const WCHAR *source, UINT n) {
  text.SetSize(n + 1);
  // With n = 0 the source is not read and the result is a single zero.
  if (n) std::memcpy(text.Items(), source, n * sizeof(WCHAR));
  text[n] = 0;
}

HRESULT GetDispArgText(UINT i, DISPPARAMS *args, String &text, const WCHAR *defaultText) {
  DISPARG_HOLDER holder;
  VARIANT *v = GetDispArgAs(i, args, &holder, VT_BSTR);
  if (!v) {
    SetStringText(text, defaultText, static_cast<UINT>(StrLenW(defaultText)));
    return E_INVALIDARG;
  }
  SetStringText(text, v->bstrVal, SysStringLen(v->bstrVal));
  ClearConvertedVariant(&holder);
  return S_OK;
}

HRESULT QueryDispArg(UINT i, DISPPARAMS *args, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  VARIANT *v = ArgAt(i, args);
  // Both types keep their pointer in the same union slot and IDispatch derives from IUnknown, so
  // punkVal reads either. Nothing is converted here.
  if (!v || (v->vt != VT_DISPATCH && v->vt != VT_UNKNOWN) || !v->punkVal) return E_INVALIDARG;
  return v->punkVal->QueryInterface(riid, out);
}

HRESULT VariantSetInt(VARIANT *v, INT n) {
  if (!v) return S_OK;
  v->vt = VT_I4;
  v->lVal = n;
  return S_OK;
}

HRESULT VariantSetUInt(VARIANT *v, UINT n) {
  if (!v) return S_OK;
  v->vt = VT_UI4;
  v->ulVal = n;
  return S_OK;
}

HRESULT VariantSetStringLen(VARIANT *v, const WCHAR *text, UINT n) {
  if (!v) return S_OK;
  BSTR copy = AllocLen(text, n);
  // The VARIANT is written only after the allocation succeeds, so running out of memory leaves it
  // as it was.
  if (!copy) return E_OUTOFMEMORY;
  v->vt = VT_BSTR;
  v->bstrVal = copy;
  return S_OK;
}

HRESULT VariantSetString(VARIANT *v, const WCHAR *text) {
  return VariantSetStringLen(v, text, static_cast<UINT>(StrLenW(text)));
}

HRESULT VariantSetNarrowString(VARIANT *v, const char *bytes) {
  if (!v) return S_OK;
  UINT n = static_cast<UINT>(StrLenA(bytes));
  // A null source reserves n characters without filling them; the bytes are widened into that
  // space next.
  BSTR copy = SysAllocStringLen(nullptr, n);
  if (!copy) return E_OUTOFMEMORY;
  WcsPutTextA(copy, static_cast<int>(n) + 1, 0, bytes, static_cast<int>(n));
  v->vt = VT_BSTR;
  v->bstrVal = copy;
  return S_OK;
}

HRESULT VariantSetDispatch(VARIANT *v, IDispatch *object) {
  if (!v) return S_OK;
  if (!object) {
    v->vt = VT_NULL;
    return S_OK;
  }
  // The VARIANT owns a reference of its own, which VariantClear later releases.
  object->AddRef();
  v->vt = VT_DISPATCH;
  v->pdispVal = object;
  return S_OK;
}

HRESULT VariantSetUnknown(VARIANT *v, IUnknown *object) {
  if (!v) return S_OK;
  if (!object) {
    v->vt = VT_NULL;
    return S_OK;
  }
  IDispatch *dispatch = nullptr;
  // The reference from QueryInterface moves straight into the VARIANT, so this path needs no
  // AddRef, unlike the VT_UNKNOWN one below.
  if (SUCCEEDED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))) && dispatch) {
    v->vt = VT_DISPATCH;
    v->pdispVal = dispatch;
    return S_OK;
  }
  object->AddRef();
  v->vt = VT_UNKNOWN;
  v->punkVal = object;
  return S_OK;
}
