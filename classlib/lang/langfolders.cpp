/*
 * Collects the numbers that a folder's sub-folders have as names. The folder gets a closing
 * separator when it lacks one and "*" as search pattern; entries that are files or begin with a
 * dot are passed over. DecimalName judges the remaining names, and its 0 drops a name from the
 * list.
 */
#include "lang/langfolders.h"

#include <string>

namespace {
// The name's value when it is a non-zero decimal number of digits only; 0 otherwise.
DWORD DecimalName(const WCHAR *name) {
  if (!name || !name[0]) return 0;
  unsigned long long value = 0;
  for (const WCHAR *c = name; *c; ++c) {
    if (*c < u'0' || *c > u'9') return 0;
    value = value * 10 + static_cast<unsigned>(*c - u'0');
    // Checked after every digit, so the 64-bit value cannot wrap: "4294967295" is accepted,
    // "4294967296" gives 0.
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<DWORD>(value);
}
}  // namespace

int ListLanguageFolders(const WCHAR *folder, tArr<DWORD> &numbers) {
  numbers.RemoveAll();
  if (!folder || !folder[0]) return 0;
  std::u16string pattern = folder;
  if (pattern.back() != u'\\' && pattern.back() != u'/') pattern += u'/';
  pattern += u"*";
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.cFileName[0] == u'.') continue;
    if (DWORD number = DecimalName(data.cFileName)) numbers.Add(number);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return static_cast<int>(numbers.Count());
}
