// VARIANT lifetime: which types a variant may hold, init, clear, copy and copy through references.
#include <cstring>
#include "oleaut/internal.h"

namespace qv::oleaut {

bool IsValidVariantType(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  const VARTYPE flags = vt & ~VT_TYPEMASK;
  // Any modifier besides array and reference, such as VT_VECTOR, makes the type invalid.
  if (flags & ~(VT_ARRAY | VT_BYREF)) return false;
  if (base == VT_VARIANT) return flags != 0;  // only as the target of a reference or an array's elements
  const bool scalar = base <= VT_DECIMAL || (base >= VT_I1 && base <= VT_UINT);
  if (!scalar || base == 15) return false;
  // EMPTY and NULL carry no data, so they are valid alone but not as an array's elements or a
  // reference's target.
  return flags == 0 || base > VT_NULL;
}

// Zero means the type cannot be stored as an element; CheckTarget relies on that to refuse array
// types, and Dereference uses the size to know how many bytes to read.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(void *);
    case VT_DECIMAL:
      return sizeof(DECIMAL);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

}  // namespace qv::oleaut

using qv::oleaut::IsValidVariantType;

namespace {

// Deep-copies a non-reference value into `dst`, which holds nothing.
HRESULT CopyValue(VARIANT *dst, const VARIANT *src) {
  VARIANT copy;
  // Starts from a bitwise copy, then replaces or counts whatever the variant owns. Null pointers
  // are kept as null, and dst is written only once nothing can fail.
  std::memcpy(&copy, src, sizeof copy);
  const VARTYPE vt = src->vt;
  if (vt & VT_ARRAY) {
    if (src->parray) {
      const HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
      if (FAILED(hr)) return hr;
    }
  } else if (vt == VT_BSTR) {
    if (src->bstrVal) {
      // Copying by byte length preserves embedded nulls and an odd trailing byte, which a BSTR
      // holding binary data may have.
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal), SysStringByteLen(src->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    }
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    // The object is shared, not cloned; this count is the one VariantClear on the copy gives back.
    if (src->punkVal) src->punkVal->AddRef();
  }
  std::memcpy(dst, &copy, sizeof copy);
  return S_OK;
}

// The value a reference points at, as a plain variant that still borrows what it holds.
HRESULT Dereference(const VARIANT *src, VARIANT *view) {
  if (!src->byref) return E_INVALIDARG;
  const VARTYPE base = src->vt & ~VT_BYREF;
  VariantInit(view);
  // The array test comes first because base still includes the element type, and the reference
  // then points at an array pointer instead of at an element.
  if (base & VT_ARRAY) {
    view->parray = *src->pparray;
  } else if (base == VT_DECIMAL) {
    view->decVal = *src->pdecVal;
  } else {
    // Reads only as many bytes as the type has, since the target may be a lone byte or short; the
    // rest of the view stays zero from VariantInit. For strings and objects this copies just the
    // pointer, so the view must not be cleared.
    std::memcpy(&view->llVal, src->byref, qv::oleaut::ElementSize(base));
  }
  view->vt = base;
  return S_OK;
}

}  // namespace

void VariantInit(VARIANTARG *v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG *v) {
  if (!v) return E_INVALIDARG;
  const VARTYPE vt = v->vt;
  // An unknown type is left as it is, because there is no telling what its data field owns.
  if (!IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  // A reference does not own its target, so clearing it frees nothing and only resets the variant.
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      const HRESULT hr = SafeArrayDestroy(v->parray);
      // If the array cannot be destroyed, v keeps its type and pointer, and the caller still owns
      // it.
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
      SysFreeString(v->bstrVal);
    } else if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && v->punkVal) {
      v->punkVal->Release();
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG *dst, const VARIANTARG *src) {
  if (!dst || !src) return E_INVALIDARG;
  // Clearing dst would free the very value about to be copied.
  if (dst == src) return S_OK;
  if (!IsValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
  // The old value goes before the copy is made, so if CopyValue then fails, dst is left EMPTY.
  const HRESULT hr = VariantClear(dst);
  if (FAILED(hr)) return hr;
  return CopyValue(dst, src);
}

HRESULT VariantCopyInd(VARIANT *dst, const VARIANTARG *src) {
  if (!dst || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dst, src);
  if (!IsValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = S_OK;
  if (src->vt == (VT_BYREF | VT_VARIANT)) {
    const VARIANT *inner = src->pvarVal;
    // Only one level is followed: a reference to a variant that is itself a reference is refused.
    if (!inner || (inner->vt & VT_BYREF)) return E_INVALIDARG;
    if (!IsValidVariantType(inner->vt)) return DISP_E_BADVARTYPE;
    hr = CopyValue(&value, inner);
  } else {
    VARIANT view;
    hr = Dereference(src, &view);
    if (SUCCEEDED(hr)) hr = CopyValue(&value, &view);
  }
  if (FAILED(hr)) return hr;
  // dst may be src: clearing a reference only forgets it, the value is already copied.
  hr = VariantClear(dst);
  if (FAILED(hr)) {
    // dst could not take the new value, so the finished copy is released here.
    VariantClear(&value);
    return hr;
  }
  // Ownership moves to dst with the bytes; value must not be cleared afterwards.
  std::memcpy(dst, &value, sizeof value);
  return S_OK;
}
