// Cutting a text into tokens in place.
#include "objects/tokens.h"

UINT SplitTextInPlace(WCHAR *text, int length, tArr<WCHAR *> &tokens, PFN_TOKEN_SEPARATOR separator) {
  if (!text || length <= 0 || !separator) return tokens.Count();
  int start = 0;
  for (int i = 0; i < length;) {
    int d = separator(text + i, length - i);
    if (d <= 0) {
      ++i;
      continue;
    }
    if (i > start) {
      tokens.Add(text + start);
      text[i] = 0;
    }
    i += d > length - i ? length - i : d;
    start = i;
  }
  if (start < length) tokens.Add(text + start);
  return tokens.Count();
}
