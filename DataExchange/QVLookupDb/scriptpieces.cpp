// The last error of a scriptable object and the allocator copy of a text.
#include "scriptpieces.h"

#include <cstring>

HRESULT bDispatchError::Set(HRESULT code, const char16_t *text) {
  code_ = code;
  text_ = text ? text : u"";
  return code;
}

std::u16string bDispatchError::Text() const {
  if (code_ == 0) return u"(no error)";
  return text_.empty() ? u"(unknown error)" : text_;
}

HRESULT bDispatchError::Fill(EXCEPINFO *info) const {
  if (!info) return E_FAIL;
  std::memset(info, 0, sizeof *info);
  // For 0x80004005 this is 0x4005; the full code goes into scode. The caller of Fill has to free
  // the description.
  info->wCode = static_cast<WORD>(static_cast<DWORD>(code_) & 0xFFFF);
  std::u16string text = Text();
  info->bstrDescription = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  info->scode = code_;
  return DISP_E_EXCEPTION;
}

HRESULT CopyTextWithAllocator(IMalloc *allocator, WCHAR **out, ULONG *outLength, const WCHAR *text, ULONG length) {
  if (!allocator || !out || !outLength) return E_POINTER;
  *out = nullptr;
  *outLength = 0;
  // Widening before the addition keeps a length near the 32-bit limit from wrapping to a tiny
  // block. A length of 3 takes 5 units, or 10 bytes.
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((SIZE_T{length} + 2) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  // With a length of 0 the text may be null, since it is not touched.
  if (length) std::memcpy(copy, text, length * sizeof(WCHAR));
  copy[length] = 0;
  *out = copy;
  *outLength = length;
  return S_OK;
}
