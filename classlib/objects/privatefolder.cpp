// The private folder of browser pages.
#include "privatefolder.h"

#include <cstdlib>
#include <cstring>
#include <win32/win32.h>

namespace {

// Makes a fresh directory under the platform's temporary folder and returns its path in UTF-16.
// MakePrivateFolder reads the temporary path in wide characters, passes it through Utf8 because
// mkdtemp works on a char template, and converts the finished name back with Wide.
std::string Utf8(const std::u16string &text) {
  const int n = static_cast<int>(text.size());
  int need = WideCharToMultiByte(CP_UTF8, 0, text.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(need > 0 ? static_cast<size_t>(need) : 0, '\0');
  if (need > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), n, out.data(), need, nullptr, nullptr);
  return out;
}

std::u16string Wide(const char *text) {
  const int n = static_cast<int>(std::strlen(text));
  int need = MultiByteToWideChar(CP_UTF8, 0, text, n, nullptr, 0);
  std::u16string out(need > 0 ? static_cast<size_t>(need) : 0, u'\0');
  if (need > 0) MultiByteToWideChar(CP_UTF8, 0, text, n, out.data(), need);
  return out;
}

}  // namespace

std::u16string MakePrivateFolder() {
  WCHAR temp[MAX_PATH + 1] = {};
  DWORD n = GetTempPathW(MAX_PATH, temp);
  // The call answers 0 on failure and the needed size when the buffer is too small.
  if (!n || n > MAX_PATH) return {};
  std::u16string base(temp, n);
  if (base.back() != u'/' && base.back() != u'\\') base += u'/';
  std::string pattern = Utf8(base) + "qvpages-XXXXXX";
  // mkdtemp overwrites the six X in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) return {};  // mode 0700, made exclusively
  return Wide(pattern.c_str());
}
