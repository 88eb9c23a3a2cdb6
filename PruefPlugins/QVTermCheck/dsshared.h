// What the files of the term data sources share.
#pragma once
#include <win32/types.h>

inline UINT Len(const WCHAR *s) {
  UINT n = 0;
  while (s && s[n]) ++n;
  return n;
}
