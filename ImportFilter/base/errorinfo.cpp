// The error information of import filters.
#include "errorinfo.h"

#include <cstdlib>
#include <cstring>
#include "objects/strings.h"
#include "objects/unk.h"

namespace {
// Holds one error record under its own atomic reference count: a GUID, three texts and a help
// context, filled through the setters and read back through IErrorInfo. Keep stores a private copy
// of each text and CopyOut hands the reader a new BSTR, so neither side shares memory with the
// object. The count starts at 1 for the creator, and the last Release deletes the object.
HRESULT CopyOut(const WCHAR *text, BSTR *out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!text || !*text) return E_FAIL;
  *out = SysAllocString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The copy is made before the old text is freed, so a failed allocation leaves the field as it
// was, and text may even be the field itself. The n + 1 takes the closing null along.
HRESULT Keep(WCHAR *&field, const WCHAR *text) {
  if (!text) return E_FAIL;
  const size_t n = StrLenW(text);
  auto *copy = static_cast<WCHAR *>(std::malloc((n + 1) * sizeof(WCHAR)));
  if (!copy) return E_FAIL;
  std::memcpy(copy, text, (n + 1) * sizeof(WCHAR));
  std::free(field);
  field = copy;
  return S_OK;
}
}  // namespace

bErrorInfo::bErrorInfo() = default;

bErrorInfo::~bErrorInfo() {
  std::free(source);
  std::free(description);
  std::free(helpFile);
}

HRESULT bErrorInfo::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // The setters cannot be reached through QueryInterface; whoever fills the object needs the class
  // pointer.
  if (IsEqualGuid(riid, IID_IErrorInfo) || IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IErrorInfo *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG bErrorInfo::AddRef() { return static_cast<ULONG>(++refs); }

ULONG bErrorInfo::Release() {
  // The new count is kept in n because refs must not be read again once the object is deleted.
  LONG n = --refs;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT bErrorInfo::GetGUID(GUID *out) {
  if (!out) return E_POINTER;
  *out = guid;
  return S_OK;
}

HRESULT bErrorInfo::GetSource(BSTR *out) { return CopyOut(source, out); }
HRESULT bErrorInfo::GetDescription(BSTR *out) { return CopyOut(description, out); }
HRESULT bErrorInfo::GetHelpFile(BSTR *out) { return CopyOut(helpFile, out); }

HRESULT bErrorInfo::GetHelpContext(DWORD *out) {
  if (!out) return E_POINTER;
  *out = helpContext;
  return helpContext ? S_OK : S_FALSE;
}

HRESULT bErrorInfo::SetGUID(REFGUID value) {
  guid = value;
  return S_OK;
}
HRESULT bErrorInfo::SetSource(const WCHAR *text) { return Keep(source, text); }
HRESULT bErrorInfo::SetDescription(const WCHAR *text) { return Keep(description, text); }
HRESULT bErrorInfo::SetHelpFile(const WCHAR *text) { return Keep(helpFile, text); }
HRESULT bErrorInfo::SetHelpContext(DWORD value) {
  helpContext = value;
  return S_OK;
}
