// Reading script arguments out of DISPPARAMS and writing results into VARIANTs.
// Argument i counts from the first argument of the call (DISPPARAMS keeps them last
// first); named arguments are not looked at.
#pragma once
#include <win32/oleauto.h>
#include <string>
#include "objects/arr.h"

// A converted copy of an argument; bit 0 of flags: the VARIANT must be cleared.
struct DISPARG_HOLDER {
  VARIANT v;
  DWORD flags;
};

// Argument i itself; null when there are no parameters or i is not below their count.
VARIANT *GetDispArg(UINT i, DISPPARAMS *args);
// The argument itself when it has exactly the type, else its conversion in the holder;
// null when missing or not convertible. Pair with ClearConvertedVariant.
VARIANT *GetDispArgAs(UINT i, DISPPARAMS *args, DISPARG_HOLDER *holder, VARTYPE vt);
void ClearConvertedVariant(DISPARG_HOLDER *holder);

INT GetDispArgInt(UINT i, DISPPARAMS *args, INT defaultValue);
// At most size - 1 characters and a closing zero; E_INVALIDARG (buffer untouched)
// when missing or not convertible.
HRESULT GetDispArgTextBuf(UINT i, DISPPARAMS *args, WCHAR *buffer, int size);
// The text, or the default and E_INVALIDARG.
HRESULT GetDispArgText(UINT i, DISPPARAMS *args, String &text, const WCHAR *defaultText);
// The whole text of argument i (zeros inside kept); false when missing or not convertible.
bool GetDispArgString(UINT i, DISPPARAMS *args, std::u16string &text);
// Argument i as a 32-bit number; false when missing or not convertible.
bool GetDispArgLong(UINT i, DISPPARAMS *args, LONG &number);
// E_INVALIDARG unless argument i is an object; else its QueryInterface.
HRESULT QueryDispArg(UINT i, DISPPARAMS *args, REFIID riid, void **out);

// Setters: nothing for a null VARIANT; the VARIANT is taken as empty (not cleared).
HRESULT VariantSetInt(VARIANT *v, INT n);
HRESULT VariantSetUInt(VARIANT *v, UINT n);
HRESULT VariantSetString(VARIANT *v, const WCHAR *text);  // null: the empty text
HRESULT VariantSetStringLen(VARIANT *v, const WCHAR *text, UINT n);
HRESULT VariantSetNarrowString(VARIANT *v, const char *bytes);  // each byte widened as unsigned
HRESULT VariantSetDispatch(VARIANT *v, IDispatch *object);     // VT_NULL for null
// VT_DISPATCH when the object answers IDispatch, else VT_UNKNOWN; VT_NULL for null.
HRESULT VariantSetUnknown(VARIANT *v, IUnknown *object);

// Copies a text with its closing zero into a String (the buffer a call helper fills).
void SetStringText(String &text, const WCHAR *source, UINT n);
