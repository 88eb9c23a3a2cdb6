// A stand-in interface-text module for the tests: translates "own four" into German
// and names every locale "stub", so the tests see where each answer came from.
#include <win32/module.h>
#include <win32/wstring.h>

namespace {
int Put(const WCHAR *text, WCHAR *buffer, int capacity) {
  int n = 0;
  while (text[n]) ++n;
  if (!buffer || n >= capacity) return 0;
  for (int i = 0; i <= n; ++i) buffer[i] = text[i];
  return n;
}
}  // namespace

QV_EXPORT int QVGetLocaleInfoW(DWORD, LCID, LCTYPE, WCHAR *buffer, int capacity) {
  return Put(u"stub", buffer, capacity);
}

QV_EXPORT int QVCodePageInfoW(DWORD, DWORD, WCHAR *, int) { return 0; }

QV_EXPORT int QVTranslateW(DWORD source, DWORD target, const WCHAR *text, WCHAR *buffer, int *size) {
  if (source != 0x409 || target != 0x407 || !text || !size) return 0;
  if (std::u16string_view(text) != u"own four") return 0;
  return Put(u"translated four", buffer, *size);
}
