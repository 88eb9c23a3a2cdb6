// The language object's compile support: named sets through the provider, collected errors.
#include "rexsupport.h"

#include <interfaces/node.h>

// Setting a null provider releases the one held, so the object's own reference ends with it.
CRegEx::~CRegEx() { SetProvider(nullptr); }

ULONG CRegEx::GetNamedSet(const WCHAR *name, int length, std::u16string *chars) {
  if (!provider || !name || length < 0 || !chars) return 0;
  ULONG size = 0;
  // The call without a buffer only asks for the size; both codes accepted below count as an answer
  // to that.
  HRESULT asked = provider->GetNamedSet(name, length, nullptr, &size);
  if ((asked != S_OK && asked != TYPE_E_BUFFERTOOSMALL) || size == 0 || size > kMaxSetSize) return 0;
  std::u16string set(size, u'\0');
  ULONG filled = size;
  // `filled` goes in as the capacity, so a larger count coming back is refused. *chars is assigned
  // only after this test and keeps its old text on failure.
  if (provider->GetNamedSet(name, length, set.data(), &filled) != S_OK || filled > size) return 0;
  set.resize(filled);
  *chars = std::move(set);
  return filled;
}

HRESULT CRegEx::DescribeSet(const WCHAR *name, int length, BSTR *text) {
  if (!provider) return E_FAIL;
  return provider->DescribeSet(name, length, text);
}

HRESULT CRegEx::GetProvider(IRexCharSets **out) {
  if (!out) return E_POINTER;
  *out = provider;
  if (!provider) return E_NOINTERFACE;
  provider->AddRef();
  return S_OK;
}

void CRegEx::SetProvider(IRexCharSets *next) {
  // The new reference is taken before the old one is dropped, so setting the provider already held
  // cannot free it in between.
  if (next) next->AddRef();
  if (provider) provider->Release();
  provider = next;
}

std::unique_ptr<CRexProgram> CRegEx::Compile(const WCHAR *pattern, int length) {
  if (!pattern) return nullptr;
  return CRexProgram::Build(RexCompile(pattern, length, this), this);
}
