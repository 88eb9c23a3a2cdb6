// Small pieces shared by the look-up module's scriptable objects: the last error of an object
// as exception information, and a text copied into memory of a caller's allocator.
#pragma once
#include <string>

#include <win32/com.h>
#include <win32/oleauto.h>

class bDispatchError {
 public:
  // Stores the code and a copy of the text (may be null); returns the code.
  HRESULT Set(HRESULT code, const char16_t *text);
  HRESULT Code() const { return code_; }
  // "(no error)" while the code is 0, the stored text when there is one, else "(unknown error)".
  std::u16string Text() const;
  // Code field the low 16 bits, description the text, status code the HRESULT, the rest
  // empty: DISP_E_EXCEPTION; E_FAIL without a record.
  HRESULT Fill(EXCEPINFO *info) const;

 private:
  HRESULT code_ = S_OK;
  std::u16string text_;
};

// (length + 2) units from the allocator, the text's `length` units and a zero; *out and
// *outLength get the copy. E_POINTER for a null allocator or out argument, E_OUTOFMEMORY
// when the allocation fails.
HRESULT CopyTextWithAllocator(IMalloc *allocator, WCHAR **out, ULONG *outLength, const WCHAR *text, ULONG length);
