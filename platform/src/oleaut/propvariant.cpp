// Property variants: a VARIANT's layout, with VT_LPWSTR texts in task memory.
#include <cstring>
#include <string>
#include <win32/propvariant.h>

namespace {

// Clears and copies property variants by handling VT_LPWSTR texts here, with the task allocator,
// and handing other types to the VARIANT functions through a pointer cast. That cast relies on
// both structures sharing one layout.
VARIANT *AsVariant(PROPVARIANT *value) { return reinterpret_cast<VARIANT *>(value); }
const VARIANT *AsVariant(const PROPVARIANT *value) { return reinterpret_cast<const VARIANT *>(value); }
static_assert(sizeof(VARIANT) == sizeof(PROPVARIANT));

}  // namespace

QV_EXTERN_C HRESULT PropVariantClear(PROPVARIANT *value) {
  if (!value) return S_OK;
  if (value->vt == VT_LPWSTR) {
    CoTaskMemFree(value->pwszVal);
    PropVariantInit(value);
    return S_OK;
  }
  HRESULT hr = VariantClear(AsVariant(value));
  // The value is reset only after a successful clear.
  if (SUCCEEDED(hr)) PropVariantInit(value);
  return hr;
}

QV_EXTERN_C HRESULT PropVariantCopy(PROPVARIANT *dst, const PROPVARIANT *src) {
  if (!dst || !src) return E_POINTER;
  // The destination is overwritten without being released, so the caller must clear an old value
  // first and must not pass the source itself.
  PropVariantInit(dst);
  if (src->vt == VT_LPWSTR) {
    if (!src->pwszVal) {
      dst->vt = VT_LPWSTR;
      return S_OK;
    }
    size_t bytes = (std::char_traits<char16_t>::length(src->pwszVal) + 1) * sizeof(char16_t);
    auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, src->pwszVal, bytes);
    // The type is set after the allocation succeeded, so running out of memory leaves the
    // destination empty.
    dst->vt = VT_LPWSTR;
    dst->pwszVal = copy;
    return S_OK;
  }
  HRESULT hr = VariantCopy(AsVariant(dst), AsVariant(src));
  if (FAILED(hr)) PropVariantInit(dst);
  return hr;
}
