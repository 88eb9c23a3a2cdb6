// Texts and the copying out of strings shared by the files of iExchangeCSV.
#pragma once
#include <win32/types.h>

#include "objects/strings.h"

const WCHAR kTrue[] = u"true";
const WCHAR kFalse[] = u"false";
const WCHAR kSourceProhibited[] = u"SourceProhibited";
const WCHAR kTargetProhibited[] = u"TargetProhibited";

inline HRESULT CopyOut(IMalloc *allocator, const WCHAR *text, WCHAR **out, ULONG *length) {
  if (!out) return E_POINTER;
  int n = 0;
  HRESULT hr = AllocStringCopy(out, &n, allocator, text ? text : u"", -1);
  if (length) *length = SUCCEEDED(hr) ? ULONG(n) : 0;
  return hr;
}
